// The refund form's host exchange over a real session offscreen: the host's form and display
// read in state 1, OK in the three ways, the answers that complete a refund or show an error,
// the international blank form with the view's submit timer, and the form's end.
#include "RefundFixture.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/session/KavloView.h"

#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace refundtest;
using testsupport::WaitUntil;

std::string HostFile(const char* name)
{
    std::ifstream in(std::filesystem::path(KAVLO_SOURCE_DIR) / "tests/peers/hostsim/refund" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The host's form with values put at (row, column).
std::string FormWith(std::initializer_list<std::tuple<int, int, const char*>> values)
{
    std::vector<std::string> rows;
    std::istringstream in(HostFile("form.txt"));
    for (std::string line; std::getline(in, line);)
        rows.push_back(line + std::string(80 - line.size(), ' '));
    for (const auto& [row, column, text] : values)
        rows[static_cast<size_t>(row)].replace(static_cast<size_t>(column), std::strlen(text), text);
    std::string form;
    for (const std::string& row : rows)
        form += row + "\r\n";
    return form;
}

// A host form (it fills the screen) of `n` non-blank lines.
std::string Lines(int n)
{
    std::string text = "\x1b" "F";
    for (int i = 1; i <= n; ++i)
        text += "LINE " + std::to_string(i) + "\r\n";
    return text;
}

const char kDisplay[] =
    "              AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM\r\n"
    "Airline Code: 999   Ticket No.: 1234567890-1234567  Conjunction No.: 1\r\n"
    "Coupon No.: 1:1000 2:0200 3:0000 4:0000\r\n"
    "Passenger Name: ZHANG/SAN MR\r\n"
    "Gross Refund: 1200.00  Payment  Form: CASH  Currency  Code: CNY\r\n"
    "SN CD AMOUNT   ET-(Y/N): Y\r\n"
    "TAX: 1 CN 90.00 2 YQ 120.00\r\n"
    "Commitment: 3.00+5   Other Deduction: 20.00\r\n"
    "Net Refund: 1390.00   Credit Card: 4111\r\n"
    "CONFIRM REFUND (Y/N)\r\n"
    "\x10RFCF:999-1234567890/1390.00  \r\n";

// Records the keys a widget is given.
class KeyRecorder : public QObject {
public:
    std::vector<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

class RefundExchange : public RefundFixture {
protected:
    void SetUp() override
    {
        RefundFixture::SetUp();
        SessionViewOf(m_doc)->installEventFilter(&m_keys);
    }
    std::string Cells(int row, int column, int length)
    {
        return std::string(m_doc->CurrentSet().text.cells + row * 80 + column, static_cast<size_t>(length));
    }
    // The entry dialog's refund entry confirmed and answered with `reply`.
    CDlgTrfdShow* RefundAnsweredWith(int way, const char* ticket, const std::string& reply)
    {
        CDlgTrfdChoose* entry = OpenEntry(way, 0, "12", ticket);
        Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
        HostReplies(m_doc, reply);
        return GetTrfdShowDlg();
    }
    std::string Status(CDlgTrfdShow* form)
    {
        QCoreApplication::processEvents();
        return form->StatusText();
    }

    KeyRecorder m_keys;
};

TEST_F(RefundExchange, AManualRefundIsTypedIntoTheHostsFormAndItsAnswerCompletesIt)
{
    CDlgTrfdShow* form = RefundAnsweredWith(0, "", HostFile("form.txt"));
    ASSERT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    // Manual: the host's values are not read.
    EXPECT_EQ(form->FieldText(5011), "");
    form->SetFieldText(5002, "999");
    form->SetFieldText(5003, "1234567890");
    form->SetFieldText(5011, "ZHANG/SAN MR");
    Click(form, CDlgTrfdShow::IDC_OK);
    EXPECT_TRUE(form->IsSubmitted());
    EXPECT_EQ(Cells(5, 19, 3), "999");
    EXPECT_EQ(Cells(7, 20, 13), "ZHANG/SAN MR_");
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F5});
    EXPECT_EQ(Status(form), G("正在输入指令"));

    // An error: the form comes back with it on its last line, which is shown; the form stays
    // for a corrected OK.
    HostReplies(m_doc, FormWith({{23, 0, "AMOUNT NOT VALID "}}));
    EXPECT_TRUE(form->HasWindow());
    EXPECT_FALSE(form->IsSubmitted());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == G("错误提示: AMOUNT NOT VALID"); })) << form->StatusText();

    // Without OK a reply is not an answer.
    HostReplies(m_doc, "UPDATE REFUND OK\r\n");
    EXPECT_TRUE(form->HasWindow());

    Click(form, CDlgTrfdShow::IDC_OK);
    HostReplies(m_doc, FormWith({{5, 19, "999"}, {5, 38, "1234567890"}, {23, 0, "UPDATE REFUND OK "}}));
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kComplete);
    EXPECT_FALSE(form->HasWindow());
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    EXPECT_EQ(entry->GetTicketNo(), "999-1234567890");
    // Back in ticket-check mode; F5 once more leaves the host's form, no F3.
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->GetMode(), 1);
    EXPECT_EQ(m_keys.keys, (std::vector<int>{Qt::Key_F5, Qt::Key_F5, Qt::Key_F5}));
}

