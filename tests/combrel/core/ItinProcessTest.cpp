// The document engine on real "Itinerary.ini" files and the real simplified-Chinese string
// table: entries, ranges, receipt counters, transaction ids, every host command, and the
// replies in all their forms.
#include "combrel/core/Base64Coder.h"
#include "combrel/core/Encoder.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "combrel/core/Lzari.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Given to the engine in place of the clock, so the ends of ids and commands can be compared as
// fixed text.
constexpr const char* kTime = "101112";

struct Box {
    std::string text;
    uint32_t flags;
};

class ItinProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = testsupport::UseTempProgramFolder();
        std::filesystem::copy_file(testsupport::BinDir() + "/libJourneyCn.so", folder + "/libJourneyCn.so",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(platform::LoadLanguageModule("JourneyCn")) << platform::LanguageModuleError();
        m_ini = combrel::ItineraryIniPath();
    }
    void TearDown() override { platform::UnloadLanguageModule(); }

    // Dropping the cached profile makes the next read come from the new file. An engine that
    // already exists still has its old settings until LoadSettings is called.
    void WriteIni(const std::string& text)
    {
        testsupport::WriteFile(m_ini, text);
        platform::ResetProfileCacheForTests();
    }
    std::unique_ptr<CItinProcess> Make()
    {
        return std::make_unique<CItinProcess>(
            [this](const std::string& text, uint32_t flags) {
                m_boxes.push_back({text, flags});
                // Each box uses up the first answer in the queue; once the queue is empty, boxes
                // are answered with OK. A test that wants Cancel must queue it before the call.
                const int answer = m_answers.empty() ? platform::IDOK : m_answers.front();
                if (!m_answers.empty()) {
                    m_answers.erase(m_answers.begin());
                }
                return answer;
            },
            [] { return std::string(kTime); });
    }
    std::string Str(uint32_t id) { return platform::LoadString(id); }
    // Reads through the profile cache, so a test that wants to see what is really in the file
    // resets that cache first.
    std::string IniValue(const char* key)
    {
        return platform::ReadProfileString("RECEIPT", key, "", m_ini);
    }
    // The strings of the boxes shown since the last call, as ids where a text matches one
    // (61233 has the text of 61232, so it reads as 61232).
    std::vector<std::string> TakeBoxes()
    {
        // A text that matches no id is returned as it is, so an unexpected box can be read in the
        // failure message. The list is cleared at the end, and so each call covers only the boxes
        // since the one before.
        std::vector<std::string> out;
        for (const Box& box : m_boxes) {
            std::string name = box.text;
            for (uint32_t id : {61232u, 61234u, 61451u, 61452u, 61466u, 61467u, 61469u}) {
                if (box.text == Str(id)) {
                    name = std::to_string(id);
                    break;
                }
            }
            out.push_back(name);
        }
        m_boxes.clear();
        return out;
    }

    std::string m_ini;
    std::vector<Box> m_boxes;
    std::vector<int> m_answers;
};

// The next number is 5, which is why the print commands below carry ITTN=0000000005.
const std::string kReceiptRange = "[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=5\r\n";

// Numbers from first to last, both included, filled with zeros on the left: 123456005 at width 10
// gives 0123456005. The width must not be less than the number of digits, or the subtraction wraps
// round.
std::vector<std::string> Numbers(int64_t from, int64_t to, int width)
{
    std::vector<std::string> out;
    for (int64_t n = from; n <= to; ++n) {
        std::string text = std::to_string(n);
        out.push_back(std::string(static_cast<size_t>(width) - text.size(), '0') + text);
    }
    return out;
}

} // namespace

