// The key map file "Keymap.umk", the function map and the batch command files of the
// program folder.
#include "settings/SetupStore.h"

#include "settings/SetupStoreState.h"

#include "platform/Paths.h"

#include <array>
#include <optional>
#include <string_view>
// The input engine's function table is read here; it does not leave this library.
#pragma GCC visibility push(hidden)
#include "inputengine/FunctionCodes.h"
#pragma GCC visibility pop

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace setupstore;

namespace {

constexpr const char* kKeyMapFile = "Keymap.umk";
constexpr const char* kBatchList = "Batch/batchlist.ebl";

// Function codes the default key map binds.
constexpr int32_t kSetSoe = 331;
constexpr int32_t kXmit = 381;
constexpr int32_t kKeyboardUnlock = 390;

// Key-map entries of the default bindings.
constexpr int kEscEntry = 1;
constexpr int kF12Entry = 36;
constexpr int kCtrlF12Entry = 37;

const std::array<std::string, kKeyMapCount>& KeyNames()
{
    static const std::array<std::string, kKeyMapCount> names = [] {
        std::array<std::string, kKeyMapCount> n;
        n[1] = "Esc";
        // 3-38: F1, Ctrl+F1, Shift+F1, F2, ... Shift+F12.
        for (int f = 1; f <= 12; ++f) {
            std::string key = "F" + std::to_string(f);
            n[3 + 3 * (f - 1)] = key;
            n[4 + 3 * (f - 1)] = "Ctrl+" + key;
            n[5 + 3 * (f - 1)] = "Shift+" + key;
        }
        for (int d = 0; d <= 9; ++d) {
            n[78 + d] = "Ctrl+" + std::to_string(d);
        }
        return n;
    }();
    return names;
}

void DefaultKeyMap(KEY_MAP_ITEM out[kKeyMapCount])
{
    std::memset(out, 0, sizeof(KEY_MAP_ITEM) * kKeyMapCount);
    for (int i = 0; i < kKeyMapCount; ++i) {
        CopyText(out[i].Name, KeyNames()[i]);
    }
    auto bind = [&](int entry, int32_t code) {
        out[entry].FunctionCode = code;
    };
    bind(kEscEntry, kSetSoe);
    bind(kF12Entry, kXmit);
    bind(kCtrlF12Entry, kKeyboardUnlock);
}

bool ReadKeyMapFile(KEY_MAP_ITEM out[kKeyMapCount])
{
    std::string bytes;
    if (!platform::ReadWholeFile(platform::ProgramFile(kKeyMapFile), bytes) ||
        bytes.size() != kKeyMapFileRecord * kKeyMapCount) {
        return false;
    }
    for (int i = 0; i < kKeyMapCount; ++i) {
        std::memset(&out[i], 0, sizeof out[i]);
        std::memcpy(&out[i], bytes.data() + i * kKeyMapFileRecord, kKeyMapFileRecord);
        // The file may hold anything: the texts handed out end within their fields.
        EndText(out[i].Name, sizeof out[i].Name);
        EndText(out[i].Text, sizeof out[i].Text);
    }
    return true;
}

bool WriteKeyMapFile(const KEY_MAP_ITEM items[kKeyMapCount])
{
    std::string bytes;
    bytes.reserve(kKeyMapFileRecord * kKeyMapCount);
    for (int i = 0; i < kKeyMapCount; ++i) {
        bytes.append(reinterpret_cast<const char*>(&items[i]), kKeyMapFileRecord);
    }
    return platform::WriteFileAtomic(platform::ProgramFile(kKeyMapFile), bytes, 0644);
}

// The key-map entry of a batch shortcut: Ctrl+F1..Ctrl+F10 or Ctrl+0..Ctrl+9; -1 otherwise.
int ShortcutEntry(const std::string& shortcut)
{
    for (int f = 1; f <= 10; ++f) {
        if (shortcut == "Ctrl+F" + std::to_string(f)) {
            return 4 + 3 * (f - 1);
        }
    }
    for (int d = 0; d <= 9; ++d) {
        if (shortcut == "Ctrl+" + std::to_string(d)) {
            return 78 + d;
        }
    }
    return -1;
}

std::string SlotFile(int slot)
{
    char name[64];
    if (slot < 10) {
        std::snprintf(name, sizeof name, "Batch/Ctrl+F%d.e3b", slot + 1);
    } else {
        std::snprintf(name, sizeof name, "Batch/Ctrl+%d.e3b", slot - 10);
    }
    return platform::ProgramFile(name);
}

char* Duplicate(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// Lines of a file with their line ends kept.
std::vector<std::string> SplitLinesKeepingEnds(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// Reads one command file: "Session:<s>;Days:<7 digits>;Time:<t>" then the commands.
void ReadCommandFile(int slot, BATCH_INFO& record)
{
    std::string content;
    if (!platform::ReadWholeFile(SlotFile(slot), content)) {
        return;
    }
    auto lines = SplitLinesKeepingEnds(content);
    if (lines.empty()) {
        return;
    }
    std::string head = WithoutLineEnd(lines[0]);
    std::string session;
    std::string time;
    if (head.rfind("Session:", 0) == 0) {
        size_t days = head.find(";Days:");
        session = head.substr(8, days == std::string::npos ? std::string::npos : days - 8);
        if (days != std::string::npos) {
            size_t digits = days + 6;
            for (int d = 0; d < 7 && digits + d < head.size(); ++d) {
                char c = head[digits + d];
                record.WeekDays[d] = c >= '0' && c <= '9' ? c - '0' : 0;
            }
            size_t timeAt = head.find(";Time:", digits);
            if (timeAt != std::string::npos) {
                time = head.substr(timeAt + 6);
            }
        }
    }
    if (session.empty()) {
        session = "1";
    }
    std::string commands;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!WithoutLineEnd(lines[i]).empty()) {
            commands += lines[i];
        }
    }
    record.Session = Duplicate(session);
    record.Time = Duplicate(time);
    record.Command = Duplicate(commands);
}

} // namespace

