/*
 * Reads and writes the edits' histories as profile text. LoadHistory splits the stored string into
 * entries, and SaveHistory joins them again and compares the result with what is stored before it
 * writes.
 */
#include "ticketform/IssueLedger/HistoryProfile.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <algorithm>

namespace issueledger {

namespace {

constexpr const char* kHistoryKey = "HISTORY";
constexpr const char* kListSizeKey = "LIST_SIZE";

} // namespace

std::string HistoryProfilePath()
{
    return platform::JoinPath(platform::JoinPath(platform::AppDataFolder(), "Brimquell"), "IssueLedger.INI");
}

std::vector<std::string> SplitHistory(std::string_view stored)
{
    stored = stored.substr(0, std::min(stored.size(), kMaxStoredHistory));
    std::vector<std::string> entries;
    size_t start = 0;
    // Runs one step past the end, so a last piece without a separator counts too: "AB|C|DE" gives
    // "AB" and "DE", while "C" is too short.
    for (size_t i = 0; i <= stored.size(); ++i) {
        if (i == stored.size() || stored[i] == '|' || stored[i] == '\n') {
            if (i - start >= 2) {
                entries.emplace_back(stored.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return entries;
}

std::string JoinHistory(const std::vector<std::string>& entries)
{
    std::string joined;
    for (const std::string& entry : entries) {
        joined += entry + "|";
    }
    return joined;
}

StoredHistory LoadHistory(const std::string& section)
{
    StoredHistory history;
    const std::string file = HistoryProfilePath();
    const int size = static_cast<int>(platform::GetPrivateProfileInt(section.c_str(), kListSizeKey, kDefaultListSize,
                                                                     file.c_str()));
    // A smaller stored number, zero or negative included, is raised to the minimum of 2 lines.
    history.listSize = std::max(size, kMinListSize);
    history.entries = SplitHistory(platform::ReadProfileString(section, kHistoryKey, "", file));
    return history;
}

bool SaveHistory(const std::string& section, const std::vector<std::string>& entries, int listSize, SaveRule rule)
{
    const std::string joined = JoinHistory(entries);
    const std::string file = HistoryProfilePath();
    const std::string stored = platform::ReadProfileString(section, kHistoryKey, "", file);
    // With "AB|CD|" stored, joining AB alone gives "AB|": UnlessContained skips it, UnlessEqual
    // writes it. An empty list is written only under UnlessEqual.
    const bool write = rule == SaveRule::UnlessContained ? !joined.empty() && stored.find(joined) == std::string::npos
                                                          : joined != stored;
    if (!write) {
        return false;
    }
    // The folder must exist before the profile can be created in it; 0700 keeps it to its user.
    platform::MakeFolders(platform::JoinPath(platform::AppDataFolder(), "Brimquell"), 0700);
    platform::WritePrivateProfileString(section.c_str(), kListSizeKey, std::to_string(listSize).c_str(), file.c_str());
    platform::WritePrivateProfileString(section.c_str(), kHistoryKey, joined.c_str(), file.c_str());
    return true;
}

} // namespace issueledger
