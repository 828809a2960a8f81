// The frame's pipe intake with the test as the terminal's end of the pipe: a real pipe
// server that writes one message per connection and closes.
#include "CombrelTestSupport.h"

#include "combrel/app/BatchDialogs.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/OptionSheet.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItemCipher.h"
#include "combrel/core/TicketInfoStore.h"
#include "platform/LocalPipe.h"
#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/Resources.h"
#include "terminal/ciphers/ItemKey.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;

// Serves the frame's pipe: each connection gets the next messages, then is closed.
class TerminalPipe {
public:
    explicit TerminalPipe(std::vector<std::vector<std::string>> connections)
    {
        // Listening starts on the test's own thread, before the worker, so the pipe is already
        // there when the test ticks the timer; without a server the tick returns at once and takes
        // nothing.
        m_listening = m_server.Listen(CMainFrame::kPipeName);
        if (m_listening) {
            m_thread = std::thread([this, connections = std::move(connections)] {
                for (const auto& messages : connections) {
                    // A wait that times out or is cancelled gives a pipe that is not open, which
                    // ends the worker. An open one is closed at the end of each round, when it
                    // goes out of scope, and that is how the frame sees the connection end.
                    platform::LocalPipe pipe = m_server.Accept(10000);
                    if (!pipe.IsOpen()) {
                        return;
                    }
                    for (const std::string& message : messages) {
                        pipe.Write(message, 5000);
                    }
                }
            });
        }
    }
    // Cancel comes before join, so that a worker still waiting in Accept does not hold up the test
    // for the rest of its ten seconds. The server is closed only when the worker no longer uses
    // it. If listening failed, no thread was started and there is nothing to join.
    ~TerminalPipe()
    {
        m_server.Cancel();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_server.Close();
    }
    bool IsListening() const { return m_listening; }

private:
    platform::LocalPipeServer m_server;
    std::thread m_thread;
    bool m_listening = false;
};

// Encrypts one field as the terminal does. Base64 text contains neither '_' nor ';', which leaves
// these free to separate fields and items.
std::string Item(const std::string& plain)
{
    CItemCipher cipher(ItemKeyText());
    return cipher.EncryptToBase64(plain, static_cast<int>(plain.size()));
}

// Builds a complete job. The three elements are present even when their text is empty, which the
// intake accepts; a missing element it does not.
std::string Job(const std::string& type, const std::string& files, const std::string& receipts)
{
    return "<?xml version=\"1.0\"?><XMLData><PrintType>" + type + "</PrintType><FileInfo>" + files +
           "</FileInfo><IttInfo>" + receipts + "</IttInfo></XMLData>";
}

class Pipe : public FrameTest {
protected:
    // With no terminal here each run's first ticket is told as not sent (61228) and recorded.
    platform::MessageBoxScript m_boxes;

    // One tick of timer 3 against a terminal that serves these messages on one connection.
    void Deliver(const std::vector<std::string>& messages)
    {
        // The terminal lives for this one tick. OnTimer does its work before it returns, so a test
        // can look at the frame's lists straight afterwards.
        TerminalPipe terminal({messages});
        ASSERT_TRUE(terminal.IsListening());
        m_frame->OnTimer(CMainFrame::kTimerPipePoll);
    }
};

// The part of a TicketJob that comes from the message, with a comparison of its own. Result,
// document and the printed mark are checked separately where they matter.
struct Ticket {
    std::string ticketNo, pnr, fare, receiptNo;
    bool operator==(const Ticket&) const = default;
};

std::vector<Ticket> Tickets(const std::vector<TicketJob>& jobs)
{
    std::vector<Ticket> out;
    for (const TicketJob& job : jobs) {
        out.push_back({job.ticketNo, job.pnr, job.fare, job.receiptNo});
    }
    return out;
}

// GoogleTest finds this through the argument's namespace and uses it to show tickets in failure
// messages, so it must stay in the same namespace as Ticket.
void PrintTo(const Ticket& t, std::ostream* os)
{
    *os << "{" << t.ticketNo << "," << t.pnr << "," << t.fare << "," << t.receiptNo << "}";
}

