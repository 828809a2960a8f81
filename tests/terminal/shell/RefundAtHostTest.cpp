// The refund dialogs in the real frame against the host simulator (tests/peers/hostsim/refund):
// the entries reach the host in turn and its answers open the refund form.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/TrfdFun.h"
#include "platform/Text.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloView.h"
#include "terminal/shell/controls/MDITabs.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QMdiArea>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace hostlinktest;
using testsupport::WaitUntil;

// Drives the refund and ticket dialogs of a real frame against the host simulator, whose scripts
// are read from the repository in SetUp. A test creates the frame, connects one session, starts a
// query through a dialog or the view, and compares what the host received with what the dialogs
// then show. Answers arrive asynchronously, so WaitUntil has to see a state change before anything
// that depends on it is checked. HostEntries is the record of what was sent, in order. Tests whose
// form sends through F keys call BindFormKeys before OK is clicked.
class RefundAtHost : public HostLinkFrame {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and StartHost comes last, because it needs the scripts
        // collected in between.
        HostLinkFrame::SetUp();
        shelltest::ProgramFolder();
        // As the program does before its first window: the dialogs' face resolves to a CJK font.
        InstallChineseFaceSubstitutes();
        // The refund host's script folder, as it is in the repository.
        const std::filesystem::path folder = std::filesystem::path(KAVLO_SOURCE_DIR) / "tests/peers/hostsim/refund";
        std::map<std::string, std::string> files;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            // Binary mode hands the script bytes over unchanged, with no newline translation.
            std::ifstream in(file.path(), std::ios::binary);
            std::ostringstream content;
            // An empty file inserts nothing and puts this stream into a failed state, yet str()
            // still gives an empty string. The stream is new for each file, so the failure does
            // not carry over.
            content << in.rdbuf();
            files[file.path().filename().string()] = content.str();
        }
        // The main script goes to the host apart from the files it can refer to by name. It is
        // copied before the erase, which destroys the map's own string. A missing host.txt would
        // give an empty script here, since operator[] inserts an empty entry.
        const std::string hostTxt = files["host.txt"];
        files.erase("host.txt");
        StartHost(hostTxt, files);
    }

    // A signed-in frame with the host's one session, its window active.
    CKavloDoc* ConnectOneSession(CMainFrame& frame)
    {
        ConnectFrame(frame);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The null return below lets the calling test stop itself.
        EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
        if (Documents().empty())
            return nullptr;
        CKavloDoc* doc = Documents()[0];
        frame.MdiClient()->setActiveSubWindow(frame.SessionTemplate().Frame(doc));
        return doc;
    }

    // The entry dialog with the printer and ticket numbers typed, the kind clicked.
    CDlgTrfdChoose* TypeIntoEntry(int kindId, const char* printer, const char* ticket)
    {
        OpenTrfdChooseDlg(0);
        CDlgTrfdChoose* entry = GetTrfdChooseDlg();
        EXPECT_TRUE(entry->HasWindow());
        // The kind is clicked before the edits are looked at, so isEnabled below sees the state
        // the click left behind.
        qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, kindId))->click();
        for (const auto& [id, text] : {std::pair{int(CDlgTrfdChoose::IDC_PRINTER_NO), printer},
                                       std::pair{int(CDlgTrfdChoose::IDC_TICKET_NO), ticket}}) {
            auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, id));
            // A disabled edit is skipped. The domestic tests pass an empty ticket, which types
            // nothing even where the edit is enabled.
            if (edit->isEnabled())
                QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        return entry;
    }

    // F3, F5 and F12 type "3", "5" and "2" and transmit, so the host sees each press.
    void BindFormKeys(CMainFrame& frame)
    {
        // Each text is a digit followed by the byte 1. The digit shows up behind the field's
        // prompt at the host: F5 gives "CONFIRM AND PRESS F5:5".
        for (const auto& [name, text] : {std::pair{"F3", "3\x01"}, std::pair{"F5", "5\x01"}, std::pair{"F12", "2\x01"}}) {
            KEY_MAP_ITEM* item = nullptr;
            // The search ends at the first item with this name. A name that is not in the table
            // leaves the pointer null, and the ASSERT then leaves this helper but not the test
            // that called it.
            for (int i = 0; i < kKeyMapCount && !item; ++i)
                if (std::strcmp(frame.KeyMap()[i].Name, name) == 0)
                    item = &frame.KeyMap()[i];
            ASSERT_NE(item, nullptr) << name;
            // The item is changed in the frame's own key table, so every later press in this frame
            // uses it. Two characters and the terminator take three bytes of Text.
            item->FunctionCode = 0;
            item->ActionKind = 403;
            std::strcpy(item->Text, text);
        }
    }
    void Click(QWidget* dialog, int id)
    {
        // The cast gives null both for a missing control and for one that is no button; the id in
        // the message tells which control was meant.
        auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(dialog, id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // Compares the whole entry, not a beginning of it. Meant for runs where other entries surround
    // the one of interest and their order is not checked.
    bool HostSaw(const std::string& entry) const
    {
        const std::vector<std::string> entries = HostEntries();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }

    // Keeps the events that start with "entry " and cuts those six characters, so "entry
    // TRFD:A/12/D" becomes "TRFD:A/12/D". The result is a snapshot; a test that waits for more
    // entries has to call it again each time.
    std::vector<std::string> HostEntries() const
    {
        std::vector<std::string> entries;
        for (const std::string& event : m_host->Events())
            if (event.rfind("entry ", 0) == 0)
                entries.push_back(event.substr(6));
        return entries;
    }
};

TEST_F(RefundAtHost, AnInternationalTicketIsQueriedAtTheHostAndTheFormOpensWithItsData)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    // The thirteen digits are split after the third: 999 and 1234567890 appear joined by a dash in
    // the host entries and apart in fields 5002 and 5003.
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_INTERNATIONAL, "12", "9991234567890");
    qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_CONFIRM))->click();
    // Checked before any wait, so this is the state the click itself leaves.
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The form object can be asked before it has a window; the window appears only once the
    // answers are in.
    ASSERT_TRUE(WaitUntil([&] { return form->HasWindow(); })) << testing::PrintToString(m_host->Events());
    // Each query went after the answer to the one before.
    const std::vector<std::string> entries = HostEntries();
    // The size is asserted because the lines below index the first entry and take the range after
    // it.
    ASSERT_EQ(entries.size(), 4u) << testing::PrintToString(entries);
    // Just the beginning of the first query is fixed here; the rest of it is left open.
    EXPECT_EQ(entries[0].rfind("CVOF:", 0), 0u) << entries[0];
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string>{"DETR:TN/999-1234567890", "DETR:TN/999-1234567890,X", "RTKT:/999-1234567890"}));
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);
    // On this path the entry dialog hides but keeps its query state, unlike the domestic entry,
    // which goes back to kIdle.
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(form->GetFormDocument(), doc);
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_PRINTER_NUMBER), "12");
    EXPECT_EQ(form->FieldText(5002), "999");
    EXPECT_EQ(form->FieldText(5003), "1234567890");
    EXPECT_EQ(form->FieldText(5006), "1");
    EXPECT_EQ(form->FieldText(5011), "ZHANG/SAN MR");
    EXPECT_EQ(form->FieldText(5012), "1200.00");
    EXPECT_EQ(form->FieldText(5072), "3");
    EXPECT_EQ(form->FieldText(5016), "CN");
    EXPECT_EQ(form->FieldText(5017), "90.00");
    EXPECT_EQ(form->FieldText(5018), "YQ");
    EXPECT_EQ(form->FieldText(5019), "50.00");
}

