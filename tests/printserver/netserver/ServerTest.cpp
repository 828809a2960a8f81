// The network print server in the test's own process, listening on 5888, with the scripted
// WirePrint peer (tests/peers/printlink) as its desks, the real print configuration, Config,
// SpoolWatch and BspSpool writing to a file port; boxes answered by the test.
#include "printserver/netserver/ServerApp.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "printlink/PrintLinkHarness.h"
#include "printlink/WirePrint.h"
#include "printserver/common/JobLog.h"
#include "support/TestSupport.h"
#include "ticketdata/JobFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace wxserver;
using printlinktest::PeerProcess;
using ticketdata::Brimquell_Ticket_Sample;

const std::string kServer = "127.0.0.1:5888";

// A job file of `names` passengers on three CA segments, as a console sends it.
std::string JobText(int job, int kind, const std::vector<std::string>& names)
{
    // Passengers are numbered from 1 in the order given. The text comes from the same formatter
    // the program uses, so a test sends what FormatJobFile writes and not a hand-made copy.
    ticketdata::PnrRecord record;
    record.nValid = 1;
    record.nJob = job;
    record.nKind = kind;
    record.strPnrNo = "HX1234";
    record.fare.strFare = "CNY1000.00";
    for (size_t i = 0; i < names.size(); ++i) {
        record.passengers.push_back({static_cast<int>(i + 1), names[i]});
    }
    // Four cities make three legs, each starting where the one before ended: PEK-SHA, SHA-CAN,
    // CAN-CTU.
    const char* cities[] = {"PEK", "SHA", "CAN", "CTU"};
    for (int i = 0; i < 3; ++i) {
        ticketdata::SegmentRecord s;
        s.nElementNo = 4 + i;
        s.strKind = "N";
        s.strCarrier = "CA";
        s.strFlight = "130" + std::to_string(i);
        s.strOrigin = cities[i];
        s.strDest = cities[i + 1];
        record.segments.push_back(s);
    }
    return ticketdata::FormatJobFile(record);
}

// A single ready ticket as the payload of a kind 03 frame. The text goes into the grid, which is
// what gets printed, so a test can look for it in the printer file.
std::string SampleBytes(int job, int kind, const std::string& text)
{
    Brimquell_Ticket_Sample sample;
    sample.nJob = job;
    sample.nKind = kind;
    sample.nClientSlot = 9;  // the server takes the arrival slot instead
    sample.nPassengerNo = 1;
    ticketdata::SetSampleText(sample.szPnrNo, sizeof sample.szPnrNo, "KND3");
    ticketdata::SetSampleText(sample.szAirline, sizeof sample.szAirline, "CA");
    ticketdata::SetSampleText(sample.grid, sizeof sample.grid, text);
    return sample.Serialize();
}

// "wire KIND LENGTH HEX" lines of a peer, as (kind, payload).
std::vector<std::pair<std::string, std::string>> Frames(const PeerProcess& peer)
{
    // For "wire 02 2 4F4B" the spaces at 7 and 9 bound the length, giving kind "02" and the
    // decoded payload "OK". A line with no second space yields an empty payload.
    std::vector<std::pair<std::string, std::string>> frames;
    for (const std::string& line : peer.Lines()) {
        if (line.rfind("wire ", 0) == 0) {
            const size_t a = line.find(' ', 5);
            const size_t b = line.find(' ', a + 1);
            frames.emplace_back(line.substr(5, a - 5), b == std::string::npos ? "" : testsupport::Hex(line.substr(b + 1)));
        }
    }
    return frames;
}

// What a desk read after its last expected frame, up to the server's close: "" when nothing.
std::string HeardAfterwards(PeerProcess& peer)
{
    // The peer exits only when its script is done, and for an "expectclose" desk that means after
    // the server has closed the link. Call this after Shutdown, or the wait has nothing to end it.
    EXPECT_EQ(peer.WaitExit(), 0);
    std::string heard;
    for (const std::string& line : peer.Lines()) {
        if (line.rfind("extra ", 0) == 0) {
            heard += line;
        }
    }
    EXPECT_EQ(peer.LastLine(), "closed");
    return heard;
}