// One job message and what it must leave behind: kind is the expected print type, and tickets
// holds the expected records in the order of the items, before the run takes any.
struct JobCase {
    const char* name;
    std::string type;
    int kind;
    std::vector<std::vector<std::string>> items; // plain fields of each item
    std::vector<Ticket> tickets;
    // The box the first ticket gives: the terminal is not connected, unless the panel refuses
    // the ticket's entry first.
    uint32_t message = 61228;
};

// The fixture already brings its GoogleTest base, so only the parameter interface is added.
class PipeJob : public Pipe, public testing::WithParamInterface<JobCase> {};

TEST_P(PipeJob, FillsTheRunListsInItemOrder)
{
    const JobCase& c = GetParam();
    std::string files = " ; ";  // empty pieces are dropped
    for (const auto& fields : c.items) {
        std::string item;
        for (const std::string& field : fields) {
            // Each field is encrypted by itself and then joined, so {ticket, "9"} becomes two
            // Base64 texts with '_' between them. The doubled ';' after an item adds one more
            // empty piece to be dropped.
            item += (item.empty() ? "" : "_") + Item(field);
        }
        files += item + ";;";
    }
    const std::string receipts = Item("1234567890") + ";;" + Item("1234567891") + ";";
    m_frame->DoneTickets().push_back(TicketJob{});  // a previous run's list is cleared
    // The run's first ticket is the last item.
    Deliver({Job(c.type, files, receipts)});

    EXPECT_EQ(m_frame->PrintType(), c.kind);
    // The run works from the back of the list. With the items ABC12, the ticket number and ABCDEF,
    // ABCDEF has been tried and recorded as done, while ABC12 and the ticket number still wait in
    // their order.
    std::vector<Ticket> pending = c.tickets;
    const Ticket first = pending.back();
    pending.pop_back();
    EXPECT_EQ(Tickets(m_frame->PendingTickets()), pending);
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_EQ(Tickets(m_frame->DoneTickets()).front(), first);
    EXPECT_EQ(m_frame->DoneTickets().front().result, "Not sent");
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(c.message));
    ASSERT_EQ(m_frame->ReceiptNumbers().size(), 2u);
    EXPECT_EQ(m_frame->ReceiptNumbers()[0].receiptNo, "1234567890");
    EXPECT_EQ(m_frame->ReceiptNumbers()[1].receiptNo, "1234567891") << "the run takes the last first";
    EXPECT_EQ(m_frame->IsPipeRun(), !pending.empty()) << "the run ends with its last ticket";
    ASSERT_NE(m_frame->ItemCipher(), nullptr);
    // The run's dialog shows the total and the first ticket's result.
    QDialog* dialog = c.kind == 0 ? static_cast<QDialog*>(m_frame->VoucherDialog()) : m_frame->TicketPrintDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const int total = c.kind == 0 ? int(CDlgVoucherInvalid::kTotal) : int(CDlgTicketPrint::kTotal);
    // The total counts every item of the job, the one already tried included.
    EXPECT_EQ(platform::GetDlgItem(dialog, total)->property("text").toString().toStdString(),
              std::to_string(c.tickets.size()));
    EXPECT_EQ(c.kind == 0 ? m_frame->VoucherDialog()->Text(0, 1) : m_frame->TicketPrintDialog()->Text(0, 1),
              first.ticketNo);
}

const std::string kTicket = "7841234567890";

