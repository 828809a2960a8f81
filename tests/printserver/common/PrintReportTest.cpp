// The print report: read back with xml.etree and checked with xmllint under its gb2312 name.
#include "printserver/common/PrintReport.h"

#include "platform/Notice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using printserver::GenerateReport;
using printserver::ReportEntry;

struct Notices {
    Notices()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { texts.emplace_back(text); });
    }
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

// The passengers as "ATTR=value ..." lines, in document and attribute order, through xml.etree.
std::string ReadBack(const std::string& report)
{
    const std::string path = testsupport::MakeTempFolder("report") + "/report.xml";
    testsupport::WriteFile(path, report);
    const std::string script =
        "import sys,xml.etree.ElementTree as E\n"
        "root=E.fromstring(open(sys.argv[1],'rb').read().decode('gbk'))\n"
        "print(root.tag)\n"
        "for p in root:\n"
        "    print(p.tag+':'+' '.join(k+'='+v for k,v in p.attrib.items()))\n";
    const auto run = testsupport::RunProgram({"python3", "-c", script, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lint = testsupport::RunProgram({"xmllint", "--noout", "--encode", "GB2312", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    return run.out;
}

std::string Report(const std::vector<ReportEntry>& entries)
{
    char out[printserver::kReportBufferSize];
    EXPECT_EQ(GenerateReport(entries.data(), static_cast<int>(entries.size()), out), 0);
    return out;
}

TEST(PrintReport, NoEntriesGiveAnEmptyRootUnderTheGb2312Declaration)
{
    const std::string text = Report({});
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"gb2312\"?>", 0), 0u) << text;
    EXPECT_EQ(ReadBack(text), "TICKETPRINTREPORT\n");
}

TEST(PrintReport, OneEntryWritesItsAttributesInOrderAndLeavesEmptyOnesOut)
{
    const std::string text = Report({{"ZHANG/SAN", "1", "CNY1000.00", "999-1234567890", ""}});
    EXPECT_NE(text.find("<PASSENGER ID=\"1\" PRICE=\"CNY1000.00\" TKTNO=\"999-1234567890\" NAME=\"ZHANG/SAN\"/>"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadBack(text), "TICKETPRINTREPORT\nPASSENGER:ID=1 PRICE=CNY1000.00 TKTNO=999-1234567890 NAME=ZHANG/SAN\n");
}

TEST(PrintReport, EscapedEmptyAndChineseEntriesKeepTheirOrder)
{
    // 张三 in GBK, read back as UTF-8 by Python.
    const std::string zhang = testsupport::Hex("D5 C5 C8 FD");
    const std::string text = Report({{"A&B", "2", "", "", "IT&1"}, {}, {zhang, "3", "", "", ""}});
    EXPECT_NE(text.find("NAME=\"A&amp;B\""), std::string::npos) << text;
    EXPECT_NE(text.find("<PASSENGER/>"), std::string::npos) << text;
    EXPECT_EQ(ReadBack(text), "TICKETPRINTREPORT\nPASSENGER:ID=2 NAME=A&B TOURCODE=IT&1\nPASSENGER:\n"
                              "PASSENGER:ID=3 NAME=\xE5\xBC\xA0\xE4\xB8\x89\n");
}

TEST(PrintReport, OverflowLeavesTheBufferEmptyAfterItsNotice)
{
    Notices notices;
    std::vector<ReportEntry> entries(200, ReportEntry{std::string(60, 'N'), "1", "CNY1.00", "999-1", ""});
    char out[printserver::kReportBufferSize];
    out[0] = 'x';
    EXPECT_EQ(GenerateReport(entries.data(), static_cast<int>(entries.size()), out), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(notices.texts, std::vector<std::string>{"Error in GenerateReport()"});

    // The same report fits a larger buffer given as the fourth argument.
    std::string large(100000, 'x');
    notices.texts.clear();
    EXPECT_EQ(GenerateReport(entries.data(), static_cast<int>(entries.size()), large.data(), large.size()), 0);
    EXPECT_GT(std::string(large.c_str()).size(), printserver::kReportBufferSize);
    EXPECT_TRUE(notices.texts.empty());
}

} // namespace
