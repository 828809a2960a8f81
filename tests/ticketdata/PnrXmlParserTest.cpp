// The PNR XML parser over the fixtures of tests/peers/pnrxml/: each fixture's record and
// notices, rendered as text rows, against the rows file beside it. Fixtures are GBK and
// without line feeds, as the console hands the text over.
#include "ticketdata/PnrXmlParser.h"

#include "platform/Notice.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using ticketdata::CivilDate;
using ticketdata::PnrRecord;

const CivilDate kFirstOfJanuary2005{2005, 1, 1};

std::string FixtureDir() { return testsupport::SourceDir() + "/tests/peers/pnrxml/"; }

struct Notices {
    Notices()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { texts.emplace_back(text); });
    }
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

// Every field that differs from a new record, one row each; a segment is one row of all its
// fields (the order of the rows files' "# segments" line).
std::string Rows(const PnrRecord& r, const std::vector<std::string>& notices)
{
    const PnrRecord fresh;
    std::ostringstream out;
    auto number = [&](const char* name, int value, int initial) {
        if (value != initial) {
            out << name << "=" << value << "\n";
        }
    };
    auto text = [&](const char* name, const std::string& value, const std::string& initial) {
        if (value != initial) {
            out << name << "=\"" << value << "\"\n";
        }
    };
    number("nValid", r.nValid, fresh.nValid);
    number("nClientSlot", r.nClientSlot, fresh.nClientSlot);
    number("nJob", r.nJob, fresh.nJob);
    number("nKind", r.nKind, fresh.nKind);
    text("ticketNo.strPrefix", r.ticketNo.strPrefix, "");
    text("ticketNo.strFirst", r.ticketNo.strFirst, "");
    text("ticketNo.strLast", r.ticketNo.strLast, "");
    text("ticketNo.strConjunction", r.ticketNo.strConjunction, "");
    text("strIssueDate", r.strIssueDate, "");
    text("strEndorsement", r.strEndorsement, "");
    text("strExchangeFor", r.strExchangeFor, "");
    text("strSellFlag", r.strSellFlag, "");
    text("strSpare", r.strSpare, "");
    text("fareCalc.strFareCalc", r.fareCalc.strFareCalc, "");
    text("fareCalc.strTax1", r.fareCalc.strTax1, "");
    text("fareCalc.strTax2", r.fareCalc.strTax2, "");
    text("fareCalc.strTax3", r.fareCalc.strTax3, "");
    text("fareCalc.strTaxTotal", r.fareCalc.strTaxTotal, "");
    text("fare.strFare", r.fare.strFare, "");
    text("fare.strTotal", r.fare.strTotal, "");
    text("fare.strCommission", r.fare.strCommission, "");
    text("fare.strCashCollection", r.fare.strCashCollection, "");
    text("fare.strEquivFare", r.fare.strEquivFare, "");
    text("payment.strForm", r.payment.strForm, fresh.payment.strForm);
    text("payment.strCurrency", r.payment.strCurrency, fresh.payment.strCurrency);
    text("payment.strRemark", r.payment.strRemark, fresh.payment.strRemark);
    text("strExtra1", r.strExtra1, "");
    text("strExtra2", r.strExtra2, "");
    number("nFuelSurcharge", r.nFuelSurcharge, fresh.nFuelSurcharge);
    text("strOriginDest", r.strOriginDest, "");
    text("strOriginalIssue", r.strOriginalIssue, "");
    text("strPnrNo", r.strPnrNo, "");
    text("strTourCode", r.strTourCode, "");
    for (size_t i = 0; i < r.passengers.size(); ++i) {
        out << "passengers[" << i << "]=" << r.passengers[i].nElementNo << "|" << r.passengers[i].strName << "\n";
    }
    for (size_t i = 0; i < r.segments.size(); ++i) {
        const ticketdata::SegmentRecord& s = r.segments[i];
        out << "segments[" << i << "]=" << s.nElementNo << "|" << s.nStopover << "|" << s.strKind << "|"
            << s.strOrigin << "|" << s.strCarrier << "|" << s.strFlight << "|" << s.strClass << "|" << s.strDate
            << "|" << s.strActionCode << "|" << s.strStatus << "|" << s.strDest << "|" << s.strFareBasis << "|"
            << s.strDepTime << "|" << s.strNotValidBefore << "|" << s.strNotValidAfter << "|" << s.strAllowance
            << "|" << s.strPrice << "\n";
    }
    for (const std::string& notice : notices) {
        std::string oneLine = notice;
        for (size_t at; (at = oneLine.find('\n')) != std::string::npos;) {
            oneLine.replace(at, 1, "\\n");
        }
        out << "notice=\"" << oneLine << "\"\n";
    }
    return out.str();
}

// The rows file without its "#" lines.
std::string Expected(const std::string& path)
{
    std::istringstream in(testsupport::ReadFile(path));
    std::string rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            rows += line + "\n";
        }
    }
    return rows;
}

struct FixtureCase {
    const char* file;  // under tests/peers/pnrxml/; its rows in <file without extension>.rows
    int kind;
};

const FixtureCase kFixtures[] = {
    {"worked_example.xml", 2},
    {"fare_texts.xml", 0},
    {"lower_case_tags.xml", 3},
    {"declared_utf8.xml", 2},
    {"surface_gap.xml", 2},
    {"allowances.xml", 2},
    {"open_segment.xml", 2},
    {"fourth_tax.xml", 2},
    {"no_tax.xml", 2},
    {"source_without_fc.xml", 2},
    {"source_fc_without_end.xml", 2},
    {"nm_without_elementno.xml", 2},
    {"date_cut.xml", 2},
    {"information_segment.xml", 2},
    {"empty_segment.xml", 2},
    {"bad_month.xml", 2},
    {"not_xml.txt", 1},
    {"upper_case_clash.xml", -1},
};

class PnrXmlFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(PnrXmlFixture, GivesItsRows)
{
    const std::string file = GetParam().file;
    const std::string xml = testsupport::ReadFile(FixtureDir() + file);
    Notices notices;
    const PnrRecord record = ticketdata::ParsePnrXml(xml.c_str(), GetParam().kind, kFirstOfJanuary2005);
    const std::string rowsFile = FixtureDir() + file.substr(0, file.rfind('.')) + ".rows";
    // GBK on both sides; shown as UTF-8 when they differ.
    const std::string got = Rows(record, notices.texts);
    const std::string want = Expected(rowsFile);
    EXPECT_EQ(got, want) << platform::GbkToUtf8(got);
}

INSTANTIATE_TEST_SUITE_P(PnrXml, PnrXmlFixture, testing::ValuesIn(kFixtures), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.rfind('.'));
    std::erase(name, '_');
    return name;
});

TEST(PnrXmlFixtures, AreWellFormedForAnotherReader)
{
    // Python's reader takes no multi-byte declaration: the text is decoded first.
    const char* check = R"(import glob, re, sys, xml.etree.ElementTree as ET
bad = []
names = sorted(glob.glob(sys.argv[1] + '/*.xml'))
for name in names:
    data = open(name, 'rb').read()
    if b'\n' in data:
        bad.append(name + ': holds a line feed')
        continue
    text = re.sub(r'^<\?xml[^>]*\?>', '', data.decode('gbk'))
    try:
        ET.fromstring(text)
    except ET.ParseError as e:
        bad.append(name + ': ' + str(e))
print('\n'.join(bad) if bad else 'checked %d' % len(names))
sys.exit(1 if bad or not names else 0)
)";
    const testsupport::ProgramRun run = testsupport::RunProgram({"/usr/bin/python3", "-c", check, FixtureDir()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST(PnrXmlParser, NoTextIsNotXml)
{
    Notices notices;
    const PnrRecord record = ticketdata::ParsePnrXml(nullptr, 2, kFirstOfJanuary2005);
    EXPECT_EQ(record.nValid, 0);
    EXPECT_EQ(record.nKind, 2);
    EXPECT_EQ(notices.texts, std::vector<std::string>{platform::Utf8ToGbk("加载原始pnr出错")});
}

TEST(PnrXmlParser, TheIssueDateIsTodays)
{
    const std::string xml = "<PNR><PNRNO>NX8Q2</PNRNO></PNR>";
    EXPECT_EQ(ticketdata::ParsePnrXml(xml.c_str(), 2, {2005, 4, 12}).strIssueDate, "12APR05");
    EXPECT_EQ(ticketdata::ParsePnrXml(xml.c_str(), 2, {2010, 12, 31}).strIssueDate, "31DEC10");
}

struct DateCase {
    const char* name;
    CivilDate today;
    const char* date;
    const char* expanded;
};

const DateCase kDates[] = {
    {"PastMonthIsNextYear", {2005, 4, 12}, "10MAR", "M10MAR06 "},
    {"TodayIsThisYear", {2005, 4, 12}, "12APR", "M12APR05 "},
    {"YesterdayIsNextYear", {2005, 4, 12}, "11APR", "M11APR06 "},
    {"January", {2005, 1, 1}, "02JAN", "M02JAN05 "},
    {"February", {2005, 3, 1}, "28FEB", "M28FEB06 "},
    {"May", {2005, 5, 2}, "01MAY", "M01MAY06 "},
    {"June", {2005, 6, 30}, "30JUN", "M30JUN05 "},
    {"July", {2005, 7, 2}, "01JUL", "M01JUL06 "},
    {"JulyFromAugust", {2005, 8, 1}, "31JUL", "M31JUL06 "},
    {"August", {2005, 8, 2}, "01AUG", "M01AUG06 "},
    {"September", {2005, 9, 30}, "01SEP", "M01SEP06 "},
    {"October", {2005, 12, 31}, "31OCT", "M31OCT06 "},
    {"November", {2005, 11, 2}, "01NOV", "M01NOV06 "},
    {"December", {2005, 1, 1}, "25DEC", "M25DEC05 "},
    {"CenturyTurns", {2099, 12, 31}, "01JAN", "M01JAN00 "},
    {"EmptyIsToday", {2005, 1, 1}, "", "M01JAN05 "},
};

class TravelDate : public testing::TestWithParam<DateCase> {};

TEST_P(TravelDate, Expands)
{
    Notices notices;
    EXPECT_EQ(ticketdata::ExpandTravelDate(GetParam().date, GetParam().today), GetParam().expanded);
    EXPECT_TRUE(notices.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(PnrXml, TravelDate, testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TravelDate, AMonthThatNamesNoMonthCountsAsThisMonth)
{
    Notices notices;
    // As this month, day 5 lies behind 12 April: next year; day 20 ahead: this year.
    EXPECT_EQ(ticketdata::ExpandTravelDate("05QQQ", {2005, 4, 12}), "M05QQQ06 ");
    EXPECT_EQ(ticketdata::ExpandTravelDate("20QQQ", {2005, 4, 12}), "M20QQQ05 ");
    EXPECT_EQ(ticketdata::ExpandTravelDate("1", {2005, 4, 12}), "M106 ");
    EXPECT_EQ(notices.texts, (std::vector<std::string>{platform::Utf8ToGbk("错误的日期格式05QQQ"),
                                                       platform::Utf8ToGbk("错误的日期格式20QQQ"),
                                                       platform::Utf8ToGbk("错误的日期格式1")}));
}

} // namespace
