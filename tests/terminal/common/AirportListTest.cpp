#include "terminal/common/AirportList.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::Hex;

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

std::vector<std::string> Codes(const std::vector<TAirportInfo*>& records)
{
    std::vector<std::string> codes;
    for (const TAirportInfo* r : records) {
        codes.push_back(r->code);
    }
    return codes;
}

using CodeList = std::vector<std::string>;

// A small "airports.txt": CR LF and LF lines, blank lines, a line missing its sixth column,
// a weight that is no number, and the GBK/3 hanzi 腁 (C4 41) in a local name.
const std::string kAirports =
    Gbk("10,BJS,中国,China,北京,首都,Beijing,北京,Capital International Airport,bj1,bj,PEK\r\n"
        "\r\n"
        "  \r\n"
        "20,BJS,中国,China,大兴,大兴机场,BEIJING,北京,Beijing Daxing International AIRPORT,bj2,bj,PKX\n"
        "30,SHA,中国,China,虹桥,虹桥机场,Shanghai,上海,Shanghai Hongqiao International Airport,sh1,sh,SHA\r\n"
        "99,SHA,中国,China,浦东,,Shanghai,上海,Pudong International Airport,sh2,sh,PVG\r\n"
        "900,TYO,日本,Japan,成田,成田机场,Tokyo,东京,Narita International Airport,dj1,dj,NRT\r\n"
        "abc,PAR,法国,France,巴黎,戴高乐机场,Paris,巴黎,Charles de Gaulle Airport,bl1,bl,CDG\r\n") +
    "5,PEN,\xB7\xA8,Penland,Pen,Pen1,Pence,\xC4\x41Pe,Pen Airport,pn1,pn,PEN\r\n"
    "15,A,B,C,D,E,F,G,H,I,J\r\n";

// "AirLine.txt": lines of 2 and 4 fields are skipped; B0 70 is a GBK hanzi whose trail
// byte reads as "p".
const std::string kAirlines =
    Gbk("CA,中国国际航空,Air China\r\n"
        "MU,中国东方航空\r\n"
        "CZ,中国南方航空,China Southern,Extra\r\n"
        "\r\n"
        "PN,西部航空,West Air\n") +
    "QQ,\xB0\x70\xB0\x70,Quiet\r\n"
    "P9,,Pe Air Nine,\r\n"
    "PE,Pe,Pe Air\r\n";

class AirportListTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::UseTempProgramFolder();
        ResetAirportListsForTests();
    }
    void WriteAirports(const std::string& content = kAirports)
    {
        testsupport::WriteFile(m_folder + "/airports.txt", content);
    }
    void WriteAirlines(const std::string& content = kAirlines)
    {
        testsupport::WriteFile(m_folder + "/AirLine.txt", content);
    }

    std::string m_folder;
};

TEST_F(AirportListTest, AirportLineGivesEveryField)
{
    WriteAirports();
    CAirportList list(kAirportListAirports);
    const TAirportInfo* pek = list.FindByCode("PEK");
    ASSERT_NE(pek, nullptr);
    EXPECT_EQ(pek->weight, 10);
    EXPECT_EQ(pek->country, Gbk("中国"));
    EXPECT_EQ(pek->countryEn, "china");
    EXPECT_EQ(pek->name, Gbk("北京"));
    EXPECT_EQ(pek->column6Text, Gbk("首都"));
    EXPECT_EQ(pek->cityEn, "beijing");
    EXPECT_EQ(pek->localName, Gbk("中国北京"));
    EXPECT_EQ(pek->nameEn, "beijingcapital international");
    EXPECT_EQ(pek->column10Text, "bj1");
    EXPECT_EQ(pek->initials, "bj");
    EXPECT_EQ(pek->key, Gbk("pek 中国北京 beijingcapital international bj"));
    EXPECT_EQ(pek->matchStart, kNoMatch);
    EXPECT_EQ(pek->matchEnd, kNoMatch);

    // The city already named: nothing put in front; "AIRPORT" goes after lower-casing.
    EXPECT_EQ(list.FindByCode("PKX")->nameEn, "beijing daxing international");
    EXPECT_EQ(list.FindByCode("SHA")->nameEn, "shanghai hongqiao international");
    // International names keep their city out.
    EXPECT_EQ(list.FindByCode("NRT")->nameEn, "narita international");
    EXPECT_EQ(list.FindByCode("CDG")->weight, 0);

    // The trail byte 41 of 腁 is no letter: it stays "A" in the name and in the key.
    const TAirportInfo* pen = list.FindByCode("PEN");
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->localName, Hex("B7 A8 C4 41 50 65"));
    EXPECT_EQ(pen->key, "pen " + Hex("B7 A8 C4 41") + "pe pen pn");
}

