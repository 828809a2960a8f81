/*
 * Checks how messages of the terminal control are parsed into a command, an event or a list of
 * edit fields. The fixture runs Parse on message files and compares a text rendering of the result
 * with an ".expected" file beside each one. The single tests cover what files show poorly: the
 * relabelling switch, reuse of one message object, and blanks in an entry. The last two tests go
 * below the envelope: ParseData scans object markup directly, and CTdeData is filled by hand to
 * check the text taken from its last field.
 */
#include "terminal/colorscreen/core/TdeMessage.h"

#include "ExpectedFiles.h"
#include "TdeReadBack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace colorscreen {
namespace {

using tdereadback::Visible;

const std::string kMessageFolder = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/tde/messages";

// What a receiver reads of a parsed message, as the ".expected" files write it.
std::string Render(bool parsed, const CTdeMessage& message)
{
    std::string out = std::string("parsed ") + (parsed ? "true" : "false") + "\n";
    // A refused message renders as this one line, so nothing else the object may hold is compared.
    if (!parsed) {
        return out;
    }
    out += "direction " + std::to_string(message.GetDirection()) + "\n";
    out += "kind " + std::to_string(message.GetKind()) + "\n";
    // The accessors return null for an object the message does not have, so the first one that
    // answers decides the form. A message that parsed but holds none of the three ends in "object
    // none".
    if (const CTdeCommand* command = message.GetCommand()) {
        out += "command \"" + Visible(command->GetRawData()) + "\" key \"" + Visible(command->GetFunctionKey()) + "\"\n";
    } else if (const CTdeEvent* event = message.GetEvent()) {
        out += "event id \"" + Visible(event->GetObjectId()) + "\" type \"" + Visible(event->GetEventType()) +
               "\" content \"" + Visible(event->GetContent()) + "\"\n";
    } else if (const CTdeData* data = message.GetData()) {
        // The fields are written in the order they are stored, so a change of order shows up as a
        // difference.
        for (const TdeEditField& field : data->GetEditFields()) {
            out += "field row " + std::to_string(field.Row) + " col " + std::to_string(field.Col) + " editno " +
                   std::to_string(field.EditNo) + " text \"" + Visible(field.Text) + "\"\n";
        }
        out += "last \"" + Visible(data->GetLastEditText()) + "\"\n";
    } else {
        out += "object none\n";
    }
    return out;
}

class TdeMessageFixture : public testing::TestWithParam<std::string> {};

TEST_P(TdeMessageFixture, ParsesAsExpected)
{
    const std::string name = GetParam();
    const std::string text = testsupport::ReadFile(kMessageFolder + "/" + name + ".xml");
    const std::string expected = testsupport::ReadFile(kMessageFolder + "/" + name + ".expected");
    CTdeMessage message;
    const bool parsed = message.Parse(text);
    EXPECT_EQ(Render(parsed, message), ExpectedResult(expected, {}));
    // The accessors answer by kind only.
    if (message.GetKind() != kTdeKindCommand) {
        EXPECT_EQ(message.GetCommand(), nullptr);
    }
    if (message.GetKind() != kTdeKindData) {
        EXPECT_EQ(message.GetData(), nullptr);
    } else {
        // A data message must have its object. No such check is made for commands, because a
        // command can parse and still have no object, as RelabellingCanBeTurnedOff shows.
        EXPECT_NE(message.GetData(), nullptr);
    }
}

// The file's base name becomes the test's name, so it may hold only letters, digits and
// underscores and must be unique, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Messages, TdeMessageFixture, testing::ValuesIn(ExpectedCaseNames(kMessageFolder)),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(TdeMessage, RelabellingCanBeTurnedOff)
{
    const std::string text = testsupport::ReadFile(kMessageFolder + "/command_utf8_declaration.xml");
    CTdeMessage message;
    // Relabelling is on in a new message, so it has to be switched off before Parse.
    ASSERT_TRUE(message.GetRelabelDeclaration());
    message.SetRelabelDeclaration(false);
    ASSERT_TRUE(message.Parse(text));
    // Read as UTF-8 the last GBK pair takes the end tag with it: no complete command.
    EXPECT_EQ(message.GetCommand(), nullptr);
}

TEST(TdeMessage, ParsingAgainForgetsTheLastMessage)
{
    // One object parses three texts in turn, which is what brings out anything left over from the
    // text before.
    CTdeMessage message;
    ASSERT_TRUE(message.Parse("<TDE Direction=\"In\" Type=\"Command\"><RawData>AV</RawData></TDE>"));
    EXPECT_EQ(message.GetDirection(), kTdeDirectionIn);
    ASSERT_NE(message.GetCommand(), nullptr);
    // An unknown Type makes Parse fail, and the command and kind of the first message must be
    // gone, not merely out of date.
    EXPECT_FALSE(message.Parse("<TDE Direction=\"In\" Type=\"Other\"><RawData>AV</RawData></TDE>"));
    EXPECT_EQ(message.GetCommand(), nullptr);
    EXPECT_EQ(message.GetKind(), kTdeKindNone);
    EXPECT_FALSE(message.Parse(""));
}

TEST(TdeMessage, BlanksAndLineEndsOfAnEntryStay)
{
    CTdeMessage message;
    // The message carries no xml:space attribute, yet the blanks and the CR LF inside RawData must
    // arrive unchanged.
    ASSERT_TRUE(message.Parse("<TDE Direction=\"Out\" Type=\"Command\"><RawData>  SS  CA1 \r\nY  </RawData></TDE>"));
    ASSERT_NE(message.GetCommand(), nullptr);
    EXPECT_EQ(message.GetCommand()->GetRawData(), "  SS  CA1 \r\nY  ");
}

TEST(TdeMessage, DataScan)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected; // one line per field: row col editno text
    };
    // Numbers are read from their leading digits: "9x" gives 9, while "a" and the empty value give
    // 0. An attribute that is not recognised counts as 0 too, which is why Row = "3" with blanks
    // yields row 0 while the object itself is kept.
    const Case cases[] = {
        {"other attributes between", "<Object Row=\"3\" Tab=\"0\" Col=\"12\" TabStop=\"1\" EditNo=\"4\"><Text>X</Text></Object>",
         "3 12 4 X\n"},
        {"blanks around the equals sign are not read",
         "<Object Row = \"3\" Col=\"12\" EditNo=\"4\"><Text>X</Text></Object>", "0 12 4 X\n"},
        {"values that are not numbers", "<Object Row=\"a\" Col=\"\" EditNo=\"9x\"><Text></Text></Object>", "0 0 9 \n"},
        {"no Text child", "<Object Row=\"1\" Col=\"2\" EditNo=\"3\"></Object>", "1 2 3 \n"},
        {"Text not closed inside the object", "<Object Row=\"1\" Col=\"2\" EditNo=\"3\"><Text>A</Object>", "1 2 3 \n"},
        {"start-of-entry mark decoded", "<Object Row=\"1\" Col=\"2\" EditNo=\"3\"><Text>&#x10;TRFU:&amp;</Text></Object>",
         "1 2 3 \\x10TRFU:&\n"},
        {"trail byte reading R is no attribute",
         "<Object X\x81Row=\"7\" Row=\"1\" Col=\"2\" EditNo=\"3\"><Text>A</Text></Object>", "1 2 3 A\n"},
        {"case counts", "<object Row=\"1\" Col=\"2\" EditNo=\"3\"><Text>A</Text></object>", ""},
        {"fields in document order",
         "<Object Row=\"9\" Col=\"1\" EditNo=\"2\"><Text>B</Text></Object><Object Row=\"1\" Col=\"1\" EditNo=\"1\"><Text>A</Text></Object>",
         "9 1 2 B\n1 1 1 A\n"},
    };
    for (const Case& c : cases) {
        std::string fields;
        // ParseData takes the object markup without its envelope. A text with no matching object
        // still gives a data object, with an empty field list, so the result is used without a
        // null check.
        const std::unique_ptr<CTdeData> data = CTdeMessage::ParseData(c.text);
        for (const TdeEditField& field : data->GetEditFields()) {
            fields += std::to_string(field.Row) + " " + std::to_string(field.Col) + " " + std::to_string(field.EditNo) +
                      " " + Visible(field.Text) + "\n";
        }
        EXPECT_EQ(fields, c.expected) << c.name;
    }
}

