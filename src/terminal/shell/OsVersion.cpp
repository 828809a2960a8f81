#include "terminal/shell/OsVersion.h"

int GetOsVersionCode()
{
    return 0;
}

std::string LoginPictureFile(int osCode)
{
    switch (osCode) {
    case 2: return "res/login_2000.bmp";
    case 4: return "res/login_2003.bmp";
    default: return "res/login_xp.bmp";  // 3 and every code without a picture of its own
    }
}
