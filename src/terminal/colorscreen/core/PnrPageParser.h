#pragma once
// Reads one page of a host PNR display at a time: cuts it into logical lines (one per
// numbered item), finds the flight-segment lines and adds their airline codes to the
// process-wide lists of PnrCollect, and says whether the PNR is missing, another page must
// be asked for ("PN") or the collection is complete. Each session document holds one parser
// and feeds it page after page; EMD flows make one on the stack. User-interface thread only.

#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

// Results of PnrPageParser::Parse and ParseForEmd.
enum PnrPageResult : int {
    kPnrPageNoPnr = -1,
    kPnrPageMore = 0,     // ask for the next page
    kPnrPageComplete = 1,
};

class PnrPageParser {
public:
    PnrPageParser();
    ~PnrPageParser();

    // The reply text of one page, lines ended by CR.
    void SetText(std::string text);
    // One page for PnrCarrierList: codes of the first run of segment lines.
    int Parse();
    // Parse() when `emd` is false; otherwise one page for EmdCarrierList, every segment line.
    int ParseForEmd(bool emd);
    // The lighter segment test the terminal view runs on each 80-column screen row.
    bool IsSegmentLine(std::string_view line) const;

    // The full segment test and its fields (each trimmed before it is tested).
    static bool IsFullSegmentLine(std::string_view line);
    static bool IsFlightSegment(std::string_view line);
    static bool IsFlightNumber(std::string_view field);
    static bool IsAirlineAndNumber(std::string_view airline, std::string_view number);
    static bool IsClassCode(std::string_view field);
    static bool IsSegmentDate(std::string_view field);
    static bool IsCityPair(std::string_view field);
    static bool IsStatusCount(std::string_view field);
    // The two characters at the segment's flight position.
    static std::string GetSegmentCarrier(std::string_view line);

    // The logical lines of the last page parsed.
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    void SplitLines();
    void AddLine(const std::string& piece);
    // Empties lines and collected and cuts the text; false when the page shows no PNR.
    bool PreparePage();
    // Returns whether the run of segment lines ended on this page.
    bool CollectCarriers();
    void CollectAllCarriers();
    bool HasMorePages() const;

    std::string m_text;
    std::string m_collected;
    std::vector<std::string> m_lines;
};

// -1 for an empty EmdCarrierList, 0 when every code equals the first, 1 when one differs.
int EmdCarriersDiffer();
// The first two characters of EmdCarrierList ("" when it is empty).
std::string GetFirstEmdCarrier();
void ClearEmdCarrierList();

} // namespace colorscreen