// A domestic refund without a ticket number needs no ticket queries: one entry goes out and the
// host's own form is the answer.
TEST_F(RefundAtHost, TheHostsFormAnswersADomesticRefundEntry)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_DOMESTIC, "12", "");
    qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_CONFIRM))->click();
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kEntrySent);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(WaitUntil([&] { return form->HasWindow(); })) << testing::PrintToString(m_host->Events());
    // The entry carries the typed printer number and the kind. Domestic ends in D, while the
    // international test sees "TRFD:A/12/I".
    EXPECT_EQ(HostEntries(), std::vector<std::string>{"TRFD:A/12/D"});
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    // The whole form came: it waits for OK.
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    EXPECT_FALSE(entry->isVisible());
    // Visibility is checked apart from HasWindow, since a window can exist and still be hidden.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_PRINTER_NUMBER), "12");
    EXPECT_EQ(form->GetFormDocument(), doc);
}

TEST_F(RefundAtHost, TheRtktDialogShowsATicketsRecordAndAsksForAnotherOnADoubleClick)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    CDlgRtkt* dialog = frame.RtktDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog can be had from the frame before any query, but stays hidden until an answer
    // arrives.
    EXPECT_FALSE(dialog->isVisible());
    CKavloView* view = frame.SessionTemplate().MainView(doc);
    ASSERT_NE(view, nullptr);

    // The view puts "RTKT:" before the number as given. The refund form's own query differs by a
    // slash: "RTKT:/999-1234567890".
    view->OnTicketCommand(CKavloView::kCmdTicketRtkt, "999-1234567890");
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); })) << testing::PrintToString(m_host->Events());
    EXPECT_EQ(HostEntries(), std::vector<std::string>{"RTKT:999-1234567890"});
    EXPECT_NE(dialog->ReplyText().find("999-1234567890  01JAN27    CNY1200.00"), std::string::npos) << dialog->ReplyText();
    EXPECT_TRUE(dialog->ReplyPane()->toPlainText().contains(QStringLiteral("ZHANG/SAN MR")));
    EXPECT_EQ(dialog->NotifyWindow(), view->Target());
    EXPECT_EQ(dialog->TicketList()->currentRow(), 0);
    EXPECT_FALSE(doc->IsWaitingRtkt());

    // Another ticket of the screen, asked for by a double click.
    dialog->AddTicketNumber("999-2222222222");
    dialog->ShowReply();
    QListWidget* list = dialog->TicketList();
    // Without a second row item(1) below would be null.
    ASSERT_EQ(list->count(), 2);
    const QPoint second = list->visualItemRect(list->item(1)).center();
    // Item views take mouse input on their viewport, and visualItemRect gives viewport
    // coordinates, so the events go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    // The requested number is set by the double click at once, before the host has answered.
    EXPECT_EQ(dialog->RequestedTicket(), "999-2222222222");
    EXPECT_EQ(list->currentRow(), 1);
    // The dialog is already visible, so only the new passenger's name shows that the second answer
    // replaced the first.
    ASSERT_TRUE(WaitUntil([&] { return dialog->ReplyText().find("LI/SI MS") != std::string::npos; }))
        << testing::PrintToString(HostEntries());
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"RTKT:999-1234567890", "RTKT:999-2222222222"}));

    // Closed: the list empties and the view brings back the screen before the last query.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->TicketNumbers().empty());
    // Closing sends a third entry without further input. It names the first ticket again, so the
    // order at the host is first, second, first.
    ASSERT_TRUE(WaitUntil([&] { return HostEntries().size() == 3; })) << testing::PrintToString(HostEntries());
    EXPECT_EQ(HostEntries().back(), "RTKT:999-1234567890");
    // The repeated query must not open the dialog the user has just closed.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(RefundAtHost, AManualRefundIsTypedIntoTheHostsFormAndItsAnswerBringsTheEntryDialogBack)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    // The form's confirmation goes out through F5, so the keys are bound before OK is clicked.
    BindFormKeys(frame);
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_DOMESTIC, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // Waits for the filled state and not just for a window, because the fields are written and OK
    // is clicked next.
    ASSERT_TRUE(WaitUntil([&] { return form->GetFormState() == CDlgTrfdShow::kFilled; }))
        << testing::PrintToString(HostEntries());
    // These two fields come back joined by a dash as the entry dialog's ticket number,
    // 999-1234567890.
    form->SetFieldText(5002, "999");
    form->SetFieldText(5003, "1234567890");
    form->SetFieldText(5011, "ZHANG/SAN MR");
    Click(form, CDlgTrfdShow::IDC_OK);
    // F5 sends from the form's confirmation field; the host's filled form completes the refund.
    ASSERT_TRUE(WaitUntil([&] { return form->GetFormState() == CDlgTrfdShow::kComplete; }))
        << testing::PrintToString(HostEntries());
    // Completion takes the form's window away and shows the entry dialog again, in mode 1 and with
    // the ticket filled in.
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(entry->GetTicketNo(), "999-1234567890");
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->GetMode(), 1);
    EXPECT_EQ(platform::QStringToGbk(qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_TICKET_NO))->text()),
              "999-1234567890");
    // F5 once more leaves the host's form.
    ASSERT_TRUE(WaitUntil([&] { return HostEntries().size() == 3; })) << testing::PrintToString(HostEntries());
    // The two equal entries are two presses: the first submits the form, the second leaves it.
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"TRFD:A/12/D", "CONFIRM AND PRESS F5:5", "CONFIRM AND PRESS F5:5"}));
}

