/*
 * Checks the builders of screen object markup and the helpers that measure, cut and split GBK
 * text. Builder output is compared in two ways: byte for byte against literal markup, and as a
 * whole message that is wrapped, has its control bytes escaped and is then parsed by pugixml
 * through ReadBack. The width tests count columns in bytes, so a two-byte character takes two
 * columns and must not be cut in half. Results holding GBK bytes go through Visible, which makes a
 * failure readable.
 */
#include "terminal/colorscreen/core/ScreenObjects.h"

#include "terminal/colorscreen/core/TdeText.h"

#include "TdeReadBack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;
using tdereadback::Visible;

const std::string kZhong = "\xD6\xD0";   // a GB 2312 hanzi
const std::string kTimes = "\xA1\xC1";   // the multiplication sign, U+00D7 below 0x100
const std::string kWithTrailAt = "\x81\x40"; // a GBK pair whose trail byte reads "@"

TEST(ScreenObjects, ColorTextIsRedGreenBlue)
{
    EXPECT_EQ(ColorText::FromColorRef(ColorRef::FromRgb(0x12, 0x34, 0x56)).Text(), "0x123456");
    // A ColorRef keeps red in its lowest byte: 0x1C02B9 is blue 1C, green 02, red B9, so the text
    // shows the bytes the other way round.
    EXPECT_EQ(ColorText::FromColorRef(ColorRef(0x1C02B9)).Text(), "0xB9021C");
    EXPECT_EQ(ColorText::FromColorRef(ColorRef::FromRgb(0, 255, 0)).Text(), "0x00FF00");
}

TEST(ScreenObjects, FormsAsWritten)
{
    const ColorText grey = ColorText::FromColorRef(ColorRef::FromRgb(196, 196, 196));
    EXPECT_EQ(MakePlainObject(1, 3, "AB"), "<Object Row=\"1\" Col=\"3\"><Text>AB</Text></Object>");
    EXPECT_EQ(MakeRedObject(2, 7, "CD"), "<Object Row=\"2\" Col=\"7\" Color=\"0xFF0000\"><Text>CD</Text></Object>");
    // The blanks around the equals sign of Selectable belong to the expected bytes, though an XML
    // parser would accept the attribute without them.
    EXPECT_EQ(MakeSelectableObject(3, 1, grey, "L"),
              "<Object Row=\"3\" Col=\"1\" Color=\"0xC4C4C4\" Selectable = \"1\"><Text>L</Text></Object>");
    EXPECT_EQ(MakeSelectableClickObject(4, 51, grey, "Y", "AvStruct:SD 12Y1"),
              "<Object Row=\"4\" Col=\"51\" Color=\"0xC4C4C4\" Selectable = \"1\"><Text>Y</Text>"
              "<ItsEvents><Click>AvStruct:SD 12Y1</Click></ItsEvents></Object>");
}

TEST(ScreenObjects, ObjectsReadBackWithTheirTextsAndPayloads)
{
    const ColorText blue = ColorText::FromColorRef(ColorRef::FromRgb(0, 0, 255));
    // The literal is joined from pieces because a hex escape takes every hex digit after it:
    // written in one piece, \x1C would swallow the A.
    const std::string marked = std::string("\x1C") + "A<B\x1D";
    std::string message = WrapTdeXmlData(MakePlainObject(1, 1, "R&D " + kZhong) + MakeRedObject(1, 9, marked) +
                                         MakeSelectableObject(2, 1, blue, "'q' \"x\"") +
                                         MakeSelectableClickObject(2, 20, blue, "<1>", "RtStruct:A&B</Click>"));
    // This step must come after the objects are built. Their text escaping turns & into &amp;, so
    // a reference such as &#x1C; written earlier would arrive as plain text.
    EscapeTdeControlChars(message); // as the sender does
    EXPECT_EQ(ReadBack(message),
              "TDE Direction=In Type=Data xml:space=preserve\n"
              "XMLData\n"
              "Object Row=1 Col=1 | Text \"R&D \\xD6\\xD0\"\n"
              "Object Row=1 Col=9 Color=0xFF0000 | Text \"\\x1CA<B\\x1D\"\n"
              "Object Row=2 Col=1 Color=0x0000FF Selectable=1 | Text \"'q' \"x\"\"\n"
              "Object Row=2 Col=20 Color=0x0000FF Selectable=1 | Text \"<1>\" | Click \"RtStruct:A&B</Click>\"\n");
}

TEST(ScreenObjects, ColumnsOfGbkText)
{
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::string padded;   // PadToColumns with pad
        std::string cut;      // PadToColumns without pad
        std::string fitted;   // FitTextToWidth
    };
    // With "A" and a hanzi at width 2, the pair would need columns 2 and 3, so it is dropped
    // whole: padding gives "A ", the cut gives "A". FitTextToWidth leaves short text unpadded but
    // puts a blank where half a pair would have stood, so it gives "A " too.
    const Case cases[] = {
        {"short text", "AB", 5, "AB   ", "AB", "AB"},
        {"long text", "ABCDEFG", 5, "ABCDE", "ABCDE", "ABCDE"},
        {"exact width", "ABCDE", 5, "ABCDE", "ABCDE", "ABCDE"},
        {"zero width", "AB", 0, "", "", ""},
        {"negative width", "AB", -3, "", "", ""},
        {"empty text", "", 3, "   ", "", ""},
        {"hanzi fits", "A" + kZhong, 3, "A" + kZhong, "A" + kZhong, "A" + kZhong},
        {"hanzi straddles", "A" + kZhong, 2, "A ", "A", "A "},
        {"hanzi at width 1", kZhong, 1, " ", "", " "},
        {"sign below 0x100 is two bytes", kTimes + "B", 1, " ", "", " "},
        {"sign below 0x100 fits", kTimes + "B", 3, kTimes + "B", kTimes + "B", kTimes + "B"},
        {"trail byte reading @", kWithTrailAt + kWithTrailAt, 3, kWithTrailAt + " ", kWithTrailAt, kWithTrailAt + " "},
        {"lone lead byte at the end", "AB\xD6", 3, "AB\xD6", "AB\xD6", "AB\xD6"},
        {"an ASCII letter as trail byte is not split off", "\xD6" "AB", 1, " ", "", " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Visible(PadToColumns(c.text, c.width, true)), Visible(c.padded)) << c.name;
        EXPECT_EQ(Visible(PadToColumns(c.text, c.width, false)), Visible(c.cut)) << c.name;
        EXPECT_EQ(Visible(FitTextToWidth(c.text, c.width)), Visible(c.fitted)) << c.name;
    }
    EXPECT_EQ(GbkDisplayWidth("AB" + kZhong), 4);
    EXPECT_EQ(GbkDisplayWidth(""), 0);
}

TEST(ScreenObjects, SplitBlankFields)
{
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // Blanks and colons both separate, and a run of them yields no empty field, so "::  :" gives
    // an empty list. A tab does not separate and stays inside its field.
    const Case cases[] = {
        {"FSI/CA  Y:1000.00 CNY", {"FSI/CA", "Y", "1000.00", "CNY"}},
        {"::  :", {}},
        {"", {}},
        {" A\tB :C ", {"A\tB", "C"}},
        {kZhong + ":" + kZhong, {kZhong, kZhong}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitBlankFields(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace colorscreen
