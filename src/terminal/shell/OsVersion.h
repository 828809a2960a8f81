#pragma once
// The operating-system code the host and the login dialog ask for, and the login picture it
// chooses. No Qt.

#include <string>

// 1 .. 4 name old desktop systems the host knows; every Linux desktop is 0 ("any other").
int GetOsVersionCode();

// The login picture of system code `osCode`, relative to the program folder.
std::string LoginPictureFile(int osCode);
