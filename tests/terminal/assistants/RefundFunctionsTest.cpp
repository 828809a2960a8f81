// The refund-functions dialog and the RTKT dialog offscreen over a real session: the entries
// the buttons type, the refund number read from replies with its log lines, the ticket list,
// its double click and its close.
#include "RefundFixture.h"

#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/TrfdFun.h"
#include "terminal/assistants/core/TrfdFunctions.h"

#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>

#include <cstring>

namespace {

using namespace refundtest;

// A window that keeps the messages it gets: id and the text of a message block.
class MessageSink {
public:
    MessageSink()
    {
        m_target = platform::RegisterTarget(
            "RefundTestSink",
            [this](uint32_t message, platform::WParam, platform::LParam lParam) {
                std::string text;
                // A message without a block, such as 1126, is recorded as its number alone.
                if (lParam) {
                    text = reinterpret_cast<const char*>(lParam);
                    // The receiver owns the block: it is copied into a string first, then freed
                    // exactly once. The double-click test counts live blocks and would notice a
                    // leak here.
                    platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
                }
                // Number and text are joined by one blank, as in "1128 999-2222222222", so a test
                // can compare a message as one string.
                received.push_back(std::to_string(message) + (text.empty() ? "" : " " + text));
                return platform::LResult{0};
            },
            m_dispatcher);
    }
    // The handler captures this, so it is unregistered before the members it uses are destroyed.
    ~MessageSink() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }
    // Runs what was posted to it so far.
    std::vector<std::string>& Received()
    {
        // Posted messages wait in the dispatcher until this call; sent ones are already in the
        // vector.
        m_dispatcher.ProcessPending();
        return received;
    }

    // Public so that a test can read it without running the queue, which tells a sent message from
    // a posted one, and can clear it between steps.
    std::vector<std::string> received;

private:
    platform::QueueDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};

class RefundFunctions : public RefundFixture {
protected:
    // Cells are stored row after row, 80 to a row with no terminator, so row 10 starts at cell 800
    // and the length has to be given.
    std::string Row(int row) { return std::string(m_doc->CurrentSet().text.cells + row * 80, 80); }
};

TEST_F(RefundFunctions, EachButtonClearsTheScreenAndTypesItsEntryAtTheTop)
{
    // The functions dialog takes its values from the two other dialogs: ticket and international
    // flag from the entry dialog, printer number from the refund form.
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    entry->SetTicketNo("999-1234567890");
    entry->SetInternational(true);
    GetTrfdShowDlg()->SetPrinterNo("12");
    CTrfdFun dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_FALSE(dialog.isVisible());
    // With no refund number yet, the text keeps just the blank where the number would go.
    EXPECT_EQ(dialog.MessageText(), G("票号:999-1234567890, 退票单号 已成功生成!"));
    dialog.SetRefundFormNumber("123456789");
    EXPECT_EQ(dialog.MessageText(), G("票号:999-1234567890, 退票单号123456789 已成功生成!"));

    struct Case {
        int button;
        const char* text;
        bool transmitted;
    };
    // The flag tells entries that are transmitted at once from those only typed on the screen: the
    // two ETRF entries and TRFX stay there unsent.
    const Case cases[] = {
        {trfd::kFnRefundLeg, "ETRF:1/999-1234567890/PRNT/12", false},
        {trfd::kFnTicketFace, "DETR:TN/999-1234567890", true},
        {trfd::kFnOpenLeg, "ETRF:1/999-1234567890/PRNT/12/OPEN", false},
        {trfd::kFnViewForm, "TRFD:M/12/I/123456789", true},
        {trfd::kFnDeleteForm, "TRFX:M/12/I/123456789", false},
        {trfd::kFnFormList, "TSL:R/12", true},
    };
    for (const Case& c : cases) {
        // Old text goes on row 10, away from the entry on row 0, so a blank row 10 afterwards
        // shows that the screen was cleared and not just overwritten.
        m_doc->SetCursor(10, 5);
        m_doc->InputText("OLD TEXT");
        // A session still waiting for its last reply takes the entry all the same.
        m_doc->SetWaitingReply(true);
        const size_t sentBefore = Sent(m_doc).size();
        Click(&dialog, c.button);
        const std::string text = c.text;
        // The entry starts at column 1; column 0 is skipped in the comparison.
        EXPECT_EQ(Row(0).substr(1, text.size()), text) << c.button;
        EXPECT_EQ(Row(10), std::string(80, ' ')) << c.button;
        EXPECT_EQ(Sent(m_doc).size(), sentBefore + (c.transmitted ? 1 : 0)) << c.button;
        if (c.transmitted) {
            EXPECT_EQ(Sent(m_doc).back(), text);
            // The keyboard stays locked until the host answers.
            HostReplies(m_doc, "OK");
        }
    }

    // Without an active session the buttons do nothing.
    m_host.active = nullptr;
    // The document is still alive and only no longer active, so its history can show that nothing
    // was added.
    const size_t sentBefore = Sent(m_doc).size();
    Click(&dialog, trfd::kFnFormList);
    EXPECT_EQ(Sent(m_doc).size(), sentBefore);

    // Closing only hides it.
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    // Click asserts that the button exists and is enabled, so this also shows that the closed
    // dialog has kept its controls.
    Click(&dialog, trfd::kFnFormList);
}

