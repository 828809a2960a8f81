/*
 * Checks the reader that turns a message for the terminal control back into a raw text or a list
 * of screen objects. Messages come mostly from the program's own builders, pass through
 * ParseTdeScreenMessage and are rendered as one line per object, so builders and reader are tested
 * against each other. The second test feeds it texts that are no screen message and checks that
 * the result is left empty. It also shows that a bad position costs one object and not the whole
 * message.
 */
#include "terminal/colorscreen/core/TdeScreenMessage.h"

#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/HostOutput.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeText.h"

#include "TdeReadBack.h"

#include <gtest/gtest.h>

#include <string>

namespace colorscreen {
namespace {

using tdereadback::Visible;

// One line per object, as the control would draw it.
std::string Render(const TdeScreenMessage& message)
{
    std::string out;
    // A raw message has only its text, so nothing about a form or objects is rendered for it.
    if (message.IsRaw) {
        return "raw \"" + Visible(message.RawText) + "\"\n";
    }
    if (message.IsFullScreen) {
        out += "form " + message.FullScreen + " " + message.EraseScreen + " " + message.XmitRow + " " +
               message.XmitCol + "\n";
    }
    // Optional values appear only when they are set, but the colour is always written: "color="
    // followed by a blank means the object named none.
    for (const TdeScreenObject& o : message.Objects) {
        out += std::to_string(o.Row) + "," + std::to_string(o.Col) + " color=" + o.Color +
               (o.Selectable ? " selectable" : "") + (o.Tab.empty() ? "" : " tab=" + o.Tab) +
               (o.TabStop.empty() ? "" : " tabstop=" + o.TabStop) +
               (o.Readonly.empty() ? "" : " readonly=" + o.Readonly) +
               (o.Password.empty() ? "" : " password=" + o.Password) +
               (o.EditNo.empty() ? "" : " editno=" + o.EditNo) + " \"" + Visible(o.Text) + "\"" +
               (o.HasClick ? " click \"" + Visible(o.ClickPayload) + "\"" : "") + "\n";
    }
    return out;
}

std::string Read(const std::string& message)
{
    TdeScreenMessage screen;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is recorded
    // and whatever the screen then holds is still rendered.
    EXPECT_TRUE(ParseTdeScreenMessage(message, screen)) << Visible(message);
    return Render(screen);
}

TEST(TdeScreenMessageTest, ReadsWhatTheBuildersWrite)
{
    const std::string chinese = "\xD6\xD0\xB9\xFA"; // two characters, GBK
    // Line ends, blanks, specials and control bytes of host text come back byte for byte.
    EXPECT_EQ(Read(MakeTdeRawDataMessage("  A<&\r\nB\r" + chinese + "\x10")),
              "raw \"  A<&\\x0D\\x0AB\\x0D\\xD6\\xD0\\xB9\\xFA\\x10\"\n");
    EXPECT_EQ(Read(MakeTdeRawDataMessage("")), "raw \"\"\n");

    const ColorText grey = ColorText::FromColorRef(ColorRef(0xC4C4C4));
    // The second object's text is two blanks, which a parser that drops white space between tags
    // would lose.
    std::string objects = MakeSelectableClickObject(2, 5, grey, chinese + " 1", "AV:PEK&SHA") +
                          MakeSelectableObject(3, 1, grey, "  ") + MakePlainObject(4, 80, "x");
    std::string message = WrapTdeXmlData(objects);
    // The control bytes are escaped on the finished message, after the builders have escaped the
    // texts, so that the references are not escaped a second time.
    EscapeTdeControlChars(message);
    EXPECT_EQ(Read(message), "2,5 color=0xC4C4C4 selectable \"\\xD6\\xD0\\xB9\\xFA 1\" click \"AV:PEK&SHA\"\n"
                             "3,1 color=0xC4C4C4 selectable \"  \"\n"
                             "4,80 color= \"x\"\n");

    // The marked run becomes a red object of its own. "AB" fills columns 1 and 2, so the run
    // starts at column 3, and its two marks stay part of the text.
    EXPECT_EQ(Read(MakeHostOutputMessage("AB\x1C" "CD\x1D")),
              "1,1 color= \"AB\"\n1,3 color=0xFF0000 \"\\x1C" "CD\\x1D\"\n");

    FullScreenForm form;
    form.FullScreen = "1";
    form.EraseScreen = "1";
    form.XmitRow = "24";
    form.XmitCol = "80";
    // The seventh value is the field's text in Base64, which must come back decoded. Empty strings
    // stand for attributes that are not set and do not show in the rendering.
    form.Fields.push_back({"1", "1", "", "", "", "", "VFJGVTo=", "1"}); // "TRFU:"
    form.Fields.push_back({"2", "3", "1", "", "1", "", "", ""});
    form.Fields.push_back({"2", "9", "", "2", "", "1", "UFc=", ""}); // "PW"
    EXPECT_EQ(Read(BuildFullScreenXml(form)), "form 1 1 24 80\n"
                                              "1,1 color= readonly=1 \"TRFU:\"\n"
                                              "2,3 color= tab=1 tabstop=1 \"\"\n"
                                              "2,9 color= password=1 editno=2 \"PW\"\n");
}

TEST(TdeScreenMessageTest, RefusesWhatIsNoScreenMessage)
{
    const std::string good = MakeTdeRawDataMessage("A");
    // Each text breaks one rule: it is empty, goes Out, is a Command, has no content, ends inside
    // its closing tag, or has another root. The cut takes four characters, so just "</" is left of
    // "</TDE>".
    const std::string refused[] = {
        "",
        "<TDE Direction=\"Out\" Type=\"Data\"><RawData>A</RawData></TDE>",
        "<TDE Direction=\"In\" Type=\"Command\"><RawData>A</RawData></TDE>",
        "<TDE Direction=\"In\" Type=\"Data\"></TDE>",
        good.substr(0, good.size() - 4), // cut short
        "<Other Direction=\"In\" Type=\"Data\"><RawData>A</RawData></Other>",
    };
    for (const std::string& text : refused) {
        TdeScreenMessage screen;
        // A stale object is put in first, so the check below fails if a refusal leaves the old
        // contents in place.
        screen.Objects.resize(1);
        EXPECT_FALSE(ParseTdeScreenMessage(text, screen)) << text;
        EXPECT_TRUE(screen.Objects.empty() && !screen.IsRaw) << text;
    }
    // Objects without a usable position are dropped, the rest kept.
    EXPECT_EQ(Read(WrapTdeXmlData("<Object Row=\"x\" Col=\"1\"><Text>A</Text></Object>"
                                  "<Object Row=\"0\" Col=\"1\"><Text>B</Text></Object>"
                                  "<Object Row=\"2\" Col=\"3\"><Text>C</Text></Object>")),
              "2,3 color= \"C\"\n");
}

} // namespace
} // namespace colorscreen