TEST_F(RefundExchange, EighteenLinesCompleteOnlyAFilledFormAndShortAnswersChangeNothing)
{
    // The entry sent again: whatever answers it goes to the form.
    CDlgTrfdShow* form = RefundAnsweredWith(0, "", "USER NOT IN CONVERSATIONAL MODE");
    HostReplies(m_doc, Lines(8));
    // Eight lines or fewer: the host's form has not come yet.
    ASSERT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kHostForm);
    form->OnHostReply(HostFile("form.txt"));
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    // "SESSION PATH DOWN" is no answer.
    form->SetSubmitted(true);
    form->OnHostReply("SESSION PATH DOWN\r\n" + Lines(17));
    EXPECT_TRUE(form->HasWindow());
    EXPECT_TRUE(form->IsSubmitted());
    // In state 3 eighteen lines do nothing.
    form->SetFormState(CDlgTrfdShow::kComplete);
    form->OnHostReply(Lines(18) + "   \r\n\r\n");
    EXPECT_TRUE(form->HasWindow());
    EXPECT_FALSE(form->IsSubmitted());
    EXPECT_EQ(Status(form), G("提交指令完成"));
    // In state 2 they complete the refund.
    form->SetFormState(CDlgTrfdShow::kFilled);
    form->SetSubmitted(true);
    form->OnHostReply(Lines(18));
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kComplete);
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F5});
}

TEST_F(RefundExchange, ASemiAutomaticRefundReadsTheHostsValuesAndTypesNothing)
{
    const std::string filled = FormWith({{5, 19, "999"}, {5, 38, "1234567890"}, {7, 20, "ZHANG/SAN MR"},
                                         {8, 18, "1200.00"}, {19, 16, "3.00"}, {19, 23, "5"}});
    CDlgTrfdShow* form = RefundAnsweredWith(1, "9991234567890", filled);
    ASSERT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    EXPECT_EQ(form->FieldText(5011), "ZHANG/SAN MR");
    EXPECT_EQ(form->FieldText(5012), "1200.00");
    EXPECT_TRUE(form->Field(5072)->isReadOnly());
    EXPECT_TRUE(form->Field(5078)->isReadOnly());
    m_doc->SetCursor(7, 40);
    m_doc->InputText("CHANGED");
    Click(form, CDlgTrfdShow::IDC_OK);
    EXPECT_EQ(Cells(7, 20, 27), "ZHANG/SAN MR________CHANGED");
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F5});
}

TEST_F(RefundExchange, ASemiAutomaticFormOfEighteenLinesKeepsTheDefaults)
{
    CDlgTrfdShow* form = RefundAnsweredWith(
        1, "9991234567890", Lines(17) + "              AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM\r\n");
    ASSERT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    EXPECT_EQ(form->FieldText(5007), "0000");
    EXPECT_EQ(form->FieldText(5013), "CASH");
    EXPECT_EQ(form->FieldText(5011), "");
}