TEST(TdeMessage, LastEditText)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Blanks and underscores are stripped from both ends and letters upper-cased, but an
    // underscore in the middle stays: "_ a_b _" becomes "A_B". Both steps must go by GBK pairs,
    // since a trail byte can have the value of an underscore or a small letter.
    const Case cases[] = {
        {"  trfu:am/1__ ", "TRFU:AM/1"},
        {"___", ""},
        {"_ a_b _", "A_B"},
        {"\x81\x5F__", "\x81\x5F"},     // the trail byte of the last pair reads "_" and stays
        {"x\x81\x61", "X\x81\x61"},     // a trail byte reading "a" is not upper-cased
    };
    for (const Case& c : cases) {
        CTdeData data;
        // A field ahead of the tested one proves that the last field is used and not the first.
        data.AddEditField({1, 1, 1, "first"});
        data.AddEditField({2, 1, 2, c.text});
        EXPECT_EQ(Visible(data.GetLastEditText()), Visible(c.expected)) << Visible(c.text);
    }
    // With no fields the last text is empty, and the screen has its defaults of 24 rows and 80
    // columns.
    CTdeData empty;
    EXPECT_EQ(empty.GetLastEditText(), "");
    EXPECT_EQ(empty.GetFullScreen(), 1);
    EXPECT_EQ(empty.GetRows(), 24);
    EXPECT_EQ(empty.GetCols(), 80);
}

} // namespace
} // namespace colorscreen
