// The view's ticket-number commands, the RTKT dialog's messages, the submit timer and the
// tab strip's menu query.
#include "SessionTestHost.h"

#include "platform/MessageTarget.h"
#include "support/TestSupport.h"
#include "terminal/session/KavloView.h"
#include "terminal/web/DlgExpress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>

using namespace sessiontest;

namespace {

TEST(ViewCommandsTest, TicketNumbersUnderTheMouse)
{
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    // The third number of a position is the column. The first ticket number fills columns 12 to 25
    // and keeps its dash; the second fills 30 to 42 and is returned without the "TN/" before it or
    // the X after it. Both ends count as inside, which is why column 25 still finds the first
    // number.
    doc->InputText("1.ZHANG/SAN 999-1234567890 TN/7811234567890X");
    EXPECT_EQ(view.TicketNumberAt({0, 0, 14}), "999-1234567890");
    EXPECT_EQ(view.TicketNumberAt({0, 0, 25}), "999-1234567890");
    EXPECT_EQ(view.TicketNumberAt({0, 0, 5}), "");
    EXPECT_EQ(view.TicketNumberAt({0, 0, 32}), "7811234567890");
    EXPECT_EQ(view.TicketNumberAt({0, 0, 0}), "");  // "1" alone is no ticket number
}

TEST(ViewCommandsTest, RtktDetrRefundCopyAndExpress)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    view.OnTicketCommand(CKavloView::kCmdTicketRtkt, "9991234567890");
    EXPECT_TRUE(doc->IsWaitingRtkt());
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("RTKT:9991234567890"), std::string::npos);
    // The hooks learn of the requested number and the ticket list is rebuilt before the entry is
    // transmitted; the refund status is the step that comes with the transmit.
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"requested 9991234567890", "clear tickets",
                                                      "add ticket 9991234567890", "1 refund status"}));
    // A page without a "+" is the last one, so the hook gets it at once and the document is free
    // for the DETR entry below.
    doc->QueueReceived(Reply("TKT 1234567890 CNY880.00 3"));
    doc->OnReceiveTick();
    EXPECT_NE(hooks.rtktPages.find("CNY880.00"), std::string::npos);

    view.OnTicketCommand(CKavloView::kCmdTicketDetr, "9991234567890");
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_NE(host.frames[1].frame.find("DETR:TN/9991234567890"), std::string::npos);

    hooks.events.clear();
    view.OnTicketCommand(CKavloView::kCmdTicketRefund, "9991234567890");
    EXPECT_EQ(hooks.events, std::vector<std::string>{"refund 9991234567890"});
    view.OnTicketCommand(CKavloView::kCmdTicketCopy, "9991234567890");
    EXPECT_EQ(QApplication::clipboard()->text(), "9991234567890");
    // The counter is static and outlives the test, so it is compared with its earlier value and
    // not with 1.
    const int shown = CDlgExpress::ShowRequests();
    view.OnTicketCommand(CKavloView::kCmdTicketExpress, "9991234567890");
    EXPECT_EQ(CDlgExpress::PageArgument(), "9991234567890");
    EXPECT_EQ(CDlgExpress::ShowRequests(), shown + 1);
    view.OnTicketCommand(CKavloView::kCmdTicketPrint, "9991234567890");
    // The program is started first and is then given the number through the pipe. No job may go to
    // the printer list as well.
    EXPECT_EQ(host.combrel, (std::vector<std::string>{"start 0", "pipe -t:9991234567890"}));
    EXPECT_TRUE(host.printJobs.empty());
    view.OnTicketCommand(CKavloView::kCmdMailScreen, {});
    ASSERT_EQ(host.mails.size(), 1u);
    // The mail holds all 24 rows at 80 cells plus two bytes each, 1968 bytes in total, blank rows
    // included.
    EXPECT_EQ(host.mails[0].size(), 24u * 82);
}

TEST(ViewCommandsTest, ClosingTheRtktDialogPlaysTheEarlierQueryAndItsPagesAgain)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    // The search goes back from the newest entry: it passes over the RTKT entry, notes the "pn"
    // and stops at "AV PEKSHA", the query that page belongs to. The older RT must not be played.
    doc->CurrentHistory().entries = {"RT HX7K2M", "AV PEKSHA", "pn", "RTKT:9991234567890"};
    ASSERT_EQ(platform::SendMessage(view.Target(), CKavloView::kMsgRtktClosed, 0, 0), 0);
    EXPECT_EQ(hooks.events.front(), "hide rtkt");
    // The query goes out at once and its page turn waits for the reply, like the entries of a
    // batch. After the second reply nothing is left to send.
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("AV PEKSHA"), std::string::npos);
    doc->QueueReceived(Reply("PAGE 1"));
    doc->OnReceiveTick();
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_NE(host.frames[1].frame.find("pn"), std::string::npos);
    doc->QueueReceived(Reply("PAGE 2"));
    doc->OnReceiveTick();
    EXPECT_EQ(host.frames.size(), 2u);

    platform::SendMessage(view.Target(), CKavloView::kMsgRtktShow, 0, 0);
    EXPECT_EQ(hooks.events.back(), "show rtkt");
}

TEST(ViewCommandsTest, SubmitTimerAndTabMenu)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    CKavloView view(*doc, host, 0);
    view.StartSubmitTimer(10);
    // A Qt timer fires only while events are being processed, so the wait has to run the event
    // loop itself.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return !hooks.events.empty();
    }));
    EXPECT_EQ(hooks.events, std::vector<std::string>{"submit timer"});
    // The menu comes back as a pointer packed into the message result, so sender and view must
    // agree on its type.
    auto* menu = reinterpret_cast<QMenu*>(platform::SendMessage(view.Target(), CKavloView::kMsgTabMenu, 0, 0));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
}

} // namespace
