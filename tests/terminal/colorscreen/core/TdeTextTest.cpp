/*
 * Checks the escaping of host text, the envelopes put around it and the decoding that undoes it.
 * Host text is escaped for XML, its control bytes become character references, and the result goes
 * into a RawData element; screen objects go into XMLData instead. Expected texts pin the exact
 * bytes, while ReadBack shows that an independent parser gets the original text again.
 * DecodeXmlText is then tested alone and against the two escaping steps, with nearly the whole
 * range of byte values.
 */
#include "terminal/colorscreen/core/TdeText.h"

#include "TdeReadBack.h"

#include <gtest/gtest.h>

#include <string>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;
using tdereadback::Visible;

const std::string kHead = "<TDE Direction=\"In\" Type=\"Data\" xml:space=\"preserve\">";

TEST(TdeText, RawHostTextIsEscapedAndWrappedWhole)
{
    struct Case {
        const char* name;
        std::string hostText;
        std::string expectedText; // between <RawData> and </RawData>
    };
    // The byte 0x10 becomes &#x10;, but the same six characters typed by the host become
    // &amp;#x10;, so a reader can tell the mark from a text that merely looks like it. Line ends
    // and GBK bytes pass unchanged.
    const Case cases[] = {
        {"less-than and start-of-entry mark", std::string("a<b") + kStartOfEntry, "a&lt;b&#x10;"},
        {"a reference already in the text", "&#x10;", "&amp;#x10;"},
        {"marked run and enquiry", "\x1C" "CD\x1D\x05", "&#x1C;CD&#x1D;&#x5;"},
        {"all five specials", "&<>'\"", "&amp;&lt;&gt;&apos;&quot;"},
        {"an entity is escaped again", "&lt;", "&amp;lt;"},
        {"empty", "", ""},
        {"the mark alone", std::string(1, kStartOfEntry), "&#x10;"},
        {"blanks and line ends kept", " A\r\nB ", " A\r\nB "},
        {"GBK kept", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeTdeRawDataMessage(c.hostText), kHead + "<RawData>" + c.expectedText + "</RawData></TDE>")
            << c.name;
    }
}

TEST(TdeText, EnvelopesReadBackAsTheirTexts)
{
    const std::string host = std::string("RT <&> \"x\" 'y' \xD6\xD0\x1C" "CD\x1D\x05") + kStartOfEntry;
    EXPECT_EQ(ReadBack(MakeTdeRawDataMessage(host)),
              "TDE Direction=In Type=Data xml:space=preserve\nRawData \"" + Visible(host) + "\"\n");

    EXPECT_EQ(ReadBack(WrapTdeXmlData("<Object Row=\"2\" Col=\"3\"><Text>AB</Text></Object>")),
              "TDE Direction=In Type=Data xml:space=preserve\nXMLData\nObject Row=2 Col=3 | Text \"AB\"\n");
    EXPECT_EQ(ReadBack(WrapTdeXmlData("")), "TDE Direction=In Type=Data xml:space=preserve\nXMLData\n");

    // The form's values come from the service: a quote in them must not open an attribute.
    EXPECT_EQ(ReadBack(WrapTdeFullScreenData("1", "0\" Extra=\"1", "23", "<74>", "")),
              "TDE Direction=In Type=Data xml:space=preserve\n"
              "XMLData FullScreen=1 EraseScreen=0\" Extra=\"1 XmitRow=23 XmitCol=<74>\n");
    // The four attribute values are escaped, but the last argument is markup and goes in as it is,
    // so its texts must be escaped by the caller.
    EXPECT_EQ(WrapTdeFullScreenData("1", "1", "23", "74", "<O/>"),
              kHead + "<XMLData FullScreen=\"1\" EraseScreen=\"1\" XmitRow=\"23\" XmitCol=\"74\"><O/></XMLData></TDE>");
}

TEST(TdeText, DecodeXmlText)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Decoding is a single pass: &amp;#x10; gives &#x10; and stops there. What cannot be decoded
    // stays as written, such as a capital X, NUL, a surrogate or a missing semicolon. The search
    // for the semicolon has a limit, so even a valid number with many leading zeros is left alone.
    const Case cases[] = {
        {"five entities", "&amp;&lt;&gt;&apos;&quot;", "&<>'\""},
        {"hex references, either case", "&#x10;&#X1c;&#x1D;&#x5;", "\x10&#X1c;\x1D\x05"},
        {"decimal reference", "A&#65;&#016;", "AA\x10"},
        {"a character above ASCII becomes GBK", "&#x4E2D;&#20013;", "\xD6\xD0\xD6\xD0"},
        {"one GBK lacks", "&#x1F600;", "?"},
        {"an escaped reference stays a text", "&amp;#x10;", "&#x10;"},
        {"no semicolon", "A & B &amp", "A & B &amp"},
        {"unknown entity", "&nbsp;&;&#;&#x;", "&nbsp;&;&#;&#x;"},
        {"bad digits", "&#xZ1;&#1a;", "&#xZ1;&#1a;"},
        {"NUL and past Unicode stay", "&#0;&#x110000;&#xD800;", "&#0;&#x110000;&#xD800;"},
        {"semicolon far away", "&#x0000000000041;", "&#x0000000000041;"},
        {"GBK pairs untouched", "\xD6\xD0&amp;\xCE\xC4", "\xD6\xD0&\xCE\xC4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Visible(DecodeXmlText(c.text)), Visible(c.expected)) << c.name;
    }
}

TEST(TdeText, DecodingUndoesEscaping)
{
    std::string all;
    // NUL is left out because DecodeXmlText does not decode &#0;, so that byte could not make the
    // round trip as a reference.
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(DecodeXmlText(XmlEscaped(all)), all);
    std::string escaped = all;
    // The order matters: with the control bytes first, XmlEscape would turn the & of each new
    // reference into &amp;, and one decoding would not bring the byte back.
    XmlEscape(escaped);
    EscapeTdeControlChars(escaped);
    EXPECT_EQ(DecodeXmlText(escaped), all);
}

} // namespace
} // namespace colorscreen
