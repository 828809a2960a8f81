#pragma once
// The print programs' job log: the running program's file name + ".log" in the program
// folder, rolled over to ".log.old" when it has grown past 10,000,000 bytes. Lines end in
// CR LF; free text is wrapped at 80 bytes without splitting a GBK character. Callable from
// any thread (writes hold one mutex). A log that cannot be opened shows a notice and the
// caller goes on. No Qt.

#include <cstdint>
#include <string>

namespace printserver {

constexpr uint64_t kJobLogLimit = 10000000;
constexpr size_t kJobLogLineBytes = 80;

// Appends text; wrap cuts it into lines of 80 bytes (line feeds inside removed).
void WriteLog(const std::string& text, bool wrap);
// "[%y%m%d-%H:%M:%S]" of the local time, one line.
void WriteLogTimeStamp();
void WriteLogText(const char* text);
// "<job>", one line.
void WriteLogJobTag(int job);

// The log's path, fixed on the first use in the process unless a program set it before.
const std::string& JobLogPath();
// Puts the log at path (its roll-over at path + ".old") from the next line on.
void SetJobLogPath(const std::string& path);
// A print program's private folder "Brimquell/<name>" in the user's config folder, made
// (0700) when missing and closed to others when open to them. Empty when it cannot be had.
std::string PrivateFolder(const std::string& name);

// Forgets that path, so the next use fixes it anew (tests run many cases in one process).
void ResetJobLogForTests();

} // namespace printserver
