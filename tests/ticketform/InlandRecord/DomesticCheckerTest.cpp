// The domestic-itinerary checker made through the component table, by ProgID and by CLSID,
// against a real "domestic-city.txt" in the test's program folder.
#include "ticketform/InlandRecord/DomesticChecker.h"

#include "platform/Notice.h"
#include "ticketdata/RTDecodeBinding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

using inlandrecord::IDomesticChecker;
using platform::HRESULT;

// Tests a component that answers whether every city of a PNR's segments appears in a text file of
// city codes. The fixture gives each test its own program folder and registers the component; a
// test then writes the city file, makes a checker by name and hands it XML, mostly built by Pnr.
// The answer comes back in two parts, an HRESULT and a 0 or 1. Several tests change the city file
// between calls on one checker, so the order of writes and calls matters. Notices are caught by a
// sink that must be cleared before its list is destroyed.
struct Notices {
    Notices()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { texts.emplace_back(text); });
    }
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

class DomesticCheckerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::UseTempProgramFolder();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // registration.
        ASSERT_TRUE(inlandrecord::RegisterInlandRecord());
    }

    std::string CityFile() const { return m_folder + "/domestic-city.txt"; }

    // A failed creation is recorded with its error text, but null is still returned and the test
    // goes on, so a caller that needs to stop there asserts on the result.
    std::unique_ptr<IDomesticChecker> Create(std::string_view name = inlandrecord::kClsid)
    {
        std::string error;
        auto checker = platform::CreateComponent<IDomesticChecker>(name, &error);
        EXPECT_NE(checker, nullptr) << error;
        return checker;
    }

    std::string m_folder;
};

// A PNR XML with one SG per city pair; the tag names as given.
std::string Pnr(const std::vector<std::pair<const char*, const char*>>& segments, const char* sgs = "SGs",
                const char* sg = "SG", const char* origin = "origin", const char* dest = "dest")
{
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"gb2312\"?><PNR><PNRNO>NX8Q2</PNRNO><") + sgs + ">";
    // Each name is used in both the opening and the closing tag, so unusual capitals still give
    // well-formed XML. Without pairs the outer element stays empty.
    for (const auto& [from, to] : segments) {
        xml += std::string("<") + sg + "><NORMAL><ELEMENTNO>2</ELEMENTNO><" + origin + ">" + from + "</" + origin +
               "><" + dest + ">" + to + "</" + dest + "></NORMAL></" + sg + ">";
    }
    return xml + "</" + sgs + "></PNR>";
}

struct Case {
    const char* name;
    const char* cities;  // the city file
    std::string pnr;
    // Tells whether the PNR could be read at all; a foreign city is no error and gives S_OK with
    // domestic 0.
    HRESULT result;
    int domestic;
};