TEST_F(RefundAtHost, AnInternationalRefundIsSubmittedAfterTheBlankFormAndItsNumberShowsTheRefundFunctions)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    BindFormKeys(frame);
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_INTERNATIONAL, "12", "9991234567890");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // A window alone is not enough. OK is clicked only when the document has no reply outstanding,
    // so the submission does not run into the ticket queries.
    ASSERT_TRUE(WaitUntil([&] { return form->HasWindow() && !doc->IsWaitingReply(); }))
        << testing::PrintToString(HostEntries());
    Click(form, CDlgTrfdShow::IDC_OK);
    CKavloView* view = frame.SessionTemplate().MainView(doc);
    ASSERT_TRUE(WaitUntil([&] { return view->IsSubmitTimerRunning(); })) << testing::PrintToString(HostEntries());
    // HostSaw is used because the ticket queries are among the entries too.
    EXPECT_TRUE(HostSaw("TRFD:A/12/I"));
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kNoWindow);
    // The view's timer 1003, as it goes off after 300 ms.
    view->OnTimer(CKavloView::kSubmitTimer);
    // The timer handler is called directly instead of waiting for it. Submitting removes the
    // form's window, but the form object goes on waiting until the host confirms.
    EXPECT_FALSE(form->HasWindow());
    EXPECT_TRUE(form->IsWaitingForConfirmation());
    CTrfdFun* functions = frame.RefundFunctions();
    ASSERT_TRUE(WaitUntil([&] { return functions->isVisible(); })) << testing::PrintToString(HostEntries());
    EXPECT_TRUE(HostSaw("CONFIRM AND PRESS F5:e2"));
    EXPECT_FALSE(form->IsWaitingForConfirmation());
    EXPECT_EQ(functions->RefundFormNumber(), "123456789");
    // The literal is UTF-8 in the source and the dialog gives GBK bytes, so it is converted before
    // the comparison.
    EXPECT_EQ(functions->MessageText(), platform::Utf8ToGbk("票号:999-1234567890, 退票单号123456789 已成功生成!"));
    const QRect screen = frame.screen()->geometry();
    // The multiplication has to come first, as 35 / 100 is 0 in integers. A screen 1920 wide gives
    // 672.
    EXPECT_EQ(functions->width(), screen.width() * 35 / 100);
    EXPECT_EQ(functions->height(), screen.height() / 2);
    // The log line is waited for separately, since it may follow the dialog's appearance.
    ASSERT_TRUE(WaitUntil([&] { return frame.ConnectionLog().find("UPDATE REFUND: 123456789") != std::string::npos; }))
        << frame.ConnectionLog();
    // The entry dialog stays hidden.
    EXPECT_FALSE(entry->isVisible());
}

