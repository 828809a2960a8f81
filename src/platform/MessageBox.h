#pragma once
// Message boxes with the flag and answer numbers the suite's callers were written with.
// ShowMessageBox (KavloPlatformQt) shows a QMessageBox and may be called from any thread:
// off the Qt main thread it waits while the main thread shows the box, so the main thread
// must not be waiting for that worker at the time.
//
// A script (KavloPlatform, no Qt) stands in for the user in tests: while one is active,
// every box takes the next queued answer and is recorded instead of appearing. A box with
// no answer queued, or with an answer it has no button for, returns IDNOANSWER, is recorded
// and reported on stderr; it never blocks.
//
// This header needs no Qt: QWidget is only declared.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {

// Buttons (low four bits).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;

// Icons.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0xF0;

// Which button has the focus at first, counted in the order of MB_TYPEMASK's buttons.
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// The box could not be shown (no QApplication), or a script had no fitting answer.
constexpr int IDNOANSWER = 0;

// The answers a box of these flags can give, in button order (an unknown button kind
// counts as MB_OK).
std::vector<int> MessageBoxAnswers(uint32_t flags);

// Text and caption are GBK. owner may be null (a box of its own). Returns an answer above.
int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, uint32_t flags);

// Makes ShowNotice (platform/Notice.h) show its notices as warning boxes owned by `owner`
// (null: boxes of their own). A program calls this once its main window exists. If the
// owner is destroyed, later notices become boxes of their own.
void InstallNoticeMessageBoxes(QWidget* owner);

// One box as a script saw it.
struct ShownMessageBox {
    std::string text;     // GBK
    std::string caption;  // GBK
    uint32_t flags = 0;
    int answer = IDNOANSWER;  // what ShowMessageBox returned

    uint32_t Buttons() const { return flags & MB_TYPEMASK; }
    uint32_t Icon() const { return flags & MB_ICONMASK; }
    uint32_t DefaultButton() const { return flags & MB_DEFMASK; }
};

// While alive, boxes are answered from its queue (process-wide; one at a time).
// Thread-safe: boxes asked from worker threads are answered and recorded too.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues answers, taken first in, first out.
    void Answer(std::initializer_list<int> answers);
    // Every box asked so far, in order.
    std::vector<ShownMessageBox> Shown() const;
    // How many boxes got IDNOANSWER; a test that expects none checks this is 0.
    size_t Unanswered() const;
    // Queued answers not taken yet.
    size_t Pending() const;
};

// For a program a test runs as a process of its own: when the environment holds
// KAVLO_MESSAGEBOX_ANSWERS (answers as numbers separated by ",", possibly none), a script for
// the whole process starts with those answers, and every box it answers is appended as one
// line to the file KAVLO_MESSAGEBOX_LOG names (when set):
//     <answer> TAB <flags, hex> TAB <caption> TAB <text>
// caption and text in UTF-8 with backslash, line feed, carriage return and tab written as
// \\, \n, \r and \t. True when a script was started; a malformed answer list starts none.
bool StartMessageBoxScriptFromEnvironment();
// Ends any script and forgets what it recorded (tests run many cases in one process).
void ResetMessageBoxScriptForTests();

// For ShowMessageBox: when a script is active, answers and records the box and returns
// true; false when boxes are to be shown for real.
bool AnswerFromMessageBoxScript(std::string_view text, std::string_view caption, uint32_t flags,
                                int& answer);

} // namespace platform