TEST_F(AirportListTest, ShortLinesAreSkippedAndDomesticComeFirst)
{
    WriteAirports();
    CAirportList list(kAirportListAirports);
    // PVG has no sixth column, the last line eleven fields: neither is read. Domestic by
    // weight, then the others by weight, NRT's 900 notwithstanding.
    EXPECT_EQ(Codes(list.AllRecords()), (CodeList{"SHA", "PKX", "PEK", "NRT", "PEN", "CDG"}));
    EXPECT_EQ(list.FindByCode("PVG"), nullptr);
    EXPECT_EQ(list.Kind(), kAirportListAirports);
}

TEST_F(AirportListTest, AirlineLineGivesCodeNameAndInitials)
{
    WriteAirlines();
    CAirportList list(kAirportListAirlines);
    EXPECT_EQ(Codes(list.AllRecords()), (CodeList{"CA", "PN", "QQ", "PE"}));
    const TAirportInfo* ca = list.FindByCode("CA");
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->localName, Gbk("中国国际航空"));
    EXPECT_EQ(ca->nameEn, "Air China");
    EXPECT_EQ(ca->initials, "ZGGJHK");
    EXPECT_EQ(ca->weight, 1);
    EXPECT_EQ(ca->key, Gbk("ca  中国国际航空 zggjhk"));
    EXPECT_TRUE(ca->cityEn.empty() && ca->country.empty());
    // A name without letters leaves the initials empty.
    EXPECT_EQ(list.FindByCode("QQ")->initials, "");
    EXPECT_EQ(list.FindByCode("QQ")->key, "qq  " + Hex("B0 70 B0 70") + " ");
    EXPECT_EQ(list.FindByCode("PE")->initials, "PE");
}

TEST_F(AirportListTest, SearchNarrowsThenSwitchesToCodeMode)
{
    WriteAirports();
    CAirportList list(kAirportListAirports);

    const auto* p = list.Search("p");
    EXPECT_EQ(Codes(*p), (CodeList{"PKX", "PEK", "PEN"}));
    // PKX leaves the result of "pe": only records "p" found are looked at.
    TAirportInfo* sha = list.AllRecords()[0];
    sha->key += " pe";
    EXPECT_EQ(Codes(*list.Search("pe")), (CodeList{"PEK", "PEN"}));
    const TAirportInfo* pen = list.AllRecords()[4];
    EXPECT_EQ(pen->matchStart, 0);
    EXPECT_EQ(pen->matchEnd, 2);

    // Three bytes: code mode over the whole list, the code's record first.
    EXPECT_EQ(Codes(*list.Search("PEN")), (CodeList{"PEN"}));
    EXPECT_EQ(Codes(*list.Search("pek")), (CodeList{"PEK"}));
    EXPECT_EQ(list.LastQuery(), "pek");

    // "pe" does not begin with "pek": the whole list again, SHA's added "pe" found too.
    EXPECT_EQ(Codes(*list.Search("pe")), (CodeList{"SHA", "PEK", "PEN"}));
    EXPECT_EQ(sha->matchStart, static_cast<int32_t>(sha->key.size() - 2));
}

TEST_F(AirportListTest, CodeModeOrdersCodeMatchesBeforeKeyMatches)
{
    WriteAirports(Gbk("9,X,中国,China,a,b,Alpha,甲,Home Airport,c,d,HOM\r\n"
                      "8,X,中国,China,a,b,Hom,乙,Hom International,c,d,ABC\r\n"
                      "7,X,中国,China,a,b,Beta,丙,Hom Two,c,d,hom\r\n"));
    CAirportList list(kAirportListAirports);
    // Both codes equal "hom" without regard to case; the later one goes in front. ABC is
    // found by its key, behind them.
    EXPECT_EQ(Codes(*list.Search("hom")), (CodeList{"hom", "HOM", "ABC"}));
    for (const TAirportInfo* r : list.Results()) {
        EXPECT_GE(r->matchStart, 0) << r->code;
        EXPECT_EQ(r->matchEnd, r->matchStart + 3) << r->code;
    }
}

