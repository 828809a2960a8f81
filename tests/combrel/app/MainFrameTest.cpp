// The main frame in-process: creation order, panes, menu, timers, run state, the reply
// time-out, the log folder opener and closing.
#include "CombrelTestSupport.h"

#include "combrel/app/BatchDialogs.h"
#include "combrel/app/ConnManager.h"
#include "combrel/app/ExtendedUse.h"
#include "combrel/app/ItineraryApp.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/OptionSheet.h"
#include "combrel/app/Panes.h"
#include "combrel/app/PrintProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"

#include <QAction>
#include <QDBusConnection>
#include <QLabel>
#include <QDBusConnectionInterface>
#include <QMenuBar>
#include <QSplitter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;

using Frame = FrameTest;

TEST_F(Frame, CreatesItsPartsInOrder)
{
    EXPECT_TRUE(m_frame->PrintProcess().HasConsole());
    // A single AddRef and nothing else: the console is held once and has not been released.
    EXPECT_EQ(ConsoleStandIn::Instance()->Calls(), Calls{"AddRef"}) << "the console is held";
    ASSERT_NE(m_frame->ExtendedUse(), nullptr);
    // Fatal on a wrong count, because the next lines index the three entries. Their order is fixed
    // too: banner, start line, then message 61293.
    ASSERT_EQ(m_frame->LogEntries().size(), 3u);
    EXPECT_NE(m_frame->LogEntries()[0].message.find("*****"), std::string::npos) << "the banner";
    EXPECT_EQ(m_frame->LogEntries()[1].message, " Program start!");
    EXPECT_EQ(m_frame->LogEntries()[2].message, platform::LoadString(61293));
    // Pairs of timer number and interval in milliseconds.
    EXPECT_EQ(m_startTimers, (std::vector<std::pair<int, int>>{{1, 300}, {3, 500}}));
    EXPECT_EQ(m_frame->windowTitle().toStdString(), "电子客票报销凭证+行程单+本票打印");
    ASSERT_NE(m_frame->OptionSheet(), nullptr);
    // The sheet exists from the start but stays hidden until the Option command shows it.
    EXPECT_FALSE(m_frame->OptionSheet()->isVisible());
    EXPECT_TRUE(m_frame->OptionSheet()->windowFlags() & Qt::WindowStaysOnTopHint);
    // -1 stands until a job sets a print type. ShowRunDialog still accepts it, as the RunDialogs
    // cases show.
    EXPECT_EQ(m_frame->PrintType(), -1);
    EXPECT_EQ(m_frame->ItemCipher(), nullptr);
}

TEST_F(Frame, SplitsIntoTheTwoPanes)
{
    m_frame->resize(900, 600);
    m_frame->show();
    ASSERT_NE(m_frame->GetLeftView(), nullptr);
    ASSERT_NE(m_frame->GetItineraryView(), nullptr);
    EXPECT_EQ(m_frame->Splitter()->sizes().at(0), 270);
    EXPECT_EQ(m_frame->GetLeftView()->minimumWidth(), 20);
    // Asks for 5 of 900 pixels, less than the pane's minimum width of 20, so the splitter has to
    // correct the request.
    m_frame->Splitter()->setSizes({5, 895});
    EXPECT_GE(m_frame->Splitter()->sizes().at(0), 20) << "never narrower than its minimum";
}

TEST_F(Frame, MenuCommandsAndTheirEnabling)
{
    // 32774 (disconnect) only while attached.
    for (uint32_t id : {32777u, 57665u, 32773u, 32772u, 32775u, 32776u, 32771u, 57664u, 32780u}) {
        ASSERT_NE(Action(id), nullptr) << id;
        EXPECT_TRUE(Action(id)->isEnabled()) << id;
    }
    // These commands must exist in the menu although they are disabled, which is why the null
    // check comes before the state.
    for (uint32_t id : {32774u, 32778u, 57606u, 59393u}) {
        ASSERT_NE(Action(id), nullptr) << id;
        EXPECT_FALSE(Action(id)->isEnabled()) << id;
    }
    Action(32772)->trigger();
    EXPECT_TRUE(m_frame->OptionSheet()->isVisible()) << "Option shows the settings sheet";
}

