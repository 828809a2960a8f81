// The ticket chain on real libraries: the print configuration's stock in "PrintConfig.ini",
// the ticket-form library with small format files, SpoolWatch writing to a FIFO through
// BspSpool.
#include "printserver/common/TicketQueues.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "ticketform/ConfigCalls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

using namespace printserver;
using ticketdata::SegmentRecord;

std::string Fixture(const std::string& name)
{
    return testsupport::SourceDir() + "/tests/printserver/common/fixtures/" + name + ".xml";
}

void WriteConfig(const std::string& extra, const std::string& format = "two_per_ticket")
{
    testsupport::WriteFile(PrintConfigPath(), "[Printer]\nFormatFile=" + Fixture(format) + "\n" + extra);
}

const std::string kStock = "[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567899\n"
                           "[Stock.3.CA]\nPrefix=781\nNext=5000000000\nLast=5000000099\n";

TicketRecord Passenger(int kind, int job, const std::string& name, int segments)
{
    TicketRecord r;
    r.nValid = 1;
    r.nKind = kind;
    r.nJob = job;
    r.nClientSlot = -1;
    r.passenger = {2, name};
    r.fare.strFare = "CNY1000.00";
    r.strTourCode = "IT01";
    const char* cities[] = {"PEK", "SHA", "CAN", "CTU", "XMN", "KMG"};
    for (int i = 0; i < segments; ++i) {
        SegmentRecord s;
        s.nElementNo = 3 + i;
        s.strKind = "N";
        s.strCarrier = "CA";
        s.strFlight = "130" + std::to_string(i);
        s.strOrigin = cities[i];
        s.strDest = cities[i + 1];
        r.segments.push_back(s);
    }
    return r;
}

std::string Grid(const Brimquell_Ticket_Sample& s)
{
    return std::string(s.grid, strnlen(s.grid, sizeof s.grid));
}

TEST(TicketQueues, GeneratesOnePassengerAtATime)
{
    WriteConfig(kStock);
    TicketQueues q;
    q.ticketData = {Passenger(2, 7, "ZHANG/SAN", 3), Passenger(2, 7, "LI/SI", 1)};
    int shortages = 0;
    const auto never = [&](int, const std::string&) { return ++shortages, false; };

    ASSERT_EQ(GenerateNextPassenger(q, 5, never), Generation::Generated);
    EXPECT_EQ(shortages, 0);
    ASSERT_EQ(q.tickets.size(), 3u) << "2 tickets for 3 segments at 2 a ticket, then the marker";
    EXPECT_EQ(q.tickets[0].nJob, 7);
    EXPECT_EQ(q.tickets[1].nJob, 7);
    EXPECT_NE(Grid(q.tickets[0]).find("ZHANG/SAN"), std::string::npos);
    EXPECT_NE(Grid(q.tickets[1]).find("CAN"), std::string::npos) << "the second ticket holds the third segment";
    EXPECT_EQ(q.tickets[2].nJob, -1);
    EXPECT_EQ(q.tickets[2].nClientSlot, 5);
    ASSERT_EQ(q.printed.size(), 1u);
    EXPECT_EQ(q.printed[0].ticketNo.strPrefix, "999");
    EXPECT_EQ(q.printed[0].ticketNo.strFirst, "1234567890");
    EXPECT_EQ(q.printed[0].ticketNo.strLast, "1234567891");
    ASSERT_EQ(q.ticketData.size(), 1u) << "the second passenger waits for the first's marker";
    EXPECT_EQ(q.ticketData[0].passenger.strName, "LI/SI");

    // The two tickets printed: the stock moves on by each.
    q.tickets.clear();
    EXPECT_EQ(ticketform::AdvanceTicketNumber(2, "CA"), 0);
    EXPECT_EQ(ticketform::AdvanceTicketNumber(2, "CA"), 0);
    ASSERT_EQ(GenerateNextPassenger(q, -1, never), Generation::Generated);
    EXPECT_EQ(q.printed.back().ticketNo.strFirst, "1234567892");
    EXPECT_EQ(q.printed.back().ticketNo.strLast, "1234567892");
    EXPECT_EQ(q.tickets.size(), 2u);
    EXPECT_EQ(GenerateNextPassenger(q, -1, never), Generation::Idle);
}