TEST_F(RefundExchange, AnAutomaticRefundConfirmsRawAndOnlyARealAnswerCompletesIt)
{
    CDlgTrfdShow* form = RefundAnsweredWith(2, "9991234567890", kDisplay);
    ASSERT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    EXPECT_EQ(form->FieldText(5011), "ZHANG/SAN MR");
    EXPECT_EQ(form->FieldText(5076), "1390.00");
    EXPECT_FALSE(form->Field(5011)->isEnabled());
    const size_t framesBefore = m_host.frames.size();
    Click(form, CDlgTrfdShow::IDC_OK);
    ASSERT_EQ(m_host.frames.size(), framesBefore + 1);
    EXPECT_NE(m_host.frames.back().frame.find("RFCF:999-1234567890/1390.00"), std::string::npos);
    EXPECT_TRUE(m_keys.keys.empty());

    // A host error is no success: shown, and the form stays.
    HostReplies(m_doc, "TICKET NOT ELIGIBLE FOR AUTO REFUND\r\n");
    EXPECT_TRUE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kFilled);
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == G("错误提示: TICKET NOT ELIGIBLE FOR AUTO REFUND"); }))
        << form->StatusText();

    Click(form, CDlgTrfdShow::IDC_OK);
    HostReplies(m_doc, "UPDATE REFUND: 123456789, OK\r\n");
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kComplete);
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(GetTrfdChooseDlg()->GetTicketNo(), "999-1234567890");
    EXPECT_EQ(GetTrfdChooseDlg()->GetMode(), 1);
    // A raw confirmation leaves no host form: no key.
    EXPECT_TRUE(m_keys.keys.empty());
}

TEST_F(RefundExchange, ClosingTheFormBringsTheEntryDialogBackAndLeavesTheHostsForm)
{
    CDlgTrfdShow* form = RefundAnsweredWith(0, "", HostFile("form.txt"));
    ASSERT_TRUE(form->HasWindow());
    form->close();
    EXPECT_FALSE(form->HasWindow());
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->GetMode(), 1);
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F3});

    // In state 1 too.
    m_keys.keys.clear();
    ReopenTrfdShowDlg();
    form->SetFormState(CDlgTrfdShow::kHostForm);
    form->close();
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F3});
}

class InternationalRefund : public RefundExchange {
protected:
    // The ticket queries answered to their end; the session opens the form from their data
    // (state 5).
    CDlgTrfdShow* OpenTicketForm()
    {
        CDlgTrfdChoose* entry = OpenEntry(0, 1, "12", "9991234567890");
        Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
        EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
        for (int i = 0; i < 6 && entry->IsWaitingForDetr(); ++i)
            HostReplies(m_doc, "OK");
        CDlgTrfdShow* form = GetTrfdShowDlg();
        EXPECT_TRUE(form->HasWindow());
        EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);
        return form;
    }
};

TEST_F(InternationalRefund, OkAsksForTheBlankFormAndTheTimerTypesTheFieldsAndWaitsForTheNumber)
{
    CDlgTrfdShow* form = OpenTicketForm();
    form->SetFieldText(5011, "ZHANG/SAN MR");
    Click(form, CDlgTrfdShow::IDC_OK);
    EXPECT_EQ(Sent(m_doc).back(), "TRFD:A/12/I");
    EXPECT_TRUE(form->IsSubmitted());
    CKavloView* view = SessionViewOf(m_doc);
    EXPECT_FALSE(view->IsSubmitTimerRunning());

    HostReplies(m_doc, HostFile("form.txt"));
    EXPECT_EQ(GetTrfdChooseDlg()->GetState(), CDlgTrfdChoose::kNoWindow);
    EXPECT_TRUE(view->IsSubmitTimerRunning());
    EXPECT_TRUE(form->HasWindow());
    EXPECT_TRUE(m_keys.keys.empty());

    view->OnTimer(CKavloView::kSubmitTimer);
    EXPECT_FALSE(view->IsSubmitTimerRunning());
    EXPECT_EQ(Cells(7, 20, 13), "ZHANG/SAN MR_");
    EXPECT_EQ(m_keys.keys, std::vector<int>{Qt::Key_F12});
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kNoExchange);
    EXPECT_TRUE(form->IsWaitingForConfirmation());
    // The entry dialog stays hidden.
    EXPECT_FALSE(GetTrfdChooseDlg()->isVisible());
}

