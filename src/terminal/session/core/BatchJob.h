#pragma once
// Batch jobs: the command files a session plays one entry per reply, made from the settings'
// batch records, and the marks inside their commands. No Qt; any thread.

#include "settings/SetupStore.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BatchJob {
    // The session a scheduled job belongs to when its record names none.
    static constexpr int kAnySession = 100;

    BatchJob() = default;

    int nextCommand = 0;            // index of the next command to play
    std::string name;
    std::string shortcut;
    std::vector<std::string> commands;  // each ends after its first "<XMIT>" (the last may not)
    int session = kAnySession;
    std::string startTime;          // "HH:MM:SS"
    std::array<int32_t, 8> days{};  // the record's flag, then Monday to Sunday
};

// The job of a batch record: the command text cut after each "<XMIT>" (an empty rest
// dropped), the session text as a number minus one (0 stays 0; no text: kAnySession), the
// start time as "HH:MM:SS" (a "HH:MM" time gets ":00").
BatchJob MakeBatchJob(const BATCH_INFO& record);

// Cuts a command text after each "<XMIT>".
std::vector<std::string> SplitBatchCommands(std::string_view text);

// One step of playing a command: a text to type, or a function code.
struct PlaybackStep {
    int code = 0;      // 0: type `text`; else 330, 331, 372 or 381
    std::string text;
    bool operator==(const PlaybackStep&) const = default;
};

// How a session plays one batch command. With "<XMIT>": the marks "<SOE>", "<TAB>",
// CR LF and "<XMIT>" become codes 331, 330, 372 and 381 in their places, the texts between
// them typed, everything after the first "<XMIT>" dropped. Without "<XMIT>" the command is one
// text in which "<SOE>" is the start-of-entry byte and "<TAB>" a blank, and `waitsForUser`
// is set: the user ends and sends the entry. Either way a CR LF that opens the command (the
// batch files put one before each entry) is skipped.
struct Playback {
    std::vector<PlaybackStep> steps;
    bool waitsForUser = false;
};
Playback PlanPlayback(std::string_view command);

// The batch a Ctrl key plays: "Ctrl+F1" ... "Ctrl+F10" give 0-9, "Ctrl+0" ... "Ctrl+9" give
// 10-19; -1 for any other name.
int BatchNumberForKey(std::string_view keyName);