TEST_F(Frame, ThePrinterCommandsAskTheReceiptPrinter)
{
    // The default settings name port "0", which no port task can watch.
    platform::MessageBoxScript boxes;
    // One answer for each command; both are expected to end in the same message, 61289.
    boxes.Answer({platform::IDOK, platform::IDOK});
    Action(CMainFrame::kCmdQueryPrinter)->trigger();
    Action(CMainFrame::kCmdPrintTestReceipt)->trigger();
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text, platform::LoadString(61289));
    EXPECT_EQ(boxes.Shown()[1].text, platform::LoadString(61289));
    EXPECT_EQ(m_frame->PrintProcess().PrintPort(), "0");
}

TEST_F(Frame, TimersRunAsTheirTableSays)
{
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK, platform::IDOK});
    // The handler is called directly, so no real time passes. Timer 3 runs twice to show that it
    // stays in the running list, while timer 1 removes itself on its first call.
    m_frame->OnTimer(1);
    m_frame->OnTimer(3);
    m_frame->OnTimer(3);
    // 1 attaches: no terminal runs here and none can be started.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text, "It's a fatal error!");
    EXPECT_EQ(m_frame->RunningTimers(), (std::vector<std::pair<int, int>>{{3, 500}})) << "1 stops itself, 3 repeats";

    m_frame->GetLeftView()->EnableControls(false);
    // ArmEnableTimer takes one of three ways: it enables at once when the frame is not busy,
    // starts timer 101 when it is, and does nothing during a pipe run.
    m_frame->ArmEnableTimer();
    EXPECT_TRUE(m_frame->GetLeftView()->ControlsEnabled()) << "not busy: enabled at once";
    m_frame->GetLeftView()->EnableControls(false);
    m_frame->SetBusy(true);
    m_frame->ArmEnableTimer();
    EXPECT_FALSE(m_frame->GetLeftView()->ControlsEnabled());
    EXPECT_EQ(m_frame->RunningTimers(), (std::vector<std::pair<int, int>>{{3, 500}, {101, 2000}}));
    // The busy flag is still set here, so timer 101 enables the controls without regard to it and
    // then stops itself.
    m_frame->OnTimer(101);
    EXPECT_TRUE(m_frame->GetLeftView()->ControlsEnabled());
    EXPECT_EQ(m_frame->RunningTimers(), (std::vector<std::pair<int, int>>{{3, 500}}));

    // Busy is still true from above, so this also shows that the pipe run takes precedence:
    // otherwise {101, 2000} would be in the list again.
    m_frame->SetPipeRun(true);
    m_frame->ArmEnableTimer();
    EXPECT_EQ(m_frame->RunningTimers(), (std::vector<std::pair<int, int>>{{3, 500}})) << "a pipe run arms nothing";

    // The next ticket of the run; with none left the run is no longer busy.
    m_frame->SetTimer(102, 1000);
    m_frame->SetBusy(true);
    // No ticket is pending, so this call takes the end-of-run path: it switches the panel to
    // 61209, clears the busy flag and stops timer 102.
    m_frame->OnTimer(102);
    EXPECT_EQ(m_frame->GetLeftView()->GetFunction(), 61209) << "the void function, laid out";
    EXPECT_FALSE(m_frame->GetLeftView()->Control(CLeftView::kReceipts)->isHidden());
    EXPECT_FALSE(m_frame->IsBusy());
    EXPECT_EQ(m_frame->RunningTimers(), (std::vector<std::pair<int, int>>{{3, 500}}));
}

// One timed-out run. The function decides the message and whether the run finishes, while the
// print type decides which dialog is up.
struct TimeoutCase {
    // Becomes the last part of the test name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    int function;
    int printType;
    bool finishes;
    uint32_t messageId;
    // Names the dialog step expected on finishing and stays empty for runs that do not finish. It
    // is compared as text; nothing is called through it.
    const char* dialogCall;
};

