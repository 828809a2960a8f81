// The refund entry dialog over a real session: its entries, checks, the replies in each of
// its states, the international ticket queries and its two modes.
#include "RefundFixture.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/session/KavloView.h"

#include "inputengine/ScreenRecords.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace refundtest;
using testsupport::WaitUntil;

// Runs the refund entry dialog against a real session whose host is played by HostReplies. A click
// on confirm or on the ticket check types an entry and moves the dialog's state on, and the next
// reply is judged by that state: it may bring an answering entry, a status text, a message box or
// the refund form. Sent lists the entries typed so far, and boxes get the answers queued in
// m_boxes. The entry dialog and the form are shared objects, so tests that go round more than once
// destroy the windows before they open them again.
class RefundEntry : public RefundFixture {};

// OpenEntry's choices and the one entry they must lead to. Way 0 is manual, 1 semi-automatic and 2
// automatic; kind 0 is domestic and 1 international.
struct ConfirmCase {
    const char* name;
    int way;
    int kind;
    const char* ticket;
    const char* entry;
};

class RefundEntryConfirm : public RefundFixture, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(RefundEntryConfirm, TypesTheRefundEntryAndWaitsForTheHostsForm)
{
    const ConfirmCase& c = GetParam();
    CDlgTrfdChoose* entry = OpenEntry(c.way, c.kind, "12", c.ticket);
    if (c.way == 0 && c.kind == 0) {
        // A ticket left in the edit that manual domestic disables.
        entry->UpdateData(true);
        // The controls are read first and written back afterwards, so that the ticket number is
        // the one thing changed. The entry expected for this case has no ticket in it.
        entry->SetTicketNo("781-0000000000");
        entry->UpdateData(false);
    }
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    // Comparing the whole list also shows that nothing else was typed before or after the entry.
    EXPECT_EQ(Sent(m_doc), std::vector<std::string>{c.entry});
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kEntrySent);
    EXPECT_EQ(entry->LastRefundCommand(), c.entry);
    EXPECT_TRUE(m_doc->IsWaitingReply());
}