// Types 1, 3, 5 and 7 take one field per item, and 2, 4, 6 and 8 take two, the second being the
// fare; type 0 takes a ticket and a receipt number. A single field may be either a ticket number
// or a PNR: ABC12 lands in pnr, the thirteen digits in ticketNo. An item with the wrong number of
// fields still gives a record, but an empty one. When that is the last item it is tried first and
// refused at the entry, hence 61234 and 61232 in place of 61228.
INSTANTIATE_TEST_SUITE_P(Pipe, PipeJob,
    testing::Values(
        JobCase{"DomesticPnrAndTicket", "Domestic", 1, {{"ABC12"}, {kTicket}, {"ABCDEF"}},
                {{"", "ABC12", "", ""}, {kTicket, "", "", ""}, {"", "ABCDEF", "", ""}}},
        JobCase{"International", "International", 2, {{kTicket, "1200.00"}},
                {{kTicket, "", "1200.00", ""}}},
        JobCase{"OverdueDomestic", "OverdueDome", 3, {{kTicket}}, {{kTicket, "", "", ""}}},
        JobCase{"OverdueInternational", "OverdueInter", 4, {{kTicket, "80"}}, {{kTicket, "", "80", ""}}},
        JobCase{"DomesticWithNumbers", "DomItt", 5, {{kTicket}}, {{kTicket, "", "", ""}}},
        JobCase{"InternationalWithNumbers", "InterItt", 6, {{kTicket, "9"}}, {{kTicket, "", "9", ""}}},
        JobCase{"OverdueDomesticWithNumbers", "OverDomItt", 7, {{"XYZ99"}}, {{"", "XYZ99", "", ""}}},
        JobCase{"OverdueInternationalWithNumbers", "OverInterItt", 8, {{kTicket, "9"}}, {{kTicket, "", "9", ""}}},
        // Lower case is another name: the run voids receipts.
        JobCase{"LowerCaseIsVoid", "domestic", 0, {{kTicket, "1234567890"}}, {{kTicket, "", "", "1234567890"}}},
        JobCase{"UnknownIsVoid", "Void", 0, {{kTicket, "1234567890"}, {kTicket}},
                {{kTicket, "", "", "1234567890"}, {}}, 61234},
        JobCase{"WrongFieldCountGivesAnEmptyRecord", "Domestic", 1, {{kTicket, "1"}, {"A", "B", "C"}}, {{}, {}}, 61232}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipe, AFieldThatDoesNotDecryptIsEmptyButTheRecordStays)
{
    // The first field is not the cipher's output. The item still has its two fields, so the fare
    // keeps its place and only the ticket number is lost.
    Deliver({Job("International", "bm90IGFuIGl0ZW0=_" + Item("100"), "")});
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_EQ(m_frame->DoneTickets()[0].ticketNo, "");
    EXPECT_EQ(m_frame->DoneTickets()[0].fare, "100");
    EXPECT_TRUE(m_frame->ReceiptNumbers().empty());
}

TEST_F(Pipe, AJobWithoutOneOfItsElementsIsNeitherJobNorCommand)
{
    const std::string files = Item(kTicket);
    // One message for each missing element, then one cut off in the middle of a tag. An empty
    // <IttInfo/> counts as present, so the second and third fail only for the element they lack.
    for (const std::string& message : std::vector<std::string>{
             "<XMLData><PrintType>Domestic</PrintType><FileInfo>" + files + "</FileInfo></XMLData>",
          "<XMLData><PrintType>Domestic</PrintType><IttInfo/></XMLData>",
          "<XMLData><FileInfo>" + files + "</FileInfo><IttInfo/></XMLData>", std::string("<XMLData><Print")}) {
        SCOPED_TRACE(message);
        // A job that was taken would clear the lists, so this ticket shows whether the message was
        // left alone. It is put in anew for each message.
        TicketJob kept;
        kept.ticketNo = kTicket;
        m_frame->PendingTickets().push_back(kept);
        Deliver({message});
        EXPECT_EQ(m_frame->PendingTickets().size(), 1u) << "the lists stay";
        m_frame->PendingTickets().clear();
        EXPECT_FALSE(m_frame->IsPipeRun());
        EXPECT_FALSE(m_frame->isVisible());
        EXPECT_FALSE(m_frame->OptionSheet()->isVisible());
    }
    // The cipher is made when a job is taken. That it is still null after all four shows that none
    // got that far.
    EXPECT_EQ(m_frame->ItemCipher(), nullptr);
}

// A job padded with blanks inside its last element to `size` bytes.
std::string JobOfSize(size_t size)
{
    const std::string head = Job("Domestic", Item(kTicket), "");
    const std::string tail = "</IttInfo></XMLData>";
    // The closing tags are cut off, blanks are added and the tags put back, so the XML stays well
    // formed. The size asked for must be at least that of the plain job, because the unsigned
    // subtraction would wrap round to a huge count.
    std::string job = head.substr(0, head.size() - tail.size());
    job.append(size - job.size() - tail.size(), ' ');
    return job + tail;
}

TEST_F(Pipe, AMessageOfTheLimitIsTakenWholeAndOneByteMoreIsRefused)
{
    Deliver({JobOfSize(51200)});
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_EQ(m_frame->DoneTickets()[0].ticketNo, kTicket);

    // The first job left its lists and print type behind. They are reset so that the checks below
    // can only see the second one; -1 is the value before any job, as 0 already means voiding.
    m_frame->ClearRun();
    m_frame->SetPipeRun(false);
    m_frame->SetPrintType(-1);
    const size_t logged = m_frame->LogEntries().size();
    Deliver({JobOfSize(51201)});
    EXPECT_TRUE(m_frame->PendingTickets().empty());
    EXPECT_EQ(m_frame->PrintType(), -1);
    ASSERT_EQ(m_frame->LogEntries().size(), logged + 1);
    // The refusal is not silent: exactly one log entry is added, and it names the size that was
    // received.
    EXPECT_NE(m_frame->LogEntries().back().message.find("51201"), std::string::npos)
        << m_frame->LogEntries().back().message;
}

TEST_F(Pipe, TheTextEndsAtItsFirstZeroByte)
{
    // The zero is added as a string of its own because a literal with a zero inside would end
    // there when appended. The command behind it must have no effect: the job runs and the
    // settings stay hidden.
    Deliver({Job("International", Item(kTicket) + "_" + Item("5"), "") + std::string(1, '\0') + "-s:"});
    EXPECT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_FALSE(m_frame->OptionSheet()->isVisible());
}

TEST_F(Pipe, OneMessageIsTakenPerTick)
{
    // Both messages go out on one connection. Had the second been taken as well, the print type
    // would be 2 and the fare 5.
    Deliver({Job("Domestic", Item(kTicket), ""), Job("International", Item(kTicket) + "_" + Item("5"), "")});
    EXPECT_EQ(m_frame->PrintType(), 1);
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_EQ(m_frame->DoneTickets()[0].fare, "");
}

TEST_F(Pipe, ATickWithoutAServerReturnsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    m_frame->OnTimer(CMainFrame::kTimerPipePoll);
    // Half a second lies well below the one second that a read would wait, so passing means that
    // no read was begun.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "a read would wait 1 s";
    EXPECT_EQ(m_frame->PrintType(), -1);
    EXPECT_EQ(m_frame->ItemCipher(), nullptr);
}

TEST_F(Pipe, CommandsShowTheFrameOrTheSettings)
{
    // The settings are shown first, so that finding them hidden afterwards is the work of the
    // command.
    m_frame->OptionSheet()->show();
    // Two answers, for the two boxes of this test: the job that cannot go out, and the empty entry
    // at the end.
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    Deliver({"-t:7841234567890"});
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->OptionSheet()->isVisible());
    // The panel takes the numbers as an e-ticket itinerary job and runs it at once; with no
    // terminal the job is told it cannot go out.
    CLeftView& left = *m_frame->GetLeftView();
    EXPECT_EQ(left.GetFunction(), 61211);
    EXPECT_EQ(left.EntryText(), "7841234567890");
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(61228));
    EXPECT_TRUE(left.ControlsEnabled());

    Deliver({"-s:"});
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_TRUE(m_frame->OptionSheet()->isVisible());
    // The command picks the tab itself; a new sheet opens on the first one.
    EXPECT_EQ(m_frame->OptionSheet()->CurrentTab(), 1) << "the itinerary page";
    EXPECT_TRUE(m_frame->OptionSheet()->ExitOnClose());

    Deliver({"-i:"});
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->OptionSheet()->isVisible());
    // An unknown letter and a command without its colon are both ignored. The box count of 2
    // further down confirms it: "-t" raised none.
    Deliver({"-x:"});
    Deliver({"-t"});
    EXPECT_TRUE(m_frame->isVisible());

    // With nothing after the colon the panel still gets the job, but its own check of the entry
    // turns it away.
    Deliver({"-t:"});
    ASSERT_EQ(m_boxes.Shown().size(), 2u) << "the entry refuses it";
    EXPECT_EQ(m_boxes.Shown()[1].text, platform::LoadString(61232));
}