TEST_F(RefundFunctions, ADomesticTicketsEntriesEndWithASlashWhileNoNumberIsKnown)
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    entry->SetTicketNo("999-1234567890");
    entry->SetInternational(false);
    GetTrfdShowDlg()->SetPrinterNo("7");
    CTrfdFun dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    Click(&dialog, trfd::kFnViewForm);
    // The domestic flag gives D where the international case has I, and the missing number leaves
    // the closing slash.
    EXPECT_EQ(Sent(m_doc).back(), "TRFD:M/7/D/");
    HostReplies(m_doc, "OK");
    Click(&dialog, trfd::kFnDeleteForm);
    // Twelve characters are compared, one more than the entry has; the final blank proves that
    // nothing follows the slash.
    EXPECT_EQ(Row(0).substr(1, 12), "TRFX:M/7/D/ ");
}

TEST_F(RefundFunctions, TheRefundNumberOfAReplyIsFoundAndItsTextLogged)
{
    MessageSink log;
    CTrfdFun dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.SetLogWindow(log.Target());
    std::string number = "kept";
    // Without the colon after REFUND the text does not match, and the caller's number must stay as
    // it was.
    EXPECT_FALSE(dialog.ParseRefundReply("UPDATE REFUND 123456789, OK", number));
    EXPECT_EQ(number, "kept");
    EXPECT_TRUE(log.Received().empty());
    // The number is what stands between the colon with its blank and the comma; the log line stops
    // before the comma too.
    EXPECT_TRUE(dialog.ParseRefundReply("UPDATE REFUND: 123456789, OK", number));
    EXPECT_EQ(number, "123456789");
    EXPECT_EQ(log.Received(), (std::vector<std::string>{"1624 UPDATE REFUND: 123456789"}));
    log.received.clear();
    // Both patterns match here and each writes its log line, but the later one decides the number:
    // 1234567 replaces X1. It keeps the blanks on both sides, which is why the log shows two
    // blanks after "Rfd Number:".
    EXPECT_TRUE(dialog.ParseRefundReply("UPDATE REFUND: X1, Rfd Number: 1234567 Refund Type: I", number));
    EXPECT_EQ(number, " 1234567 ");
    EXPECT_EQ(log.Received(), (std::vector<std::string>{"1624 UPDATE REFUND: X1", "1624 Rfd Number:  1234567 "}));
    dialog.SetRefundFormNumber(number);
    // The number is put into the message untrimmed, blanks included.
    EXPECT_NE(dialog.MessageText().find(G("退票单号 1234567  已成功生成!")), std::string::npos);
}

TEST_F(RefundFunctions, TheLayoutFollowsTheSize)
{
    CTrfdFun dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.show();
    dialog.resize(460, 370);
    QCoreApplication::processEvents();
    const QRect list = platform::GetDlgItem(&dialog, trfd::kFnFormList)->geometry();
    // Integer division drops the remainder: at 460 by 370 a unit is 51 by 46, so the list button
    // sits at 255, 276 and is 153 wide and 46 high.
    const int w = dialog.width() / 9, h = dialog.height() / 8;
    EXPECT_EQ(list, QRect(5 * w, 6 * h, 3 * w, h));
    EXPECT_EQ(platform::GetDlgItem(&dialog, trfd::kFnRefundLeg)->geometry(), QRect(w, 2 * h, 3 * w, h));
}

class RtktList : public RefundFixture {
protected:
    void SetUp() override
    {
        RefundFixture::SetUp();
        ASSERT_TRUE(m_dialog.Create(nullptr));
        m_dialog.SetMainWindow(m_main.Target());
        m_dialog.SetNotifyWindow(m_notify.Target());
    }
    QListWidget* List() { return m_dialog.TicketList(); }
    std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (int row = 0; row < List()->count(); ++row)
            items.push_back(platform::QStringToGbk(List()->item(row)->text()));
        return items;
    }
    std::vector<std::string> Selected()
    {
        std::vector<std::string> selected;
        for (QListWidgetItem* item : List()->selectedItems())
            selected.push_back(platform::QStringToGbk(item->text()));
        return selected;
    }

    // Both sinks are declared before the dialog, so the dialog is destroyed first and its target
    // windows outlive it.
    MessageSink m_main;
    MessageSink m_notify;
    CDlgRtkt m_dialog;
};