TEST_F(ItinProcess, EntriesRangesAndTheirChecks)
{
    WriteIni(kReceiptRange);
    using V = std::vector<std::string>;
    struct Case {
        int mode;
        // Dashes and slashes are dropped. Two digits after a 13-digit ticket are the last two of
        // the final ticket: ...8901 with 05 runs to ...8905. If they are lower than the first
        // ticket's, the range goes into the next hundred, so ...8998 with 02 gives five tickets up
        // to ...9002.
        const char* entry;
        // Ten digits, with the same two-digit range rule: 0123456005 with 03 runs to 0123456103,
        // which is 99 receipts.
        const char* receipts;
        // One fare is repeated for each ticket, so 88 with two tickets gives two fares, and an
        // empty one adds none. With the entry ABC12 the fare is not taken at all. 12345.6 passes,
        // while 1234567 and 1.234 are refused.
        const char* fare;
        bool ok;
        // What was read before a failed check stays in its list: a bad receipt leaves the ticket
        // there and shows 61234 and then 61469. Two tickets with one good receipt keep both lists
        // and show 61469 alone.
        V tickets, fares, receipts_, boxes;
    } cases[] = {
        {61211, "781-2345678901", "", "", true, {"7812345678901"}, {}, {}, {}},
        {61211, "ABC/123", "", "", true, {"ABC123"}, {}, {}, {}},
        {61444, "ABC12", "", "100", true, {"ABC12"}, {}, {}, {}},
        {61444, "7812345678901", "", "1234.50", true, {"7812345678901"}, {"1234.50"}, {}, {}},
        {61211, "781234567890105", "", "", true, Numbers(7812345678901, 7812345678905, 13), {}, {}, {}},
        {61211, "781234567899802", "", "", true,
         {"7812345678998", "7812345678999", "7812345679000", "7812345679001", "7812345679002"}, {}, {}, {}},
        {61444, "781234567890102", "", "88", true, {"7812345678901", "7812345678902"}, {"88", "88"}, {}, {}},
        {61209, "781234567890102", "012345600102", "", true, {"7812345678901", "7812345678902"}, {},
         {"0123456001", "0123456002"}, {}},
        {61445, "", "012345600503", "", true, {}, {}, Numbers(123456005, 123456103, 10), {}},
        {61211, "78123456789012", "", "", false, {}, {}, {}, {"61232"}},
        {61211, "ABCD123", "", "", false, {}, {}, {}, {"61232"}},
        {61211, "abc123", "", "", false, {}, {}, {}, {"61232"}},
        {61211, "ABC'1;", "", "", false, {}, {}, {}, {"61232"}},
        {61211, "78123456789A1", "", "", false, {}, {}, {}, {"61232"}},
        {61211, "7812345678901AB", "", "", false, {}, {}, {}, {"61232"}},
        {61209, "7812345678901", "01234567X9", "", false, {"7812345678901"}, {}, {}, {"61234", "61469"}},
        {61209, "7812345678901", "01234567", "", false, {"7812345678901"}, {}, {}, {"61234", "61469"}},
        {61209, "781234567890102", "0123456001", "", false, {"7812345678901", "7812345678902"}, {},
         {"0123456001"}, {"61469"}},
        {61444, "7812345678901", "", "1234567", false, {"7812345678901"}, {}, {}, {"61451"}},
        {61444, "7812345678901", "", "1.234", false, {"7812345678901"}, {}, {}, {"61451"}},
        {61444, "7812345678901", "", "12345.6", true, {"7812345678901"}, {"12345.6"}, {}, {}},
        {61444, "7812345678901", "", "1;DROP", false, {"7812345678901"}, {}, {}, {"61451"}},
    };
    // One engine serves all the cases and the lists are not reset between them, so ParseInput has
    // to start them afresh; leftovers from one case would fail the next.
    auto engine = Make();
    for (const Case& c : cases) {
        // Set before the parse because the mode decides which inputs matter: 61445 accepts
        // receipts with no entry.
        engine->SetMode(c.mode);
        EXPECT_EQ(engine->ParseInput(c.entry, c.receipts, c.fare), c.ok) << c.entry;
        EXPECT_EQ(engine->Tickets(), c.tickets) << c.entry;
        EXPECT_EQ(engine->Fares(), c.fares) << c.entry;
        EXPECT_EQ(engine->ReceiptList(), c.receipts_) << c.entry;
        EXPECT_EQ(TakeBoxes(), c.boxes) << c.entry;
    }
}

