// The print run through the frame against the stand-in terminal (FakeKavlo3): every command
// goes out as an encrypted statement, which the test reads as the host would, and is answered
// with a host envelope through the session's CPReceive.
#include "CombrelTestSupport.h"

#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/Statement.h"
#include "combrel/core/TicketInfoStore.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;
// The numbers differ only in their last two digits, so a range entry can cover them: the first
// number followed by 03 stands for all three.
const std::string kT1 = "7812345678901", kT2 = "7812345678902", kT3 = "7812345678903";
const std::string kReceiptHeader =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?><?xml-stylesheet type=\"text/xsl\" href=\"INV.xsl\"?>";

// Builds an envelope marked as neither encrypted nor compressed, so the payload can be written in
// clear. The payload goes into an element named after the service type, and an empty reason leaves
// out ErrorReason altogether.
std::string Envelope(const std::string& serviceType, const std::string& payload, const std::string& flag = "S",
                     const std::string& reason = "")
{
    return "<Response><Flag>" + flag + "</Flag>" + (reason.empty() ? "" : "<ErrorReason>" + reason + "</ErrorReason>") +
           "<Encryption>N</Encryption><Method>0</Method><ServiceType>" + serviceType + "</ServiceType><COMPRESS>N" +
           "</COMPRESS><" + serviceType + ">" + payload + "</" + serviceType + "></Response>";
}

std::string Receipt(const std::string& ticket)
{
    return Envelope("RECEIPT", "<TKTN>" + ticket + "</TKTN><AMOUNT>1200</AMOUNT>");
}

// Both ends of a run are replaced: the host by m_terminal and the receipt printer by a function
// that records documents and plays back m_printResults. A test alternates Create, Sent and Answer,
// since a command goes out only after the reply to the one before.
class PrintRun : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_terminal.Started());
        // Receipt numbers run from 1 to 200 and the next one is 5, which is why the first
        // statements below carry 0000000005.
        WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=5\r\n");
        // The frame was made by FrameTest::SetUp, before this file was written, so the cache is
        // dropped and the engine reads its settings and numbers again.
        platform::ResetProfileCacheForTests();
        Engine().LoadSettings();
        Engine().UpdateReceiptNumbers(0);
        m_frame->SetReceiptPrinter([this](const std::string& document) {
            m_printed.push_back(document);
            // Results are used up from the front, one for each print. Once the list is empty every
            // print succeeds with 1.
            const int result = m_printResults.empty() ? 1 : m_printResults.front();
            if (!m_printResults.empty()) {
                m_printResults.erase(m_printResults.begin());
            }
            return result;
        });
        // The session is added before the frame connects. Its 12 is the address that every Reply
        // in these tests is sent to.
        m_terminal.AddSession(12, 5);
        m_frame->OnConnectTerminal();
        ASSERT_EQ(m_frame->ConnManager().IsAttached(), 1);
        ASSERT_EQ(m_terminal.Status(6), 1);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ConnManager().GetCurrentSession() != nullptr; }));
        // Marks where the call log stands after the set-up, so that the first Sent() returns only
        // what the test itself caused.
        m_logged = m_terminal.CallLog().size();
    }

    CItinProcess& Engine() { return m_frame->ItinProcess(); }
    // Both the id and the interval must match, so a timer running with another interval does not
    // count.
    bool Running(int id, int milliseconds)
    {
        const auto timers = m_frame->RunningTimers();
        return std::find(timers.begin(), timers.end(), std::pair<int, int>{id, milliseconds}) != timers.end();
    }
    CLeftView& Left() { return *m_frame->GetLeftView(); }

    // The commands sent since the last call, read as the host reads the statements.
    Calls Sent() { return SentCommands(m_terminal, m_logged); }
    // The host's reply, handled once the engine has it.
    void Answer(const std::string& reply)
    {
        // The ASSERTs leave only this helper, so after a failure the calling test carries on with
        // its next line.
        ASSERT_EQ(m_frame->ConnManager().IsBusy(), 1) << "a command is out";
        ASSERT_EQ(m_terminal.Reply(0, 12, QByteArray::fromStdString(reply)), 1);
        // The wait ends as soon as the engine's last reply equals this text. Two equal replies in
        // a row would therefore pass without waiting for the second, so successive replies have to
        // differ.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Engine().LastReply() == reply; })) << reply;
    }
    // The function is chosen before the boxes are filled. With the default empty receipt box a job
    // takes its number from the counter; the void test passes its number explicitly.
    void Create(int function, const std::string& entry, const std::string& receipts = "")
    {
        Left().SelectFunction(function);
        Left().SetEntryText(entry);
        Left().SetReceiptBoxText(receipts);
        ASSERT_TRUE(m_frame->GetLeftView()->OnCreateJob());
    }
    std::string IniNext()
    {
        // The value must come from the file, to show that the counter was saved and not only kept
        // in memory.
        platform::ResetProfileCacheForTests();
        return platform::ReadProfileString("RECEIPT", "RECEIPTNONEXT", "", ProgramFolder() + "/Itinerary.ini");
    }

    FakeTerminal m_terminal;
    platform::MessageBoxScript m_boxes;
    size_t m_logged = 0;
    std::vector<std::string> m_printed;
    std::vector<int> m_printResults;
};

