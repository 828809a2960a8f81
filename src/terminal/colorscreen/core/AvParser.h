#pragma once
// Readers of an availability reply (AV, or the wider AVH) on a host session's 24x80 screen
// copy. The terminal view makes one parser on the stack after the reply is painted, hands it
// the command, the page-button texts of the interface language and where the link colour
// comes from, and parses its own writable copy of the screen: the page buttons are written
// into that copy. The view owns the returned record. No shared state; user-interface thread.

#include "inputengine/ScreenRecords.h"
#include "terminal/colorscreen/core/AvParseResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace colorscreen {

// Colours of the class regions.
constexpr ColorRef kSeatCountColor = ColorRef::FromRgb(185, 2, 28); // 0x1C02B9
constexpr ColorRef kNoSaleColor{0x666666};
// The link colour when no session is active.
constexpr ColorRef kDefaultLinkColor{0xFF0000};

// The link colour of the active session, or none when no session is active.
using LinkColorSource = std::function<std::optional<ColorRef>()>;

class IAvParser {
public:
    IAvParser();
    virtual ~IAvParser();

    // The command that produced the reply; kept for the caller, not read by the parse.
    void SetText(std::string command);
    const std::string& GetText() const { return m_command; }
    // The texts of the page-up and page-down buttons (language strings 255 and 256).
    void SetPageTexts(std::string pageUp, std::string pageDown);
    void SetLinkColorSource(LinkColorSource source);

    // Always a record, possibly with no options and no regions; the parser keeps none.
    virtual std::unique_ptr<AvParseResult> Parse(inputengine::ScreenText& screen);

protected:
    virtual bool ParseHeader(const inputengine::ScreenText& screen, int row, int& nextRow);
    virtual bool ParseOptions(const inputengine::ScreenText& screen, int startRow, int& row);
    // Cuts rows firstRow..lastRow of one option into flights and lets ParseFlightClasses fill
    // each one.
    virtual bool SplitFlights(const inputengine::ScreenText& screen, int firstRow, int lastRow,
                              std::vector<AvFlight>& flights) = 0;
    virtual bool ParseFlightClasses(const inputengine::ScreenText& screen, int firstRow, int lastRow,
                                    AvFlight& flight, int flightIndex) = 0;

    int FindOptionEnd(const inputengine::ScreenText& screen, int row) const;
    // Appends the class to the flight and its region to the result.
    void AddClass(AvFlight& flight, AvClassEntry entry, int row, int col, int flightIndex);
    void AddSellRegion(const AvClassEntry& entry, int row, int col, int optionNo, int flightIndex);
    void AddPageButtons(inputengine::ScreenText& screen);
    ColorRef GetLinkColor() const;

    std::unique_ptr<AvParseResult> m_result;
    std::string m_command;
    int m_lastOption = 0;

private:
    std::string m_pageUp;
    std::string m_pageDown;
    LinkColorSource m_linkColor;
};

// AV: a row continues a flight when its column 4 or 17 is blank; classes from column 50.
class CAvParser : public IAvParser {
public:
    ~CAvParser() override;

protected:
    bool SplitFlights(const inputengine::ScreenText& screen, int firstRow, int lastRow,
                      std::vector<AvFlight>& flights) override;
    bool ParseFlightClasses(const inputengine::ScreenText& screen, int firstRow, int lastRow, AvFlight& flight,
                            int flightIndex) override;
};

// AVH: a row continues a flight when it starts with ">" or holds "**" in columns 15-16;
// classes from column 16, sub-classes ("M1A") from column 18 on "**" rows.
class CAvhParser : public IAvParser {
public:
    ~CAvhParser() override;

protected:
    bool SplitFlights(const inputengine::ScreenText& screen, int firstRow, int lastRow,
                      std::vector<AvFlight>& flights) override;
    bool ParseFlightClasses(const inputengine::ScreenText& screen, int firstRow, int lastRow, AvFlight& flight,
                            int flightIndex) override;
};

} // namespace colorscreen
