// The PNR decoder loaded by name: an RT display turned into PNR XML, read back with the
// platform's XML reader and with xmllint by the case-sensitive paths its readers use.
#include "outside/Rillmark/Rillmark.h"
#include "outside/Rillmark/RtReplyDecoder.h"

#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/XmlDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using platform::XmlDocument;
using platform::XmlElement;

std::string Fixture(const std::string& name)
{
    return testsupport::ReadFile(testsupport::SourceDir() + "/tests/outside/fixtures/" + name);
}

std::string First(const XmlDocument& doc, const char* name)
{
    const auto found = doc.ElementsByTagName(name);
    return found.empty() ? "(none)" : found.front().Text();
}

std::string Child(const XmlElement& element, const char* name)
{
    for (const XmlElement& child : element.Children()) {
        if (child.Name() == name) {
            return child.Text();
        }
    }
    return "(none)";
}

TEST(Rillmark, DecodesTheLinesItKnows)
{
    platform::Module module("Rillmark");
    auto* decode = module.Get<const char*(const char*, const char*)>("RTDecode");
    ASSERT_NE(decode, nullptr) << module.Error();
    const std::string reply = Fixture("rt_two_passengers.txt");
    const std::string xml = decode(reply.c_str(), "");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u);

    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(xml)) << doc.Error() << "\n" << xml;
    EXPECT_EQ(First(doc, "PNRNO"), "NX8Q2");
    const auto names = doc.ElementsByTagName("NM");
    ASSERT_EQ(names.size(), 2u) << xml;
    EXPECT_EQ(Child(names[0], "NAME"), "ZHANG/SAN");
    EXPECT_EQ(Child(names[0], "ELEMENTNO"), "1");
    EXPECT_EQ(Child(names[0], "CHD"), "(none)");
    EXPECT_EQ(Child(names[1], "NAME"), "LI/SI");
    EXPECT_EQ(Child(names[1], "ELEMENTNO"), "2");
    EXPECT_EQ(Child(names[1], "CHD"), "");
    const auto infants = doc.ElementsByTagName("XN");
    ASSERT_EQ(infants.size(), 1u);
    EXPECT_EQ(Child(infants[0], "NAME"), "ZHANG/XIAO");
    EXPECT_EQ(Child(infants[0], "ELEMENTNO"), "1");
    EXPECT_EQ(Child(infants[0], "BIRTH"), "JAN05");

    const auto segments = doc.ElementsByTagName("SG");
    ASSERT_EQ(segments.size(), 3u);
    const XmlElement air = segments[0].Children().at(0);
    EXPECT_EQ(air.Name(), "NORMAL");
    EXPECT_EQ(Child(air, "ELEMENTNO"), "3");
    EXPECT_EQ(Child(air, "AIRLINEP"), "CA");
    EXPECT_EQ(Child(air, "FLTNO"), "1501");
    EXPECT_EQ(Child(air, "CLASS"), "Y");
    EXPECT_EQ(Child(air, "origin"), "PEK");
    EXPECT_EQ(Child(air, "dest"), "SHA");
    EXPECT_EQ(Child(air, "DEPTIME"), "0800");
    EXPECT_EQ(Child(air, "ACTCODE"), "HK2");
    EXPECT_EQ(doc.ElementsByTagName("DAY").front().Text(), "12");
    EXPECT_EQ(doc.ElementsByTagName("MONTH").front().Text(), "MAR");
    const XmlElement surface = segments[1].Children().at(0);
    EXPECT_EQ(surface.Name(), "ARNK");
    EXPECT_EQ(Child(surface, "origin"), "SHA");
    EXPECT_EQ(Child(surface, "dest"), "PVG");
    EXPECT_EQ(Child(segments[2].Children().at(0), "CLASS"), "F");

    EXPECT_EQ(First(doc, "CURRENCY"), "CNY");
    EXPECT_EQ(Child(doc.ElementsByTagName("FC").front(), "PRICE"), "3000.00");
    const auto taxes = doc.ElementsByTagName("TAX");
    ASSERT_EQ(taxes.size(), 2u);
    EXPECT_EQ(Child(taxes[1], "PRICE"), "90.00");
    EXPECT_EQ(Child(taxes[1], "COUNTRY"), "YQ");
    EXPECT_EQ(First(doc, "ACUR"), "CNY3140.00");  // FN continues on the next line
    EXPECT_EQ(Child(doc.ElementsByTagName("SCUR").front(), "PRICE"), "CNY3000.00");
    EXPECT_EQ(First(doc, "FEE"), "3.00");
    EXPECT_EQ(First(doc, "CASHORCHECK"), "CASH");
    EXPECT_EQ(Child(doc.ElementsByTagName("FP1").front(), "CURRENCY"), "CNY");
    EXPECT_EQ(platform::GbkToUtf8(First(doc, "EIINFO")), "不得签转");
    EXPECT_EQ(First(doc, "TCINFO"), "IT12345");
    EXPECT_EQ(First(doc, "SOURCE"), reply);

    // The paths a case-sensitive reader selects.
    const std::string path = testsupport::MakeTempFolder("pnr") + "/pnr.xml";
    testsupport::WriteFile(path, xml);
    const auto lint = testsupport::RunProgram({"xmllint", "--xpath", "//SGs/SG/*/origin/text()", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_EQ(lint.out, "PEK\nSHA\nPVG\n");
    const auto dest = testsupport::RunProgram({"xmllint", "--xpath", "//SGs/SG/*/dest/text()", path});
    EXPECT_EQ(dest.out, "SHA\nPVG\nPEK\n");
}

struct DecodeCase {
    const char* name;
    std::string reply;
    std::string pnr;
    std::vector<std::string> expected;  // pieces the XML holds
};

class RillmarkDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(RillmarkDecode, WritesWellFormedPnrXml)
{
    const std::string xml = rillmark::DecodeRtReply(GetParam().reply, GetParam().pnr);
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText(xml)) << doc.Error() << "\n" << xml;
    for (const std::string& piece : GetParam().expected) {
        EXPECT_NE(xml.find(piece), std::string::npos) << piece << "\n" << xml;
    }
}