const char* KeyMapEntryName(int index)
{
    if (index < 0 || index >= kKeyMapCount) {
        return "";
    }
    return KeyNames()[index].c_str();
}

void GetKeyMap(KEY_MAP_ITEM out[kKeyMapCount])
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    if (!ReadKeyMapFile(out)) {
        DefaultKeyMap(out);
    }
}

void GetFunctionMap(FUNCTION_MAP_ITEM out[kFunctionMapCount])
{
    if (!out) {
        return;
    }
    // The function names in the order the terminal control knows them; entries 1 on.
    static const char* const names[] = {
        "DUPLICATE_LINE", "DUPLICATE_LINE_INSERT", "ERASE_ALL_EXCEPTATTRIB",
        "ERASE_ALL_INCLUDEATTRIB", "ERASE_TO_LINEEND", "ERASE_TO_SCREENEND", "ERASE_WHOLELINE",
        "INSERT_LINE", "MESSAGE_WAIT", "RETURN", "SCREEN_END", "SCREEN_HOME", "SET_SOE",
        "SET_TABSTOP", "XMIT", "KEYBOARD_UNLOCK", "RECENTKEY_PRIOR", "RECENTKEY_NEXT",
        "SELECT_TO_END", "SELECT_TO_HOME", "SELECT_LEFT_CHAR", "SELECT_RIGHT_CHAR",
        "SELECT_LINE_UP", "SELECT_LINE_DOWN", "SELECT_ALL", "PRIOR_PAGE", "NEXT_PAGE",
        "GO_TO_NEXT_TABSTOP", "GO_TO_PRIOR_TABSTOP", "GO_TO_LINE_HOME", "GO_TO_LINE_END",
        "DELETE_A_CHAR", "BACKSPACE", "INSERT", "GO_LEFT", "GO_RIGHT", "GO_UP", "GO_DOWN",
        "TEXT_COPY", "TEXT_PASTE", "TEXT_CUT", "FIND_STRING", "UNDO", "REDO",
    };
    std::memset(out, 0, sizeof(FUNCTION_MAP_ITEM) * kFunctionMapCount);
    for (int i = 0; i < kFunctionMapCount; ++i) {
        for (int32_t& key : out[i].Keys) {
            key = kNoKey;
        }
    }
    int entry = 1;
    for (const char* name : names) {
        CopyText(out[entry].Name, name);
        ++entry;
    }
    // A function's keys are the key-map entries bound to its code, at most three, in entry
    // order.
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    for (int i = 1; i < kFunctionMapCount; ++i) {
        auto code = inputengine::FunctionCodeByName(out[i].Name);
        if (!code) {
            continue;
        }
        int found = 0;
        for (int k = 1; k < kKeyMapCount && found < 3; ++k) {
            if (keys[k].FunctionCode == *code && keys[k].ActionKind != kActionText) {
                out[i].Keys[found++] = k;
            }
        }
    }
}

