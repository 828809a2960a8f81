// Job files and the ticketing data program's command line: the written lines, reading back,
// the "<NULL>" word, files that end early, values with line breaks, the switches.
#include "ticketdata/JobFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>

namespace {

using namespace ticketdata;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

PnrRecord Filled()
{
    PnrRecord r;
    r.nKind = 2;
    r.nValid = 1;
    r.nJob = 25;
    r.nFuelSurcharge = 0;
    r.strIssueDate = "15SEP06";
    r.strEndorsement = "NON-END";
    r.strOriginDest = "PEK/CAN";
    r.strPnrNo = "NX8Q2";
    r.fareCalc.strTax1 = "50.00CN";
    r.fare.strFare = "CNY1000.00";
    r.payment.strRemark = "R1";
    r.ticketNo = {"999", "1234567890", "1234567891", "CONJ"};
    r.passengers = {{1, "\xd5\xc5\xc8\xfd"}, {0, "LI/SI CHD"}};
    SegmentRecord s;
    s.nElementNo = 3;
    s.nStopover = 1;
    s.strKind = "N";
    s.strOrigin = "PEK";
    s.strCarrier = "CA";
    s.strFlight = "1301";
    s.strDest = "SHA";
    s.strAllowance = "20K";
    s.strPrice = "500";
    SegmentRecord t = s;
    t.nElementNo = 4;
    t.strOrigin = "SHA";
    t.strDest = "CAN";
    r.segments = {s, t};
    return r;
}

TEST(JobFile, WritesEveryValueOnItsLineAndReadsItBack)
{
    const PnrRecord record = Filled();
    const std::vector<std::string> lines = Lines(FormatJobFile(record));
    ASSERT_EQ(lines.size(), 31u + 1 + 2 * 2 + 1 + 2 * 17);
    // Numbers, the head's texts at their lines, the counts.
    const std::vector<std::pair<size_t, std::string>> expected = {
        {1, "2"}, {2, "1"}, {3, "25"}, {4, "0"}, {5, "15SEP06"}, {6, "NON-END"},
        {7, "<NULL>"}, {10, "PEK/CAN"}, {12, "NX8Q2"}, {16, "50.00CN"}, {21, "CNY1000.00"},
        {25, "CASH"}, {26, "CNY"}, {27, "R1"}, {28, "999"}, {29, "1234567890"},
        {30, "1234567891"}, {31, "CONJ"}, {32, "2"}, {33, "1"}, {34, "\xd5\xc5\xc8\xfd"},
        {35, "0"}, {36, "LI/SI CHD"}, {37, "2"}, {38, "3"}, {39, "1"}, {40, "N"},
        {41, "PEK"}, {42, "CA"}, {43, "1301"}, {48, "SHA"}, {53, "20K"}, {54, "500"},
        {55, "4"}, {58, "SHA"}};
    for (const auto& [line, text] : expected) {
        EXPECT_EQ(lines[line - 1], text) << "line " << line;
    }

    PnrRecord back;
    back.nClientSlot = 7;
    back.strSpare = "kept";
    ParseJobFile(FormatJobFile(record), back);
    EXPECT_EQ(FormatJobFile(back), FormatJobFile(record));
    EXPECT_EQ(back.nClientSlot, 7) << "fields the file does not carry stay as they were";
    EXPECT_EQ(back.strSpare, "kept");
    ASSERT_EQ(back.segments.size(), 2u);
    EXPECT_EQ(back.segments[1].strDest, "CAN");
    EXPECT_EQ(back.passengers[0].strName, "\xd5\xc5\xc8\xfd");
}

TEST(JobFile, EdgeCasesOfWritingAndReading)
{
    // An empty booking reference, no passengers.
    PnrRecord empty;
    const std::vector<std::string> lines = Lines(FormatJobFile(empty));
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[11], "<NULL>");
    EXPECT_EQ(lines[31], "0");
    EXPECT_EQ(lines[32], "0");

