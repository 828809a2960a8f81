/*
 * Turns a stored batch record into a job and a job's commands into playable steps. MakeBatchJob
 * copies the record's fields and has SplitBatchCommands cut the command text; each piece can then
 * go to PlanPlayback, which reads no further than the first mark that sends. BatchNumberForKey
 * stands apart and maps key names to batch numbers. No function keeps state between calls, and
 * none of them advances nextCommand.
 */
#include "terminal/session/core/BatchJob.h"

#include "terminal/common/TextHelpers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view kXmit = "<XMIT>";
constexpr std::string_view kSoe = "<SOE>";
constexpr std::string_view kTab = "<TAB>";
constexpr std::string_view kLineEnd = "\r\n";

std::string TextOf(const char* text) { return text ? std::string(text) : std::string(); }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement is never itself searched
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A decimal number of at most two digits, -1 otherwise.
int SmallNumber(std::string_view text)
{
    // Two digits at most keep the result within 0 to 99, and the digit test rules out signs and
    // blanks that atoi would accept.
    if (text.empty() || text.size() > 2 || !IsAllDigits(text))
        return -1;
    return std::atoi(std::string(text).c_str());
}

} // namespace

std::vector<std::string> SplitBatchCommands(std::string_view text)
{
    std::vector<std::string> commands;
    size_t begin = 0;
    for (size_t at = text.find(kXmit); at != std::string_view::npos; at = text.find(kXmit, begin)) {
        // The mark stays with the command it ends: "A<XMIT>B" gives "A<XMIT>" and then, after the
        // loop, "B".
        commands.emplace_back(text.substr(begin, at + kXmit.size() - begin));
        begin = at + kXmit.size();
    }
    if (begin < text.size())
        commands.emplace_back(text.substr(begin));
    return commands;
}

BatchJob MakeBatchJob(const BATCH_INFO& record)
{
    BatchJob job;
    // The length is bounded by the array size, so a name that fills its array without a closing
    // NUL is still read correctly.
    job.name.assign(record.Name, strnlen(record.Name, sizeof record.Name));
    job.shortcut.assign(record.Shortcut, strnlen(record.Shortcut, sizeof record.Shortcut));
    job.commands = SplitBatchCommands(TextOf(record.Command));
    std::string session = TextOf(record.Session);
    TrimBoth(session);
    if (!session.empty()) {
        int number = std::atoi(session.c_str());
        // "3" becomes 2; both "0" and a text that does not start with a number become 0.
        job.session = number != 0 ? number - 1 : 0;
    }
    std::string time = TextOf(record.Time);
    TrimBoth(time);
    // Only the length is tested: "08:30" becomes "08:30:00", and a text of any other length passes
    // unchanged.
    job.startTime = time.size() == 5 ? time + ":00" : time;
    job.days[0] = record.Flag;
    for (int i = 0; i < 7; ++i)
        job.days[i + 1] = record.WeekDays[i];
    return job;
}

Playback PlanPlayback(std::string_view command)
{
    Playback plan;
    // This must come before the marks are searched, or the opening CR LF would turn into a 372
    // step.
    if (command.substr(0, kLineEnd.size()) == kLineEnd)
        command.remove_prefix(kLineEnd.size());
    size_t xmit = command.find(kXmit);
    if (xmit == std::string_view::npos) {
        std::string text = ReplaceAll(std::string(command), kSoe, std::string(1, '\x10'));
        plan.steps.push_back({0, ReplaceAll(std::move(text), kTab, " ")});
        plan.waitsForUser = true;
        return plan;
    }
    command = command.substr(0, xmit + kXmit.size());
    size_t at = 0;
    static constexpr std::pair<std::string_view, int> kMarks[] = {
        {kSoe, 331}, {kTab, 330}, {kLineEnd, 372}, {kXmit, 381}};
    // Each round takes the nearest mark and types what stands before it: "AB<TAB>C<XMIT>" gives
    // the text "AB", 330, the text "C", 381.
    while (at < command.size()) {
        size_t best = std::string_view::npos;
        const std::pair<std::string_view, int>* mark = nullptr;
        for (const auto& candidate : kMarks) {
            size_t found = command.find(candidate.first, at);
            // npos is the largest size_t, so a mark that is absent from the rest cannot win.
            if (found < best) {
                best = found;
                mark = &candidate;
            }
        }
        if (!mark)
            break;  // cannot happen: the command ends with "<XMIT>"
        if (best > at)
            plan.steps.push_back({0, std::string(command.substr(at, best - at))});
        plan.steps.push_back({mark->second, {}});
        at = best + mark->first.size();
        if (mark->second == 381)
            break;
    }
    return plan;
}

int BatchNumberForKey(std::string_view keyName)
{
    static constexpr std::string_view kCtrl = "Ctrl+";
    if (keyName.substr(0, kCtrl.size()) != kCtrl)
        return -1;
    std::string_view rest = keyName.substr(kCtrl.size());
    if (!rest.empty() && rest[0] == 'F') {
        int n = SmallNumber(rest.substr(1));
        // "Ctrl+F10" gives 9, while "Ctrl+F11" and a bare "Ctrl+F" give -1.
        return n >= 1 && n <= 10 ? n - 1 : -1;
    }
    int n = rest.size() == 1 ? SmallNumber(rest) : -1;
    return n >= 0 ? n + 10 : -1;
}
