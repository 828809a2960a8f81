#pragma once
// What every reply colouring shares: the context through which the colourings reach the
// program (the low-price panel's adult count, the RTKT dialog's ticket list, the airport
// list, the interface language and the button texts), the two reply colours, the text and
// link builders, the page row, the ticket-number test and the tests on the words of a PNR
// line. User-interface thread only: the reply colours are plain process-wide values.

#include "terminal/colorscreen/core/ColorRef.h"
#include "terminal/colorscreen/core/ScreenObjects.h"

#include <string>
#include <string_view>
#include <vector>

struct TAirportInfo;

namespace colorscreen {

// Filled by the program's frame; tests hand in their own. Texts are GBK.
class IReplyColoringContext {
public:
    virtual ~IReplyColoringContext() = default;
    // The adult count of the low-price search panel, "1" to "9".
    virtual std::string GetAdultCountText() const = 0;
    // The RTKT dialog's ticket list.
    virtual void ClearTicketNumbers() = 0;
    virtual void AddTicketNumber(const std::string& ticket) = 0;
    // The record of an airport code in the frame's airport list; null when it has none.
    virtual const TAirportInfo* FindAirportByCode(std::string_view code) const = 0;
    // The interface language (CurLang): 2 is English.
    virtual int CurLang() const = 0;
    // A text of the active string table; "" when the table lacks the id.
    virtual std::string LoadString(unsigned id) const = 0;
};

// The interface language whose country names are compared in English.
constexpr int kCurLangEnglish = 2;

// Button texts of the string table.
enum ReplyStringId : unsigned {
    kIdsObtainPrice = 262,
    kIdsObtainLowestPrice = 263,
    kIdsChina = 264,
    kIdsShopBook = 265,
    kIdsShopRules = 266,
    kIdsShopCombination = 267,
    kIdsShopHomePage = 268,
    kIdsShopEndPage = 269,
    kIdsShopSetPage = 270,
    kIdsPageUp = 271,
    kIdsPageDown = 272,
    kIdsShopReturn = 308,
    kIdsShopPageBack = 337,
    kIdsShopPageNext = 338,
    kIdsTakeNewClass = 61454,
    kIdsKeepOldClass = 61456,
};

// The start-of-entry mark that opens an entry row and each SHOP keyword.
constexpr char kSoeMark = 16;

// The text and link colours of every reply colouring: green and blue until a TDE session
// loads its settings; the last session to load them decides for all.
extern ColorRef ReplyTextColor;
extern ColorRef ReplyLinkColor;
constexpr ColorRef kReplyTextColorDefault = ColorRef::FromRgb(0, 255, 0);
constexpr ColorRef kReplyLinkColorDefault = ColorRef::FromRgb(0, 0, 255);
// Classes with fewer seats than the adult count, and classes that cannot be booked.
constexpr ColorRef kShortOfSeatsColor = ColorRef::FromRgb(185, 2, 28);
constexpr ColorRef kNotBookableColor = ColorRef::FromRgb(196, 196, 196);

// Both colours back to their defaults (tests run many cases in one process).
void ResetReplyColorsForTests();

ColorText ColorRefToHex(ColorRef color);

// A selectable object in ReplyTextColor; a clickable one in ReplyLinkColor. Raw texts.
std::string MakeTextObject(std::string_view text, int row, int col);
std::string MakeClickObject(std::string_view text, std::string_view payload, int row, int col);

// The byte at `offset` as a one-byte text; a blank past the end of the row.
std::string ByteAt(std::string_view row, size_t offset);

// The rows of a reply: cut at CR and LF, each trimmed, a row of blanks kept as empty.
std::vector<std::string> SplitReplyRows(std::string_view reply);

// The page row of row `row`: "[page up]" and "[page down]" links right-aligned before
// column 79, and a clickable blank at 79. Not wrapped.
std::string MakePageRow(const IReplyColoringContext& context, int row);

// True when `text` begins with a ticket number: 13 digits, or 14 characters with a "-" as
// the fourth; `ticket` gets the number as written. False leaves `ticket` alone.
bool IsTicketNumber(std::string_view text, std::string& ticket);

// The blank-separated words of a PNR line form a flight segment: eight words or more, a
// class of at most two characters, a city pair of six, a departure time of four digits and
// an arrival time of four digits with at most two more characters.
bool IsSegmentLine(const std::vector<std::string>& words);

// When `international` is still false and a city of the segment's pair lies outside China
// by the airport list, `international` becomes true and `airline` the segment's airline
// (the flight word's first two characters, "*" removed). Unknown cities count as domestic.
void MarkInternationalSegment(const IReplyColoringContext& context, const std::vector<std::string>& words,
                              bool& international, std::string& airline);

} // namespace colorscreen