TEST_F(ItinProcess, ReceiptCountersAreNormalisedAndWrittenBack)
{
    WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=20\r\nRECEIPTNONEXT=5\r\n");
    auto engine = Make(); // step 0 at construction
    EXPECT_EQ(engine->GetNextReceiptNo(), "0000000005");
    // Both ends count: 20 - 5 + 1 = 16.
    EXPECT_EQ(engine->GetRemainingReceipts(), "16");
    // From here the values come from the file, so the padded numbers are shown to have been
    // written and not merely kept in memory.
    platform::ResetProfileCacheForTests();
    EXPECT_EQ(IniValue("RECEIPTNOSTART"), "0000000001");
    EXPECT_EQ(IniValue("RECEIPTNOEND"), "0000000020");
    EXPECT_EQ(IniValue("RECEIPTNONEXT"), "0000000005");
    // Step 1 moves the next number forward from 5 to 6, which leaves 20 - 6 + 1 = 15.
    engine->UpdateReceiptNumbers(1);
    platform::ResetProfileCacheForTests();
    EXPECT_EQ(IniValue("RECEIPTNONEXT"), "0000000006");
    EXPECT_EQ(engine->GetRemainingReceipts(), "15");
    // The argument chooses a direction and is not an amount: 2 takes the next number back by one,
    // from 6 to 5.
    engine->UpdateReceiptNumbers(2);
    EXPECT_EQ(engine->GetNextReceiptNo(), "0000000005");

    // A used-up range: remaining 0 is fewer than one ticket.
    WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=20\r\nRECEIPTNONEXT=21\r\n");
    engine->LoadSettings();
    // Step 0 works the counters out again without moving them. A next number of 21 after a last
    // number of 20 gives 20 - 21 + 1 = 0.
    engine->UpdateReceiptNumbers(0);
    EXPECT_EQ(engine->GetRemainingReceipts(), "0");
    engine->SetMode(61208);
    EXPECT_FALSE(engine->ParseInput("7812345678901", "", ""));
    // With too few receipts left the tickets just read are taken out again, unlike after the
    // failed receipt checks above.
    EXPECT_TRUE(engine->Tickets().empty());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"61466"});
    // Twelve-digit numbers keep their width.
    WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=100000000000\r\nRECEIPTNOEND=100000000009\r\nRECEIPTNONEXT=100000000003\r\n");
    engine->LoadSettings();
    // These numbers do not fit in 32 bits. The step goes from ...003 to ...004, which leaves 9 - 4
    // + 1 = 6.
    engine->UpdateReceiptNumbers(1);
    EXPECT_EQ(engine->GetNextReceiptNo(), "100000000004");
    EXPECT_EQ(engine->GetRemainingReceipts(), "6");
}

TEST_F(ItinProcess, TransactionIds)
{
    WriteIni(kReceiptRange);
    auto engine = Make();
    struct Case {
        int mode;
        const char* ticket;
        const char* receipt;
        // The time follows the digits of the entry. ABC12D gives 1, 2, 3, 12 and 4, so 123124. A
        // ticket loses its first three digits and anything after its thirteenth, and entries of
        // other forms give an empty id.
        const char* id;
    } cases[] = {
        {61211, "ABC12D", "", "123124101112"},
        {61211, "7812345678901", "", "2345678901101112"},
        {61208, "781234567890161444", "", "2345678901101112"},
        {61445, "", "0123456001", "0123456001101112"},
        {61445, "", "", ""},
        {61211, "1234567", "", ""},
        {61253, "", "", "752091422101112"}, // G E T I N V
    };
    for (const Case& c : cases) {
        engine->ResetLists();
        engine->SetMode(c.mode);
        engine->AddTicket(c.ticket);
        if (*c.ticket == 0) {
            // An empty ticket was added just above, so the lists are emptied again and the case
            // runs with no ticket at all.
            engine->ResetLists();
        }
        if (*c.receipt) {
            // ParseInput is the way a receipt gets onto the list; the case that uses it has mode
            // 61445, which needs no ticket.
            engine->ParseInput("", c.receipt, "");
        }
        EXPECT_EQ(engine->BuildTransactionId(), c.id) << c.ticket;
    }
    // A becomes 1 and Z becomes 26; the dash, the digit and the small letter pass through
    // unchanged.
    EXPECT_EQ(CItinProcess::LettersToDigits("AZ-9z"), "126-9z");
}

