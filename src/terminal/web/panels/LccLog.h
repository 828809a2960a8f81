#pragma once
// The web debug log: with "-t" on the terminal's command line each line is appended to
// "Lcc.txt" in the application-data folder (mode 0600: lines hold host text) as
// "%Y_%m_%d, %H:%M:%S: " + text + CR LF; the file is opened and closed per line. Without the
// switch nothing is written and no file is made. Any thread.

#include <string>
#include <string_view>

// The main frame turns the log on at creation when the command line holds "-t".
void SetLccLogSwitch(bool on);
bool LccLogSwitch();
// Text GBK, written as it is.
void WriteLccLog(std::string_view text);
// A window's address as the log lines show it (hexadecimal, no prefix).
std::string LccHexAddress(const void* address);
// Where the lines go.
std::string LccLogPath();
void ResetLccLogForTests();