TEST_F(RefundAtHost, AnAutomaticRefundIsConfirmedByItsRawEntry)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    // TypeIntoEntry does not fit here: the automatic way has to be chosen between clicking the
    // kind and typing the numbers.
    OpenTrfdChooseDlg(0);
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    Click(entry, CDlgTrfdChoose::IDC_KIND_DOMESTIC);
    Click(entry, CDlgTrfdChoose::IDC_WAY_AUTO);
    // Both numbers are needed, so the edits are typed into without asking whether they are
    // enabled. They come out as "TRFD:Z/999-1234567890/12".
    for (const auto& [id, text] : {std::pair{int(CDlgTrfdChoose::IDC_PRINTER_NO), "12"},
                                   std::pair{int(CDlgTrfdChoose::IDC_TICKET_NO), "9991234567890"}})
        QTest::keyClicks(qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, id)), QString::fromLatin1(text));
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(WaitUntil([&] { return form->GetFormState() == CDlgTrfdShow::kFilled; }))
        << testing::PrintToString(HostEntries());
    EXPECT_EQ(form->FieldText(5076), "1390.00");
    // The amount cannot be edited; the same 1390.00 is sent back in the confirming entry.
    EXPECT_FALSE(form->Field(5076)->isEnabled());
    Click(form, CDlgTrfdShow::IDC_OK);
    ASSERT_TRUE(WaitUntil([&] { return form->GetFormState() == CDlgTrfdShow::kComplete; }))
        << testing::PrintToString(HostEntries());
    // No F keys are bound in this test: the confirmation is an entry of its own and not a press in
    // a host form.
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"TRFD:Z/999-1234567890/12", "RFCF:999-1234567890/1390.00"}));
    EXPECT_EQ(entry->GetMode(), 1);
}

} // namespace