TEST(TicketQueues, ShortStockAsksUntilNumbersAreLoadedOrTheOperatorGivesUp)
{
    WriteConfig("[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567890\n");
    TicketQueues q;
    q.ticketData = {Passenger(2, 1, "A/B", 3)};
    int asked = 0;
    // The second question "loads" numbers the way the configuration dialog saves them.
    const auto load = [&](int kind, const std::string& airline) {
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(airline, "CA");
        if (++asked == 2) {
            platform::WritePrivateProfileString("Stock.2.CA", "Last", "1234567899", PrintConfigPath().c_str());
        }
        return true;
    };
    ASSERT_EQ(GenerateNextPassenger(q, -1, load), Generation::Generated);
    EXPECT_EQ(asked, 2) << "asked while short (twice), then generated";
    EXPECT_EQ(q.tickets.size(), 3u);
    EXPECT_EQ(q.printed.back().ticketNo.strLast, "1234567891");

    WriteConfig("");
    q = {};
    q.ticketData = {Passenger(2, 1, "A/B", 1)};
    EXPECT_EQ(GenerateNextPassenger(q, -1, [](int, const std::string&) { return false; }), Generation::Stopped);
    EXPECT_EQ(q.ticketData.size(), 1u) << "the record stays at the head";
    EXPECT_TRUE(q.tickets.empty());
    EXPECT_TRUE(q.printed.empty());
}

TEST(TicketQueues, RecordsWithoutSegmentsAreSkippedAndAZeroFormatCountsTwo)
{
    WriteConfig(kStock, "no_segments");
    TicketQueues q;
    q.ticketData = {Passenger(2, 1, "NO/SEG", 0), Passenger(2, 2, "FIVE/SEG", 5)};
    EXPECT_EQ(GenerateNextPassenger(q, -1, {}), Generation::Skipped);
    EXPECT_EQ(q.ticketData.size(), 1u);
    EXPECT_TRUE(q.printed.empty());
    ASSERT_EQ(GenerateNextPassenger(q, -1, {}), Generation::Generated);
    EXPECT_EQ(q.tickets.size(), 4u) << "5 segments at 2 a ticket: 3 tickets and the marker";
}

Brimquell_Ticket_Sample Ticket(int job, int kind, const char* airline = "CA")
{
    Brimquell_Ticket_Sample s;
    s.nJob = job;
    s.nKind = kind;
    ticketdata::SetSampleText(s.szAirline, sizeof s.szAirline, airline);
    return s;
}

TEST(TicketQueues, CompletionsOfAirlineAndBspTickets)
{
    std::vector<std::pair<int, std::string>> advanced;
    const auto advance = [&](int kind, const std::string& airline) { advanced.emplace_back(kind, airline); };

    TicketQueues q;
    TicketRecord printed = Passenger(2, 9, "ZHANG/SAN", 3);
    printed.ticketNo = {"999", "1234567890", "1234567891", ""};
    printed.fare.strEquivFare = "CNY900.00";
    q.printed = {printed};
    q.tickets = {Ticket(9, 2), Ticket(9, 2), EndOfPassengerMarker(-1)};

    ChainStep first = CompletePrint(q, 0, advance);
    EXPECT_TRUE(first.printNext);
    EXPECT_FALSE(first.fireEvent) << "only the passenger's last ticket is reported";
    ChainStep last = CompletePrint(q, 4, advance);
    EXPECT_TRUE(last.fireEvent);
    EXPECT_TRUE(last.nextPassenger);
    EXPECT_FALSE(last.printNext);
    EXPECT_EQ(last.job, 9);
    EXPECT_EQ(last.status, 4);
    EXPECT_NE(last.text.find("999-1234567890-91"), std::string::npos) << last.text;
    EXPECT_NE(last.text.find("CNY900.00"), std::string::npos) << "the equivalent fare when there is one";
    EXPECT_NE(last.text.find("ZHANG/SAN"), std::string::npos);
    EXPECT_TRUE(q.tickets.empty()) << "the marker goes with the report";
    EXPECT_EQ(advanced, (std::vector<std::pair<int, std::string>>{{2, "CA"}, {2, "CA"}}));

    advanced.clear();
    q.tickets = {Ticket(3, 3), Ticket(3, 3), EndOfPassengerMarker(-1)};
    for (int i = 0; i < 2; ++i) {
        const ChainStep bsp = CompletePrint(q, 0, advance);
        EXPECT_TRUE(bsp.fireEvent);
        EXPECT_EQ(bsp.text, "BSPOK");
        EXPECT_EQ(bsp.job, 3);
        EXPECT_TRUE(bsp.printNext) << "the next ticket, or the marker";
    }
    EXPECT_TRUE(advanced.empty()) << "BSP tickets advance no number";
    EXPECT_EQ(q.tickets.size(), 1u);

    q.tickets.clear();
    const ChainStep none = CompletePrint(q, 0, advance);
    EXPECT_TRUE(none.printNext);
    EXPECT_FALSE(none.fireEvent);

    EXPECT_EQ(MakeReportEntry(printed).strTicketNo, "999-1234567890-91");
    printed.ticketNo.strLast = printed.ticketNo.strFirst;
    printed.fare.strEquivFare.clear();
    EXPECT_EQ(MakeReportEntry(printed).strTicketNo, "999-1234567890");
    EXPECT_EQ(MakeReportEntry(printed).strPrice, "CNY1000.00");
    EXPECT_EQ(MakeReportEntry(printed).strId, "2");
}

