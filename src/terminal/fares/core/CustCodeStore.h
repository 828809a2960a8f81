#pragma once
// The customer codes that low-price searches used, oldest first, kept in record "CustCode"
// (item "CacheValue") of the user record file as one text joined by ";", at most 100 of
// them. The list is read again before every filtering and addition and written after every
// change, so two panels never keep stale lists. Texts are GBK. UI thread only.

#include <string>
#include <string_view>
#include <vector>

class CCustCodeStore {
public:
    static constexpr size_t kMaxCodes = 100;
    static constexpr size_t kMaxOffered = 10;

    // Replaces the list by the stored codes; an empty stored value keeps the list.
    void LoadCodes();
    void SaveCodes();
    // Adds a code not yet known (exact comparison), dropping the oldest beyond 100.
    void RememberCode(const std::string& code);
    // The codes offered for a typed text: with none typed the first 10, else every code that
    // holds the text in any letter case, in stored order. They become the shown codes.
    const std::vector<std::string>& Filter(std::string_view text);
    // Removes every code equal to `text` in any letter case, and saves.
    void RemoveCode(std::string_view text);

    const std::vector<std::string>& AllCodes() const { return m_all; }
    const std::vector<std::string>& ShownCodes() const { return m_shown; }

private:
    std::vector<std::string> m_all;
    std::vector<std::string> m_shown;
};
