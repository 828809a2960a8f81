/*
 * Keeps a limited list of codes, oldest first, stored through FileOpertor as one string joined
 * with semicolons. Adding and filtering read the stored list again first, and changes are written
 * back whole.
 */
#include "terminal/fares/core/CustCodeStore.h"

#include "terminal/common/TextHelpers.h"
#include "terminal/records/FileOpertor.h"

#include <algorithm>

// When nothing is stored, the list in memory stays as it is.
void CCustCodeStore::LoadCodes()
{
    std::string stored;
    FileOpertor::GetInstance()->ReadCustCode(stored);
    TrimBoth(stored);
    if (stored.empty()) {
        return;
    }
    std::vector<std::string> pieces;
    SplitString(stored, ";", pieces, true);
    m_all.clear();
    for (std::string& piece : pieces) {
        if (!piece.empty()) {
            m_all.push_back(std::move(piece));
        }
    }
}

void CCustCodeStore::SaveCodes()
{
    std::string joined;
    for (size_t i = 0; i < m_all.size(); ++i) {
        if (i > 0) {
            joined += ';';
        }
        joined += m_all[i];
    }
    TrimBoth(joined);
    FileOpertor::GetInstance()->WriteCustCode(joined);
}

void CCustCodeStore::RememberCode(const std::string& code)
{
    if (std::find(m_all.begin(), m_all.end(), code) != m_all.end()) {
        return;
    }
    LoadCodes();
    if (std::find(m_all.begin(), m_all.end(), code) != m_all.end()) {
        return;   // stored already, though this list had not read the file yet
    }
    if (m_all.size() >= kMaxCodes) {
        // Makes room for one more, dropping the oldest. With a limit of 10 and 12 codes, 3 go and
        // 9 remain before the new one is added.
        m_all.erase(m_all.begin(), m_all.begin() + static_cast<std::ptrdiff_t>(m_all.size() - kMaxCodes + 1));
    }
    m_all.push_back(code);
    SaveCodes();
}

// The returned reference is to m_shown, which the next Filter or RemoveCode changes. Comparison
// ignores case, but codes are returned as stored.
const std::vector<std::string>& CCustCodeStore::Filter(std::string_view text)
{
    std::string t(text);
    TrimBoth(t);
    t = ToUpperGbk(t);
    LoadCodes();
    m_shown.clear();
    if (t.empty()) {
        const size_t n = std::min(m_all.size(), kMaxOffered);
        m_shown.assign(m_all.begin(), m_all.begin() + static_cast<std::ptrdiff_t>(n));
        return m_shown;
    }
    for (const std::string& code : m_all) {
        if (FindGbk(ToUpperGbk(code), t) != std::string::npos) {
            m_shown.push_back(code);
        }
    }
    return m_shown;
}

// Works on the list as last loaded and removes every spelling that differs only in case.
void CCustCodeStore::RemoveCode(std::string_view text)
{
    const std::string folded = ToUpperGbk(text);
    const auto same = [&](const std::string& code) { return ToUpperGbk(code) == folded; };
    std::erase_if(m_all, same);
    std::erase_if(m_shown, same);
    SaveCodes();
}