// SetUp prepares the port, folder and configuration but does not start the server. Each test calls
// Start itself, so it can first replace the configuration, for example with one whose port is
// unmapped.
class Server : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::HoldFixedPort(kServerPort);
        ASSERT_TRUE(printlinktest::WaitPortFree(kServerPort));
        testsupport::UseTempProgramFolder();
        m_port = testsupport::TempRoot() + "/printer.out";
        WriteConfig("TKT=" + m_port);
    }
    void TearDown() override
    {
        // Several tests have already called Shutdown on the server when this runs, so ExitInstance
        // has to cope with one that is shut down. The pointer is null when a test ended before
        // Start.
        if (m_app) {
            m_app->ExitInstance();
        }
    }
    // The configuration with the [Ports] lines given: port TKT prints, an unmapped one cannot.
    void WriteConfig(const std::string& ports)
    {
        // Each call replaces the whole file, so a test that calls it again midway also puts both
        // stocks back to their first numbers.
        testsupport::WriteFile(PrintConfigPath(),
                               "[Printer]\nFormatFile=" + testsupport::SourceDir() +
                                   "/tests/printserver/common/fixtures/two_per_ticket.xml"
                                   "\nPort=TKT\nPrintOption=5000\n"
                                   "[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567899\n"
                                   "[Stock.3.CA]\nPrefix=781\nNext=5000000000\nLast=5000000099\n"
                                   "[Ports]\n" +
                                   ports + "\n");
    }
    void Start()
    {
        m_app = std::make_unique<CServerApp>(QStringList{QStringLiteral("server")});
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->MainFrame();
    }
    std::string Pane(int index) const { return m_frame->StatusPanes()->PaneText(index).toStdString(); }
    std::string Printed() const
    {
        // The file does not exist until something is printed; that counts as empty output.
        return std::filesystem::exists(m_port) ? testsupport::ReadFile(m_port) : std::string();
    }
    size_t TicketsPrinted() const
    {
        const std::string printed = Printed();
        // Every ticket ends in one form feed, so counting them counts tickets.
        return static_cast<size_t>(std::count(printed.begin(), printed.end(), '\f'));
    }
    static std::string Log() { return testsupport::ReadFile(printserver::JobLogPath()); }
    bool WaitClients(int count)
    {
        // A peer's connection counts only when the server has taken it in, so tests that depend on
        // slot numbers wait here before starting the next desk.
        return testsupport::WaitUntil([&] { return m_app->ClientCount() == count; });
    }

    std::string m_port;
    // Declared before the application so that it is destroyed after it: a box raised while the
    // application goes down still meets the script.
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CServerApp> m_app;
    // Borrowed from the application, which owns it; valid only as long as m_app is.
    CMainFrame* m_frame = nullptr;
};

TEST_F(Server, AThreePassengerAirlineJobPrintsSixTicketsAndAnswersEachPassengerToItsSender)
{
    Start();
    PeerProcess other({"connect:" + kServer, "expectclose"});
    // The silent desk must hold slot 0 before the sender connects. Otherwise the sender might not
    // get slot 1, which the expected frames name.
    ASSERT_TRUE(WaitClients(1));
    PeerProcess sender({"connect:" + kServer, "wire:05:" + testsupport::ToHex(JobText(7, 2, {"ZHANG/SAN", "LI/SI", "WANG/WU"})),
                        "readwire:3", "expectclose"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames(sender).size() == 3; }, std::chrono::seconds(20)))
        << sender.LastLine();
    const char* names[] = {"ZHANG/SAN", "LI/SI", "WANG/WU"};
    const char* numbers[] = {"999-1234567890-91", "999-1234567892-93", "999-1234567894-95"};
    const auto frames = Frames(sender);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(frames[i].first, "06");
        // The header is four fields of four decimal digits: 0001, 0007, 0000 and 0006. The
        // passenger's report follows at offset 16.
        EXPECT_EQ(frames[i].second.substr(0, 16), "0001000700000006") << "slot 1, job 7, printed, kind 6";
        EXPECT_NE(frames[i].second.find(names[i]), std::string::npos) << frames[i].second;
        EXPECT_NE(frames[i].second.find(numbers[i]), std::string::npos) << frames[i].second;
    }
    // Two tickets a passenger, in order; no job file was written anywhere.
    const std::string printed = Printed();
    EXPECT_EQ(TicketsPrinted(), 6u);
    size_t at = 0;
    for (const char* name : {"ZHANG/SAN", "ZHANG/SAN", "LI/SI", "LI/SI", "WANG/WU", "WANG/WU"}) {
        at = printed.find(name, at);
        ASSERT_NE(at, std::string::npos) << name;
        // Stepping one past the match makes the second search for the same name find the next
        // ticket and not the same one again.
        at += 1;
    }
    EXPECT_FALSE(std::filesystem::exists("temp.zl.0"));
    EXPECT_EQ(platform::ReadProfileString("Stock.2.CA", "Next", "", PrintConfigPath()), "1234567896");
    EXPECT_TRUE(m_app->Queues().tickets.empty());

    // The peers stop reading only when the server closes their links, so the shutdown has to come
    // before either of them is asked what it heard.
    m_app->Shutdown();
    EXPECT_EQ(HeardAfterwards(other), "") << "nothing reached the other desk";
    EXPECT_EQ(HeardAfterwards(sender), "");
}