// Lines of the city file are trimmed and upper-cased, PNR cities are not: " pek \t" in the file
// matches PEK, but "pek" in the PNR matches nothing. A PNR without segments counts as domestic.
// That is why TagsInAnyCase uses the unknown HKG: were its tags not recognised, no segment would
// be found and the answer would be 1 instead of 0.
const Case kCases[] = {
    {"AllCitiesKnown", "PEK\nSHA\nCAN\n", Pnr({{"PEK", "SHA"}, {"SHA", "CAN"}}), platform::S_OK, 1},
    {"UnknownDestination", "PEK\nSHA\nCAN\n", Pnr({{"PEK", "HKG"}}), platform::S_OK, 0},
    {"UnknownOrigin", "PEK\nSHA\nCAN\n", Pnr({{"PEK", "SHA"}, {"HKG", "CAN"}}), platform::S_OK, 0},
    {"FileLinesTrimmedAndUpperCased", " pek \t\r\nSHA", Pnr({{"PEK", "SHA"}}), platform::S_OK, 1},
    {"PnrCitiesComparedExactly", "PEK\nSHA\n", Pnr({{"pek", "SHA"}}), platform::S_OK, 0},
    {"NoSegments", "PEK\n", "<PNR><PNRNO>NX8Q2</PNRNO></PNR>", platform::S_OK, 1},
    {"TagsInAnyCase", "PEK\nSHA\n", Pnr({{"PEK", "HKG"}}, "SGS", "sg", "ORIGIN", "DEST"), platform::S_OK, 0},
    {"TagsInAnyCaseAllKnown", "PEK\nSHA\n", Pnr({{"PEK", "SHA"}}, "sgs", "Sg", "Origin", "Dest"), platform::S_OK, 1},
    {"NotXml", "PEK\n", " 1.ZHANG/SAN NX8Q2 <", platform::E_FAIL, 0},
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DomesticCheckerCase : public DomesticCheckerTest, public testing::WithParamInterface<Case> {};

TEST_P(DomesticCheckerCase, Answers)
{
    testsupport::WriteFile(CityFile(), GetParam().cities);
    auto checker = Create();
    ASSERT_NE(checker, nullptr);
    // Starts at a value that is no answer, so a call that leaves it untouched is noticed. The
    // NotXml row needs this: it expects 0 to be written even with E_FAIL.
    int32_t domestic = -1;
    EXPECT_EQ(checker->IsInlandRecord(GetParam().pnr, &domestic), GetParam().result);
    EXPECT_EQ(domestic, GetParam().domestic);
}

INSTANTIATE_TEST_SUITE_P(InlandRecord, DomesticCheckerCase, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DomesticCheckerTest, IsMadeByEitherProgIdAndByClsidInAnyCase)
{
    testsupport::WriteFile(CityFile(), "PEK\nSHA\n");
    for (std::string_view name : {"InlandRecord.DomesticChecker", "InlandRecord.DomesticChecker.1",
                                  "{8997276B-1925-4018-8C57-AA3270635318}", "{8997276b-1925-4018-8c57-aa3270635318}"}) {
        auto checker = Create(name);
        ASSERT_NE(checker, nullptr) << name;
        int32_t domestic = 0;
        EXPECT_EQ(checker->IsInlandRecord(Pnr({{"PEK", "SHA"}}), &domestic), platform::S_OK);
        EXPECT_EQ(domestic, 1) << name;
    }
    // A null result pointer is answered with E_POINTER.
    EXPECT_EQ(Create()->IsInlandRecord(Pnr({}), nullptr), platform::E_POINTER);
}

TEST_F(DomesticCheckerTest, ReadsWhatTheDecoderMakesOfAnRtDisplay)
{
    const std::string reply = testsupport::ReadFile(testsupport::SourceDir() + "/tests/outside/fixtures/rt_two_passengers.txt");
    std::string xml;
    ASSERT_EQ(ticketdata::DecodeRtReply(reply, "", xml), ticketdata::kRTDecodeOk);
    testsupport::WriteFile(CityFile(), "PEK\nSHA\n");
    auto checker = Create();
    int32_t domestic = -1;
    EXPECT_EQ(checker->IsInlandRecord(xml, &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 0);  // PVG is not in the file
    // The checker made before this write has to notice the new line; here the file also grows,
    // from 8 to 12 bytes.
    testsupport::WriteFile(CityFile(), "PEK\nSHA\nPVG\n");
    EXPECT_EQ(checker->IsInlandRecord(xml, &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 1);
}

TEST_F(DomesticCheckerTest, ARewrittenCityFileChangesTheNextAnswer)
{
    testsupport::WriteFile(CityFile(), "PEK\nSHA\n");
    auto checker = Create();
    const std::string pnr = Pnr({{"PEK", "CAN"}});
    int32_t domestic = -1;
    ASSERT_EQ(checker->IsInlandRecord(pnr, &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 0);
    // Rewritten in place, same size, a later modification time.
    testsupport::WriteFile(CityFile(), "PEK\nCAN\n");
    // With the size unchanged at 8 bytes, the time is what gives the change away. UTIME_OMIT
    // leaves the access time alone, and ten seconds ahead is a clear difference even on a file
    // system with coarse times.
    const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, CityFile().c_str(), later, 0), 0);
    ASSERT_EQ(checker->IsInlandRecord(pnr, &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 1);
}

TEST_F(DomesticCheckerTest, AMissingCityFileIsToldAndAnswersZero)
{
    // Installed before Create, because making the checker already gives the first notice.
    Notices notices;
    auto checker = Create();
    ASSERT_NE(checker, nullptr);
    int32_t domestic = -1;
    EXPECT_EQ(checker->IsInlandRecord(Pnr({{"PEK", "SHA"}}), &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 0);
    // Once when the object is made, once at the lookup of the first city.
    const std::string missing = "MISSING: " + CityFile();
    // There is no third notice for SHA: the failed lookup of PEK already settles the answer as 0.
    EXPECT_EQ(notices.texts, (std::vector<std::string>{missing, missing}));

    // The same checker picks up a file that appears later, and the notice count stays at two.
    testsupport::WriteFile(CityFile(), "PEK\nSHA\n");
    EXPECT_EQ(checker->IsInlandRecord(Pnr({{"PEK", "SHA"}}), &domestic), platform::S_OK);
    EXPECT_EQ(domestic, 1);
    EXPECT_EQ(notices.texts.size(), 2u);
}

} // namespace
