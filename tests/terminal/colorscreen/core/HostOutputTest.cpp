/*
 * Feeds host text with the marks 0x1C and 0x1D to MakeHostOutputMessage and raw lines to
 * WrapLines, and compares the results. Messages mostly go through ReadBack, which renders the XML
 * as one readable line per object, so the expected texts show rows and columns rather than markup.
 * One test compares the markup itself, because the escaping of control bytes is visible only
 * there. WrapLines is tested apart from the messages, on plain vectors of lines and rows.
 */
#include "terminal/colorscreen/core/HostOutput.h"

#include "TdeReadBack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;

// Fits only messages that carry objects. Text without a complete marked run comes back with a
// RawData line in place of XMLData, so that test spells out its own head.
const std::string kHead = "TDE Direction=In Type=Data xml:space=preserve\nXMLData\n";

TEST(HostOutputTest, MarkedRunsBecomeRedObjectsAtTheirColumns)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected; // after kHead
    };
    // The mark bytes take columns too: in the first case AB fills 1 and 2, the run from 0x1C to
    // 0x1D fills 3 to 6, and EF starts at 7. The literals are split after \x1C because C, D and B
    // are hex digits and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"marked run in the middle", "AB\x1C" "CD\x1D" "EF",
         "Object Row=1 Col=1 | Text \"AB\"\n"
         "Object Row=1 Col=3 Color=0xFF0000 | Text \"\\x1CCD\\x1D\"\n"
         "Object Row=1 Col=7 | Text \"EF\"\n"},
        {"mark without its end stays plain", "AB\x1C" "CD\r\x1C" "X\x1D",
         "Object Row=1 Col=1 | Text \"AB\"\nObject Row=1 Col=3 | Text \"\\x1C" "CD\"\n"
         "Object Row=2 Col=1 Color=0xFF0000 | Text \"\\x1CX\\x1D\"\n"},
        {"line starting with an unended mark is one object", "\x1C" "CD\rA\x1C\x1D",
         "Object Row=1 Col=1 | Text \"\\x1C" "CD\"\nObject Row=2 Col=1 | Text \"A\"\n"
         "Object Row=2 Col=2 Color=0xFF0000 | Text \"\\x1C\\x1D\"\n"},
        {"CR after CR leaves no empty row", "A\x1C" "B\x1D\r\rC",
         "Object Row=1 Col=1 | Text \"A\"\nObject Row=1 Col=2 Color=0xFF0000 | Text \"\\x1C" "B\\x1D\"\n"
         "Object Row=2 Col=1 | Text \"C\"\n"},
        {"CR LF keeps the empty row", "A\x1C" "B\x1D\r\n\r\nC",
         "Object Row=1 Col=1 | Text \"A\"\nObject Row=1 Col=2 Color=0xFF0000 | Text \"\\x1C" "B\\x1D\"\n"
         "Object Row=3 Col=1 | Text \"C\"\n"},
        {"XML specials escaped and read back", "a&<\x1C\"\x1D>",
         "Object Row=1 Col=1 | Text \"a&<\"\nObject Row=1 Col=4 Color=0xFF0000 | Text \"\\x1C\"\\x1D\"\n"
         "Object Row=1 Col=7 | Text \">\"\n"},
    };
    for (const Case& c : cases) {
        const std::string message = MakeHostOutputMessage(c.text);
        EXPECT_EQ(message.find('\x1C'), std::string::npos) << c.name << ": control bytes travel as references";
        EXPECT_EQ(ReadBack(message), kHead + c.expected) << c.name;
    }
}

TEST(HostOutputTest, TextWithoutBothMarksGoesOutRaw)
{
    // An end mark alone is not enough for objects, and neither is a start mark alone in the next
    // check.
    EXPECT_EQ(MakeHostOutputMessage("A\x1D" "B<\x10"),
              "<TDE Direction=\"In\" Type=\"Data\" xml:space=\"preserve\"><RawData>A&#x1D;B&lt;&#x10;</RawData></TDE>");
    EXPECT_EQ(ReadBack(MakeHostOutputMessage("A\x1C" "B")), "TDE Direction=In Type=Data xml:space=preserve\n"
                                                            "RawData \"A\\x1C" "B\"\n");
}

TEST(HostOutputTest, WrapLinesCutsAtEightyColumnsAndKeepsGbkPairsWhole)
{
    const std::string pair = "\xD6\xD0"; // one Chinese character, two columns
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    };
    // In the third case 79 bytes leave one free column and the pair needs two, so the row ends at
    // 79 and the pair opens the next one. A full-width mark is replaced by its ASCII form plus a
    // blank, which keeps its two columns: A3 AC becomes a comma and a blank.
    const Case cases[] = {
        {"170 bytes", {std::string(170, 'A')}, {std::string(80, 'A'), std::string(80, 'A'), std::string(10, 'A')}},
        {"exactly 80", {std::string(80, 'B')}, {std::string(80, 'B')}},
        {"pair across column 80 starts the next row", {std::string(79, 'C') + pair + "D"},
         {std::string(79, 'C'), pair + "D"}},
        {"empty line and line ends dropped", {"", "\nE\r"}, {"", "E"}},
        {"full-width marks keep the columns after them",
         {"A\xA3\xAC" "B\xA1\xA3\xA1\xB0\xA1\xB1\xA3\xA1\xA3\xBF"}, {"A, B. \" \" ! ? "}},
        // 0xB0A3 then 0xAC41: the bytes A3 AC straddle two characters and are no comma.
        {"comma bytes across two characters stay", {"\xB0\xA3\xAC\x41"}, {"\xB0\xA3\xAC\x41"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapLines(c.lines), c.rows) << c.name;
    }
}

} // namespace
} // namespace colorscreen