TEST_F(Server, ABspJobAnswersEveryTicketAndASampleIntoAnEmptyQueuePrintsAtOnce)
{
    Start();
    // "readwire:4" holds the sample back until all four answers of the job have arrived, so it
    // meets an empty queue. Kind 3 is answered per ticket: two passengers at two tickets make four
    // frames, where kind 2 gives one per passenger.
    PeerProcess desk({"connect:" + kServer, "wire:05:" + testsupport::ToHex(JobText(8, 3, {"ZHANG/SAN", "LI/SI"})), "readwire:4",
                      "wire:03:" + testsupport::ToHex(SampleBytes(12, 3, "KIND THREE BSP")), "readwire:1", "expectclose"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames(desk).size() == 5; }, std::chrono::seconds(20)))
        << desk.LastLine();
    const auto frames = Frames(desk);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i], (std::pair<std::string, std::string>{"04", "0000000800000004BSPOK"})) << i;
    }
    // The header digits are decimal: job 12 is written 0012, not 000C.
    EXPECT_EQ(frames[4], (std::pair<std::string, std::string>{"04", "0000001200000004BSPOK"}))
        << "the arrival slot 0, not the sample's own 9";
    // Four tickets of the job and the one sample.
    EXPECT_EQ(TicketsPrinted(), 5u);
    EXPECT_NE(Printed().find("KIND THREE BSP"), std::string::npos);
}

TEST_F(Server, Kind1IsAnsweredOkAndEverythingElseIsIgnoredOrLogged)
{
    Start();
    // The last frame, kind 01, is the only one here that gets an answer. Because it is sent last
    // on the same connection, its answer shows that the frames before it have been read, and the
    // checks on queues and log can follow without a further wait.
    PeerProcess desk({"connect:" + kServer, "wire:02:4F4B", "result:4:0:1:0:BSPOK", "result:6:0:1:0:R",
                      "wire:03:" + testsupport::ToHex("SHORT"), "wire:05:" + testsupport::ToHex("garbage\r\n"), "wire:09:00", "wire:01:",
                      "readwire:1", "expectclose"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames(desk).size() == 1; })) << desk.LastLine();
    EXPECT_EQ(Frames(desk)[0], (std::pair<std::string, std::string>{"02", "OK"}));
    EXPECT_TRUE(m_app->Queues().tickets.empty());
    EXPECT_TRUE(m_app->Queues().ticketData.empty());
    // The byte counts are those of the payloads: "SHORT" has 5, "garbage" with its line end has 9.
    EXPECT_NE(Log().find("*short ticket from slot 0 dropped* 5 bytes"), std::string::npos) << Log();
    EXPECT_NE(Log().find("*job from slot 0 unreadable, no passengers* 9 bytes"), std::string::npos) << Log();

    // A malformed frame closes that desk only; the server goes on serving.
    PeerProcess broken({"connect:" + kServer, "raw:020000", "expectclose"});
    EXPECT_EQ(broken.WaitExit(), 0);
    EXPECT_EQ(broken.LastLine(), "closed");
    // This desk has no "expectclose" step, so it leaves by itself once it has its one answer.
    PeerProcess next({"connect:" + kServer, "wire:01:", "readwire:1"});
    EXPECT_EQ(next.WaitExit(), 0);
    EXPECT_EQ(Frames(next).size(), 1u);
    m_app->Shutdown();
    EXPECT_EQ(HeardAfterwards(desk), "") << "kinds 2, 4 and 6 got no answer";
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(Server, APrintThatCannotStartPausesAndResumeRetriesTheSameHead)
{
    // With no [Ports] line the configured port TKT leads nowhere, so the first print cannot start.
    WriteConfig("");
    Start();
    PeerProcess desk({"connect:" + kServer, "wire:03:" + testsupport::ToHex(SampleBytes(21, 3, "FIRST")),
                      "wire:03:" + testsupport::ToHex(SampleBytes(22, 3, "SECOND")), "readwire:2", "expectclose"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Paused(); }));
    // Running the pending events first gives a queued box or menu update the chance to show before
    // it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.Shown().empty()) << "no box, no question";
    EXPECT_TRUE(m_frame->Command(ID_PRINT_PAUSED)->isChecked());
    EXPECT_FALSE(m_frame->Command(ID_PRINT_PAUSED)->isEnabled());
    EXPECT_TRUE(m_frame->Command(ID_RESUME_PRINT)->isEnabled());
    // The pause can set in before the second sample has arrived, hence the wait. A count of two
    // also shows that the failed head stays in the queue and is not taken off.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Queues().tickets.size() == 2; }));
    EXPECT_EQ(TicketsPrinted(), 0u);

    WriteConfig("TKT=" + m_port);
    // The new port mapping is picked up by the running server; resuming is enough and no restart
    // is needed.
    m_frame->Command(ID_RESUME_PRINT)->trigger();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames(desk).size() == 2; })) << desk.LastLine();
    // The first eight digits are slot 0000 and job 0021.
    EXPECT_EQ(Frames(desk)[0].second.substr(0, 8), "00000021") << "the head that failed first";
    EXPECT_EQ(Frames(desk)[1].second.substr(0, 8), "00000022");
    EXPECT_LT(Printed().find("FIRST"), Printed().find("SECOND"));
    EXPECT_FALSE(m_app->Paused());
    EXPECT_FALSE(m_frame->Command(ID_RESUME_PRINT)->isEnabled());
}

