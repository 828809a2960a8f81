/*
 * Checks recorded entries against groups of filters. CheckPnrCommandFilters cuts the entries into
 * lines and requires each group to have at least one alternative that matches some line.
 * AlternativeMatches chooses the filter: MutilFilter for text with "&&", else CommandFilter. The
 * groups live in one static list that DefaultFilterGroups fills on first use.
 */
#include "terminal/colorscreen/core/PnrCommandFilters.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <utility>

namespace colorscreen {

namespace {

std::vector<std::string>& FilterGroups()
{
    static std::vector<std::string> groups;
    return groups;
}

void InitDefaultFilterGroups()
{
    std::vector<std::string>& groups = FilterGroups();
    if (groups.empty()) {
        groups = {"NM", "SS | SD", "CT | OSI && CTCT | C"};
    }
}

bool AlternativeMatches(const std::string& alternative, std::string_view line)
{
    if (alternative.find("&&") != std::string::npos) {
        return MutilFilter(alternative).Matches(line);
    }
    return CommandFilter(alternative).Matches(line);
}

} // namespace

BaseFilter::BaseFilter(std::string text) : m_text(std::move(text)) {}

BaseFilter::~BaseFilter() = default;

CommandFilter::CommandFilter(std::string text) : BaseFilter(std::move(text)) {}

// A bare prefix test, not a word test: "NM" matches " nm1abc". Trimming the filter text here also
// removes the blanks left around "|" in a group.
bool CommandFilter::Matches(std::string_view entry) const
{
    const std::string filter = TrimmedUpper(m_text);
    return filter.empty() || StartsWith(TrimmedUpper(entry), filter);
}

MutilFilter::MutilFilter(std::string text) : BaseFilter(std::move(text))
{
    // Reads m_text because `text` has already been moved into the base class.
    SplitString(TrimmedUpper(m_text), "&", m_parts, true);
}

bool MutilFilter::Matches(std::string_view entry) const
{
    if (m_parts.empty()) {
        return true;
    }
    const std::string text = TrimmedUpper(entry);
    size_t from = 0;
    for (const std::string& part : m_parts) {
        const size_t found = from <= text.size() ? text.find(part, from) : std::string::npos;
        if (found == std::string::npos) {
            return false;
        }
        // The next part is looked for from one character after this one's start.
        from = found + 1;
    }
    return true;
}

const std::vector<std::string>& DefaultFilterGroups()
{
    InitDefaultFilterGroups();
    return FilterGroups();
}

bool CheckPnrCommandFilters(const std::vector<std::string>& entries)
{
    std::vector<std::string> lines;
    for (const std::string& entry : entries) {
        std::vector<std::string> pieces;
        SplitString(entry, "\r\n", pieces, true);
        lines.insert(lines.end(), pieces.begin(), pieces.end());
    }
    // The order of the lines does not matter, and one line may satisfy several groups. Without any
    // lines the first group already fails, so an empty list gives false.
    for (const std::string& group : DefaultFilterGroups()) {
        std::vector<std::string> alternatives;
        SplitString(group, "|", alternatives, true);
        const bool satisfied = std::any_of(alternatives.begin(), alternatives.end(), [&](const std::string& alt) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return AlternativeMatches(alt, line); });
        });
        if (!satisfied) {
            return false;
        }
    }
    return true;
}

bool RemoveRtCommands(std::vector<std::string>& entries)
{
    const CommandFilter rt("RT");
    // Each entry is tested as a whole, not cut into lines, so an RT on a later line of an entry
    // does not remove it.
    return std::erase_if(entries, [&](const std::string& entry) { return rt.Matches(entry); }) > 0;
}

} // namespace colorscreen