// Thirteen digits are split after the third, so 9991234567890 and 999-1234567890 give the same
// entry. An international ticket of 8 digits, or of 13 with a blank behind them, falls back to the
// plain manual entry with I; a bare 13-digit one starts the ticket queries instead, which have
// their own test.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefundEntryConfirm,
    testing::Values(ConfirmCase{"ManualDomesticWhateverTheDisabledTicketHolds", 0, 0, "", "TRFD:A/12/D"},
                    ConfirmCase{"SemiAutomaticThirteenDigits", 1, 0, "9991234567890", "TRFD:L/999-1234567890/A/12/D"},
                    ConfirmCase{"SemiAutomaticWithTheDash", 1, 0, "999-1234567890", "TRFD:L/999-1234567890/A/12/D"},
                    ConfirmCase{"Automatic", 2, 0, "9991234567890", "TRFD:Z/999-1234567890/12"},
                    ConfirmCase{"InternationalShortTicket", 0, 1, "99912345", "TRFD:A/12/I"},
                    ConfirmCase{"InternationalBlankBesideTheTicket", 0, 1, "9991234567890 ", "TRFD:A/12/I"}),
    [](const testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

TEST_F(RefundEntry, BadInputGivesOneBoxAndTypesNothing)
{
    // The answer is queued before the click, because the box comes up while the click is still
    // being handled.
    m_boxes.Answer({platform::IDOK});
    CDlgTrfdChoose* entry = OpenEntry(1, 0, "1A", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    // Both complaints, the empty ticket and the printer number "1A", are joined by a comma in a
    // single box.
    EXPECT_EQ(m_boxes.Shown()[0].text, G("票号不能为空,打票机号输入数据不合法"));
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_TRUE(Sent(m_doc).empty());
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
}

TEST_F(RefundEntry, NothingTypedWhileTheSessionWaitsLeavesTheStateAlone)
{
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    m_doc->SetWaitingReply(true);
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    EXPECT_TRUE(Sent(m_doc).empty());
    // The state may move only when the entry was really typed. Otherwise the next reply, meant for
    // another command, would be read as the answer to the refund.
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    // A reply to something else is not taken for the refund's answer.
    m_boxes.Answer({platform::IDOK});
    HostReplies(m_doc, "TICKET REFUNDED");
    EXPECT_TRUE(m_boxes.Shown().empty());
    // Nor does the international query start or wait.
    entry->SetInternational(true);
    entry->SetTicketNo("9991234567890");
    entry->UpdateData(false);
    // The wait is set anew, since a reply has come in since the first one. With 13 digits and the
    // international kind this click would otherwise start the query batch.
    m_doc->SetWaitingReply(true);
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    EXPECT_FALSE(entry->IsWaitingForDetr());
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    EXPECT_FALSE(m_doc->IsRunningBatch());
}

// A reply to the first refund entry and what it must cause. The state is given as a number: 1 is
// the state the test starts from, and 2 is kEntryResent, which the same "not conversational" reply
// reaches in a test further down.
struct ReplyCase {
    const char* name;
    const char* reply;  // UTF-8
    int curLang;
    int state;          // the entry dialog's state after it
    const char* sent;   // the entry typed in answer, "" for none
    const char* status; // the status line's start, UTF-8
};

class RefundEntryReplies : public RefundFixture, public testing::WithParamInterface<ReplyCase> {};

TEST_P(RefundEntryReplies, InStateOne)
{
    const ReplyCase& c = GetParam();
    // The language is set before the dialog opens, so that both the dialog and its status text
    // work under it.
    SetInterfaceLanguage(c.curLang);
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    ASSERT_EQ(entry->GetState(), CDlgTrfdChoose::kEntrySent);
    HostReplies(m_doc, G(c.reply));
    EXPECT_EQ(entry->GetState(), c.state);
    // The list starts with the refund entry itself; an answer, if the case has one, must follow it
    // directly.
    std::vector<std::string> sent{"TRFD:A/12/D"};
    if (*c.sent)
        sent.push_back(c.sent);
    EXPECT_EQ(Sent(m_doc), sent);
    if (*c.status) {
        // The status text arrives through the event loop, so it is waited for. rfind from position
        // 0 compares the beginning alone, which lets a case give just the prefix.
        ASSERT_TRUE(WaitUntil([&] { return !entry->StatusText().empty(); }));
        EXPECT_EQ(entry->StatusText().rfind(G(c.status), 0), 0u) << platform::GbkToUtf8(entry->StatusText());
    } else {
        // Posted messages are run first; without that, an unwanted status text could still be in
        // the queue and the check would pass too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(entry->StatusText(), "");
    }
    EXPECT_FALSE(GetTrfdShowDlg()->HasWindow());
}

// A reply that changes nothing in the state leaves it at 1, so the dialog goes on waiting for the
// form. The short SI reply is the one that ends the wait, with state 0. Under language 1 the
// simplified PNR hint is shown in traditional characters.
INSTANTIATE_TEST_SUITE_P(
    States, RefundEntryReplies,
    testing::Values(
        ReplyCase{"XmitModeSendsCvof", "ENSURE XMIT MODE IS VAR AND USE REF: TO REFRESH SCREEN", 0, 1, "CVOF:", ""},
        ReplyCase{"NotConversationalSendsTheEntryAgain", "USER NOT IN CONVERSATIONAL MODE", 0, 2, "TRFD:A/12/D", ""},
        ReplyCase{"AnotherTextIsShown", "TICKET NUMBER ERROR", 0, 1, "", "错误提示:"},
        ReplyCase{"ThePnrHintInTraditionalCharacters", "请先删除PNR,重新退票", 1, 1, "", "错误提示:請先刪除PNR,重新退票"},
        ReplyCase{"AShortSiReplyEndsTheWait", "PLEASE SI", 0, 0, "", "错误提示:"},
        ReplyCase{"PathDownIsIgnored", "SESSION PATH DOWN", 0, 1, "", ""}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The host's refund form screen: its title with three blanks between the words.
std::string HostForm()
{
    // The title and rows 1 to 19 make twenty lines. The form takes this for a whole one and ends
    // up in kFilled, while a reply such as "ANYTHING" leaves it in kHostForm.
    std::string screen = "AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM\r\n";
    for (int row = 1; row < 20; ++row)
        screen += "ROW " + std::to_string(row) + "\r\n";
    return screen;
}

TEST_F(RefundEntry, TheHostsFormOpensTheRefundFormAndHidesTheEntryDialog)
{
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    HostReplies(m_doc, HostForm());
    // The entry dialog's part ends here: it goes idle and hides, but its printer number 12 and its
    // document pass to the form.
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The form is handed the reply and, a whole form, waits for OK.
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    EXPECT_FALSE(entry->isVisible());
    ASSERT_TRUE(form->HasWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_PRINTER_NUMBER), "12");
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_FORM_NUMBER), "0");
    EXPECT_EQ(form->GetFormDocument(), m_doc);
}

TEST_F(RefundEntry, AfterTheEntryWentAgainTheNextReplyGoesToTheForm)
{
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    HostReplies(m_doc, "USER NOT IN CONVERSATIONAL MODE");
    ASSERT_EQ(entry->GetState(), CDlgTrfdChoose::kEntryResent);
    // In kEntryResent the text no longer matters: even a reply without the form's title opens the
    // form.
    HostReplies(m_doc, "ANYTHING");
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    EXPECT_EQ(GetTrfdShowDlg()->GetFormState(), CDlgTrfdShow::kHostForm);
    EXPECT_TRUE(GetTrfdShowDlg()->isVisible());
}

// The first reply holds both "TICKET REFUNDED" and "OPEN FOR USE", and the refund message must
// win, so the order in which the texts are tested counts. A reply with neither gives no box but
// still ends the wait.
TEST_F(RefundEntry, TheTicketStateAnswerShowsOneBox)
{
    struct Case {
        const char* reply;
        const char* box;  // UTF-8, "" for none
    } cases[] = {
        {"TICKET REFUNDED  OPEN FOR USE", "退票成功。票号："},
        {"E-TICKET OPEN FOR USE", "当前机票状态:OPEN FOR USE。票号："},
        {"NO SUCH TICKET", ""},
    };
    for (const Case& c : cases) {
        // The screen is cleared so that the reply of the case before can't be found again in this
        // one.
        m_doc->ClearScreen();
        CDlgTrfdChoose* entry = OpenEntry(0, 1, "12", "9991234567890", 1);
        ASSERT_TRUE(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_CHECK_TICKET)->isVisible());
        // Entries and boxes pile up over the three cases, so both are compared with counts taken
        // within the case.
        const size_t before = Sent(m_doc).size();
        Click(entry, CDlgTrfdChoose::IDC_CHECK_TICKET);
        ASSERT_EQ(Sent(m_doc).size(), before + 1);
        EXPECT_EQ(Sent(m_doc).back(), "DETR:TN/9991234567890");
        EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kStateAsked);
        const size_t boxes = m_boxes.Shown().size();
        if (*c.box)
            m_boxes.Answer({platform::IDOK});
        HostReplies(m_doc, c.reply);
        EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
        if (*c.box) {
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1) << c.reply;
            EXPECT_EQ(m_boxes.Shown().back().text, G(c.box) + "9991234567890");
        } else {
            EXPECT_EQ(m_boxes.Shown().size(), boxes) << c.reply;
        }
        // Closing check mode leaves the host's full-screen form.
        entry->DestroyWindow();
        EXPECT_EQ(Sent(m_doc).back(), "cvof:");
        // Answers the "cvof:" of the close. The session would otherwise still be waiting, and the
        // next case's check would type nothing.
        HostReplies(m_doc, "OK");
    }
}