TEST_F(Server, OneDeskMayHaveAThousandRecordsAndAThousandTicketsWaiting)
{
    WriteConfig("");  // paused at the first ticket: everything else waits
    Start();
    // Two jobs of 600 stay below the limit of 1000 one by one and exceed it together.
    std::vector<std::string> first(600, "A/A");
    std::vector<std::string> second(600, "B/B");
    // The second job comes once the first passenger of the first is at the printer.
    PeerProcess desk({"connect:" + kServer, "wire:05:" + testsupport::ToHex(JobText(51, 2, first)), "sleep:500",
                      "wire:05:" + testsupport::ToHex(JobText(52, 2, second)), "expectclose"});
    // Of the first job 599 records wait, which leaves room for 1000 - 599 = 401. The second job's
    // other 600 - 401 = 199 are dropped, and the log gives that number.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log().find("*199 passengers from slot 0 dropped") != std::string::npos; }))
        << Log();
    EXPECT_EQ(m_app->Queues().ticketData.size(), 1000u) << "599 of the first job (one is at the printer), 401 of the second";
    EXPECT_TRUE(m_app->Paused());
    // The tickets of the passenger at the printer already stand in this queue, so the flood below
    // is measured against this count and not against zero.
    const size_t tickets = m_app->Queues().tickets.size();

    // One sample more than a desk may have waiting, so at least one must be dropped and logged.
    // They come from a second connection, which gets slot 1.
    PeerProcess more({"connect:" + kServer, "repeat:1001:wire:03:" + testsupport::ToHex(SampleBytes(53, 3, "MANY"))});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log().find("*ticket from slot 1 dropped") != std::string::npos; }))
        << Log();
    EXPECT_EQ(m_app->Queues().tickets.size(), tickets + 1000) << "another desk has its own thousand";
}

