// A small language module for the resource tests: a few strings and one dialog.
#include "platform/Resources.h"

#include <iterator>

using namespace platform;

namespace {

// Texts are GBK bytes; the comments beside them show the characters. The ids are in no sorted
// order (451 comes before 409, and 57664 is last), so a reader of this table cannot rely on their
// order. Entry 20 is present but has an empty text, which differs from an id that is not listed.
const KavloStringEntry kStrings[] = {
    {451, "\xA3\xA4"},                  // ￥
    {455, "J\xA3\xA4"},                 // J￥
    {409, "\xC3\xBB\xD3\xD0\xCF\xE0\xB9\xD8\xC8\xA8\xCF\xDE"},  // 没有相关权限
    {0xE000, "Kavlo 3"},
    {20, ""},
    {57664, "Shows the program's version\nAbout"},
};

// Style shared by the controls that take the keyboard. Labels leave out the tab stop, and control
// 1014 leaves out WS_VISIBLE as well, which is what makes it hidden.
constexpr uint32_t kChild = WS_VISIBLE | WS_TABSTOP;

// Order matters here. By the Win32 convention WS_GROUP starts a group that runs to the next
// control carrying it, so 1007 and 1008 exclude each other, 1009 ends their group, and 1011 and
// 1012 form a second pair. The last four numbers are x, y, width and height.
const KavloDialogControl kLoginControls[] = {
    {1000, "STATIC", WS_VISIBLE | SS_RIGHT, "\xD3\xC3\xBB\xA7&:", 7, 9, 40, 8},  // 用户&:
    {1001, "EDIT", kChild, "", 50, 7, 100, 14},
    {1002, "EDIT", kChild | ES_PASSWORD, "", 50, 25, 100, 14},
    {1003, "EDIT", kChild | ES_MULTILINE | ES_READONLY, "a\r\nb", 7, 43, 143, 30},
    {1004, "COMBOBOX", kChild | CBS_DROPDOWNLIST, "", 50, 77, 100, 60},
    {1005, "LISTBOX", kChild | LBS_SORT, "", 160, 7, 60, 66},
    {1006, "BUTTON", kChild | BS_GROUPBOX, "Mode", 160, 77, 60, 40},
    {1007, "BUTTON", kChild | WS_GROUP | BS_AUTORADIOBUTTON, "&Host", 165, 87, 50, 10},
    {1008, "BUTTON", kChild | BS_AUTORADIOBUTTON, "&Web", 165, 100, 50, 10},
    {1009, "BUTTON", kChild | WS_GROUP | BS_AUTOCHECKBOX, "&Remember", 7, 100, 80, 10},
    {1010, "BUTTON", kChild | BS_AUTO3STATE | WS_DISABLED, "Three", 7, 112, 80, 10},
    {1011, "BUTTON", kChild | WS_GROUP | BS_AUTORADIOBUTTON, "One", 90, 100, 40, 10},
    {1012, "BUTTON", kChild | BS_AUTORADIOBUTTON, "Two", 90, 112, 40, 10},
    {1, "BUTTON", kChild | BS_DEFPUSHBUTTON, "OK", 110, 125, 50, 14},
    {2, "BUTTON", kChild, "Cancel", 170, 125, 50, 14},
    {1013, "SysAnimate32", WS_VISIBLE, "", 7, 125, 20, 14},
    {1014, "STATIC", SS_CENTER, "hidden", 30, 125, 20, 8},
};

// The controls fit the 227 by 146 area: the rightmost edge is 170 + 50 = 220 and the lowest is 125
// + 14 = 139. The count comes from the array, so a new control needs no change here.
const KavloDialogTemplate kDialogs[] = {
    {100, "\xB5\xC7\xC2\xBC", "DejaVu Sans", 9, 0, 227, 146,  // 登录
     kLoginControls, static_cast<uint32_t>(std::size(kLoginControls))},
};

// The third value is the depth, and rows follow their parent. Recent at depth 1 holds One at depth
// 2, then Exit at depth 1 goes back under File. Moving a row can therefore change its parent.
const KavloMenuItem kMenuItems[] = {
    {0, "&File", 0, MF_POPUP},
    {57648, "&New\tCtrl+N", 1, 0},
    {0, nullptr, 1, MF_SEPARATOR},
    {0, "&Recent", 1, MF_POPUP},
    {57616, "One", 2, 0},
    {57665, "E&xit", 1, 0},
    {0, "&Help", 0, MF_POPUP},
    {57664, "&About", 1, 0},
    {57670, "Too deep", 3, 0},  // under a plain command: dropped
    {32858, "Log", 0, 0},
};

const KavloMenuTemplate kMenus[] = {
    {128, kMenuItems, static_cast<uint32_t>(std::size(kMenuItems))},
};

// Zero is no command and uses up no image, so 57648 takes the first image, 57664 the second, and
// 32858 is the third command.
const uint32_t kToolbarCommands[] = {57648, 0, 57664, 32858};

// 16 by 15 is the size of one image and must agree with the strip below, whose 32 columns make two
// of them.
const KavloToolbarTemplate kToolbars[] = {
    {128, 16, 15, kToolbarCommands, static_cast<uint32_t>(std::size(kToolbarCommands))},
};

// A 32x15 strip: two 16-pixel images (red, blue); the third command has none.
const char kStripXpm[] =
    "/* XPM */\nstatic const char* strip[] = {\n\"32 15 2 1\",\n\"r c #FF0000\",\n\"b c #0000FF\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\",\n"
    "\"rrrrrrrrrrrrrrrrbbbbbbbbbbbbbbbb\"};\n";

// Subtracting 1 leaves the terminating NUL out of the size. The second entry holds bytes that are
// no image, and its 13 is the length of that text counted by hand, so the two must change
// together.
const KavloPicture kPictures[] = {
    {254, reinterpret_cast<const unsigned char*>(kStripXpm), sizeof kStripXpm - 1},
    {300, reinterpret_cast<const unsigned char*>("not a picture"), 13},
};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up in a loaded library. The count is
// written without a null check, so the caller must pass a valid pointer, and the returned static
// array must not be freed.
extern "C" const KavloMenuTemplate* KavloMenuTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kMenus));
    return kMenus;
}

extern "C" const KavloToolbarTemplate* KavloToolbarTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kToolbars));
    return kToolbars;
}

extern "C" const KavloPicture* KavloPictureTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kPictures));
    return kPictures;
}

extern "C" const KavloStringEntry* KavloStringTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kStrings));
    return kStrings;
}

extern "C" const KavloDialogTemplate* KavloDialogTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kDialogs));
    return kDialogs;
}
