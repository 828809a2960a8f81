#pragma once
// The availability panel follows the availability entries an agent types: city pair, date,
// time, airline and the direct-only flag of an "AV" entry go to the panel and its calendar
// through the session hooks. The caller keeps the last entry and date between entries, so
// an entry that leaves them out ("AV:/13DEC") keeps the earlier ones. UI thread only.

#include <string>
#include <vector>

// `tokens` as SplitAvCommand cut the entry. Nothing happens while the command tool types its
// own entry, or for an entry that is no availability entry.
void UpdateAvPanelFromCommand(const std::vector<std::string>& tokens, std::string& command,
                              std::string& date);