TEST_F(RtktList, TheReplyShowsBesideTheListWithTheFirstEqualTicketSelected)
{
    EXPECT_FALSE(m_dialog.isVisible());
    // The second ticket is added twice on purpose: duplicates are kept, and the selection has to
    // settle on row 1, not row 2.
    for (const char* ticket : {"999-1111111111", "999-2222222222", "999-2222222222"})
        m_dialog.AddTicketNumber(ticket);
    m_dialog.SetRequestedTicket("999-2222222222");
    m_dialog.SetReplyText("TKT NUMBER 999-2222222222\r\nFARE CNY1200.00");
    m_dialog.ShowReply();
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(Items(), (std::vector<std::string>{"999-1111111111", "999-2222222222", "999-2222222222"}));
    EXPECT_EQ(List()->currentRow(), 1);
    EXPECT_EQ(Selected(), std::vector<std::string>{"999-2222222222"});
    // The CR LF of the reply comes back from the pane as a single line feed.
    EXPECT_EQ(platform::QStringToGbk(m_dialog.ReplyPane()->toPlainText()), "TKT NUMBER 999-2222222222\nFARE CNY1200.00");
    EXPECT_TRUE(m_dialog.ReplyPane()->isReadOnly());

    // A ticket not in the list leaves it without a selection.
    m_dialog.SetRequestedTicket("999-3333333333");
    m_dialog.ShowReply();
    EXPECT_TRUE(Selected().empty());
    // Selection and current row are separate in a QListWidget, so both are checked; a stale
    // current row could still name a ticket.
    EXPECT_EQ(List()->currentRow(), -1);
}

TEST_F(RtktList, ADoubleClickAsksTheMainWindowForThatTicketAndKeepsItSelected)
{
    for (const char* ticket : {"999-1111111111", "999-2222222222"})
        m_dialog.AddTicketNumber(ticket);
    m_dialog.SetRequestedTicket("999-1111111111");
    m_dialog.ShowReply();
    // Nothing selected: nothing asked.
    List()->clearSelection();
    // Clearing the selection alone leaves the current row set, so that is removed as well before
    // the handler is called directly.
    List()->setCurrentRow(-1);
    m_dialog.OnTicketDoubleClick();
    EXPECT_TRUE(m_main.Received().empty());

    const size_t blocksBefore = platform::LiveMessageBlocks();
    QListWidgetItem* second = List()->item(1);
    const QRect place = List()->visualItemRect(second);
    // Item rectangles are in viewport coordinates, so the mouse events go to the viewport and not
    // to the list itself.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, place.center());
    // Sent, not posted: the main window has it (and freed its copy) when the click returns.
    EXPECT_EQ(m_main.received, std::vector<std::string>{"1128 999-2222222222"});
    // The count is back where it was before the clicks, so the block made for the message has been
    // released.
    EXPECT_EQ(platform::LiveMessageBlocks(), blocksBefore);
    // The clicked ticket becomes the requested one, replacing 999-1111111111 set above.
    EXPECT_EQ(m_dialog.RequestedTicket(), "999-2222222222");
    EXPECT_EQ(Selected(), std::vector<std::string>{"999-2222222222"});
}

TEST_F(RtktList, ClosingTellsTheNotifyWindowAndEmptiesTheList)
{
    m_dialog.AddTicketNumber("999-1111111111");
    m_dialog.ShowReply();
    m_dialog.close();
    EXPECT_FALSE(m_dialog.isVisible());
    // Received runs the queue first, so this holds whether the notice is posted or sent.
    EXPECT_EQ(m_notify.Received(), std::vector<std::string>{"1126"});
    EXPECT_TRUE(m_dialog.TicketNumbers().empty());
    // The next showing without new numbers has an empty list and the text.
    m_dialog.SetReplyText("AGAIN");
    m_dialog.ShowReply();
    EXPECT_EQ(List()->count(), 0);
    EXPECT_EQ(m_dialog.ReplyPane()->toPlainText(), "AGAIN");
}

TEST_F(RtktList, ThePaneIsGreenOnBlackInTheLanguagesFaceAndTheControlsShareTheClient)
{
    QTextEdit* pane = m_dialog.ReplyPane();
    ASSERT_NE(pane, nullptr);
    // The face name is a string of the loaded language module, so the expected value is read from
    // there instead of being written out.
    EXPECT_EQ(pane->font().family(), platform::GbkToQString(platform::LoadString(CDlgRtkt::kMsgFaceName)));
    EXPECT_EQ(pane->font().pointSize(), 10);
    EXPECT_EQ(pane->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(pane->palette().color(QPalette::Text), QColor(0, 255, 0));
    auto* hint = qobject_cast<QLabel*>(platform::GetDlgItem(&m_dialog, CDlgRtkt::IDC_HINT));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("双击票号，可查看票面信息。"));
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(Qt::red));

    m_dialog.show();
    m_dialog.resize(500, 400);
    QCoreApplication::processEvents();
    // W 500, H 400: list 0-100 by 0-360, pane from 110, hint from 376.
    EXPECT_EQ(List()->geometry(), QRect(0, 0, 100, 360));
    // The pane starts 10 after the list and takes the remaining width, 110 + 390 = 500; the hint
    // ends at the bottom edge, 376 + 24 = 400.
    EXPECT_EQ(pane->geometry(), QRect(110, 0, 390, 360));
    EXPECT_EQ(platform::GetDlgItem(&m_dialog, CDlgRtkt::IDC_HINT)->geometry(), QRect(0, 376, 500, 24));
}

} // namespace
