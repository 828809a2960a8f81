// The receipt page text: the TKT element taken out of the document, lines dropped at the
// top, 80-byte records, the cut of a long line and of a two-byte character at its end.
#include "combrel/core/ReceiptText.h"

#include <gtest/gtest.h>

using namespace combrel;

namespace {

// Checks how receipt text is cut into fixed-width records and how a named element is taken out of
// a document. Rec builds an expected record by padding a line with blanks; the line must not be
// longer than kReceiptColumns, or the unsigned subtraction wraps to a huge count. The page cases
// compare whole results, and the element cases pass one position variable from call to call, which
// carries the search onward.
std::string Rec(const std::string& line)
{
    return line + std::string(kReceiptColumns - line.size(), ' ');
}

} // namespace

TEST(ReceiptText, LinesBecomeEightyByteRecordsEndedByAFormFeed)
{
    struct Case {
        const char* name;
        std::string text;
        int drop;
        std::string page;
    };
    // The lengths place a two-byte character at the edge: after 79 bytes only its first half would
    // fit, after 78 it ends the record exactly.
    const std::string a80(80, 'a'), b79(79, 'b'), c78(78, 'c');
    const Case cases[] = {
        {"dropped line, text after the last line end", "A\r\nB\r\nC\r\nD", 1, Rec("B") + Rec("C") + "\f"},
        {"written line end", "A\\r\\nB\r\n", 0, Rec("A") + Rec("B") + "\f"},
        {"more dropped than there are", "A\r\nB\r\n", 5, "\f"},
        {"empty lines", "\r\n\r\nX\r\n", 0, Rec("") + Rec("") + Rec("X") + "\f"},
        {"long line cut", a80 + "tail\r\n", 0, a80 + "\f"},
        // 北 = B1 B1: the pair that would straddle the cut leaves a space.
        {"two-byte character across the cut", b79 + "\xB1\xB1z\r\n", 0, b79 + " \f"},
        {"two-byte character ending the record", c78 + "\xB1\xB1z\r\n", 0, c78 + "\xB1\xB1\f"},
        {"pairs counted from the line start", "\xB1" + b79 + "\r\n", 0, "\xB1" + b79 + "\f"},
        {"no lines", "", 0, "\f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = FormatReceiptText(c.text, c.drop);
        EXPECT_EQ(page, c.page);
        // Whole records plus one form feed leave a remainder of 1: two records make 161 bytes,
        // none makes 1.
        EXPECT_EQ(page.size() % kReceiptColumns, 1u);
    }
}

TEST(ReceiptText, ElementsAreFoundFromThePositionOn)
{
    std::string content;
    size_t position = 0;
    const std::string text = "<X><TKT>one</TKT><TKT>two</TKT>";
    EXPECT_EQ(ExtractElement(text, "TKT", position, content), 0);
    EXPECT_EQ(content, "one");
    // The position ends just behind the closing tag: 3 bytes of <X> and 14 of the first element
    // give 17, and the second element brings it to 31.
    EXPECT_EQ(position, text.find("<TKT>two"));
    EXPECT_EQ(ExtractElement(text, "TKT", position, content), 0);
    EXPECT_EQ(content, "two");
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(ExtractElement(text, "TKT", position, content), -1);
    EXPECT_EQ(content, "");

    position = 0;
    EXPECT_EQ(ExtractElement("<TKT>open only", "TKT", position, content), -1);
    EXPECT_EQ(ExtractElement("</TKT><TKT>", "TKT", position, content), -1) << "the end must follow the start";
    // A failed search leaves the position where it was, though it clears the content.
    EXPECT_EQ(position, 0u);
    // The first match wins, so the empty element is returned and not the x behind it.
    EXPECT_EQ(ExtractElement("<R><TKT/><TKT>x</TKT>", "TKT", position, content), 0);
    EXPECT_EQ(content, "") << "an empty element counts as found";
    EXPECT_EQ(ExtractElement("<TKTX>x</TKTX>", "TKT", position, content), -1);
}