TEST_F(Pipe, AReprintJobLooksEachTicketUpInTheStore)
{
    // The first delivery finds neither ticket in the store. The lists are filled from the message
    // as for any job, but no record comes back, so there is nothing to print.
    const std::string job = Job("PrintAgain", Item("ABC12") + ";" + Item(kTicket) + "_" + Item("300"), Item("1234567890"));
    m_boxes.Answer({platform::IDOK});
    Deliver({job});
    EXPECT_EQ(m_frame->PrintType(), 9);
    EXPECT_EQ(Tickets(m_frame->PendingTickets()), (std::vector<Ticket>{{"", "ABC12", "", ""}, {kTicket, "", "300", ""}}));
    EXPECT_EQ(m_frame->ReceiptNumbers().size(), 1u);
    EXPECT_FALSE(m_frame->IsPipeRun()) << "no run is started";
    ASSERT_NE(m_frame->TicketPrintDialog(), nullptr);
    EXPECT_FALSE(m_frame->TicketPrintDialog()->isVisible()) << "hidden again with nothing to print";
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "All these tickets are successfully printed!");

    // A stored record comes back as it was kept, document and receipt number with it.
    const TicketJob stored{kTicket, "", "300", "Succeed", true, "<TKT>kept</TKT>", "1234567001"};
    ASSERT_TRUE(CTicketInfoStore::GetInstance()->SaveTicketInfo(stored));
    // The same job again, now with one of its two tickets in the store. Only that one comes back,
    // so the done list and the dialog have one row, and the unknown PNR is passed over without a
    // box.
    Deliver({job});
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    const TicketJob& back = m_frame->DoneTickets()[0];
    EXPECT_EQ(Tickets({back}), Tickets({stored}));
    EXPECT_EQ(back.document, stored.document);
    EXPECT_EQ(back.result, "Succeed");
    EXPECT_TRUE(back.printed);
    CDlgTicketPrint* dialog = m_frame->TicketPrintDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->Text(0, CDlgTicketPrint::kTicketColumn), kTicket);
    EXPECT_EQ(dialog->Text(0, CDlgTicketPrint::kReceiptColumn), "1234567001");
    EXPECT_TRUE(dialog->IsFilled());
    EXPECT_EQ(m_boxes.Shown().size(), 1u) << "no further box";
}

// SelectXmlText is static and works on the text alone, so this needs no frame and no pipe.
TEST(PipeXml, SelectXmlTextGivesTheFirstNodesText)
{
    // A path may also name a later node or an attribute. No match, a broken path, an empty text
    // and XML that does not parse all give the same empty string, so a caller cannot tell them
    // apart, nor from an element that is there but empty.
    const std::string xml = "<r><e>one</e><e>two</e><f a=\"x\"/></r>";
    EXPECT_EQ(CMainFrame::SelectXmlText(xml, "/r/e"), "one");
    EXPECT_EQ(CMainFrame::SelectXmlText(xml, "//e[2]"), "two");
    EXPECT_EQ(CMainFrame::SelectXmlText(xml, "/r/f/@a"), "x");
    EXPECT_EQ(CMainFrame::SelectXmlText(xml, "/r/g"), "");
    EXPECT_EQ(CMainFrame::SelectXmlText(xml, "/r/["), "");
    EXPECT_EQ(CMainFrame::SelectXmlText("", "/r/e"), "");
    EXPECT_EQ(CMainFrame::SelectXmlText("<r><e>one</r>", "/r/e"), "");
}

} // namespace
