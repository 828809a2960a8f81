#include "companions/HotelAid/SignInFile.h"

#include "platform/DataProtection.h"
#include "platform/Paths.h"

#include <vector>

namespace hotelaid {

SignIn ReadSignInFile(const std::string& path)
{
    SignIn signIn;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        return signIn;
    }
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= text.size() && lines.size() < 2) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        begin = end + 1;
    }
    if (lines.size() < 2) {
        return signIn;
    }
    signIn.user = lines[0];
    if (!platform::IsProtectedText(lines[1])) {
        signIn.password = lines[1];
    } else if (!platform::UnprotectText(lines[1], signIn.password)) {
        signIn.password.clear();
    }
    return signIn;
}

bool WriteSignInFile(const std::string& path, const SignIn& signIn)
{
    // An empty password stays empty rather than sealing nothing.
    const std::string sealed = signIn.password.empty() ? std::string() : platform::ProtectText(signIn.password);
    return platform::WriteFileAtomic(path, signIn.user + "\n" + sealed + "\n", 0600);
}

} // namespace hotelaid