TEST_F(ItinProcess, EveryHostCommand)
{
    // The settings can be seen in the commands: C3 becomes system=tipC3 and ENG becomes
    // language=EN.
    WriteIni(kReceiptRange + "[PNR]\r\nPNRSYSTEM=C3\r\n[LANGUAGE]\r\nSELECT_LANGUAGE=ENG\r\n");
    const std::string t = "7812345678901";
    struct Case {
        int mode, pending;
        const char* entry;
        const char* receipts;
        const char* fare;
        // True does not mean that there is something to send: 61208 with 61240 gives true and an
        // empty command. False does not mean that a box was shown either, as 61999 shows.
        bool result;
        const char* command;
        // Building a command can change the pending one. The void commands turn 61242 into 61243
        // and 61243 into 61472, and the blank void turns 61239 into 61454, so the reply meets the
        // new value.
        int modeAfter, pendingAfter;
        const char* box;
    } cases[] = {
        {61208, 61239, "ABC123", "", "", true, "BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipC3}||TIME=101112", 61208, 61239, ""},
        {61208, 61242, t.c_str(), "", "", true, "BRIMQUELL-PRINV 7812345678901,{ITTN=0000000005}||TIME=101112", 61208, 61242, ""},
        {61208, 61240, t.c_str(), "", "", true, "", 61208, 61240, ""},
        {61209, 61242, t.c_str(), "0123456001", "", true, "BRIMQUELL-VTINV 7812345678901,{ITTN=0123456001}||TIME=101112", 61209, 61243, ""},
        {61448, 0, t.c_str(), "0123456001", "", true, "BRIMQUELL-VTINV 7812345678901,{ITTN=0123456001}||TIME=101112", 61448, 61243, ""},
        {61485, 61243, t.c_str(), "0123456001", "", true, "BRIMQUELL-VHINV 7812345678901,{ITTN=0123456001}||TIME=101112", 61485, 61472, ""},
        {61209, 61239, t.c_str(), "", "", false, "", 61209, 61239, "61232"},
        {61209, 61243, t.c_str(), "", "", false, "", 61209, 61243, "61234"},
        {61210, 61237, "ABC123", "", "", true, "BRIMQUELL-OPENPNR:ABC123,{system=tipC3}||TIME=101112", 61210, 61237, ""},
        {61213, 61237, "ABC123", "", "", true, "BRIMQUELL-OPENPNR:ABC123,{system=tipC3}||TIME=101112", 61213, 61237, ""},
        {61213, 61239, "ABC123", "", "", false, "", 61213, 61239, "61232"},
        {61211, 61239, "ABC123", "", "", true, "BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipC3}||TIME=101112", 61211, 61239, ""},
        {61211, 61240, t.c_str(), "", "", true, "BRIMQUELL-ITIN:TN/7812345678901,{system=tipC3;language=EN;ET=Y}||TIME=101112", 61211, 61240, ""},
        {61211, 61241, t.c_str(), "", "", true, "", 61211, 61241, ""},
        {61212, 61241, t.c_str(), "", "", true, "BRIMQUELL-ITIN:CN/7812345678901,{system=tipC3;language=EN;ET=N}||TIME=101112", 61212, 61241, ""},
        {61212, 61240, t.c_str(), "", "", false, "", 61212, 61240, "61232"},
        {61444, 61239, "ABC123", "", "", true, "BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipC3}||TIME=101112", 61444, 61239, ""},
        {61444, 61240, t.c_str(), "", "", true, "BRIMQUELL-ITIN:TN/7812345678901,{system=tipC3;language=EN;ET=Y}||TIME=101112", 61444, 61240, ""},
        {61444, 61453, t.c_str(), "", "1200", true, "BRIMQUELL-PRIINV 7812345678901,{ITTN=0000000005},1200||TIME=101112", 61444, 61453, ""},
        {61444, 61453, t.c_str(), "", "", true, "", 61444, 61453, ""},
        {61444, 61242, t.c_str(), "", "", true, "", 61444, 61242, ""},
        {61445, 61239, "", "0123456001", "", true, "BRIMQUELL-VBLANKINV {ITTN=0123456001}||TIME=101112", 61445, 61454, ""},
        {61445, 61454, "", "", "", false, "", 61445, 61454, "61452"},
        {61474, 61239, "ABC123", "", "", true, "BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipC3}||TIME=101112", 61474, 61239, ""},
        {61474, 61470, t.c_str(), "", "", true, "BRIMQUELL-PHIINV 7812345678901,{ITTN=0000000005},||TIME=101112", 61474, 61470, ""},
        {61474, 61470, t.c_str(), "", "99.5", true, "BRIMQUELL-PHIINV 7812345678901,{ITTN=0000000005},99.5||TIME=101112", 61474, 61470, ""},
        {61474, 61486, t.c_str(), "", "", true, "BRIMQUELL-ITIN:TN/7812345678901,{system=tipC3;language=EN;ET=Y}||TIME=101112", 61474, 61486, ""},
        {61474, 61242, t.c_str(), "", "", true, "", 61474, 61242, ""},
        {61475, 61239, "ABC123", "", "", true, "BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipC3}||TIME=101112", 61475, 61239, ""},
        {61475, 61471, t.c_str(), "", "", true, "BRIMQUELL-PHINV 7812345678901,{ITTN=0000000005}||TIME=101112", 61475, 61471, ""},
        {61475, 61242, t.c_str(), "", "", true, "", 61475, 61242, ""},
        {61253, 61253, "", "", "", true, "BRIMQUELL-getinvinfo||101112", 61253, 61253, ""},
        {61999, 61242, t.c_str(), "", "", false, "", 61999, 61242, ""},
    };
    auto engine = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.pending));
        engine->SetMode(c.mode);
        engine->SetPendingCommand(c.pending);
        engine->ResetLists();
        if (*c.entry) {
            engine->AddTicket(c.entry);
        }
        if (*c.receipts) {
            // ParseInput checked the number; the command takes it from the list.
            engine->SetMode(61445);
            ASSERT_TRUE(engine->ParseInput("", c.receipts, ""));
            engine->SetMode(c.mode);
            if (*c.entry) {
                engine->AddTicket(c.entry);
            }
        }
        if (*c.fare) {
            engine->AddFare(c.fare);
        }
        // Boxes from the setup do not count; those left at the end come from the two build calls.
        m_boxes.clear();
        engine->BuildTransactionId();
        // A value the engine has to overwrite: where nothing is to be sent, the command must come
        // back empty.
        std::string command = "stale";
        EXPECT_EQ(engine->BuildHostCommand(command), c.result);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(engine->GetMode(), c.modeAfter);
        EXPECT_EQ(engine->GetPendingCommand(), c.pendingAfter);
        const std::vector<std::string> boxes = TakeBoxes();
        EXPECT_EQ(boxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

TEST_F(ItinProcess, CommandsOfOtherDesktopsAndUsedUpRanges)
{
    WriteIni(kReceiptRange);
    auto engine = Make();
    struct Case {
        // Thirteen digits of ticket and five more that name a mode. 61444, 61474 and 61475 switch
        // the engine to that mode and its print command, while 00000 leaves 61208 and 61242 as
        // they were.
        const char* entry;
        const char* command;
        int mode, pending;
    } cases[] = {
        {"781234567890161444", "BRIMQUELL-PRIINV 7812345678901,{ITTN=0000000005},300||TIME=101112", 61444, 61453},
        {"781234567890161475", "BRIMQUELL-PHINV 7812345678901,{ITTN=0000000005}||TIME=101112", 61475, 61471},
        {"781234567890161474", "BRIMQUELL-PHIINV 7812345678901,{ITTN=0000000005},300||TIME=101112", 61474, 61470},
        {"781234567890100000", "BRIMQUELL-PRINV 7812345678901,{ITTN=0000000005}||TIME=101112", 61208, 61242},
    };
    for (const Case& c : cases) {
        engine->ResetLists();
        // Mode and pending command are set again for each entry because the ticket before may have
        // switched them.
        engine->SetMode(61208);
        engine->SetPendingCommand(61242);
        engine->AddTicket(c.entry);
        // The fare is there in all four cases but belongs only in the PRIINV and PHIINV commands;
        // the other two must leave it out.
        engine->AddFare("300");
        engine->BuildTransactionId();
        std::string command;
        EXPECT_TRUE(engine->BuildHostCommand(command)) << c.entry;
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(engine->GetMode(), c.mode);
        EXPECT_EQ(engine->GetPendingCommand(), c.pending);
    }
    EXPECT_TRUE(TakeBoxes().empty());
    // Forms that must never reach a command.
    for (const char* entry : {"78123456789016144X", "7812345678901,{XY", "ABC 12", "78123456789011234"}) {
        engine->ResetLists();
        engine->SetMode(61208);
        engine->SetPendingCommand(61242);
        engine->AddTicket(entry);
        std::string command;
        EXPECT_FALSE(engine->BuildHostCommand(command)) << entry;
        EXPECT_EQ(command, "");
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"61232"}) << entry;
    }
    engine->ResetLists();
    engine->SetMode(61444);
    engine->SetPendingCommand(61453);
    engine->AddTicket("7812345678901");
    // This fare would close its own field and add a second ITTN to the command. AddFare does not
    // go through the check in ParseInput, so the refusal has to come from the build.
    engine->AddFare("1,{ITTN=1}");
    std::string command;
    EXPECT_FALSE(engine->BuildHostCommand(command));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"61451"});

    // Next above last: the lists go and the job stops.
    WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=4\r\nRECEIPTNONEXT=5\r\n");
    engine->LoadSettings();
    engine->UpdateReceiptNumbers(0);
    for (int mode : {61208, 61444, 61474, 61475}) {
        engine->SetMode(mode);
        // Each mode gets the print command that uses up a receipt number; with another one, such
        // as 61444 with 61242, nothing would be built and the range would not matter.
        engine->SetPendingCommand(mode == 61208 ? 61242 : mode == 61444 ? 61453 : mode == 61474 ? 61470 : 61471);
        engine->AddTicket("7812345678901");
        engine->AddTicket("7812345678902");
        engine->AddFare("1");
        EXPECT_FALSE(engine->BuildHostCommand(command)) << mode;
        EXPECT_TRUE(engine->Tickets().empty());
        // One box although two tickets were waiting: the first failure empties the list and ends
        // the job.
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"61467"}) << mode;
    }
    engine->ResetLists();
    EXPECT_FALSE(engine->BuildHostCommand(command));
    // The range is still used up, yet the box is 61232 and not 61467, so the missing ticket is
    // noticed before the counters are looked at.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"61232"});
}