TEST_F(RefundEntry, CheckModeConfirmWithoutATicketFeedsOnlyTheMarkAndClosingLeavesTheFullScreenForm)
{
    // The last argument opens the dialog in check mode, where confirm closes the window and puts
    // the mode back to 0.
    CDlgTrfdChoose* entry = OpenEntry(0, 1, "12", "", 1);
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    EXPECT_FALSE(entry->HasWindow());
    EXPECT_EQ(entry->GetMode(), 0);
    // The mark of the confirm, then the entry of the close.
    EXPECT_EQ(Sent(m_doc), std::vector<std::string>{"cvof:"});
    // The mark is looked for on the screen because it isn't an entry: Sent holds nothing but the
    // close's "cvof:".
    EXPECT_NE(sessiontest::Rows(*m_doc).find("<SOE>"), std::string::npos);
}

TEST_F(RefundEntry, AHostFullScreenFormGivesOnlyItsMessage)
{
    // One cell with the full-screen attribute is enough to keep the dialog from opening.
    m_doc->CurrentSet().attributes.cells[100] |= inputengine::kAttrFullScreen;
    m_boxes.Answer({platform::IDOK});
    OpenTrfdChooseDlg(0);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "USE CVOF: TO EXIT FULLSCREEN MODE");
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_FALSE(GetTrfdChooseDlg()->HasWindow());
}