TEST_F(AirportListTest, SameTextTwiceAndEmptyText)
{
    WriteAirports();
    CAirportList list(kAirportListAirports);
    const auto* first = list.Search("bei");
    EXPECT_EQ(Codes(*first), (CodeList{"PKX", "PEK"}));
    // Changing a key shows whether a search scans: the same text (in any case) does not.
    list.AllRecords()[0]->key += " beij";
    const auto* again = list.Search("BEI");
    EXPECT_EQ(again, first);
    EXPECT_EQ(Codes(*again), (CodeList{"PKX", "PEK"}));

    const auto* all = list.Search("");
    EXPECT_EQ(all, &list.AllRecords());
    for (const TAirportInfo* r : *all) {
        EXPECT_EQ(r->matchStart, kNoMatch) << r->code;
        EXPECT_EQ(r->matchEnd, kNoMatch) << r->code;
    }
    EXPECT_EQ(list.LastQuery(), "bei");
    EXPECT_EQ(Codes(list.Results()), (CodeList{"PKX", "PEK"}));
    // "beij" still extends the last query, so it narrows the earlier result: SHA's key
    // holds "beij" now, but SHA was not in it.
    EXPECT_EQ(Codes(*list.Search("beij")), (CodeList{"PKX", "PEK"}));
}

TEST_F(AirportListTest, SearchMatchesOnlyAtCharacterBoundaries)
{
    WriteAirlines();
    CAirportList list(kAirportListAirlines);
    // QQ's hanzi B0 70 end in "p": "p" is not found inside them. Two bytes: code mode.
    EXPECT_EQ(Codes(*list.Search("p")), (CodeList{"PN", "PE"}));
    EXPECT_EQ(Codes(*list.Search("pe")), (CodeList{"PE"}));
    const TAirportInfo* pe = list.Results()[0];
    EXPECT_EQ(pe->matchStart, 0);
    EXPECT_EQ(pe->matchEnd, 2);
    EXPECT_EQ(Codes(*list.Search(Gbk("国际"))), (CodeList{"CA"}));
    EXPECT_EQ(list.Results()[0]->matchStart, 8);
}

TEST_F(AirportListTest, SameCityAirports)
{
    WriteAirports();
    CAirportList list(kAirportListAirports);
    std::vector<TAirportInfo*> out;
    list.GetSameCityAirports("pek", out);
    EXPECT_EQ(Codes(out), (CodeList{"PKX", "PEK"}));
    // The records are the list's own.
    EXPECT_EQ(out[1], list.AllRecords()[2]);

    list.GetSameCityAirports("XXX", out);
    EXPECT_EQ(Codes(out), (CodeList{"PKX", "PEK"}));
}

TEST_F(AirportListTest, AirlineAndAirportListsKeepTheirOwnCodes)
{
    WriteAirports();
    WriteAirlines(kAirlines + "PE,Pek,PEK Airline\r\n");
    CAirportList airlines(kAirportListAirlines);
    EXPECT_EQ(airlines.FindByCode("CA")->localName, Gbk("中国国际航空"));
    EXPECT_EQ(airlines.FindByCode("PEK"), nullptr);

    CAirportList airports(kAirportListAirports);
    ASSERT_NE(airports.FindByCode("PEK"), nullptr);
    EXPECT_EQ(airports.FindByCode("PEK")->localName, Gbk("中国北京"));
    EXPECT_EQ(airports.FindByCode("CA"), nullptr);
    // A later line of a code replaces an earlier one in the airline list's index.
    EXPECT_EQ(airlines.FindByCode("PE")->nameEn, "PEK Airline");
    // Codes are compared as given.
    EXPECT_EQ(airports.FindByCode("pek"), nullptr);
}