// --- replies ---

namespace {

// Builds a host reply whose payload element is named after the service type. Nothing is escaped,
// so the payload can be markup, Base64 text or something deliberately broken.
std::string Envelope(const std::string& serviceType, const std::string& payload, const std::string& encryption,
                     const std::string& method, const std::string& compress, const std::string& flag = "S")
{
    return "<Response><Flag>" + flag + "</Flag><Encryption>" + encryption + "</Encryption><Method>" + method +
           "</Method><ServiceType>" + serviceType + "</ServiceType><COMPRESS>" + compress + "</COMPRESS><" +
           serviceType + ">" + payload + "</" + serviceType + "></Response>";
}

std::string Compressed(const std::string& text)
{
    LZARI lzari;
    const uint8_t* out = nullptr;
    size_t length = 0;
    EXPECT_TRUE(lzari.Compress(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, length));
    // The output pointer comes from the coder and no buffer of our own was passed, so the bytes
    // are encoded while the coder still exists.
    return Base64EncodeBytes(out, length);
}

// The same k has to go into the envelope's Method, or the engine decrypts with another one.
std::string Encrypted(const std::string& text, int k)
{
    int length = static_cast<int>(text.size());
    return Encoder().EncryptToBase64(text.data(), length, k);
}

} // namespace

