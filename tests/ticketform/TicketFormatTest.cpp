// The ticket-format reader: defaults, first elements, flags, item order, and a missing or
// broken file.
#include "ticketform/TicketFormat.h"

#include "TicketFormTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace ticketform;
using namespace ticketformtest;

TicketFormatDef Read(const std::string& fixture, int* result = nullptr)
{
    UseFormat(fixture);
    TicketFormatDef def;
    const int r = ReadTicketFormat(2, "CA", def);
    if (result) {
        *result = r;
    }
    return def;
}

TEST(TicketFormat, OnlyRowsKeepsEveryOtherDefault)
{
    int result = 0;
    const TicketFormatDef def = Read("rows_only", &result);
    EXPECT_EQ(result, kFormatRead);
    EXPECT_EQ(def.nRows, 30);
    EXPECT_EQ(def.nColumns, 80);
    EXPECT_EQ(def.nSegments, 2);
    EXPECT_EQ(def.nSegmentHeight, 2);
    EXPECT_EQ(def.strName, "undefined");
    EXPECT_EQ(platform::GbkToUtf8(def.strOilTaxText), "燃油加价");
    EXPECT_EQ(def.bChinese, 1);
    EXPECT_EQ(def.bFcAsString, 1);
    EXPECT_TRUE(def.ticketData.empty());
    EXPECT_TRUE(def.fixedData.empty());
}

TEST(TicketFormat, ReadsEveryElementWhereverItStands)
{
    const TicketFormatDef def = Read("full");
    EXPECT_EQ(platform::GbkToUtf8(def.strName), "国内客票");
    EXPECT_EQ(def.nRows, 20);  // the first of two ROWS
    EXPECT_EQ(def.nColumns, 60);
    EXPECT_EQ(def.nSegments, 4);
    EXPECT_EQ(def.nSegmentHeight, 3);
    EXPECT_EQ(def.bChinese, 0);     // ENGLISH yes
    EXPECT_EQ(def.bFcAsString, 0);  // FC_AS_STRING N
    EXPECT_EQ(platform::GbkToUtf8(def.strOilTaxText), "燃油");
    ASSERT_EQ(def.fixedData.size(), 2u);
    EXPECT_EQ(platform::GbkToUtf8(def.fixedData[0].strText), "中国");
    EXPECT_EQ(def.fixedData[0].nRow, 1);
    EXPECT_EQ(def.fixedData[0].nCol, 2);
    EXPECT_EQ(def.fixedData[1].nCol, 0);  // a missing COL keeps the item default
    ASSERT_EQ(def.ticketData.size(), 3u);
    // Two items of one name keep their document order.
    EXPECT_EQ(def.ticketData[0].strName, "EI");
    EXPECT_EQ(def.ticketData[0].nRow, 5);
    EXPECT_EQ(def.ticketData[0].nCol, 6);
    EXPECT_EQ(def.ticketData[0].nMax, 7);
    EXPECT_EQ(def.ticketData[0].nRecurrency, 2);
    EXPECT_EQ(def.ticketData[1].strName, "EI");
    EXPECT_EQ(def.ticketData[1].nRow, 8);
    EXPECT_EQ(def.ticketData[2].strName, "TC");
    EXPECT_EQ(def.ticketData[2].nRecurrency, 1);  // missing attributes take the item defaults
    EXPECT_EQ(def.ticketData[2].nMax, 0);
    EXPECT_EQ(def.ticketData[2].nCol, 0);
}

TEST(TicketFormat, EnglishNoAndFcYes)
{
    const TicketFormatDef def = Read("english_no");
    EXPECT_EQ(def.bChinese, 1);
    EXPECT_EQ(def.bFcAsString, 1);
}

TEST(TicketFormat, GeometryBelowOneKeepsTheDefault)
{
    const TicketFormatDef def = Read("bad_geometry");
    EXPECT_EQ(def.nRows, 25);
    EXPECT_EQ(def.nColumns, 80);
    EXPECT_EQ(def.nSegments, 2);
    EXPECT_EQ(def.nSegmentHeight, 3);  // " 3x" reads as 3
}

TEST(TicketFormat, MissingOrBrokenFileShowsItsNoticeAndKeepsTheDefaults)
{
    for (const char* fixture : {"no_such_format", "broken"}) {
        SCOPED_TRACE(fixture);
        Notices notices;
        int result = -1;
        const TicketFormatDef def = Read(fixture, &result);
        EXPECT_EQ(result, kFormatNotLoaded);
        EXPECT_EQ(notices.texts, std::vector<std::string>{"找不到机票格式定义"});
        EXPECT_EQ(def.nRows, 25);
        EXPECT_EQ(def.nSegments, 2);
    }
}

TEST(TicketFormat, PathWithBackslashesIsALinuxPath)
{
    std::string windows = Fixture("rows_only");
    std::replace(windows.begin(), windows.end(), '/', '\\');
    testsupport::WriteFile(PrintConfigPath(), "[Printer.2]\nFormatFile=C:" + windows + "\n");
    TicketFormatDef def;
    EXPECT_EQ(ReadTicketFormat(2, "CA", def), kFormatRead);
    EXPECT_EQ(def.nRows, 30);
}

TEST(TicketFormat, FixturesAreWellFormedUnderTheirGb2312Name)
{
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::SourceDir() + "/tests/ticketform/fixtures")) {
        if (entry.path().stem() == "broken") {
            continue;
        }
        const auto lint = testsupport::RunProgram({"xmllint", "--noout", entry.path().string()});
        EXPECT_EQ(lint.exitCode, 0) << entry.path() << "\n" << lint.err;
    }
    const auto broken = testsupport::RunProgram({"xmllint", "--noout", Fixture("broken")});
    EXPECT_NE(broken.exitCode, 0);
}

TEST(TicketFormat, ExportReturnsANewDefinitionEvenWithoutAFile)
{
    Notices notices;
    TicketFormatDef* def = QRB_ReadinTicketFormat(0, "CA");  // kind 0 names no file
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->nColumns, 80);
    EXPECT_EQ(notices.texts.size(), 1u);
    FreeTempTicketFormatDef(def);

    UseFormat("rows_only");
    def = QRB_ReadinTicketFormat(2, nullptr);
    EXPECT_EQ(def->nRows, 30);
    FreeTempTicketFormatDef(def);
}

} // namespace
