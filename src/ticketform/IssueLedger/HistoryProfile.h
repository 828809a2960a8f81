#pragma once
// The history of the ticket data dialog's remembering edits, one profile section per use:
// "HISTORY" holds every entry followed by "|", "LIST_SIZE" the drop-down's lines. The
// profile is "IssueLedger.INI" in the user's config folder. No Qt; plain functions over the
// profile (platform/Profile.h, which serialises writers).

#include <string>
#include <string_view>
#include <vector>

namespace issueledger {

constexpr int kDefaultListSize = 3;
constexpr int kMinListSize = 2;
constexpr size_t kMaxStoredHistory = 999;

std::string HistoryProfilePath();

// The entries of a stored text: pieces between "|" and line feeds of at least 2 bytes, in
// order, from its first 999 bytes.
std::vector<std::string> SplitHistory(std::string_view stored);
// Every entry followed by "|".
std::string JoinHistory(const std::vector<std::string>& entries);

struct StoredHistory {
    std::vector<std::string> entries;
    int listSize = kDefaultListSize;
};
StoredHistory LoadHistory(const std::string& section);

// How a save decides to write.
enum class SaveRule {
    // Only when the stored text does not already hold the joined list: an edit whose list
    // is older than the profile never writes over another edit's additions.
    UnlessContained,
    // Whenever the joined list differs from the stored text: after a removal, which must
    // stay removed whichever entry it was.
    UnlessEqual,
};
// True when it wrote.
bool SaveHistory(const std::string& section, const std::vector<std::string>& entries, int listSize, SaveRule rule);

} // namespace issueledger