TEST_F(AirportListTest, MissingFilesGiveEmptyListsAndTheMasterListIsReadOnce)
{
    CAirportList none(kAirportListAirports);
    EXPECT_TRUE(none.AllRecords().empty());
    EXPECT_TRUE(none.Search("pek")->empty());
    EXPECT_EQ(none.FindByCode("PEK"), nullptr);
    CAirportList noAirlines(kAirportListAirlines);
    EXPECT_TRUE(noAirlines.AllRecords().empty());
    CAirportList otherKind(3);
    EXPECT_TRUE(otherKind.AllRecords().empty());

    // The first reading found nothing: the next airport list reads again.
    WriteAirports();
    CAirportList first(kAirportListAirports);
    EXPECT_EQ(first.AllRecords().size(), 6u);
    EXPECT_NE(none.FindByCode("PEK"), nullptr);
    // Once read, the master list stays as it is.
    WriteAirports(Gbk("1,X,中国,China,a,b,c,d,e,f,g,NEW\r\n"));
    CAirportList second(kAirportListAirports);
    EXPECT_EQ(second.AllRecords().size(), 6u);
    EXPECT_EQ(second.FindByCode("NEW"), nullptr);
    // Each airline list reads its file.
    WriteAirlines("AA,Aa,First\r\n");
    EXPECT_EQ(CAirportList(kAirportListAirlines).AllRecords().size(), 1u);
    WriteAirlines("AA,Aa,First\r\nBB,Bb,Second\r\n");
    EXPECT_EQ(CAirportList(kAirportListAirlines).AllRecords().size(), 2u);
}

TEST_F(AirportListTest, CopiesKeepTheirOwnMatchMarks)
{
    WriteAirports();
    CAirportList a(kAirportListAirports);
    CAirportList b(kAirportListAirports);
    a.Search("pek");
    EXPECT_EQ(a.AllRecords()[2]->matchStart, 0);
    EXPECT_EQ(b.AllRecords()[2]->matchStart, kNoMatch);
    EXPECT_NE(a.AllRecords()[2], b.AllRecords()[2]);
}

TEST(AirportRank, GreaterWeightFirstEqualWeightsNeither)
{
    TAirportInfo heavy, light, same;
    heavy.weight = 5;
    light.weight = -3;
    same.weight = 5;
    EXPECT_TRUE(CompareAirportRank(&heavy, &light));
    EXPECT_FALSE(CompareAirportRank(&light, &heavy));
    EXPECT_FALSE(CompareAirportRank(&heavy, &same));
    EXPECT_FALSE(CompareAirportRank(&same, &heavy));
}

// The lists the build puts into the program folder.
TEST(ShippedAirportLists, LoadFromTheProgramFolder)
{
    setenv("KAVLO_HOME", testsupport::BinDir().c_str(), 1);
    ResetAirportListsForTests();
    CAirportList airports(kAirportListAirports);
    CAirportList airlines(kAirportListAirlines);
    ASSERT_NE(airports.FindByCode("PEK"), nullptr);
    EXPECT_EQ(airports.FindByCode("PEK")->localName, Gbk("中国北京"));
    ASSERT_NE(airports.FindByCode("SHA"), nullptr);
    EXPECT_EQ(airports.FindByCode("SHA")->cityEn, "shanghai");
    ASSERT_NE(airlines.FindByCode("CA"), nullptr);
    EXPECT_EQ(airlines.FindByCode("CA")->initials, "ZGGJHK");

    // No line of either file is skipped, and every text is GBK.
    auto lines = [](const std::string& path) {
        const std::string content = testsupport::ReadFile(path);
        EXPECT_TRUE(platform::IsValidGbk(content)) << path;
        size_t n = 0;
        for (size_t pos = 0; (pos = content.find("\r\n", pos)) != std::string::npos; pos += 2) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(airports.AllRecords().size(), lines(testsupport::BinDir() + "/airports.txt"));
    EXPECT_EQ(airlines.AllRecords().size(), lines(testsupport::BinDir() + "/AirLine.txt"));
    std::vector<TAirportInfo*> shanghai;
    airports.GetSameCityAirports("sha", shanghai);
    EXPECT_EQ(Codes(shanghai), (CodeList{"PVG", "SHA"}));
    EXPECT_EQ(Codes(*airports.Search("pek")).front(), "PEK");
    for (const TAirportInfo* airline : airlines.AllRecords()) {
        EXPECT_FALSE(airline->initials.empty()) << airline->code;
    }
}

} // namespace