TEST_F(PrintRun, OneTicketIsShownWithoutPrintingAndEachOfThreeIsPrinted)
{
    // The dash in the entry is dropped on the way: the statement carries the plain 13 digits.
    Create(61208, "781-2345678901");
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV 7812345678901,{ITTN=0000000005}"});
    EXPECT_FALSE(Left().ControlsEnabled()) << "until the reply";
    Answer(Receipt(kT1));
    // Only the payload element is kept, inside a bare Response; the flag, encryption and
    // compression fields of the envelope are gone.
    EXPECT_EQ(m_frame->ShownDocuments(),
              Calls{kReceiptHeader + "<Response><RECEIPT><TKTN>" + kT1 + "</TKTN><AMOUNT>1200</AMOUNT></RECEIPT></Response>"});
    EXPECT_TRUE(m_printed.empty()) << "the user prints it from the list";
    EXPECT_EQ(Engine().GetNextReceiptNo(), "0000000006");
    EXPECT_EQ(IniNext(), "0000000006");
    EXPECT_EQ(m_frame->LogEntries().back().message, kT1 + "  0000000005");
    EXPECT_EQ(m_frame->LogEntries().back().function, platform::LoadString(61208));
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);
    EXPECT_TRUE(Left().ControlsEnabled());
    EXPECT_EQ(Sent(), Calls{});
    m_frame->PrintReceiptAt(0);
    EXPECT_EQ(m_printed.size(), 1u);
    // The star marks a ticket whose receipt has been printed.
    EXPECT_EQ(Left().ListLines(), Calls{kT1 + " *"});

    m_printed.clear();
    // The last two digits give the end of a range: 7812345678901 and 03 mean the tickets ending in
    // 01, 02 and 03.
    Create(61208, "781234567890103");
    for (const std::string& ticket : {kT1, kT2, kT3}) {
        const std::string receipt = ticket == kT1 ? "0000000006" : ticket == kT2 ? "0000000007" : "0000000008";
        // Sent() holds exactly one statement in each round, so the next ticket waits for the reply
        // to the one before. The numbers go on from the first job, 6 to 8, and leave 9 as the
        // next.
        EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + ticket + ",{ITTN=" + receipt + "}"});
        Answer(Receipt(ticket));
    }
    EXPECT_EQ(m_printed.size(), 3u) << "each as its reply arrives";
    // Three and not four: the document of the earlier job is no longer in the list.
    EXPECT_EQ(m_frame->Documents().size(), 3u);
    EXPECT_EQ(Left().ListLines(), (Calls{kT1 + " *", kT2 + " *", kT3 + " *"}));
    EXPECT_EQ(IniNext(), "0000000009");
    EXPECT_EQ(Sent(), Calls{});
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(PrintRun, APnrFetchesItsTicketsThenOneItineraryEach)
{
    Create(61211, "ABC123");
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipB}"});
    // The host names the ticket ending in 02 first and with a dash, yet the requests below go out
    // for 01 first and without dashes.
    Answer(Envelope("DETRCN", "<TICKET><TKTN>781-2345678902</TKTN></TICKET><TICKET><TKTN>" + kT1 + "</TKTN></TICKET>"));
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-ITIN:TN/" + kT1 + ",{system=tipB;language=CN;ET=Y}"});
    Answer(Envelope("ITINERARY", "<TKTN>" + kT1 + "</TKTN>"));
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-ITIN:TN/" + kT2 + ",{system=tipB;language=CN;ET=Y}"});
    Answer(Envelope("ITINERARY", "<TKTN>" + kT2 + "</TKTN>"));
    EXPECT_EQ(Sent(), Calls{});
    EXPECT_EQ(m_frame->ShownDocuments().size(), 2u);
    EXPECT_EQ(m_frame->Documents().size(), 2u);
    EXPECT_EQ(Left().ListLines(), (Calls{kT1, kT2}));
    EXPECT_TRUE(m_printed.empty());

    // A click on a line shows its document again.
    m_frame->show();
    // The click needs a window that is really laid out, because its position is taken from the
    // row's rectangle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    auto* list = qobject_cast<QTableWidget*>(Left().Control(CLeftView::kList));
    ASSERT_NE(list, nullptr);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
    // Showing a document again adds to the record of shown documents; the list of documents itself
    // stays at two.
    ASSERT_EQ(m_frame->ShownDocuments().size(), 3u);
    EXPECT_EQ(m_frame->ShownDocuments()[2], m_frame->Documents()[0]);
}