    struct Case {
        const char* name;
        std::string text;
        std::function<void(const PnrRecord&)> check;
    };
    std::string head;
    for (int i = 1; i <= 31; ++i) {
        head += (i <= 4 ? std::to_string(i) : "T" + std::to_string(i)) + "\r\n";
    }
    const std::string withNull = [&] {
        std::string t = FormatJobFile(Filled());
        t.replace(t.find("NON-END"), 7, "<NULL>");
        t.replace(t.find("NX8Q2"), 5, "<null>");
        return t;
    }();
    const std::vector<Case> cases = {
        {"<NULL> is empty, <null> is kept", withNull,
         [](const PnrRecord& r) {
             EXPECT_EQ(r.strEndorsement, "");
             EXPECT_EQ(r.strPnrNo, "<null>");
         }},
        {"a count of 2 with one pair reads two passengers", head + "2\r\n5\r\nWANG/WU\r\n",
         [](const PnrRecord& r) {
             ASSERT_EQ(r.passengers.size(), 2u);
             EXPECT_EQ(r.passengers[0].nElementNo, 5);
             EXPECT_EQ(r.passengers[0].strName, "WANG/WU");
             EXPECT_EQ(r.passengers[1].nElementNo, 0);
             EXPECT_EQ(r.passengers[1].strName, "");
             EXPECT_TRUE(r.segments.empty());
             EXPECT_EQ(r.strIssueDate, "T5");
             EXPECT_EQ(r.ticketNo.strConjunction, "T31");
         }},
        {"LF line ends and numbers with trailing text", "3x\n-1\n 42abc\n+1\n",
         [](const PnrRecord& r) {
             EXPECT_EQ(r.nKind, 3);
             EXPECT_EQ(r.nValid, -1);
             EXPECT_EQ(r.nJob, 42);
             EXPECT_EQ(r.nFuelSurcharge, 1);
             EXPECT_EQ(r.strIssueDate, "");
             EXPECT_EQ(r.payment.strForm, "");
         }},
        {"a damaged count stays bounded", head + "2000000000\r\n",
         [](const PnrRecord& r) {
             EXPECT_EQ(r.passengers.size(), size_t(kMaxJobFileEntries));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PnrRecord r;
        ParseJobFile(c.text, r);
        c.check(r);
    }
}

TEST(JobFile, LineBreaksInsideValuesBecomeBlanks)
{
    PnrRecord r = Filled();
    r.strEndorsement = "NON\r\nEND";
    r.passengers[1].strName = "LI\nSI";
    r.segments[0].strPrice = "5\r00";
    PnrRecord back;
    ParseJobFile(FormatJobFile(r), back);
    EXPECT_EQ(back.strEndorsement, "NON  END");
    EXPECT_EQ(back.passengers[1].strName, "LI SI");
    EXPECT_EQ(back.segments[0].strPrice, "5 00");
    EXPECT_EQ(back.segments[1].strOrigin, "SHA") << "the lines after it are in step";
}

TEST(JobFile, FilesOnDiskArePrivateAndFailuresLeaveTheRecord)
{
    const std::string folder = testsupport::MakeTempFolder("jobs");
    const std::string path = folder + "/job file.origin.7";
    ASSERT_TRUE(WriteJobFile(path, Filled()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(path), FormatJobFile(Filled()));

    PnrRecord back;
    EXPECT_EQ(ReadJobFile(path, back), kJobFileRead);
    EXPECT_EQ(back.nJob, 25);

    PnrRecord untouched;
    untouched.strPnrNo = "KEEP";
    EXPECT_EQ(ReadJobFile("", untouched), kJobFileNoPath);
    EXPECT_EQ(ReadJobFile(folder + "/missing", untouched), kJobFileUnreadable);
    EXPECT_EQ(untouched.strPnrNo, "KEEP");
    EXPECT_EQ(untouched.nValid, 0);

    EXPECT_FALSE(WriteJobFile("", Filled()));
    EXPECT_FALSE(WriteJobFile(folder + "/no/such/folder/file", Filled()));
}

TEST(JobFile, CommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int job;
        std::string in;
        std::string out;
        uint32_t token;
    };
    const std::vector<Case> cases = {
        {{}, -1, "", "", 0},
        {{"/ID:7", "/I:/tmp/Job Files/a.origin.7", "-o:\"/tmp/Mixed Case/b\"", "/h:4294967295"},
         7, "/tmp/Job Files/a.origin.7", "/tmp/Mixed Case/b", 4294967295u},
        {{"/ID:abc"}, 0, "", "", 0},
        {{"/id: -12x", "/ID:3"}, 3, "", "", 0},
        {{"/I", "ID:5", "/X:1", "/H:12junk", "I:/nope"}, -1, "", "", 12},
    };
    for (const Case& c : cases) {
        const LedgerCommandLine line = ParseLedgerCommandLine(c.args);
        std::ostringstream trace;
        for (const std::string& a : c.args) {
            trace << a << ' ';
        }
        SCOPED_TRACE(trace.str());
        EXPECT_EQ(line.nJob, c.job);
        EXPECT_EQ(line.strInputPath, c.in);
        EXPECT_EQ(line.strOutputPath, c.out);
        EXPECT_EQ(line.nNotifyToken, c.token);
    }
    EXPECT_EQ(ParseLedgerCommandLine({"/id: -12x"}).nJob, -12);

    const std::vector<std::string> args = LedgerArguments(1, "/a b/in.1", "/a b/out.1", 99);
    EXPECT_EQ(args, (std::vector<std::string>{"/ID:1", "/I:/a b/in.1", "/O:/a b/out.1", "/H:99"}));
    const LedgerCommandLine back = ParseLedgerCommandLine(args);
    EXPECT_EQ(back.nJob, 1);
    EXPECT_EQ(back.strInputPath, "/a b/in.1");
    EXPECT_EQ(back.nNotifyToken, 99u);
}

} // namespace