namespace {

// The batch records in file order; their shortcuts are bound into `keys` (true when one was).
bool ReadBatchRecords(BATCH_INFO out[kBatchCount], KEY_MAP_ITEM keys[kKeyMapCount])
{
    std::string list;
    if (!platform::ReadWholeFile(platform::ProgramFile(kBatchList), list)) {
        return false;
    }
    bool keysChanged = false;
    int slot = 0;
    for (const std::string& raw : SplitLinesKeepingEnds(list)) {
        std::string line = WithoutLineEnd(raw);
        if (line.empty()) {
            continue;
        }
        if (slot == kBatchCount) {
            break;
        }
        BATCH_INFO& record = out[slot];
        size_t arrow = line.find("==>");
        std::string name = line.substr(0, arrow);
        std::string shortcut = arrow == std::string::npos ? "" : line.substr(arrow + 3);
        CopyText(record.Name, name);
        CopyText(record.Shortcut, shortcut);
        ReadCommandFile(slot, record);
        int entry = ShortcutEntry(shortcut);
        if (entry >= 0) {
            keys[entry].ActionKind = kActionText;
            keys[entry].HasText = 1;
            CopyText(keys[entry].Text, name);
            keysChanged = true;
        }
        ++slot;
    }
    return keysChanged;
}

} // namespace

void GetBatchInfo(BATCH_INFO out[kBatchCount])
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    KEY_MAP_ITEM keys[kKeyMapCount];
    if (!ReadKeyMapFile(keys)) {
        DefaultKeyMap(keys);
    }
    if (ReadBatchRecords(out, keys)) {
        WriteKeyMapFile(keys);
    }
}

void PeekBatchInfo(BATCH_INFO out[kBatchCount], KEY_MAP_ITEM keys[kKeyMapCount])
{
    if (!out || !keys) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    if (!ReadKeyMapFile(keys)) {
        DefaultKeyMap(keys);
    }
    ReadBatchRecords(out, keys);
}

bool SetKeyMap(const KEY_MAP_ITEM in[kKeyMapCount])
{
    if (!in) {
        return false;
    }
    std::lock_guard lock(StoreMutex());
    return WriteKeyMapFile(in);
}

const char* BatchFieldError(const BATCH_INFO& record)
{
    auto holds = [](std::string_view text, std::string_view what) {
        return text.find_first_of(what) != std::string_view::npos;
    };
    auto text = [](const char* t) { return std::string_view(t ? t : ""); };
    // Every field is also kept ";"-separated in the record file, without an escape.
    std::string_view name(record.Name, strnlen(record.Name, sizeof record.Name));
    if (holds(name, ";\r\n") || name.find("==>") != std::string_view::npos) {
        return "name";
    }
    std::string_view shortcut(record.Shortcut, strnlen(record.Shortcut, sizeof record.Shortcut));
    if (holds(shortcut, ";\r\n")) {
        return "shortcut";
    }
    if (holds(text(record.Session), ";\r\n")) {
        return "session";
    }
    if (holds(text(record.Time), ";\r\n")) {
        return "time";
    }
    for (int32_t day : record.WeekDays) {
        if (day != 0 && day != 1) {
            return "days";
        }
    }
    if (holds(text(record.Command), ";")) {
        return "command";
    }
    return nullptr;
}

bool SetBatchInfo(const BATCH_INFO in[kBatchCount])
{
    if (!in) {
        return false;
    }
    int used = 0;
    while (used < kBatchCount && in[used].Name[0] != '\0') {
        if (BatchFieldError(in[used])) {
            return false;
        }
        ++used;
    }
    std::lock_guard lock(StoreMutex());
    if (!platform::MakeFolders(platform::ProgramFile("Batch"))) {
        return false;
    }
    std::string list;
    for (int slot = 0; slot < used; ++slot) {
        const BATCH_INFO& r = in[slot];
        std::string days;
        for (int32_t day : r.WeekDays) {
            days += static_cast<char>('0' + day);
        }
        list += std::string(r.Name) + "==>" + r.Shortcut + "\r\n";
        std::string file = "Session:" + std::string(r.Session ? r.Session : "") + ";Days:" + days +
                           ";Time:" + (r.Time ? r.Time : "") + "\r\n";
        file += r.Command ? r.Command : "";
        if (!platform::WriteFileAtomic(SlotFile(slot), file, 0644)) {
            return false;
        }
    }
    for (int slot = used; slot < kBatchCount; ++slot) {
        ::unlink(SlotFile(slot).c_str());
    }
    return platform::WriteFileAtomic(platform::ProgramFile(kBatchList), list, 0644);
}
