// The console's job handling without a window: types and kinds with the real domestic
// checker and PNR decoder, finished ticket images, the parser's text, the records for the
// ticketing data program, the private job folder and its files.
#include "printserver/console/core/ConsoleJobs.h"

#include "platform/Component.h"
#include "platform/Notice.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "ticketdata/JobFile.h"
#include "ticketform/InlandRecord/DomesticChecker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace printconsole;

// Calls the job functions directly and follows a job from its type number and text to a ticket
// kind, a finished image or a PnrRecord, and then to its files on disk. Pnr and WorkedExample
// supply the input texts, and Notices collects the platform's notices while an instance lives. The
// kind test depends on order: it needs the city list in the program folder and first looks at the
// state before the domestic checker is registered. The folder test creates its directories in
// advance with wide permissions to see them narrowed.
struct Notices {
    Notices()
    {
        // The sink keeps this object's address, so the object must stay where it is and outlive
        // every notice sent to it.
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { texts.emplace_back(text); });
    }
    // Takes the sink out again, since a later notice would otherwise write into a destroyed
    // vector.
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

// The smallest PNR the checker can judge: one passenger and one segment, with only the two cities
// left to the caller.
std::string Pnr(const char* origin, const char* dest)
{
    return std::string("<PNR><PNRNO>NX8Q2</PNRNO><NMS><NM><ELEMENTNO>1</ELEMENTNO><NAME>ZHANG/SAN</NAME></NM></NMS>"
                       "<SGS><SG><NORMAL><ELEMENTNO>2</ELEMENTNO><ORIGIN>") +
           origin + "</ORIGIN><DEST>" + dest + "</DEST><CARRIER>CA</CARRIER></NORMAL></SG></SGS></PNR>";
}

// A PNR XML with CR LF line ends, as a client sends it.
std::string WorkedExample()
{
    std::string xml = testsupport::ReadFile(testsupport::SourceDir() + "/tests/peers/pnrxml/worked_example.xml");
    std::string crlf;
    for (char c : xml) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    // The blank tail gives the trimming before the parse something to remove.
    return crlf + "\r\n  ";
}