TEST_F(PrintRun, GetFareFetchesTheItineraryOfOneTicketAndPutsItsAmountIntoTheFareBox)
{
    Left().SelectFunction(61444);
    Left().UpdateControls();
    Left().EnableControls(true);
    Left().SetEntryText(kT1);
    // Under this function the kPrintAll button is the one that fetches the fare.
    auto* getFare = qobject_cast<QPushButton*>(Left().Control(CLeftView::kPrintAll));
    ASSERT_NE(getFare, nullptr);
    ASSERT_TRUE(getFare->isEnabled());
    getFare->click();
    // The statement is the same as for an itinerary in a PNR run. Only the handling of the reply
    // differs: the amount goes into the box and no document is shown.
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-ITIN:TN/" + kT1 + ",{system=tipB;language=CN;ET=Y}"});
    EXPECT_FALSE(Left().ControlsEnabled());
    Answer(Envelope("ITINERARY", "<TKTN>" + kT1 + "</TKTN><AMOUNT>1234.56</AMOUNT>"));
    EXPECT_EQ(Left().FareBoxText(), "1234.56");
    EXPECT_TRUE(Left().ControlsEnabled());
    EXPECT_TRUE(m_frame->ShownDocuments().empty()) << "the fare's itinerary is not shown";
    EXPECT_EQ(Sent(), Calls{});
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(PrintRun, AVoidWithoutETicketDataIsRepeatedOnceAsAnOverdueVoid)
{
    Create(61209, kT1, "0123456001");
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-VTINV " + kT1 + ",{ITTN=0123456001}"});
    // Not decoded: the frame starts the overdue void at once.
    ASSERT_EQ(m_terminal.Reply(0, 12, "ET PASSENGER DATA NOT FOUND"), 1);
    // The frame reacts by itself, so the test waits for the engine to change mode instead of using
    // Answer.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Engine().GetMode() == 61485; }));
    EXPECT_EQ(Left().GetFunction(), 61485);
    // The second attempt keeps both the ticket and the receipt number and changes only the
    // command, from VTINV to VHINV.
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-VHINV " + kT1 + ",{ITTN=0123456001}"});
    // The trailing blank sets this reply apart from the first one, so the wait in Answer and the
    // error document below can only be met by it.
    Answer("ET PASSENGER DATA NOT FOUND ");
    EXPECT_EQ(Sent(), Calls{}) << "once only";
    ASSERT_EQ(m_frame->ShownDocuments().size(), 1u);
    EXPECT_EQ(m_frame->ShownDocuments()[0], CItinProcess::ErrorDocument("ET PASSENGER DATA NOT FOUND "));
}

TEST_F(PrintRun, APipeRunRetriesATicketWithTheNextReceiptAndStopsWhenTheyRunOut)
{
    m_frame->SetPrintType(5);
    // Both lists are worked from the back: the ticket ending in 01 and the receipt 0000000101
    // stand last and go out first.
    m_frame->PendingTickets() = {TicketJob{kT2, "", "", "", false, "", ""}, TicketJob{kT1, "", "", "", false, "", ""}};
    m_frame->ReceiptNumbers() = {{"0000000102", ""}, {"0000000101", ""}};
    m_frame->SetPipeRun(true);
    m_frame->StartNextTicket();
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + kT1 + ",{ITTN=0000000101}"});
    // The host names both the receipt and the ticket: the ticket stays, the receipt is used.
    Answer(Envelope("RECEIPT", "", "F", "RECEIPT 0000000101 USED FOR " + kT1));
    EXPECT_EQ(m_frame->PendingTickets().size(), 2u);
    ASSERT_EQ(m_frame->UsedReceiptNumbers().size(), 1u);
    EXPECT_EQ(m_frame->UsedReceiptNumbers()[0].result, "RECEIPT 0000000101 USED FOR " + kT1);
    // The next attempt is left to timer 102, after a second. The test calls OnTimer itself instead
    // of waiting.
    EXPECT_TRUE(Running(102, 1000));
    m_frame->OnTimer(102);
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + kT1 + ",{ITTN=0000000102}"});
    Answer(Receipt(kT1));
    ASSERT_EQ(m_frame->DoneTickets().size(), 1u);
    EXPECT_TRUE(m_frame->DoneTickets()[0].printed);
    EXPECT_EQ(m_frame->DoneTickets()[0].result, "Succeed");
    EXPECT_EQ(m_frame->DoneTickets()[0].receiptNo, "0000000102");
    // Both numbers are gone after one printed ticket: the first was refused by the host and the
    // second was used.
    EXPECT_TRUE(m_frame->ReceiptNumbers().empty());
    EXPECT_EQ(IniNext(), "0000000005") << "the run's own numbers leave the counter alone";
    EXPECT_TRUE(m_printed.empty());
    // The printed ticket is kept encrypted beside the program for a later reprint, which
    // prints its document and then drops the record.
    TicketJob stored, key;
    // The ticket number alone is enough to find the record; the other fields of the key stay
    // empty.
    key.ticketNo = kT1;
    ASSERT_TRUE(CTicketInfoStore::GetInstance()->LoadTicketInfo(key, stored));
    EXPECT_EQ(stored.receiptNo, "0000000102");
    EXPECT_EQ(stored.document, m_frame->DoneTickets()[0].document);
    EXPECT_FALSE(stored.document.empty());
    // The file is named after the ticket, but its content must not show the number in clear.
    EXPECT_EQ(testsupport::ReadFile(ProgramFolder() + "/TicketInfo/" + kT1).find(kT1), std::string::npos);
    EXPECT_TRUE(m_frame->ReprintTicket(kT1, ""));
    EXPECT_EQ(m_printed, Calls{stored.document});
    EXPECT_FALSE(CTicketInfoStore::GetInstance()->LoadTicketInfo(key, stored));
    m_printed.clear();

    // The second ticket finds no receipt number left.
    m_boxes.Answer({platform::IDOK});
    // The ticket ending in 02 is still pending, so the run stops for want of a number and not for
    // want of work.
    m_frame->OnTimer(102);
    EXPECT_EQ(Sent(), Calls{});
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "\xB5\xB1\xC7\xB0\xB1\xA8\xCF\xFA\xC6\xBE\xD6\xA4\xBA\xC5\xB2\xBB\xD7\xE3\xA3\xA1");
    EXPECT_FALSE(m_frame->IsPipeRun());
    EXPECT_FALSE(m_frame->IsBusy());
}

