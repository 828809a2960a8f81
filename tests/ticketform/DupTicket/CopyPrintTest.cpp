// The copy text and the settings file, without a window.
#include "ticketform/DupTicket/CopyPrint.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dupticket::ComposeCopyText;
using dupticket::CopyPrintSettings;

// Checks the two window-free parts of copy printing: laying ticket text out as the bytes of one
// copy, and filling the printer settings from an XML file. Both run as tables through a
// parameterized fixture, each row pairing an input with its expected result and giving the test
// its name suffix. A plain test at the end covers files that do not load, where earlier values
// must survive.
struct TextCase {
    const char* name;
    std::string text;
    std::string printed;
};

class CopyText : public testing::TestWithParam<TextCase> {};

TEST_P(CopyText, Composed)
{
    EXPECT_EQ(ComposeCopyText(GetParam().text), GetParam().printed);
}

const std::string k30(30, 'A');
// Longer than 80 columns on purpose: as the last line it is expected whole, so the row loses just
// its five end blanks and is not cut at column 80.
const std::string k85(85, 'B');

// Only "\r\n" ends a row. An empty row still takes 80 blanks, so "A", an empty row and "B" give 80
// + 80 + 1 characters before the form feed. Text of blanks alone gives an empty string without a
// form feed.
INSTANTIATE_TEST_SUITE_P(CopyPrint, CopyText,
    testing::Values(
        // The first line padded to 80 columns, the second (90 with its end blanks) cut.
        TextCase{"PaddedThenCut", k30 + "\r\n" + k85 + "     \r\n", k30 + std::string(50, ' ') + k85 + "\f"},
        TextCase{"LastLineWithoutBreakPrints", k30 + "\r\nTAIL", k30 + std::string(50, ' ') + "TAIL\f"},
        TextCase{"EmptyLinesKeepTheirRows", "A\r\n\r\nB\r\n", "A" + std::string(79, ' ') + std::string(80, ' ') + "B\f"},
        TextCase{"LoneLineFeedIsNoBreak", "A\nB\r\n", "A\nB\f"},
        TextCase{"OnlyBlanks", "   \r\n \t \r\n", ""},
        TextCase{"Nothing", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsCase {
    const char* name;
    std::string xml;
    std::string port;
    int type;
    int speed;
};

class Settings : public testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, ReadFromTheFile)
{
    const std::string path = testsupport::MakeTempFolder("cp") + "/cp_config.xml";
    testsupport::WriteFile(path, GetParam().xml);
    CopyPrintSettings settings;
    EXPECT_TRUE(dupticket::ReadCopyPrintSettings(path, settings));
    EXPECT_EQ(settings.port, GetParam().port);
    EXPECT_EQ(settings.type, GetParam().type);
    EXPECT_EQ(settings.speed, GetParam().speed);
}

// An absent element leaves the default, but one that is present without digits does not: "fast"
// gives 0 instead of 5, and "12ms" gives 12. A file with another root still counts as read, though
// its PORT is ignored.
INSTANTIATE_TEST_SUITE_P(CopyPrint, Settings,
    testing::Values(
        SettingsCase{"OnlyPort", "<CONFIG><PORT>LPT2</PORT></CONFIG>", "LPT2", 5, 5000},
        SettingsCase{"All", "<?xml version=\"1.0\" encoding=\"gb2312\"?><ROOT><CONFIG><PORT>COM1</PORT>"
                            "<TYPE>3</TYPE><SPEED>800</SPEED></CONFIG></ROOT>", "COM1", 3, 800},
        SettingsCase{"NoDigits", "<CONFIG><TYPE>fast</TYPE><SPEED>12ms</SPEED></CONFIG>", "LPT1", 0, 12},
        SettingsCase{"OtherRoot", "<SETTINGS><PORT>LPT3</PORT></SETTINGS>", "LPT1", 5, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyPrint, AFileThatDoesNotLoadKeepsTheSettings)
{
    CopyPrintSettings settings;
    // Port and speed differ from the defaults LPT1 and 5000, so a failed read that reset them
    // would show.
    settings.port = "LPT3";
    settings.speed = 100;
    EXPECT_FALSE(dupticket::ReadCopyPrintSettings(testsupport::TempRoot() + "/none.xml", settings));
    const std::string broken = testsupport::MakeTempFolder("broken") + "/cp_config.xml";
    // The PORT element is complete while CONFIG is never closed, so a reader that applied values
    // before finding the error would leave LPT2 behind.
    testsupport::WriteFile(broken, "<CONFIG><PORT>LPT2</PORT>");
    EXPECT_FALSE(dupticket::ReadCopyPrintSettings(broken, settings));
    EXPECT_EQ(settings.port, "LPT3");
    EXPECT_EQ(settings.type, 5);
    EXPECT_EQ(settings.speed, 100);
    EXPECT_EQ(dupticket::MissingConfigMessage("cp_config.xml"), "cannot find config file:<cp_config.xml>, use default");
}

} // namespace