TEST(ConsoleJobs, TypesGiveKinds)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    // Only these two cities count as domestic, so PEK to SHA is a domestic ticket and PEK to HKG
    // an international one.
    testsupport::WriteFile(folder + "/domestic-city.txt", "PEK\nSHA\n");
    std::string message;
    // 7788 without the checker registered: it cannot be made.
    EXPECT_EQ(TicketKindForType(kCheckedType, Pnr("PEK", "SHA"), message), kNoKind);
    EXPECT_EQ(message, "dll domestic checker: missing");
    // Has to follow the check above: once registered, the checker is found and the missing case
    // can no longer be shown.
    ASSERT_TRUE(inlandrecord::RegisterInlandRecord());

    struct Case {
        int type;
        std::string pnr;
        int kind;
        std::string message;
    };
    // Four types map straight to a kind and ignore the PNR; 7788 lets the checker decide by the
    // cities. A PNR that cannot be read gives the same message as a missing checker, although it
    // is registered by now.
    const std::vector<Case> cases = {
        {1234, "", kDomesticAirline, ""},
        {5678, "", kIntlAirline, ""},
        {7777, "", kDomesticBsp, ""},
        {8888, "", kIntlBsp, ""},
        {7788, Pnr("PEK", "SHA"), kDomesticAirline, ""},
        {7788, Pnr("PEK", "HKG"), kIntlAirline, ""},
        {7788, "not < xml", kNoKind, "dll domestic checker: missing"},
        {10000, "", kNoKind,
         platform::Utf8ToGbk("传入的机票类型对吗？\n国内本票：TYPE=1234\n国际本票：TYPE=5678\nBSP国内：TYPE=7777\n"
                             "BSP国际：TYPE=8888\n你传的啥？10000")},
        {2, "", kNoKind, "type 2 is no kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Filled beforehand so that the empty messages expected of good types prove that the call
        // clears it.
        message = "stale";
        EXPECT_EQ(TicketKindForType(c.type, c.pnr, message), c.kind);
        // For type 2 only the part naming the number is looked for; the text in the table is just
        // a note.
        if (c.type == 2) {
            EXPECT_NE(message.find(platform::Utf8ToGbk("你传的啥？2")), std::string::npos);
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST(ConsoleJobs, RtRepliesAreDecodedAboveTenThousand)
{
    const std::string reply = testsupport::ReadFile(testsupport::SourceDir() + "/tests/outside/fixtures/rt_two_passengers.txt");
    std::string text = reply;
    // The 10000 is taken off, 11234 - 10000 = 1234, and the text is replaced in place by the
    // decoded XML.
    EXPECT_EQ(DecodeJobText(11234, text), 1234);
    ASSERT_EQ(text.rfind("<?xml", 0), 0u) << text;
    PrintJob job{4, kDomesticAirline, text};
    const ticketdata::PnrRecord record = InputRecord(job);
    EXPECT_EQ(record.strPnrNo, "NX8Q2");
    EXPECT_EQ(record.nJob, 4);

    std::string image = reply;
    EXPECT_EQ(DecodeJobText(10002, image), 2) << "an unknown type after decoding, never an image";
    std::string plain = "ABC";
    // 10000 itself is not above the limit, so both the type and the text come back unchanged.
    EXPECT_EQ(DecodeJobText(10000, plain), 10000);
    EXPECT_EQ(plain, "ABC");
}

TEST(ConsoleJobs, FinishedTicketImages)
{
    // Starts as true so that the false below must have been set by the call.
    bool cut = true;
    ticketdata::Brimquell_Ticket_Sample image = MakeImageSample(6, "LINE 1\r\nLINE 2", cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(image.nJob, 6);
    EXPECT_EQ(image.nKind, kDomesticBsp);
    EXPECT_EQ(image.nClientSlot, -1);
    EXPECT_EQ(image.nPassengerNo, 0);
    EXPECT_STREQ(image.grid, "LINE 1\r\nLINE 2");
    EXPECT_STREQ(image.szPnrNo, "");

    // "A" then 2,500 two-byte characters: 5,001 bytes, cut before the character that would
    // pass 3,999 bytes.
    std::string big = "A";
    for (int i = 0; i < 2500; ++i) {
        big += "\xb0\xa1";
    }
    image = MakeImageSample(7, big, cut);
    EXPECT_TRUE(cut);
    // One byte for "A" and 1,999 whole characters make exactly 3,999 bytes, so the limit is used
    // to the full.
    EXPECT_EQ(std::string(image.grid), big.substr(0, 3999));
    // Without the "A" the characters start at even offsets: byte 3,999 would be the first half of
    // one, so the cut falls back to 1,999 * 2 = 3,998.
    big.erase(0, 1);
    image = MakeImageSample(7, big, cut);
    EXPECT_EQ(std::string(image.grid), big.substr(0, 3998)) << "never half a character";
}

TEST(ConsoleJobs, RecordsForTheTicketingDataProgram)
{
    // Line feeds are dropped and carriage returns inside the text stay, while the whole blank tail
    // goes, its carriage return included.
    EXPECT_EQ(PnrTextForParser("<PNR>\r\n<A>1</A>\n</PNR>\r\n \t"), "<PNR>\r<A>1</A></PNR>");

    // A fixed day makes the issue date below predictable: 5 December 2026 becomes "05DEC26".
    const ticketdata::CivilDate today{2026, 12, 5};
    struct Case {
        int kind;
        int fuel;
    };
    // For parsed jobs the fuel surcharge flag follows the kind: 1 for domestic, 0 for
    // international.
    for (const Case c : {Case{kIntlAirline, 0}, Case{kIntlBsp, 0}, Case{kDomesticAirline, 1}, Case{kDomesticBsp, 1}}) {
        SCOPED_TRACE(c.kind);
        const ticketdata::PnrRecord record = InputRecord({9, c.kind, WorkedExample()}, today);
        EXPECT_EQ(record.nFuelSurcharge, c.fuel);
        EXPECT_EQ(record.nJob, 9);
        EXPECT_EQ(record.nValid, 1);
        EXPECT_EQ(record.strPnrNo, "ABC123");
        EXPECT_EQ(record.passengers.size(), 3u);
        EXPECT_EQ(record.segments.size(), 2u);
    }
    // Created only after the good parses, so the single notice counted belongs to the failed one.
    Notices notices;
    const ticketdata::PnrRecord failed = InputRecord({10, kDomesticAirline, "no xml <"}, today);
    EXPECT_EQ(notices.texts.size(), 1u) << "the parser tells its failure";
    EXPECT_EQ(failed.nValid, 0);
    EXPECT_EQ(failed.nJob, 10) << "a failed parse still goes to the ticketing data program";

    const ticketdata::PnrRecord manual = ManualRecord(11, kIntlBsp, "MANUAL/PASSENGER", today);
    EXPECT_EQ(manual.nValid, 1);
    EXPECT_EQ(manual.nKind, kIntlBsp);
    EXPECT_EQ(manual.strPnrNo, "*****");
    EXPECT_EQ(manual.strIssueDate, "05DEC26");
    // Unlike a parsed job of the same kind, which has 0, a manual record has the flag set.
    EXPECT_EQ(manual.nFuelSurcharge, 1);
    ASSERT_EQ(manual.passengers.size(), 1u);
    EXPECT_EQ(manual.passengers[0].nElementNo, 1);
    EXPECT_EQ(manual.passengers[0].strName, "MANUAL/PASSENGER");
    EXPECT_TRUE(manual.segments.empty());
}

TEST(ConsoleJobs, JobFilesLieInAPrivateFolder)
{
    const std::string config = testsupport::TempRoot() + "/config";
    // Both levels are made here as 0755, so JobFolder() meets an existing folder and has to
    // tighten it to 0700 rather than create it.
    ASSERT_EQ(mkdir((config + "/Brimquell").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((config + "/Brimquell/PrintServerConsole").c_str(), 0755), 0);
    const std::string folder = JobFolder();
    ASSERT_EQ(folder, config + "/Brimquell/PrintServerConsole");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder open to others is closed";

    JobFileTable table(folder);
    const JobFileTable::Paths first = table.Enter(7);
    EXPECT_EQ(first.input, folder + "/job.origin.7");
    EXPECT_EQ(first.output, folder + "/job.completed.7");
    EXPECT_EQ(table.Find(7).output, first.output);
    // A job that was never entered yields empty paths, which a caller must check for before
    // opening a file.
    EXPECT_TRUE(table.Find(8).input.empty());
    EXPECT_TRUE(table.Find(8).output.empty());

    // Both files must exist first, or their absence after RemoveFiles() would prove nothing.
    ASSERT_TRUE(ticketdata::WriteJobFile(first.input, ManualRecord(7, 2, "X/Y")));
    ASSERT_TRUE(ticketdata::WriteJobFile(first.output, ManualRecord(7, 2, "X/Y")));
    table.RemoveFiles();
    EXPECT_NE(access(first.input.c_str(), F_OK), 0);
    EXPECT_NE(access(first.output.c_str(), F_OK), 0);
}

} // namespace
