#include "terminal/fares/core/SearchQuery.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

TEST(SearchQuery, TimesAreFourDigitsUpTo2459)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},      {"  ", true},     {"2400", true},  {"0000", true},   {" 1530 ", true}, {"2459", true},
        {"2460", false}, {"2500", false},  {"930", false},  {"12:30", false}, {"09300", false}, {"ab12", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidTime(text), valid) << text;
    }
}

TEST(SearchQuery, AirlinePickReplacesWhatFollowsTheLastComma)
{
    EXPECT_EQ(ReplaceLastAirline("m", "MU"), "MU");
    EXPECT_EQ(ReplaceLastAirline("", "CA"), "CA");
    EXPECT_EQ(ReplaceLastAirline(" ca,m ", "MU"), "ca,MU");
    EXPECT_EQ(ReplaceLastAirline(Gbk("ca，cz,m"), "MU"), "ca,cz,MU");
    EXPECT_EQ(ReplaceLastAirline("ca,", "MU"), "ca,MU");
    EXPECT_EQ(AirlineSearchText(Gbk("ca，m")), "m");
    EXPECT_EQ(AirlineSearchText("cz"), "cz");
    EXPECT_EQ(AirlineSearchText("ca,"), "");
    // A3 AC that straddles two characters (the pair A3 A3, then AC) is no comma.
    EXPECT_EQ(ReplaceFullWidthCommas("\xD6\xD0\xA3\xAC\xA3\xA3\xAC"), "\xD6\xD0,\xA3\xA3\xAC");
    EXPECT_EQ(PickDisplayText("PEK", Gbk("北京首都")), Gbk("PEK  北京首都"));
    EXPECT_EQ(PickDisplayText("", "x"), "x");
}

struct QueryCase {
    const char* name;
    SearchInputs in;
    const char* query;
    uint32_t message;
};

CityFieldInput Typed(const char* text) { return {false, {}, text}; }
CityFieldInput Picked(const char* code, const char* shown) { return {true, code, shown}; }

SearchInputs Inputs(CityFieldInput from, CityFieldInput to, std::string airlines = {}, std::string leave = {},
                    std::string back = {}, std::string code = {})
{
    return {std::move(from), std::move(to), std::move(airlines), Gbk("航空公司 可多值输入 如MU,CA"),
            std::move(leave), std::move(back), std::move(code)};
}

const QueryCase kQueries[] = {
    {"TypedCitiesAndFullWidthComma", Inputs(Typed("pek"), Typed("SHA"), Gbk("ca，mu")), "PEKSHA|CA,MU", 0},
    {"PickedCodesWin", Inputs(Picked("PEK", "x"), Picked("SHA", "y")), "PEKSHA|", 0},
    {"UnknownThreeLettersPass", Inputs(Typed("XYZ"), Typed("abc")), "XYZABC|", 0},
    {"TrailingCommasAndBlankPieces", Inputs(Typed("PEK"), Typed("SHA"), "ca, ,mu,,"), "PEKSHA|CA,MU", 0},
    {"AirlinePromptCountsAsNone", Inputs(Typed("PEK"), Typed("SHA"), Gbk("航空公司 可多值输入 如MU,CA")), "PEKSHA|", 0},
    {"DepartureStillShowsItsPrompt", Inputs(Typed(Gbk("城市名").c_str()), Typed("SHA")), "", kMsgBadCity},
    {"ArrivalTooLong", Inputs(Typed("PEK"), Typed("SHAX")), "", kMsgBadCity},
    {"EmptyArrival", Inputs(Typed("PEK"), Typed("")), "", kMsgBadCity},
    {"PickWithoutCode", Inputs(Picked("", "x"), Typed("SHA")), "", kMsgNoDepartureCode},
    {"ArrivalPickWithoutCode", Inputs(Typed("PEK"), Picked("", "x")), "", kMsgNoArrivalCode},
    {"DigitsAreNoAirline", Inputs(Typed("PEK"), Typed("SHA"), "123"), "", kMsgBadAirlineCode},
    {"DigitAndLetterAirline", Inputs(Typed("PEK"), Typed("SHA"), "3u"), "PEKSHA|3U", 0},
    {"BadDepartureTime", Inputs(Typed("PEK"), Typed("SHA"), "", "2460"), "", kMsgBadDepartureTime},
    {"BadReturnTime", Inputs(Typed("PEK"), Typed("SHA"), "", "2400", "12:30"), "", kMsgBadReturnTime},
    {"CustomerCodeWithTwoAirlines", Inputs(Typed("PEK"), Typed("SHA"), Gbk("ca，mu"), "", "", "AB1"), "",
     kMsgCustCodeManyAirlines},
    {"CustomerCodeWithoutAirline", Inputs(Typed("PEK"), Typed("SHA"), "", "", "", "AB1"), "", kMsgCustCodeNoAirline},
    {"CustomerCodeWithOneAirline", Inputs(Typed("PEK"), Typed("SHA"), "mu", "0930", "", "AB1"), "PEKSHA|MU", 0},
};

class LowPriceQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(LowPriceQuery, GivesTheQueryOrTheMessage)
{
    const SearchResult result = BuildLowPriceQuery(GetParam().in);
    EXPECT_EQ(result.query, GetParam().query);
    EXPECT_EQ(result.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, LowPriceQuery, testing::ValuesIn(kQueries),
                         [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(SearchQuery, SingleAirlineIsTheChoiceOrOneTypedCode)
{
    const std::string prompt = "prompt";
    EXPECT_EQ(BuildSingleAirline(true, "mu", "anything", prompt).code, "MU");
    EXPECT_EQ(BuildSingleAirline(false, "", " ca ", prompt).code, "CA");
    const SingleAirlineResult none = BuildSingleAirline(false, "", "prompt", prompt);
    EXPECT_EQ(none.code, "");
    EXPECT_EQ(none.message, kNoSearchMessage);
    EXPECT_EQ(BuildSingleAirline(false, "", "CA,MU", prompt).message, kMsgBadSingleAirline);
    EXPECT_EQ(BuildSingleAirline(false, "", "12", prompt).message, kMsgBadSingleAirline);
}

} // namespace