TEST_F(ItinProcess, ExtractElement)
{
    struct Case {
        const char* text;
        const char* tag;
        // Where the search starts and, after a value is found, the index just past the closing
        // tag. In the first case the tag opens at 3, F is at 9 and the closing tag ends at 16, so
        // the position becomes 17.
        int position;
        // 0 for found, -1 for not found. An element with attributes or without a closing tag is
        // not found, while an empty one counts as found with an empty value.
        int result;
        const char* value;
        int positionAfter;
    } cases[] = {
        {"<a><Flag>F</Flag></a>", "Flag", 0, 0, "F", 17},
        {"<a><Flag/><Flag>F</Flag></a>", "Flag", 0, 0, "", 0},
        {"<Flag/>", "Flag", 0, -1, "", 0}, // the empty form at index 0 is not taken
        {"<a><Flag x=\"1\">F</Flag></a>", "Flag", 0, -1, "", 0},
        {"<a><Flag>F</Flag><Flag>G</Flag></a>", "Flag", 17, 0, "G", 31},
        {"<a><Flag>F</a>", "Flag", 0, -1, "", 0},
        {"<T><X>1</X><X>2</X></T>", "T", 0, 0, "<X>1</X><X>2</X>", 23},
    };
    for (const Case& c : cases) {
        int position = c.position;
        std::string value = "stale";
        EXPECT_EQ(CItinProcess::ExtractElement(c.text, c.tag, position, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        // The position moves only when a value with text was found. After an empty element it
        // stays where it was, so a caller looping over elements would meet the same one again.
        EXPECT_EQ(position, c.result == 0 && *c.value ? c.positionAfter : c.position) << c.text;
    }
}

TEST_F(ItinProcess, OnePayloadInEveryFormDecodesToTheSameDocument)
{
    auto engine = Make();
    engine->SetMode(61211);
    engine->SetPendingCommand(61240);
    // GBK text and markup, longer than one LZARI window.
    std::string payload = "<TKTN>781-2345678901</TKTN><NAME>\xD5\xC5\xC8\xFD</NAME>";
    while (payload.size() < 5000) {
        payload += "<SEG><FROM>PEK</FROM><TO>SHA</TO></SEG>";
    }
    const std::string expected = "<Response><ITINERARY>" + payload + "</ITINERARY></Response>";
    // Plain, encrypted, compressed, and compressed before being encrypted, so the engine has to
    // decrypt first and expand afterwards. Encryption is taken as YES or Y, and COMPRESS as y or
    // Y.
    const std::string forms[] = {
        Envelope("ITINERARY", payload, "N", "0", "N"),
        Envelope("ITINERARY", Encrypted(payload, 7), "YES", "7", "N"),
        Envelope("ITINERARY", Compressed(payload), "N", "0", "y"),
        Envelope("ITINERARY", Encrypted(Compressed(payload), 31), "Y", "31", "Y"),
    };
    for (const std::string& reply : forms) {
        std::string document;
        EXPECT_TRUE(engine->ProcessReply(reply, document)) << reply.substr(0, 200);
        // The decoded text is what the builder starts from: the payload in its service element,
        // without the envelope's other fields. The document adds the stylesheet header in front,
        // and LastReply keeps the reply untouched.
        EXPECT_EQ(engine->LastDecoded(), expected);
        EXPECT_EQ(document, engine->BuildStylesheetHeader() + expected) << "the e-ticket itinerary's builder ran";
        EXPECT_EQ(engine->LastReply(), reply);
    }
    // COMPRESS "YES" is not compressed: the Base64 text stays as it came.
    std::string document;
    const std::string base64 = Compressed(payload);
    EXPECT_TRUE(engine->ProcessReply(Envelope("ITINERARY", base64, "N", "0", "YES"), document));
    EXPECT_EQ(document, engine->BuildStylesheetHeader() + "<Response><ITINERARY>" + base64 + "</ITINERARY></Response>");
}

TEST_F(ItinProcess, RefusedAndFailedReplies)
{
    auto engine = Make();
    engine->SetMode(61208);
    engine->SetPendingCommand(61242);
    const std::string header = Str(61290);
    const std::string loadError = Str(61249);
    std::string seventyNine = "<Response><A>&</A></Response>";
    // Index 13 is just after the opening A tag, so 50 filler characters go into the element and
    // bring 29 up to 79. The bare ampersand keeps the text from being valid XML.
    seventyNine.insert(13, 79 - seventyNine.size(), 'x');
    ASSERT_EQ(seventyNine.size(), 79u);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const std::string badCompressed = Base64EncodeBytes("\xFF\xFF\x00\x00zz", 6);
    struct Case {
        std::string reply;
        // Short replies that do not load come back as their own reason, escaped; longer broken
        // ones give the text of 61249. So do encrypted payloads with method 0, 32 or -5, whereas 7
        // and 31 decode in the test above. A reason sent by the host keeps its markup.
        std::string reason;
    } cases[] = {
        {"", Str(61248)},
        {"NO RESPONSE <b> & ok", "NO RESPONSE &lt;b&gt; &amp; ok"},
        {seventyNine, ""},
        {Envelope("ITINERARY", "x", "N", "0", "N", "F").insert(10, "<ErrorReason>NO TICKET &amp; <B>X</B></ErrorReason>"),
         "NO TICKET &amp; <B>X</B>"},
        {Envelope("ITINERARY", "x", "N", "0", "N", "F"), loadError},
        {Envelope("ITINERARY", "<unclosed>", "N", "0", "N", "S").replace(0, 10, "<Response><Bad>"), loadError},
        {Envelope("ITINERARY", Encrypted("<A/>", 3), "Y", "0", "N"), loadError},
        {Envelope("ITINERARY", Encrypted("<A/>", 3), "Y", "32", "N"), loadError},
        {Envelope("ITINERARY", Encrypted("<A/>", 3), "Y", "-5", "N"), loadError},
        {Envelope("ITINERARY", badCompressed, "N", "0", "Y"), loadError},
    };
    for (Case& c : cases) {
        std::string document;
        EXPECT_FALSE(engine->ProcessReply(c.reply, document)) << c.reply;
        if (c.reply == seventyNine) {
            // Its own text, escaped, is the reason.
            EXPECT_EQ(document, header + "<Response><ErrorReason>" + CItinProcess::EscapeText(seventyNine) +
                                    "</ErrorReason></Response>");
        } else {
            EXPECT_EQ(document, header + "<Response><ErrorReason>" + c.reason + "</ErrorReason></Response>") << c.reply;
        }
    }
    // A self-closing Flag counts as empty, so as success.
    std::string document;
    // The opening Response tag is 10 characters long and the Flag element 14, so exactly that
    // element is exchanged.
    const std::string selfClosing = Envelope("ITINERARY", "<A>1</A>", "N", "0", "N").replace(10, 14, "<Flag/>");
    EXPECT_TRUE(engine->ProcessReply(selfClosing, document)) << selfClosing;
    EXPECT_EQ(engine->LastDecoded(), "<Response><ITINERARY><A>1</A></ITINERARY></Response>");
    // Without the engine's XML document nothing decodes.
    engine->DropXmlDocumentForTests();
    EXPECT_FALSE(engine->ProcessReply(Envelope("ITINERARY", "<A>1</A>", "N", "0", "N"), document));
    EXPECT_EQ(document, header + "<Response><ErrorReason>" + loadError + "</ErrorReason></Response>");
}

TEST_F(ItinProcess, TicketListsUserInfoAndTheErrorQuestion)
{
    auto engine = Make();
    engine->SetMode(61211);
    engine->SetPendingCommand(61239);
    engine->AddTicket("ABC123");
    // Makes ABC123 the current ticket; the error question further down names it even though the
    // list has been replaced by then.
    engine->GetFirstTicket();
    // The first and third numbers are the same once the dash is dropped, so two tickets are
    // expected, in the order in which they first appear.
    const std::string list = "<TICKET><TKTN>781-0000000001</TKTN><TKTSTATUS>OPEN</TKTSTATUS></TICKET>"
                             "<TICKET><TKTN>7810000000002</TKTN></TICKET>"
                             "<TICKET><TKTN>7810000000001</TKTN></TICKET>";
    std::string document;
    EXPECT_TRUE(engine->ProcessReply(Envelope("DETRCN", list, "N", "0", "N"), document));
    EXPECT_EQ(engine->Tickets(), (std::vector<std::string>{"7810000000001", "7810000000002"}));
    EXPECT_EQ(document, "<Response><DETRCN>" + list + "</DETRCN></Response>");
    EXPECT_TRUE(engine->ProcessReply(Envelope("DETRCN", "", "N", "0", "N") + std::string(10, ' '), document));
    // An empty list is still a success, and it replaces the two tickets from the reply before.
    EXPECT_TRUE(engine->Tickets().empty());

    // A list that does not load: its box, the question not asked with nothing left.
    engine->AddTicket("7810000000009");
    m_answers = {platform::IDCANCEL};
    EXPECT_FALSE(engine->ProcessReply(Envelope("DETRCN", Compressed("<TICKET>"), "N", "0", "Y"), document));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].text, "error in loading xml detrcn");
    EXPECT_EQ(m_boxes[1].flags, platform::MB_OKCANCEL);
    EXPECT_EQ(m_boxes[1].text, Str(61214) + "ABC123\r\n" + Str(61251) +
                                   "\r\n<Response><DETRCN><TICKET></DETRCN></Response>\r\n" + Str(61252));
    // The decoded document itself becomes the reason here and goes in unescaped, unlike the short
    // replies that are not XML.
    EXPECT_EQ(document, Str(61290) + "<Response><ErrorReason><Response><DETRCN><TICKET></DETRCN></Response>"
                                     "</ErrorReason></Response>");
    m_boxes.clear();
    m_answers = {platform::IDCANCEL};
    // Cancel gives -2 and OK gives -1. The list has to survive the Cancel, since the next call
    // would otherwise give -3.
    EXPECT_EQ(engine->ShowCreateError("E"), -2);
    m_answers = {platform::IDOK};
    EXPECT_EQ(engine->ShowCreateError("E"), -1);
    engine->ResetLists();
    EXPECT_EQ(engine->ShowCreateError("E"), -3);
    // Only the first two calls showed a box; with no tickets left, -3 comes back without a
    // question.
    EXPECT_EQ(m_boxes.size(), 2u);

    // Receipt user information: taken as it is, words replaced on whole characters only.
    engine->SetMode(61253);
    // "用户" and "信息", then "\xB0\xD3\xC3\xBB\xA7" where "用户"'s bytes start inside a pair.
    const std::string info = "\xD3\xC3\xBB\xA7:A \xD0\xC5\xCF\xA2 \xB0\xD3\xC3\xBB\xA7";
    // The text around the element is not XML, so USERINFO has to be found by searching the reply
    // itself and not through the envelope.
    EXPECT_TRUE(engine->ProcessReply("junk<USERINFO>" + info + "</USERINFO>", document));
    // The last five bytes pair up as B0 D3, C3 BB and a lone A7. A plain byte search would find
    // the first word at the second byte and split the pair before it.
    EXPECT_EQ(document, "User:A Info \xB0\xD3\xC3\xBB\xA7");
    EXPECT_FALSE(engine->ProcessReply("junk without it", document));
}