TEST_F(Server, AResultForADeskThatLeftGoesToNoneWhoTookItsSlot)
{
    WriteConfig("");
    Start();
    {
        // The pause before "close" gives the server time to read the ticket while the desk is
        // still connected. The print cannot start, so the ticket is left waiting when the desk
        // goes.
        PeerProcess left({"connect:" + kServer, "wire:03:" + testsupport::ToHex(SampleBytes(31, 3, "LEFT BEHIND")), "sleep:300",
                          "close"});
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Paused(); }));
        EXPECT_EQ(left.WaitExit(), 0);
    }
    // Slot 0 has to be free again before the new desk connects, or that desk would get another
    // slot and the case would not arise.
    ASSERT_TRUE(WaitClients(0));
    PeerProcess taker({"connect:" + kServer, "expectclose"});
    ASSERT_TRUE(WaitClients(1));
    // The waiting ticket keeps both the slot and the serial of the desk that sent it. The slot
    // number alone now points at the new desk; only the serial tells the two apart.
    ASSERT_EQ(m_app->Queues().tickets.front().nClientSlot, 0);
    ASSERT_NE(WX_GetClientSerial(0), m_app->Queues().tickets.front().nClientSerial) << "another desk in slot 0";

    WriteConfig("TKT=" + m_port);
    m_app->OnCommand(ID_RESUME_PRINT);
    // The ticket is completed and leaves the queue although nobody receives its result, so it
    // cannot block the tickets behind it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_app->Queues().tickets.empty(); })) << "printed and completed";
    EXPECT_NE(Printed().find("LEFT BEHIND"), std::string::npos);
    EXPECT_NE(Log().find("*result kind 4 dropped: the desk of slot 0 has left*"), std::string::npos) << Log();
    m_app->Shutdown();
    EXPECT_EQ(HeardAfterwards(taker), "") << "the new desk got no result";
}

TEST_F(Server, ClearingTheQueuesLeavesAPrintAtThePrinterWithoutResultOrNextPrint)
{
    Start();
    PeerProcess desk({"connect:" + kServer, "expectclose"});
    ASSERT_TRUE(WaitClients(1));
    for (const char* text : {"AT THE PRINTER", "NEVER PRINTED"}) {
        ticketdata::Brimquell_Ticket_Sample sample;
        // Loading the bytes also brings in the slot 9 they carry. Since these samples do not come
        // through a connection, the slot and serial of the connected desk are set by hand
        // afterwards.
        sample.Serialize(SampleBytes(41, 3, text));
        sample.nClientSlot = 0;
        sample.nClientSerial = WX_GetClientSerial(0);
        m_app->Queues().tickets.push_back(sample);
    }
    // Formats a one-passenger job, parses it back and cuts it into records; the first record
    // stands for a passenger still waiting for tickets.
    m_app->Queues().ticketData.push_back(ticketdata::CutTicketRecords([] {
        ticketdata::PnrRecord record;
        ticketdata::ParseJobFile(JobText(42, 3, {"WAITING/ONE"}), record);
        return record;
    }())[0]);
    // The two commands follow each other directly, so the queues are cleared while the first
    // ticket is still at the printer and its completion finds them empty.
    m_app->OnCommand(ID_PRINT_ONE_TICKET);
    m_frame->OnCommand(ID_CLEAR_QUEUES);
    EXPECT_TRUE(m_app->Queues().tickets.empty());
    EXPECT_TRUE(m_app->Queues().ticketData.empty());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Log().find("*completion after the queues were cleared*") != std::string::npos; }))
        << Log();
    // Gives a next print, if the completion had wrongly started one, the chance to run before the
    // tickets are counted.
    QApplication::processEvents();
    EXPECT_EQ(TicketsPrinted(), 1u);
    EXPECT_EQ(Printed().find("NEVER PRINTED"), std::string::npos);
    m_app->Shutdown();
    EXPECT_EQ(HeardAfterwards(desk), "") << "no result for the cleared ticket";
}

TEST_F(Server, TheClientListCountsAndNamesEachDesk)
{
    Start();
    // The answer is laid ready first because the box is raised and closed inside trigger().
    m_boxes.Answer({platform::IDOK});
    m_frame->Command(ID_CLIENT_LIST)->trigger();
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "0:\r\n");

    PeerProcess first({"connect:" + kServer, "expectclose"});
    ASSERT_TRUE(WaitClients(1));
    // The suffix sets the address the peer connects from, which is how two desks on one machine
    // get different names in the list. The first desk is counted before this one starts, which
    // fixes their order.
    PeerProcess second({"connect:" + kServer + ":127.0.0.2", "expectclose"});
    ASSERT_TRUE(WaitClients(2));
    EXPECT_EQ(m_app->ClientListText(), "2:\r\n127.0.0.1\r\n127.0.0.2\r\n");
}

} // namespace
