#pragma once
// The remembered host sign-in "IYWB.dat": line 1 the user name, line 2 the password sealed
// with platform/DataProtection.h, each ended by a line feed; the file is the user's alone
// (mode 0600). A password stored in the clear by older versions is still read. No Qt.

#include <string>

namespace hotelaid {

struct SignIn {
    std::string user;
    std::string password;
};

// Both values empty when the file is missing or holds fewer than two lines. A sealed
// password that does not open (another user's, or damaged) reads as empty.
SignIn ReadSignInFile(const std::string& path);

// Replaces the file; false when it cannot be written.
bool WriteSignInFile(const std::string& path, const SignIn& signIn);

} // namespace hotelaid
