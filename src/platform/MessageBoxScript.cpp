#include "platform/MessageBox.h"

#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <mutex>

namespace platform {
namespace {

struct ScriptState {
    std::mutex mutex;
    bool active = false;
    std::deque<int> answers;
    std::vector<ShownMessageBox> shown;
    size_t unanswered = 0;
    std::string logPath;
};

std::string Escaped(std::string_view gbk)
{
    std::string out;
    for (char c : GbkToUtf8(gbk)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// Appends one line per box; the file is opened for each, so a crash loses nothing.
void AppendToLog(const std::string& path, const ShownMessageBox& box)
{
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%d\t%X\t%s\t%s\n", box.answer, box.flags, Escaped(box.caption).c_str(),
                     Escaped(box.text).c_str());
        std::fclose(file);
    }
}

ScriptState& State()
{
    static ScriptState state;
    return state;
}

// A script starts (or ends) with nothing queued or recorded. Caller holds s.mutex.
void Restart(ScriptState& s, bool active)
{
    s.active = active;
    s.answers.clear();
    s.shown.clear();
    s.unanswered = 0;
}

} // namespace

std::vector<int> MessageBoxAnswers(uint32_t flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

MessageBoxScript::MessageBoxScript()
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    Restart(s, true);
}

MessageBoxScript::~MessageBoxScript()
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    s.active = false;
    s.answers.clear();
    s.logPath.clear();
}

void MessageBoxScript::Answer(std::initializer_list<int> answers)
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    s.answers.insert(s.answers.end(), answers.begin(), answers.end());
}

std::vector<ShownMessageBox> MessageBoxScript::Shown() const
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

size_t MessageBoxScript::Unanswered() const
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    return s.unanswered;
}

size_t MessageBoxScript::Pending() const
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    return s.answers.size();
}

bool AnswerFromMessageBoxScript(std::string_view text, std::string_view caption, uint32_t flags,
                                int& answer)
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.active) {
        return false;
    }
    answer = IDNOANSWER;
    const char* fault = nullptr;
    if (s.answers.empty()) {
        fault = "no answer queued";
    } else {
        int next = s.answers.front();
        s.answers.pop_front();
        std::vector<int> possible = MessageBoxAnswers(flags);
        if (std::find(possible.begin(), possible.end(), next) != possible.end()) {
            answer = next;
        } else {
            fault = "queued answer has no button on this box";
        }
    }
    s.shown.push_back({std::string(text), std::string(caption), flags, answer});
    if (!s.logPath.empty()) {
        AppendToLog(s.logPath, s.shown.back());
    }
    if (fault) {
        ++s.unanswered;
        // Loud on purpose: a test that forgot an answer must not pass quietly.
        std::fprintf(stderr, "scripted message box (%s): %s: %s\n", fault,
                     GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
    }
    return true;
}

bool StartMessageBoxScriptFromEnvironment()
{
    const char* list = std::getenv("KAVLO_MESSAGEBOX_ANSWERS");
    if (!list) {
        return false;
    }
    std::vector<int> answers;
    std::string_view rest(list);
    bool more = !rest.empty();
    while (more) {
        const size_t comma = rest.find(',');
        more = comma != std::string_view::npos;
        const std::string_view piece = rest.substr(0, comma);
        int value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) {
            std::fprintf(stderr, "KAVLO_MESSAGEBOX_ANSWERS is not a list of numbers: %s\n", list);
            return false;
        }
        answers.push_back(value);
        rest = more ? rest.substr(comma + 1) : std::string_view();
    }
    // Stays active as long as the process: boxes may come until exit.
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    Restart(s, true);
    s.answers.assign(answers.begin(), answers.end());
    const char* log = std::getenv("KAVLO_MESSAGEBOX_LOG");
    s.logPath = log ? log : "";
    return true;
}

void ResetMessageBoxScriptForTests()
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    Restart(s, false);
    s.logPath.clear();
}

} // namespace platform