TEST(TicketQueues, DroppingARefusedAirlineTicket)
{
    struct Case {
        const char* name;
        std::deque<Brimquell_Ticket_Sample> tickets;
        bool printNext, nextPassenger, generateNow;
        size_t left;
    };
    const std::vector<Case> cases = {
        {"another ticket of the passenger", {Ticket(1, 0), Ticket(1, 0), EndOfPassengerMarker(-1)}, true, false, false, 2},
        {"the marker follows", {Ticket(1, 0), EndOfPassengerMarker(-1)}, false, false, true, 0},
        {"nothing follows", {Ticket(1, 0)}, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketQueues q;
        q.tickets = c.tickets;
        const ChainStep step = DropHeadAirlineTicket(q);
        EXPECT_EQ(step.printNext, c.printNext);
        EXPECT_EQ(step.nextPassenger, c.nextPassenger);
        EXPECT_EQ(step.generateNow, c.generateNow);
        EXPECT_FALSE(step.fireEvent);
        EXPECT_EQ(q.tickets.size(), c.left);
    }
}

TEST(TicketQueues, TestGridAndTicketLines)
{
    const std::string grid = BuildTestGrid();
    ASSERT_EQ(grid.size(), 1600u);
    auto line = [&](int n) { return grid.substr(static_cast<size_t>(n) * 80, 80); };
    EXPECT_EQ(line(0), "0         1         2         3         4         5         6         7         ");
    std::string units;
    for (int i = 0; i < 80; ++i) {
        units += static_cast<char>('0' + i % 10);
    }
    for (int n : {1, 6, 10}) {
        EXPECT_EQ(line(n), static_cast<char>('0' + n % 10) + units.substr(1)) << "line " << n;
    }
    EXPECT_EQ(line(11), "1BCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZAB");
    EXPECT_EQ(line(3).substr(0, 17), "3" + platform::Utf8ToGbk("岚桥集团研发中心"));
    EXPECT_EQ(line(5).substr(0, 13), "5" + platform::Utf8ToGbk("标准定位票样"));
    EXPECT_EQ(line(12), "2" + std::string(79, ' '));
    EXPECT_EQ(grid.substr(1596), std::string("\f\r\n\0", 4));
    EXPECT_EQ(line(19).substr(0, 76), "9" + std::string(75, ' '));

    EXPECT_EQ(TicketLines(std::string(160, 'x')), std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n\n");
    EXPECT_EQ(TicketLines("abc"), "abc\n");
    EXPECT_EQ(ClosingDashLine(), "\n" + std::string(74, '-') + "\n");
    EXPECT_EQ(TrimRight("A B \r\n\f\t "), "A B");
}

// A FIFO standing in for the ticket printer: what reaches it is collected on a thread.
class FifoPrinter {
public:
    explicit FifoPrinter(std::string path) : m_path(std::move(path))
    {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        m_read = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_keepOpen = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                const ssize_t n = read(m_read, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard lock(m_mutex);
                    m_data.append(buffer, static_cast<size_t>(n));
                } else {
                    usleep(2000);
                }
            }
        });
    }
    ~FifoPrinter()
    {
        m_stop = true;
        m_thread.join();
        close(m_keepOpen);
        close(m_read);
    }
    std::string Data()
    {
        std::lock_guard lock(m_mutex);
        return m_data;
    }

private:
    std::string m_path;
    int m_read = -1;
    int m_keepOpen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_data;
};

std::mutex g_doneMutex;
std::vector<int> g_done;

void OnDone(int, int code, char* block)
{
    std::free(block);
    std::lock_guard lock(g_doneMutex);
    g_done.push_back(code);
}

TEST(TicketQueues, PrintCallReachesThePortInOrder)
{
    const std::string fifo = testsupport::MakeTempFolder("printer") + "/lp";
    FifoPrinter printer(fifo);
    WriteConfig("Port=TKT\nPrintOption=5000\n[Ports]\nTKT=" + fifo + "\n");
    PrinterConfig config {};
    std::strcpy(config.szPort, "TKT");
    config.nPrintOption = 5000;
    {
        std::lock_guard lock(g_doneMutex);
        g_done.clear();
    }
    ASSERT_EQ(PrintTicketText("FIRST TICKET  \r\n", config, &OnDone), 0);
    ASSERT_TRUE(testsupport::WaitUntil([] {
        std::lock_guard lock(g_doneMutex);
        return g_done.size() == 1;
    }));
    ASSERT_EQ(PrintTicketText("SECOND", config, &OnDone), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return printer.Data() == "FIRST TICKET\fSECOND\f"; })) << printer.Data();
    ASSERT_TRUE(testsupport::WaitUntil([] {
        std::lock_guard lock(g_doneMutex);
        return g_done == std::vector<int>{0, 0};
    }));

    std::strcpy(config.szPort, "NOSUCHPORT");
    EXPECT_EQ(PrintTicketText("X", config, &OnDone), kPrinterNotReady);
}

} // namespace
