#include "platform/MessageBox.h"

#include "platform/Text.h"

#include <algorithm>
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
};

ScriptState& State()
{
    static ScriptState state;
    return state;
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
    s.active = true;
    s.answers.clear();
    s.shown.clear();
    s.unanswered = 0;
}

MessageBoxScript::~MessageBoxScript()
{
    ScriptState& s = State();
    std::lock_guard lock(s.mutex);
    s.active = false;
    s.answers.clear();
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
    if (fault) {
        ++s.unanswered;
        // Loud on purpose: a test that forgot an answer must not pass quietly.
        std::fprintf(stderr, "scripted message box (%s): %s: %s\n", fault,
                     GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
    }
    return true;
}

} // namespace platform
