/*
 * Turns a Qt key press into a key name, then looks that name up in a process-wide index of key-map
 * entries. The two steps share only the name's spelling, so the strings built here must match
 * those of KeyMapEntryName exactly. Lookups find nothing until BuildKeyIndexMap has run.
 */
#include "terminal/session/KeyIndexMap.h"

#include "settings/SetupStore.h"
#include "terminal/session/SessionHost.h"

#include <QKeyEvent>

#include <map>

namespace {

std::map<std::string, int>& KeyIndex()
{
    static std::map<std::string, int> index;
    return index;
}

} // namespace

void BuildKeyIndexMap(ISessionHost& host)
{
    std::map<std::string, int>& index = KeyIndex();
    // Later calls skip the filling and only reload the settings. If two entries share a name,
    // emplace keeps the lower one.
    if (index.empty())
        for (int entry = 0; entry < kKeyMapCount; ++entry)
            if (const char* name = KeyMapEntryName(entry); name && *name)
                index.emplace(name, entry);
    LoadKeyMapSettings(host);
}

void LoadKeyMapSettings(ISessionHost& host) { GetKeyMap(host.KeyMap()); }

std::string KeyMapNameOf(const QKeyEvent& event)
{
    const int key = event.key();
    // Masking drops the keypad and Meta flags, so they cannot spoil the exact comparisons below.
    const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape && mods == Qt::NoModifier)
        return "Esc";
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Ctrl with F5 gives 5 and "Ctrl+F5"; Ctrl+Shift+F5 matches no single modifier and gives
        // "".
        const std::string name = "F" + std::to_string(key - Qt::Key_F1 + 1);
        if (mods == Qt::NoModifier)
            return name;
        if (mods == Qt::ControlModifier)
            return "Ctrl+" + name;
        if (mods == Qt::ShiftModifier)
            return "Shift+" + name;
        return {};
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && mods == Qt::ControlModifier)
        return "Ctrl+" + std::to_string(key - Qt::Key_0);
    return {};
}

int KeyMapEntryOf(const std::string& name)
{
    auto it = KeyIndex().find(name);
    return it == KeyIndex().end() ? 0 : it->second;
}