class ReplyTimeout : public Frame, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(ReplyTimeout, ReleasesReenablesAndFinishesOnlyReceiptRuns)
{
    const TimeoutCase& c = GetParam();
    m_frame->SetCurrentFunction(c.function);
    m_frame->SetPrintType(c.printType);
    // Every flag a running job could hold is set first, so that each release after the time-out is
    // a visible change and not the initial state.
    m_frame->SetBusy(true);
    m_frame->SetPipeRun(true);
    m_frame->GetLeftView()->EnableControls(false);
    m_frame->SetTimer(2, 40000);
    // This busy mark belongs to the session and is separate from the frame's own. The time-out
    // clears it in every case, but the frame's only when the run finishes.
    m_frame->ConnManager().SetBusy(1);
    // Has to follow SetPrintType, since the print type chooses the dialog that gets made.
    m_frame->ShowRunDialog();
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    m_frame->OnTimer(2);

    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0) << "the session is released";
    // The run's dialog is readied for the agent only when the run finishes.
    const std::string readied = c.finishes ? c.dialogCall : "";
    // Only one of the two dialogs exists in a run, so each is checked only if it was made. With
    // 61485 and print type -1 the void dialog is up, and it must stay disabled although the run
    // finishes.
    if (CDlgTicketPrint* print = m_frame->TicketPrintDialog()) {
        EXPECT_EQ(print->IsFilled(), readied == "CDlgTicketPrint::MarkFilled");
    }
    if (CDlgVoucherInvalid* voids = m_frame->VoucherDialog()) {
        EXPECT_EQ(voids->IsEnabled(), readied == "CDlgVoucherInvalid::EnableClicks");
    }
    EXPECT_TRUE(m_frame->GetLeftView()->ControlsEnabled());
    // A run that does not finish stays busy and in its pipe run, even though the controls are
    // enabled again.
    EXPECT_EQ(m_frame->IsBusy(), !c.finishes);
    EXPECT_EQ(m_frame->IsPipeRun(), !c.finishes);
    for (const auto& [id, ms] : m_frame->RunningTimers()) {
        EXPECT_NE(id, 2) << "2 stops itself";
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The number appears in the text as well: for 61208 the loaded message is followed by a new
    // line and "Error Code is 61246".
    EXPECT_EQ(boxes.Shown()[0].text,
              platform::LoadString(c.messageId) + "\r\nError Code is " + std::to_string(c.messageId));
    EXPECT_EQ(boxes.Shown()[0].caption, platform::LoadString(57344));
    // The mask leaves only the icon bits, so the button bits of the box do not affect the
    // comparison.
    EXPECT_EQ(boxes.Shown()[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

// The eight finishing functions share message 61246. Of the others, 61210 gets 61244, 61211 and
// 61213 get 61245, and 61253 and no function at all get 61247.
INSTANTIATE_TEST_SUITE_P(Frame, ReplyTimeout,
    testing::Values(
        TimeoutCase{"DomesticReceipt", 61208, 1, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"VoidReceiptOfAVoidJob", 61209, 0, true, 61246, "CDlgVoucherInvalid::EnableClicks"},
        TimeoutCase{"InternationalReceipt", 61444, 2, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"VoidBlank", 61445, 0, true, 61246, "CDlgVoucherInvalid::EnableClicks"},
        TimeoutCase{"VoidInternational", 61448, 6, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"OverdueInternational", 61474, 4, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"OverdueDomestic", 61475, 3, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"VoidWithoutTicket", 61485, -1, true, 61246, "CDlgTicketPrint::MarkFilled"},
        TimeoutCase{"Ticket", 61210, 1, false, 61244, ""},
        TimeoutCase{"ETicketItinerary", 61211, 1, false, 61245, ""},
        TimeoutCase{"PnrItinerary", 61213, 1, false, 61245, ""},
        TimeoutCase{"ReceiptUserInformation", 61253, 1, false, 61247, ""},
        TimeoutCase{"NoFunction", 0, 1, false, 61247, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DialogCase {
    const char* name;
    int printType;
    bool voidDialog;
    // Whether FinishRun readies the dialog, which means filled for the ticket dialog and enabled
    // for the void dialog.
    bool readiedByFinish;
};

class RunDialogs : public Frame, public testing::WithParamInterface<DialogCase> {};

TEST_P(RunDialogs, ChosenByThePrintType)
{
    const DialogCase& c = GetParam();
    m_frame->SetPrintType(c.printType);
    // Three empty tickets are enough, as only their number is shown; the total field must then
    // read "3". They have to be there before the dialog is shown.
    m_frame->PendingTickets().resize(3);
    m_frame->ShowRunDialog();
    // The cast gives both arms of the conditional a common type, as the two dialogs are different
    // classes.
    QDialog* shown = c.voidDialog ? static_cast<QDialog*>(m_frame->VoucherDialog()) : m_frame->TicketPrintDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(c.voidDialog ? m_frame->TicketPrintDialog() == nullptr : m_frame->VoucherDialog() == nullptr, true)
        << "only the dialog of the kind is made";
    const int total = c.voidDialog ? int(CDlgVoucherInvalid::kTotal) : int(CDlgTicketPrint::kTotal);
    // Read as a property, so the check works for whichever widget class carries the total, as long
    // as it has a text property.
    EXPECT_EQ(platform::GetDlgItem(shown, total)->property("text").toString(), "3");
    // Showing again must reuse the dialog, so the pointer is compared with the first one.
    m_frame->ShowRunDialog();
    EXPECT_EQ(shown, c.voidDialog ? static_cast<QDialog*>(m_frame->VoucherDialog()) : m_frame->TicketPrintDialog())
        << "made once";
    m_frame->FinishRun();
    if (c.voidDialog) {
        EXPECT_EQ(m_frame->VoucherDialog()->IsEnabled(), c.readiedByFinish);
    } else {
        EXPECT_EQ(m_frame->TicketPrintDialog()->IsFilled(), c.readiedByFinish);
    }
}

// Print types -1 and 0 both bring up the void dialog, but FinishRun enables it only for 0. Types 1
// and 8 use the ticket dialog.
INSTANTIATE_TEST_SUITE_P(Frame, RunDialogs,
    testing::Values(
        DialogCase{"BeforeAnyJob", -1, true, false}, DialogCase{"Void", 0, true, true},
        DialogCase{"Domestic", 1, false, true}, DialogCase{"OverInterItt", 8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, ClearRunEmptiesTheListsAndLogMessageNamesTheFunction)
{
    // All four lists get at least one element, so that a list left out by ClearRun would be
    // noticed.
    m_frame->PendingTickets().resize(2);
    m_frame->DoneTickets().resize(1);
    m_frame->ReceiptNumbers().push_back({"0000000101", ""});
    m_frame->UsedReceiptNumbers().push_back({"0000000100", "Succeed"});
    m_frame->SetBusy(true);
    m_frame->GetLeftView()->EnableControls(false);
    m_frame->ClearRun();
    EXPECT_TRUE(m_frame->PendingTickets().empty());
    EXPECT_TRUE(m_frame->DoneTickets().empty());
    EXPECT_TRUE(m_frame->ReceiptNumbers().empty());
    EXPECT_TRUE(m_frame->UsedReceiptNumbers().empty());
    EXPECT_FALSE(m_frame->IsBusy());
    EXPECT_TRUE(m_frame->GetLeftView()->ControlsEnabled());

    // LogMessage is given no function; the entry takes its name from the current function set
    // here.
    m_frame->SetCurrentFunction(61211);
    m_frame->LogMessage("Navigate is not finished.");
    EXPECT_EQ(m_frame->LogEntries().back().function, platform::LoadString(61211));
    EXPECT_EQ(m_frame->LogEntries().back().message, "Navigate is not finished.");
}

TEST_F(Frame, ViewLogHandsTheFolderToTheOpenerAsAnArgument)
{
    const std::string bin = testsupport::MakeTempFolder("opener");
    const std::string record = testsupport::TempRoot() + "/opened.txt";
    // The opener writes its arguments aside and moves them in whole, so the file never shows
    // half written.
    testsupport::WriteFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                                                  ".part'; done\nmv '" + record + ".part' '" + record + "'\n");
    // Without the execute permission the search through PATH would not run the script.
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // getenv gives null when PATH is unset, and its result may not outlive a setenv, hence the
    // check and the copy into a string.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front, so the script is found before any real xdg-open on the machine.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    m_frame->OnCommand(32777);
    const bool opened = testsupport::WaitUntil([&] { return std::filesystem::exists(record); });
    // Restored before the assertion, because a failing ASSERT returns at once and would leave the
    // changed PATH to later tests in the process.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(opened);
    // The script writes one line for each argument, so a path split at a space would show up as
    // two lines.
    EXPECT_EQ(testsupport::ReadFile(record), combrel::GetProgramFolder() + "log/\n") << "one argument";
    EXPECT_TRUE(std::filesystem::is_directory(combrel::GetProgramFolder() + "log"));
}

TEST_F(Frame, ClosingDeletesTheTemporaryDocumentAndNeedsNone)
{
    const std::string temp = combrel::GetProgramFolder() + "temp/temp.xml";
    testsupport::WriteFile(temp, "<x/>");
    m_frame->show();
    // Posted and not sent: the frame closes only once the event loop runs, hence the wait for it
    // to disappear.
    platform::PostMessage(m_frame->Target(), CMainFrame::WM_CLOSE, 0, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_frame->isVisible(); }));
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(m_frame->LogEntries().back().message, " Program closed!");
    EXPECT_EQ(m_frame->LogEntries().back().detail, "\r\n\r\n\r\n");

    // Again with nothing to delete.
    auto second = std::make_unique<CMainFrame>();
    ASSERT_TRUE(second->LoadFrame());
    second->show();
    second->close();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->LogEntries().back().message, " Program closed!");
}

TEST_F(Frame, HoldsItsBusNameWhileShown)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    // Loading the frame is not enough to take the name; it is taken on show and given up again on
    // close.
    EXPECT_FALSE(bus.interface()->isServiceRegistered(CMainFrame::kBusName).value());
    m_frame->show();
    EXPECT_TRUE(bus.interface()->isServiceRegistered(CMainFrame::kBusName).value());
    m_frame->close();
    EXPECT_FALSE(bus.interface()->isServiceRegistered(CMainFrame::kBusName).value());
}

TEST_F(Frame, SettingsConfirmedMakeThePartsReload)
{
    EXPECT_EQ(m_frame->ExtendedUse()->SendMail(), 1) << "mailing is on without a setting";
    // Start 7, end 30 and next 9 leave 30 - 9 + 1 = 22 receipts, with 9 itself still to be used.
    // The start does not enter into the count.
    WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=7\r\nRECEIPTNOEND=30\r\nRECEIPTNONEXT=9\r\nRUNMODE=2\r\n"
             "[ITINERARY]\r\nSENDMAIL=0\r\n");
    // Drops the cached profile, so that the reload sees the file just written and not values read
    // earlier.
    platform::ResetProfileCacheForTests();
    platform::PostMessage(m_frame->Target(), CMainFrame::kMsgSettingsChanged, 0, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ItinProcess().GetRemainingReceipts() == "22"; }));
    // The engine reads the counter again and writes it back normalised.
    EXPECT_EQ(m_frame->ItinProcess().GetNextReceiptNo(), "0000000009");
    EXPECT_EQ(m_frame->ItinProcess().GetRemainingReceipts(), "22");
    platform::ResetProfileCacheForTests();
    // The file held a plain 7, so ten digits here prove that the engine wrote the counter back.
    // The cache is reset first to read the file itself.
    EXPECT_EQ(platform::ReadProfileString("RECEIPT", "RECEIPTNOSTART", "", ProgramFolder() + "/Itinerary.ini"),
              "0000000007");
    // The file now says RUNMODE=2, yet the running connection keeps 0.
    EXPECT_EQ(m_frame->ConnManager().GetRunMode(), 0) << "a new run mode waits for the next start";
    EXPECT_EQ(m_frame->ExtendedUse()->SendMail(), 0) << "the mail setting read again";
    // The panel must have been refreshed as well: its label joins the next number, two spaces and
    // the remaining count, each after its own caption.
    const auto* counters = qobject_cast<QLabel*>(m_frame->GetLeftView()->Control(CLeftView::kCounters));
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(platform::QStringToGbk(counters->text()),
              platform::LoadString(61286) + "0000000009  " + platform::LoadString(61287) + "22");
}

} // namespace