INSTANTIATE_TEST_SUITE_P(Rillmark, RillmarkDecode,
    testing::Values(
        DecodeCase{"OpenSegment", " 1.WANG/WU\n 2.  CA OPEN Y   PEKSHA\n", "ABC123",
                   {"<PNRNO>ABC123</PNRNO>", "<OPEN>", "<FLTNO>OPEN</FLTNO>", "<origin>PEK</origin>"}},
        DecodeCase{"GivenPnrNumberWins", " 1.WANG/WU NX8Q2\n", "ZZ999", {"<PNRNO>ZZ999</PNRNO>", "<NAME>WANG/WU</NAME>"}},
        DecodeCase{"ChineseName", " 1." + testsupport::Hex("D5C5C8FD") + " NX8Q2\n", "",
                   {"<NAME>" + testsupport::Hex("D5C5C8FD") + "</NAME>", "<PNRNO>NX8Q2</PNRNO>"}},
        DecodeCase{"FareFromFcWithoutFn", " 1.A/B\n 2.FC/12MAR PEK CA SHA 800.00CNY800.00END\n", "",
                   {"<CURRENCY>CNY</CURRENCY>", "<PRICE>800.00</PRICE>"}},
        DecodeCase{"ExemptTaxAndCheck", " 1.A/B\n 2.FN/FCNY10.00/TEXEMPTCN\n 3.FP/CHECK,CNY,8888/P1\n", "",
                   {"<EXEMPT>EXEMPT</EXEMPT>", "<COUNTRY>CN</COUNTRY>", "<CASHORCHECK>CHECK</CASHORCHECK>",
                    "<CODE>8888</CODE>"}},
        DecodeCase{"ControlCharactersDropped", std::string(" 1.A/B\x1e\n", 8), "", {"<SOURCE> 1.A/B \n</SOURCE>"}},
        DecodeCase{"NothingKnown", "NO PNR", "", {"<SOURCE>NO PNR</SOURCE>", "<NMs/>", "<SGs/>"}},
        DecodeCase{"Empty", "", "", {"<PNR>"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