TEST_F(RefundEntry, ReEnterPutsTheChoicesBack)
{
    // Starts from automatic and domestic, so that the reset has to change both choices. It goes to
    // manual and international, not back to what the dialog was opened with.
    CDlgTrfdChoose* entry = OpenEntry(2, 0, "12", "9991234567890");
    Click(entry, CDlgTrfdChoose::IDC_REENTER);
    EXPECT_EQ(entry->GetPrinterNo(), "");
    EXPECT_EQ(entry->GetTicketNo(), "");
    EXPECT_TRUE(entry->IsInternational());
    EXPECT_EQ(entry->GetWay(), 0);
    // The kind decides what can be chosen: international locks the semi-automatic way and frees
    // the ticket field. Domestic, with the way still manual, turns both round.
    EXPECT_FALSE(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_WAY_SEMI)->isEnabled());
    EXPECT_TRUE(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_TICKET_NO)->isEnabled());
    Click(entry, CDlgTrfdChoose::IDC_KIND_DOMESTIC);
    EXPECT_TRUE(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_WAY_SEMI)->isEnabled());
    EXPECT_FALSE(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_TICKET_NO)->isEnabled());
}

TEST_F(RefundEntry, EscapeAndEnterCloseNothing)
{
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    // The keys go to a field inside the dialog, from where a plain QDialog would take Escape as
    // cancel and Return as its default button.
    QWidget* printer = platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_PRINTER_NO);
    QTest::keyClick(printer, Qt::Key_Escape);
    QTest::keyClick(printer, Qt::Key_Return);
    EXPECT_TRUE(entry->HasWindow());
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(Sent(m_doc).empty());
}

TEST_F(RefundEntry, TheViewsRefundCommandOpensItInternationalWithTheTicket)
{
    SessionViewOf(m_doc)->OnTicketCommand(CKavloView::kCmdTicketRefund, "9991234567890");
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    ASSERT_TRUE(entry->HasWindow());
    EXPECT_TRUE(entry->IsInternational());
    EXPECT_EQ(entry->GetWay(), 0);
    // The ticket is checked twice, in the dialog's member and in the edit, as either could be
    // filled without the other.
    EXPECT_EQ(entry->GetTicketNo(), "9991234567890");
    auto* ticket = qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_TICKET_NO));
    EXPECT_EQ(ticket->text(), QStringLiteral("9991234567890"));
}

