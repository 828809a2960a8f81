#pragma once
// Questions a host session asks about the entries it recorded while a PNR was worked on,
// before it sends remark entries: did they build a new PNR (name, segment and contact
// entries), and did they display one with RT. Each filter tests one entry text; a group is
// alternatives joined by "|", an alternative with "&&" holds parts that must occur in order.
// Letters compare without regard to case. User-interface thread only.

#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

class BaseFilter {
public:
    explicit BaseFilter(std::string text);
    virtual ~BaseFilter();

    const std::string& Text() const { return m_text; }

protected:
    std::string m_text;
};

// Matches an entry that begins with the filter text (both trimmed); "" matches every entry.
class CommandFilter : public BaseFilter {
public:
    explicit CommandFilter(std::string text);
    bool Matches(std::string_view entry) const;
};

// Matches an entry holding each "&"-separated part, in order ("OSI && CTCT").
class MutilFilter : public BaseFilter {
public:
    explicit MutilFilter(std::string text);
    bool Matches(std::string_view entry) const;

    const std::vector<std::string>& Parts() const { return m_parts; }

private:
    std::vector<std::string> m_parts;
};

// The process-wide groups: "NM", "SS | SD", "CT | OSI && CTCT | C"; filled on the first check.
const std::vector<std::string>& DefaultFilterGroups();

// True when every default group is satisfied by some line of the entries (each entry is cut
// at CR and LF).
bool CheckPnrCommandFilters(const std::vector<std::string>& entries);

// Erases every entry that begins with RT (RTKT too); true when there was one.
bool RemoveRtCommands(std::vector<std::string>& entries);

} // namespace colorscreen
