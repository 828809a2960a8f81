#pragma once
// Keys to key-map entries. Each function key has three consecutive entries (the key, Ctrl
// with it, Shift with it: F1 is 3, 4, 5), Esc is 1, Ctrl+0 to Ctrl+9 are 78 to 87; the map
// is built once from the settings library's entry names. UI thread only.

#include <string>

class ISessionHost;
class QKeyEvent;

// Fills the process-wide map from key name to entry (once), then loads the key map.
void BuildKeyIndexMap(ISessionHost& host);
// Reads the key map of the settings library into the host's settings block.
void LoadKeyMapSettings(ISessionHost& host);

// The key-map name of a key press ("F1", "Ctrl+F1", "Shift+F1", "Esc", "Ctrl+0"); "" for
// keys the key map has no entry for.
std::string KeyMapNameOf(const QKeyEvent& event);
// The entry of a key name; 0 when the key map has none.
int KeyMapEntryOf(const std::string& name);