TEST_F(PrintRun, APrintErrorThenASecondOneGivesUpAndEmptiesTheLists)
{
    // The printer's result also serves as the id of the string shown to the user, as the message
    // texts below check.
    m_printResults = {61291, 61291};
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    Create(61208, "781234567890103");
    EXPECT_EQ(Sent().size(), 1u);
    Answer(Receipt(kT1));
    ASSERT_EQ(m_boxes.Shown().size(), 2u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(61291) + platform::LoadString(61252));
    EXPECT_EQ(m_boxes.Shown()[0].Buttons(), platform::MB_OKCANCEL);
    EXPECT_EQ(m_boxes.Shown()[1].text, platform::LoadString(61291) + "\r\n" + platform::LoadString(61460));
    // OK in the first box prints the same document again. The second failure is only reported, so
    // the count stops at two.
    EXPECT_EQ(m_printed.size(), 2u);
    EXPECT_TRUE(Engine().Tickets().empty());
    // The tickets ending in 02 and 03 are never requested, although they belonged to the entered
    // range.
    EXPECT_EQ(Sent(), Calls{}) << "the job ends";
    EXPECT_EQ(Left().ListLines(), Calls{kT1});
    EXPECT_TRUE(Left().ControlsEnabled());

    // An error, then OK, then a print that works.
    m_printResults = {61291, 1};
    m_boxes.Answer({platform::IDOK});
    Create(61208, "781234567890203");
    EXPECT_EQ(Sent().size(), 1u);
    Answer(Receipt(kT2));
    // Two prints from the first job and two from this one, the failed try and the one that worked.
    EXPECT_EQ(m_printed.size(), 4u);
    EXPECT_EQ(Left().ListLines(), (Calls{kT2 + " *", kT3}));
    // Numbers 5 and 6 went to the tickets ending in 01 and 02, so a receipt whose print failed
    // does not give its number back.
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + kT3 + ",{ITTN=0000000007}"}) << "the job goes on";
}