TEST_F(InternationalRefund, AnUnlockBeforeTheTimerRunsTheQueriesAgainAndRefillsTheOpenForm)
{
    CDlgTrfdShow* form = OpenTicketForm();
    const DetrTicketInfo opened = form->FormRecord();
    Click(form, CDlgTrfdShow::IDC_OK);
    HostReplies(m_doc, HostFile("form.txt"));
    HostReplies(m_doc, "AUTO UNLOCK PID 12\r\n");
    EXPECT_TRUE(form->GetAutoUnlockPid());
    const size_t sentBefore = Sent(m_doc).size();
    form->SetFieldText(5011, "EDITED");
    SessionViewOf(m_doc)->OnTimer(CKavloView::kSubmitTimer);
    EXPECT_TRUE(m_keys.keys.empty());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kNoExchange);
    EXPECT_EQ(GetTrfdChooseDlg()->GetState(), CDlgTrfdChoose::kTicketQueries);
    ASSERT_TRUE(m_doc->IsRunningBatch());
    // Two "CVOF: " before the queries.
    HostReplies(m_doc, "OK");
    ASSERT_GE(Sent(m_doc).size(), sentBefore + 2);
    EXPECT_EQ(Sent(m_doc)[sentBefore], "CVOF:");
    EXPECT_EQ(Sent(m_doc)[sentBefore + 1], "CVOF:");
    // The queries' end fills the still open form from the data saved at OK.
    GetTrfdChooseDlg()->OpenRefundForm();
    EXPECT_TRUE(form->HasWindow());
    EXPECT_FALSE(form->GetAutoUnlockPid());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);
    EXPECT_EQ(form->FormRecord().ticketNumber, opened.ticketNumber);
}

TEST_F(InternationalRefund, WhileTheBlankFormIsAwaitedHostTextsWaitCloseOrAreShown)
{
    CDlgTrfdShow* form = OpenTicketForm();
    Click(form, CDlgTrfdShow::IDC_OK);
    // Not conversational: the entry dialog waits again.
    HostReplies(m_doc, "USER NOT IN CONVERSATIONAL MODE\r\n");
    EXPECT_TRUE(form->HasWindow());
    EXPECT_FALSE(form->IsSubmitted());
    EXPECT_EQ(GetTrfdChooseDlg()->GetState(), CDlgTrfdChoose::kTicketQueries);
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);

    // Another text: shown in a box, and the form closes. (The screen is read whole: the
    // earlier text goes first.)
    m_doc->ClearScreen();
    m_boxes.Answer({platform::IDOK});
    HostReplies(m_doc, "TICKET NOT FOUND\r\n");
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kNoExchange);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text.rfind(G("错误提示:"), 0), 0u) << m_boxes.Shown()[0].text;
    EXPECT_NE(m_boxes.Shown()[0].text.find("TICKET NOT FOUND"), std::string::npos);
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
    // In state 5 the form's end leaves the entry dialog hidden and presses nothing.
    EXPECT_FALSE(GetTrfdChooseDlg()->isVisible());
    EXPECT_TRUE(m_keys.keys.empty());
}

TEST_F(InternationalRefund, SessionPathDownClosesTheFormThatWaits)
{
    CDlgTrfdShow* form = OpenTicketForm();
    HostReplies(m_doc, "SESSION PATH DOWN\r\n");
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kNoExchange);
    EXPECT_TRUE(m_keys.keys.empty());
}

} // namespace
