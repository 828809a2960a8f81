// The city and landmark lists read from GBK CSV files, and the city box's matching.
#include "companions/HotelAid/CityLists.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace hotelaid;

namespace {

// A GBK file written from UTF-8 text; entries read back as UTF-8.
std::string GbkFile(const char* name, const char* utf8)
{
    const std::string path = testsupport::MakeTempFolder("lists") + "/" + name;
    testsupport::WriteFile(path, platform::Utf8ToGbk(utf8));
    return path;
}

// The readers return GBK text, so results are converted before they are compared with the UTF-8
// literals of this test.
std::vector<std::string> Utf8(const std::vector<std::string>& entries)
{
    std::vector<std::string> shown;
    for (const std::string& entry : entries) {
        shown.push_back(platform::GbkToUtf8(entry));
    }
    return shown;
}

// Records hold the code first, but an entry joins the Chinese name, the English name and then the
// code: "PEK,北京,BEIJING" becomes "北京BEIJINGPEK". The heading row gives no entry.
const char* const kCities = "代码,中文,英文,省份,国家,拼音,备注\r\n"
                            "PEK,北京,BEIJING,1,2,3\r\n"
                            "SHA,上海,SHANGHAI,1,2,3\r\n";

using Entries = std::vector<std::string>;

TEST(CityList, EntriesOfTheRecords)
{
    EXPECT_EQ(Utf8(ReadCityEntries(GbkFile("CITY1.csv", kCities))), (Entries{"北京BEIJINGPEK", "上海SHANGHAISHA"}));
}

// An empty Chinese name still counts as a field, so the CAN record gives "GUANGZHOUCAN". A comma
// inside quotes belongs to its field, a blank line adds nothing, and the last record needs no line
// end.
TEST(CityList, EmptyFieldsAndQuotesKeepEveryRecordWhole)
{
    const char* text = "a,b,c,d,e,f,g\n"
                       "CAN,,GUANGZHOU,,,\n"
                       "\"CTU\",\"成都\",\"CHENG,DU\",1,2,3\n"
                       "\n"
                       "SHA,上海,SHANGHAI,1,,3";
    EXPECT_EQ(Utf8(ReadCityEntries(GbkFile("CITY1.csv", text))),
              (Entries{"GUANGZHOUCAN", "成都CHENG,DUCTU", "上海SHANGHAISHA"}));
}

// The XIY record has two fields where three are needed. Reading stops there: PEK, read before it,
// is kept, while the complete SHA record after it is not reached.
TEST(CityList, RecordCutShortEndsTheReading)
{
    EXPECT_EQ(Utf8(ReadCityEntries(GbkFile("CITY1.csv", "h\nPEK,北京,BEIJING\nXIY,西安\nSHA,上海,SHANGHAI\n"))),
              (Entries{"北京BEIJINGPEK"}));
}

TEST(CityList, MissingOrEmptyFileGivesNoEntries)
{
    EXPECT_TRUE(ReadCityEntries(testsupport::TempRoot() + "/none.csv").empty());
    EXPECT_TRUE(ReadCityEntries(GbkFile("CITY1.csv", "")).empty());
}

// The code is cut to three bytes, so "PEKING" ends its entry as "PEK". The long name takes 240
// bytes in GBK; it is the name that gives way to the entry limit, because the code must still
// stand at the end.
TEST(CityList, OverlongTokensCutOnACharacterBoundary)
{
    std::string longName;
    for (int i = 0; i < 120; ++i) {
        longName += "长";
    }
    const std::string text = "h\nPEKING,北京,X\nABC," + longName + ",Y\n";
    const auto entries = ReadCityEntries(GbkFile("CITY1.csv", text.c_str()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(platform::GbkToUtf8(entries[0]), "北京XPEK");
    EXPECT_LE(entries[1].size(), kCityEntryBytes);
    EXPECT_TRUE(platform::IsValidGbk(entries[1]));
    EXPECT_EQ(entries[1].substr(entries[1].size() - 3), "ABC");
    // Three bytes would split the second character, since each of the two takes two bytes in GBK.
    // The cut therefore falls back to two bytes.
    EXPECT_EQ(CutText(platform::Utf8ToGbk("北京"), 3), platform::Utf8ToGbk("北"));
}

// The city code is compared with its case, so "pek" finds just the leading empty entry. A landmark
// without a name still gives "A02-". A missing or empty file gives no list at all, which callers
// can tell apart from a city without landmarks.
TEST(LandmarkList, EmptyEntryThenTheCitysLandmarks)
{
    const std::string path = GbkFile("城市地标.csv", "编号,城市,地标\r\nA01,PEK,天安门\r\nB01,SHA,外滩\r\nA02,PEK,,\r\n");
    EXPECT_EQ(Utf8(*ReadLandmarkEntries(path, "PEK")), (Entries{"", "A01-天安门", "A02-"}));
    EXPECT_EQ(Utf8(*ReadLandmarkEntries(path, "SHA")), (Entries{"", "B01-外滩"}));
    EXPECT_EQ(Utf8(*ReadLandmarkEntries(path, "pek")), (Entries{""}));
    EXPECT_EQ(ReadLandmarkEntries(testsupport::TempRoot() + "/none.csv", "PEK"), std::nullopt);
    EXPECT_EQ(ReadLandmarkEntries(GbkFile("城市地标.csv", ""), "PEK"), std::nullopt);
}

// The empty city of A01 must count as a field. If it were skipped, the fields would shift and B01
// would no longer begin its own record.
TEST(LandmarkList, EmptyFieldLeavesTheNextRecordWhole)
{
    const std::string path = GbkFile("城市地标.csv", "编号,城市,地标\nA01,,天安门\nB01,SHA,外滩\n");
    EXPECT_EQ(Utf8(*ReadLandmarkEntries(path, "SHA")), (Entries{"", "B01-外滩"}));
}

// The expected choice is an index into the entries counted from 0, or -1 when nothing matches.
struct MatchCase {
    const char* name;
    const char* typed;
    int chosen;
};

class CityMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(CityMatch, ChoosesOverAllEntries)
{
    const Entries entries = {platform::Utf8ToGbk("北京BEIJINGPEK"), platform::Utf8ToGbk("上海SHANGHAISHA"),
                             platform::Utf8ToGbk("上海虹桥SHANGHAIHQA")};
    EXPECT_EQ(MatchCityEntry(entries, platform::Utf8ToGbk(GetParam().typed)), GetParam().chosen);
}

// "sha" occurs in both Shanghai entries and takes index 1, the one whose code it is. "HAI" is no
// entry's code, so it is found inside a name, again first at index 1.
INSTANTIATE_TEST_SUITE_P(CityList, CityMatch, testing::Values(
    MatchCase{"CodeInLowerCase", "sha", 1},
    MatchCase{"PartOfTheNameSecondPass", "HAI", 1},
    MatchCase{"FirstEntryTakesPart", "pek", 0},
    MatchCase{"CodeBeforeName", "hqa", 2},
    MatchCase{"ChineseName", "虹桥", 2},
    MatchCase{"BlanksRemoved", " s h a ", 1},
    MatchCase{"NoMatch", "xy1", -1},
    MatchCase{"EmptyTextChoosesNothing", "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Raising letters byte by byte would turn the trail byte 0x61 into 0x41 and so change the Chinese
// character itself.
TEST(CityList, UpperCaseLeavesGbkCharactersAlone)
{
    // 乤 is 0x81 0x61: its trail byte is an ASCII "a".
    EXPECT_EQ(UpperCaseLetters(platform::Utf8ToGbk("乤pek")), platform::Utf8ToGbk("乤PEK"));
}

} // namespace