// The international ticket queries, each typed after the reply to the one before; their
// replies fill the ticket data and the form opens with it.
TEST_F(RefundEntry, AnInternationalTicketRunsTheQueriesAndOpensTheFormWithTheirData)
{
    for (const bool autoUnlock : {false, true}) {
        SCOPED_TRACE(autoUnlock ? "auto unlock" : "plain");
        // Set anew in both passes, because a finished run leaves the flag off, as checked below.
        GetTrfdShowDlg()->SetAutoUnlockPid(autoUnlock);
        CDlgTrfdChoose* entry = OpenEntry(0, 1, "12", "9991234567890");
        const size_t before = Sent(m_doc).size();
        Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
        EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
        EXPECT_TRUE(entry->IsWaitingForDetr());
        std::vector<std::string> expected;
        // Auto unlock puts one more "CVOF:" in front, and that one needs its own reply before the
        // usual four entries begin.
        if (autoUnlock) {
            expected.push_back("CVOF:");
            HostReplies(m_doc, "OK");
        }
        expected.insert(expected.end(), {"CVOF:", "DETR:TN/999-1234567890", "DETR:TN/999-1234567890,X",
                                         "RTKT:/999-1234567890"});
        // The replies must come in this order, since each one releases the next entry: this OK the
        // first DETR, the passenger's reply the one with X, the tax list the RTKT. By then the
        // four entries are out and the last reply is still due.
        HostReplies(m_doc, "OK");
        HostReplies(m_doc, "ISSUED BY: AIR   PASSENGER: ZHANG/SAN MR\r\nEXCH:");
        HostReplies(m_doc, "TAX LIST :\r\n 1 CNY 90.00CN | 2 CNY 50.00YQ\r\nEND OF TAX LIST");
        // Only the entries of this pass are compared; those of the first pass are still at the
        // front of the list.
        EXPECT_EQ(std::vector<std::string>(Sent(m_doc).begin() + static_cast<long>(before), Sent(m_doc).end()),
                  expected);
        HostReplies(m_doc, "999-1234567890 CNY1200.00 3 ");
        EXPECT_FALSE(entry->IsWaitingForDetr());
        // The state stays at kTicketQueries although the queries are over, so IsWaitingForDetr is
        // what tells whether one is outstanding.
        EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
        CDlgTrfdShow* form = GetTrfdShowDlg();
        EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);
        EXPECT_FALSE(form->GetAutoUnlockPid());
        EXPECT_FALSE(entry->isVisible());
        ASSERT_TRUE(form->HasWindow());
        // The values show which reply filled what: the name comes from the first, the tax pairs
        // 90.00 CN and 50.00 YQ from the tax list, and the fare 1200.00 and the 3 from the last.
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
        // Both windows are destroyed so that the second pass opens them afresh and can't pass on
        // values left from the first.
        form->DestroyWindow();
        entry->DestroyWindow();
    }
}

TEST_F(RefundEntry, AnotherSessionsEndLeavesTheDialogsTheirDocument)
{
    CKavloDoc* other = OpenSession(1);
    // The first session is made the active one again after the second was opened, so the refund
    // runs in m_doc.
    m_host.active = m_doc;
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    HostReplies(m_doc, HostForm());
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_EQ(form->StoredDocument(), m_doc);
    m_sessions->CloseDocument(other);
    // The dialogs must compare the closed document with their own; dropping it at any session's
    // end would lose the refund in progress.
    EXPECT_EQ(form->StoredDocument(), m_doc);
    EXPECT_EQ(entry->GetDocument(), m_doc);
    // Its own document's end lets it go.
    m_sessions->CloseDocument(m_doc);
    // The host must not go on pointing at a document that has been closed.
    m_host.active = nullptr;
    EXPECT_EQ(form->StoredDocument(), nullptr);
    EXPECT_EQ(entry->GetDocument(), nullptr);
}

} // namespace