TEST_F(PrintRun, ATicketIsBeepedAndHandedToTheConsoleAndARefusalIsShownWithoutEndingTheRun)
{
    ConsoleStandIn& console = *ConsoleStandIn::Instance();
    std::vector<std::pair<unsigned, unsigned>> beeps;
    platform::SetBeepSink([&](unsigned hz, unsigned ms) { beeps.emplace_back(hz, ms); });
    Create(61210, "ABC123");
    EXPECT_EQ(Sent().size(), 1u);
    // The name is in GBK bytes, which must reach the console unchanged.
    Answer(Envelope("PNR", "<NAME>\xD5\xC5\xC8\xFD</NAME>"));
    ASSERT_EQ(console.Jobs().size(), 1u);
    EXPECT_EQ(console.Jobs()[0].type, 7788);
    ASSERT_FALSE(m_frame->Documents().empty());
    EXPECT_EQ(console.Jobs()[0].text.toStdString(), m_frame->Documents().back()) << "GBK bytes as they stand";
    EXPECT_EQ(beeps, (std::vector<std::pair<unsigned, unsigned>>{{1000, 100}}));
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_TRUE(Left().ControlsEnabled());

    // The console answers with an error this time. The raised error ends up in a message box that
    // carries its code and the console's own text.
    console.FailSubmits("BrimquellPrinterServerConsole.Error.Failed", "the ticket printer is off");
    m_boxes.Answer({platform::IDOK});
    Create(61210, "ABC124");
    EXPECT_EQ(Sent().size(), 1u);
    Answer(Envelope("PNR", "<NAME>B</NAME>"));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_NE(m_boxes.Shown()[0].text.find("error code: 0x80004005"), std::string::npos) << m_boxes.Shown()[0].text;
    EXPECT_NE(m_boxes.Shown()[0].text.find("the ticket printer is off"), std::string::npos);
    // The wait for the host must be over even though the hand-over failed, or no further job could
    // be started.
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);
    EXPECT_TRUE(Left().ControlsEnabled()) << "the run goes on";
    platform::SetBeepSink({});
}

TEST_F(PrintRun, TheReplyTimeOutEndsTheWait)
{
    Create(61211, kT1);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(Running(2, 40000));
    m_boxes.Answer({platform::IDOK});
    // The 40-second timer is fired by hand, so the test does not have to wait for it.
    m_frame->OnTimer(2);
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, m_frame->ReplyTimeoutText());
    // A late reply finds no command out.
    m_terminal.Reply(0, 12, QByteArray::fromStdString(Envelope("ITINERARY", "<LATE/>")));
    // The condition is never true: the call only keeps the program running for 300 ms, so that a
    // late reply has the time to arrive.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    // An empty last reply shows that the late envelope never reached the engine.
    EXPECT_EQ(Engine().LastReply(), "");
    EXPECT_TRUE(m_frame->ShownDocuments().empty());
}

using NoSession = FrameTest;

TEST_F(NoSession, RunFunctionSendsNothingAndSaysSo)
{
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    // Without an attached session the call fails before anything is queued, so no ticket is left
    // behind for a later run.
    EXPECT_FALSE(m_frame->RunFunction(61208, 61242, kT1, "", ""));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, platform::LoadString(61228));
    EXPECT_TRUE(m_frame->ItinProcess().Tickets().empty());
}

} // namespace
