/*
 * Turns a reply into colour-screen objects row by row: each renderer splits the reply, numbers its
 * rows from 1, collects text and click objects in one string and wraps that with WrapTdeXmlData. A
 * click object pairs a shown label with a command string such as "QtStruct:pat:a". A byte's index
 * plus one serves as its column, so a label laid over a row must account for the bytes it covers.
 * The sell and QTE renderers carry details from earlier rows into the buttons of a later row
 * beginning with kSoeMark, so rows have to be read in order.
 */
#include "terminal/colorscreen/core/FareReplyColoring.h"

#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>

namespace colorscreen {

namespace {

// Two buttons side by side, one column apart, ending before column 79.
struct ButtonPair {
    std::string first;
    std::string second;
    int firstCol;
    int secondCol;
};

// The pair is laid out from the right so that the second label ends in column 78. Two labels of
// width 8 give firstCol 62 and secondCol 71: the first fills columns 62 to 69 and column 70 stays
// between them.
ButtonPair PlaceButtonPair(const IReplyColoringContext& context, unsigned firstId, unsigned secondId)
{
    ButtonPair pair{context.LoadString(firstId), context.LoadString(secondId), 0, 0};
    pair.firstCol = 78 - GbkDisplayWidth(pair.first) - GbkDisplayWidth(pair.second);
    pair.secondCol = pair.firstCol + GbkDisplayWidth(pair.first) + 1;
    return pair;
}

// A row that begins with two digits and a blank: a numbered fare line.
bool IsNumberedFareLine(std::string_view row)
{
    // The length is tested first, which keeps the three indexes inside a short or empty row.
    return row.size() >= 3 && IsDigitChar(row[0]) && IsDigitChar(row[1]) && row[2] == ' ';
}

// Only the two digits become the link: "05 Y 1200" gives a click object "05" in column 1 carrying
// "XsfsqStruct:XS FSQ05", and the rest, leading blank included, starts in column 3.
std::string MakeFareLine(std::string_view row, int rowNumber)
{
    const std::string_view number = row.substr(0, 2);
    return MakeClickObject(number, "XsfsqStruct:XS FSQ" + std::string(number), rowNumber, 1) +
           MakeTextObject(row.substr(2), rowNumber, 3);
}

std::vector<std::string> SegmentWords(std::string row)
{
    // The row is a copy, so it can be overwritten while the caller still shows the original. As
    // blanks, these characters separate words instead of sticking to them: "^CA1234" yields
    // "CA1234".
    std::replace_if(row.begin(), row.end(), [](char c) { return c == '^' || c == 28 || c == 29; }, ' ');
    std::vector<std::string> words;
    SplitString(row, " ", words, true);
    return words;
}

} // namespace

std::string RenderSellReply(const IReplyColoringContext& context, std::string_view reply)
{
    if (reply.empty()) {
        return {};
    }
    // These outlive a single row: segment lines pass the same international and airline variables
    // to MarkInternationalSegment, and the mark row behind them reads the outcome.
    bool segmentSeen = false;
    bool international = false;
    std::string airline;
    std::string objects;
    int rowNumber = 0;
    for (const std::string& row : SplitReplyRows(reply)) {
        ++rowNumber;
        if (!row.empty() && row[0] == kSoeMark) {
            // A mark row before any segment line ends the rendering. It and the rows after it are
            // dropped, while the objects collected so far are still returned.
            if (!segmentSeen) {
                break;
            }
            // The mark row's text is not written as a whole. An international sell gets two
            // buttons and the byte between them; any other gets one price button ending in column
            // 78, which starts in column 71 for a label of width 8.
            if (international) {
                const ButtonPair pair = PlaceButtonPair(context, kIdsObtainPrice, kIdsObtainLowestPrice);
                objects += MakeClickObject(pair.first, "QtStruct:qte:/" + airline, rowNumber, pair.firstCol);
                objects += MakeTextObject(ByteAt(row, pair.secondCol - 1), rowNumber, pair.secondCol - 1);
                objects += MakeClickObject(pair.second, "QtStruct:qtb:/" + airline, rowNumber, pair.secondCol);
            } else {
                const std::string price = context.LoadString(kIdsObtainPrice);
                objects += MakeTightSelectableClickObject(rowNumber, 79 - GbkDisplayWidth(price),
                                                          ColorRefToHex(ReplyLinkColor), price, "QtStruct:pat:a");
            }
            objects += MakeTextObject(ByteAt(row, 79), rowNumber, 79);
            continue;
        }
        objects += MakeTextObject(row, rowNumber, 1);
        const std::vector<std::string> words = SegmentWords(row);
        if (IsSegmentLine(words)) {
            segmentSeen = true;
            MarkInternationalSegment(context, words, international, airline);
        }
    }
    return WrapTdeXmlData(objects);
}

bool IsShopReturnKeyword(std::string_view key, std::string_view argument) { return key == "shop" && argument == "*"; }

// The fixed table is tried first and leaves the argument alone. Keys are compared exactly, so
// callers must lower-case them, as RenderShopReply does.
std::string GetShopKeywordLabel(const IReplyColoringContext& context, std::string_view key, std::string& argument)
{
    static const struct {
        const char* key;
        unsigned id;
    } kLabels[] = {
        {"book", kIdsShopBook},         {"spr", kIdsShopRules},        {"sps", kIdsShopCombination},
        {"spb", kIdsShopPageBack},      {"spn", kIdsShopPageNext},     {"spf", kIdsShopHomePage},
        {"spl", kIdsShopEndPage},
    };
    for (const auto& label : kLabels) {
        if (key == label.key) {
            return context.LoadString(label.id);
        }
    }
    if (key == "spg") {
        argument.clear();
        const std::string text = context.LoadString(kIdsShopSetPage);
        // Without its text the keyword stays plain, like any keyword without a label.
        return text.empty() ? std::string() : text + "__";
    }
    if (IsShopReturnKeyword(key, argument)) {
        return context.LoadString(kIdsShopReturn);
    }
    return {};
}

std::string RenderShopReply(const IReplyColoringContext& context, std::string_view reply)
{
    if (reply.empty()) {
        return {};
    }
    std::string objects;
    int rowNumber = 0;
    // Copied by value because keyword bytes are blanked in place further down. The view `row`
    // looks into the same buffer and sees those changes, which works only as long as the length
    // stays the same.
    for (std::string rowText : SplitReplyRows(reply)) {
        ++rowNumber;
        const std::string_view row = rowText;
        // First byte not yet written. Plain text is held back until a mark or the end of the row
        // closes the stretch, and an empty stretch writes nothing.
        size_t stretch = 0;
        const auto closeStretch = [&](size_t end) {
            if (end > stretch) {
                objects += MakeTextObject(row.substr(stretch, end - stretch), rowNumber, static_cast<int>(stretch) + 1);
            }
        };
        size_t at = 0;
        while (at < row.size()) {
            if (row[at] != kSoeMark) {
                ++at;
                continue;
            }
            closeStretch(at);
            const size_t mark = at;
            size_t end = row.find(' ', mark + 1);
            if (end == std::string_view::npos) {
                end = row.size();
            }
            const std::vector<std::string> parts = SplitBlankFields(ToLowerGbk(row.substr(mark + 1, end - mark - 1)));
            const std::string key = parts.empty() ? std::string() : parts[0];
            std::string argument = parts.size() > 1 ? parts[1] : std::string();
            const std::string label = GetShopKeywordLabel(context, key, argument);
            const int labelCol = static_cast<int>(mark) + 2;
            // Without a label the mark and its keyword go out unchanged and scanning resumes
            // behind them. `end` is at least mark + 1, so the loop always advances.
            if (label.empty()) {
                objects += MakeTextObject(row.substr(mark, end - mark), rowNumber, static_cast<int>(mark) + 1);
                stretch = at = end;
                continue;
            }
            objects += MakeTextObject(row.substr(mark, 1), rowNumber, static_cast<int>(mark) + 1);
            if (key == "spg") {
                // A "spg" label that is not empty ends in "__", so find gives an index here. Only
                // the part before it is clickable: for "Page__" the underscores follow as plain
                // text at labelCol + 6 - 2.
                const size_t underscore = label.find('_');
                const std::string rest = label.substr(underscore);
                objects += MakeClickObject(label.substr(0, underscore), "ShopStruct:spg:", rowNumber, labelCol);
                objects += MakeTextObject(rest, rowNumber, labelCol + GbkDisplayWidth(label) - GbkDisplayWidth(rest));
            } else {
                objects += MakeClickObject(label, "ShopStruct:" + key + ":" + argument, rowNumber, labelCol);
            }
            // Keyword bytes the label leaves uncovered show as blanks.
            stretch = at = std::min(mark + 1 + label.size(), row.size());
            // With the mark at index 10 and the keyword ending at 14, a 2-byte label moves
            // `stretch` to 13 and byte 13 is blanked. An 8-byte label moves it to 19: nothing is
            // blanked, and bytes 14 to 18 are left out because the label covers their columns. The
            // std::max keeps the range from running backwards in that case.
            std::fill(rowText.begin() + static_cast<std::ptrdiff_t>(stretch),
                      rowText.begin() + static_cast<std::ptrdiff_t>(std::max(stretch, end)), ' ');
        }
        closeStretch(row.size());
    }
    return WrapTdeXmlData(objects);
}

std::string RenderQteReply(const IReplyColoringContext& context, std::string_view reply)
{
    if (reply.empty()) {
        return {};
    }
    std::string carrier;
    std::string objects;
    int rowNumber = 0;
    for (const std::string& row : SplitReplyRows(reply)) {
        ++rowNumber;
        objects += IsNumberedFareLine(row) ? MakeFareLine(row, rowNumber) : MakeTextObject(row, rowNumber, 1);
        // "FSI/CA" gives the carrier "CA". A later row of this shape replaces it, and the button
        // below uses the value known by then, which may still be empty.
        if (row.size() == 6 && StartsWith(row, "FSI")) {
            carrier = row.substr(4);
        }
        // Unlike in a sell reply, the mark row has already been written as text, and the button is
        // added over its right end.
        if (!row.empty() && row[0] == kSoeMark) {
            const std::string lowest = context.LoadString(kIdsObtainLowestPrice);
            objects += MakeClickObject(lowest, "QtStruct:qtb:/" + carrier, rowNumber, 79 - GbkDisplayWidth(lowest));
            objects += MakeTextObject(ByteAt(row, 79), rowNumber, 79);
        }
    }
    return WrapTdeXmlData(objects);
}

std::string RenderQtbReply(const IReplyColoringContext& context, std::string_view reply)
{
    if (reply.empty()) {
        return {};
    }
    const std::vector<std::string> rows = SplitReplyRows(reply);
    // With fewer than three rows this is rows.size(), an index the loop never reaches, so the
    // subtraction cannot wrap around. Five rows give index 2.
    const size_t thirdLast = rows.size() >= 3 ? rows.size() - 3 : rows.size();
    std::string objects;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        const int rowNumber = static_cast<int>(i) + 1;
        // Tested before the entry row, so a numbered third-last row stays a fare link even if it
        // holds asterisks.
        if (IsNumberedFareLine(row)) {
            objects += MakeFareLine(row, rowNumber);
        } else if (i == thirdLast && row.find("*********") != std::string::npos) {
            // The entry row that takes the cheaper class or keeps the booked one; the two
            // rows behind it are left out.
            const ButtonPair pair = PlaceButtonPair(context, kIdsTakeNewClass, kIdsKeepOldClass);
            // The row's own text, asterisks included, is not written; the mark and the buttons
            // take its place.
            objects += MakeTextObject(std::string(1, kSoeMark), rowNumber, 1);
            objects += MakeClickObject(pair.first, "QtStruct:REB:", rowNumber, pair.firstCol);
            objects += MakeTextObject(" ", rowNumber, pair.secondCol - 1);
            objects += MakeClickObject(pair.second, "QtStruct:RT:", rowNumber, pair.secondCol);
            objects += MakeTextObject("", rowNumber, 79);
            break;
        } else {
            objects += MakeTextObject(row, rowNumber, 1);
        }
    }
    return WrapTdeXmlData(objects);
}

} // namespace colorscreen
