// The user list under the account button, with a real settings-library hive, kavlo.cfg and
// the settings sheet, real mouse and wheel events and rows read back from the screen; the
// frame is a recording message target.
#include "ModalAnswer.h"
#include "ShellTestSupport.h"

#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "settings/SetupStore.h"
#include "settings/qt/SetupSheet.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/UserListDlg.h"
#include "terminal/shell/controls/ButtonST.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::WaitUntil;

// Label texts come out of the list in GBK, while the literals in these tests are UTF-8, so every
// label goes through here before it is compared.
std::string Utf8(const std::string& gbk) { return platform::GbkToQString(gbk).toStdString(); }

// Fills a record through unchecked copies, so name and remark must fit its fixed fields with their
// terminators. An empty name stands for a user not set up yet, whose label asks for a click
// instead of showing a name.
void SetUser(MUL_KAVLO_INFO& record, const char* name, const char* remark = "")
{
    std::strcpy(record.UserName, name);
    std::strcpy(record.UserMrak, remark);
    std::strcpy(record.ServerName[0], "127.0.0.1");
    record.ServerPort = 350;
}

// Puts a real button with the real list popup on a bare widget and replaces the frame by a
// recorder. A test first stores users with GiveUsers, sets m_current if it needs another current
// user, then opens the list and acts on it with synthetic mouse events. Results are read from the
// messages sent, the settings library, kavlo.cfg and the painted rows. Nothing here acts on a
// message, so a selection shows up as a recorded value and does not by itself move m_current.
class UserList : public testing::Test {
protected:
    void SetUp() override
    {
        // Loaded before anything else because the expected strings and the row picture are fetched
        // from the same language module as the list's own.
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        // The version here is the one GiveUsers writes into the VERSION record, so that program
        // and record file agree.
        testsupport::WriteFile(shelltest::ProgramFolder() + "/UpdateCache.ini",
                               "[Version]\nClientVersion=3.9.8.10\nBuildDate=20240101\n");
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        FileOpertor::SetConfigHost(m_app.get());
        // Keeps the message number and wParam, where the user index travels; lParam is dropped.
        // The answer is 0 for any message.
        m_target = platform::RegisterTarget(
            "KavloTestFrame",
            [this](uint32_t message, platform::WParam wParam, platform::LParam) {
                m_messages.emplace_back(message, static_cast<int>(wParam));
                return platform::LResult{0};
            },
            m_dispatcher);
        // The bar leaves free space around the button, so a test can put the pointer well outside
        // both.
        m_bar.resize(300, 60);
        // The bar owns the button as its child and deletes it; m_button is a plain pointer for the
        // tests.
        m_button = new CButtonST(&m_bar);
        m_button->setGeometry(10, 10, 40, 24);
        m_button->ResetDropDown();
        // Runs when the button needs its popup and gives the list the callbacks it would have from
        // a frame. They work on the fixture's fields, so the counters and the index can be checked
        // after the popup has gone.
        m_button->SetDropDownMaker([this](CButtonST* owner, uint8_t mode) -> CDropDownDlg* {
            UserListFrame frame;
            frame.target = m_target;
            frame.currentUserIndex = [this] { return m_current; };
            frame.setCurrentUserIndex = [this](int index) { m_current = index; };
            frame.refreshUserSlots = [this] { ++m_refreshes; };
            return new CUserListDlg(owner, mode, frame);
        });
        m_bar.show();
    }
    void TearDown() override
    {
        // Some tests end with the popup still open. It is closed and its events are run while the
        // config host is still set.
        if (m_button->GetDropDown())
            m_button->GetDropDown()->close();
        QApplication::processEvents();
        // FileOpertor holds a plain pointer to m_app, which is destroyed after this, so the
        // pointer is taken back first.
        FileOpertor::SetConfigHost(nullptr);
    }

    // Built-in users U0..U2 (U1 with a remark, U2 without a name) and `further` more, in
    // the library and in kavlo.cfg.
    void GiveUsers(int further)
    {
        auto users = std::make_unique<MULTI_USER_INFOS>();
        SetUser(users->KavloInfo[0], "U0");
        SetUser(users->KavloInfo[1], "U1", "Desk");
        SetUser(users->KavloInfo[2], "");
        std::vector<EXTERNAL_USER_INFO> more(static_cast<size_t>(further));
        // Further users follow the three built-in ones, so entry k has user index k + 3 and is
        // named after it: with two of them, F3 is user 3 and F4 is user 4. Labels count from one,
        // which makes F4 the fifth user.
        for (int k = 0; k < further; ++k)
            SetUser(more[static_cast<size_t>(k)].KavloInfo, ("F" + std::to_string(k + 3)).c_str());
        // Library and file start with the same users. Tests can then tell a change that has
        // reached the library from one that has also been written to disk.
        SetMultiUserInfos(users.get());
        ASSERT_TRUE(setExternalUserInfo(more));
        FileOpertor& file = *FileOpertor::GetInstance();
        ASSERT_TRUE(file.WriteMultiUserInfos(users.get(), nullptr));
        ASSERT_TRUE(file.WriteExternalUsers(more, nullptr));
        ASSERT_TRUE(file.ReplaceRecord("VERSION", "3.9.8.10"));
    }

    // Opens the list as a click on the button does, the pointer on the button.
    CUserListBox* Open(uint8_t mode = 1)
    {
        // The list closes itself when the pointer is not on the button as it opens, so the pointer
        // has to be placed before ShowDropDown.
        QCursor::setPos(m_button->mapToGlobal(m_button->rect().center()));
        m_button->ShowDropDown(mode);
        // The cast gives null both for a missing drop-down and for one of another class, so
        // callers need a single null check.
        auto* popup = qobject_cast<CUserListDlg*>(m_button->GetDropDown());
        return popup ? popup->List() : nullptr;
    }

    // Includes the add row at the end, so an expected list has one entry more than there are
    // users.
    std::vector<std::string> Labels(const CUserListBox& list) const
    {
        std::vector<std::string> labels;
        for (int row = 0; row < list.RowCount(); ++row)
            labels.push_back(Utf8(list.Label(row)));
        return labels;
    }

    // The pointer moves over the list to `at` (viewport coordinates).
    static void Move(CUserListBox* list, QPoint at)
    {
        QWidget* rows = list->viewport();
        // The real pointer is moved as well as the event sent, so that code asking for the cursor
        // position and code reading the event see the same place.
        QCursor::setPos(rows->mapToGlobal(at));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(rows->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the selection can be checked as soon as Move returns.
        QApplication::sendEvent(rows, &move);
    }

    // A real click comes after the pointer has arrived on the row, so the move goes first and the
    // row under it is selected before the press.
    static void Click(CUserListBox* list, QPoint at)
    {
        Move(list, at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Gives the wParams of one message in the order sent, or an empty list if it was not sent. The
    // record is not cleared between steps of a test, so later checks expect the earlier values
    // too.
    std::vector<int> Sent(uint32_t message) const
    {
        std::vector<int> values;
        for (const auto& [m, w] : m_messages)
            if (m == message)
                values.push_back(w);
        return values;
    }

    // Answers the next settings sheet with OK or Cancel.
    void AnswerSheet(bool ok)
    {
        // Has to be called before the click that opens the sheet: the sheet is modal, so that
        // click does not return until something has answered it.
        shelltest::WhenModal<CSetupSheet>([this, ok](CSetupSheet& sheet) {
            ++m_sheets;
            if (ok)
                sheet.findChild<QPushButton*>("sheet.ok")->click();
            else
                sheet.reject();
        });
    }

    // The popup is deleted through a deferred delete. processEvents called outside a running event
    // loop leaves such events queued, so they are sent explicitly before the button is asked.
    // After a true result any list pointer taken earlier is dead.
    bool Gone() const
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_button->GetDropDown() == nullptr;
    }

    // Declared first and so destroyed last, after the bar with its button and the dispatcher the
    // target was registered with.
    std::unique_ptr<CKavloApp> m_app;
    platform::QtDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<std::pair<uint32_t, int>> m_messages;
    QWidget m_bar;
    CButtonST* m_button = nullptr;
    // Stands in for message boxes: it gives the queued answers and keeps what was shown. An answer
    // must be queued before the step that brings up the box.
    platform::MessageBoxScript m_boxes;
    int m_current = 0;
    int m_refreshes = 0;
    int m_sheets = 0;
};

TEST_F(UserList, LabelsNameTheCurrentUserAndNumberTheOthersWithTheirRemarkOrName)
{
    GiveUsers(2);
    // User 3 is current, so F3 loses its number, while the row after it still counts as 5. User 1
    // shows its remark rather than its name.
    m_current = 3;
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Labels(*list), (std::vector<std::string>{"用户1：U0", "用户2：Desk", "用户3：点击设置", "当前用户：F3",
                                                      "用户5：F4", Utf8(platform::LoadString(717))}));
    EXPECT_EQ(list->ItemCount(), 6);
    // Six rows, no scrolling; as wide as the widest label and the margins, at least 144.
    const QFontMetrics metrics(CreateArialFont(14, false));
    int widest = 0;
    // Covers the five user rows; the add row is left out of the width.
    for (int row = 0; row < 5; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(Labels(*list)[row])));
    CDropDownDlg* popup = m_button->GetDropDown();
    EXPECT_EQ(popup->height(), 6 * 26);
    // A widest label of 80 gives 80 + 52 = 132 and so the minimum of 144; one of 100 gives 152.
    EXPECT_EQ(popup->width(), std::max(widest + 52, 144));
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    // The popup's top left corner is the button's bottom left corner, in screen coordinates.
    EXPECT_EQ(popup->pos(), m_button->mapToGlobal(QPoint(0, m_button->height())));
}

TEST_F(UserList, TwelveUsersShowElevenRowsAndTheWheelScrollsOneRowAStepDownToTheAddRow)
{
    GiveUsers(9);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    // Three built-in and nine further users make twelve, and the add row is the thirteenth. Eleven
    // rows of 26 pixels give the height of 286, which leaves 13 - 11 = 2 rows to scroll.
    ASSERT_EQ(list->RowCount(), 13);
    EXPECT_EQ(m_button->GetDropDown()->height(), 286);
    EXPECT_EQ(list->RowsShown(), 11);
    QWidget* rows = list->viewport();
    const QPoint middle(20, 100);
    Move(list, middle);
    // Rows are 26 pixels high, so y = 100 falls into row 3, which covers 78 to 103.
    EXPECT_EQ(list->GetCurSel(), 100 / 26);
    for (int step = 1; step <= 3; ++step) {
        // One wheel notch is 120, negative towards the user. The third step finds the list at its
        // end and must leave it at 2.
        QWheelEvent down(middle, rows->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows, &down);
        EXPECT_EQ(list->ScrollPosition(), std::min(step, 2));
    }
    // The add row is the last one shown: its row holds the plus sign.
    Move(list, QPoint(20, 10 * 26 + 5));
    // The eleventh visible row is row 10 on the screen; with two rows scrolled away it is row 12
    // of the list. The selection therefore counts list rows, not screen rows.
    EXPECT_EQ(list->GetCurSel(), 12);
    // IconRect takes the scroll position into account, so its result can be used directly in the
    // grabbed viewport.
    const QRect plus = list->IconRect(12);
    const QImage image = rows->grab().toImage();
    EXPECT_EQ(image.pixelColor(plus.center().x(), plus.center().y()), CUserListBox::kMarkColor);
    // Two notches in one event, which bring the list from 2 back to 0.
    QWheelEvent up(middle, rows->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows, &up);
    EXPECT_EQ(list->ScrollPosition(), 0);
}

TEST_F(UserList, RowsArePaintedWithTheirFillPictureCrossAndThePlusSign)
{
    GiveUsers(0);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    QWidget* rows = list->viewport();
    // The middle of row 1, which spans y = 26 to 51. Selecting that row leaves rows 0 and 2 as the
    // white ones to compare with.
    Move(list, QPoint(3, 26 + 13));
    ASSERT_EQ(list->GetCurSel(), 1);
    const QImage image = rows->grab().toImage();
    const QColor white(255, 255, 255);
    // Fill: the selected row grey, the others white (a pixel left of the picture).
    EXPECT_EQ(image.pixelColor(2, 26 + 1), CUserListBox::kSelectedFill);
    EXPECT_EQ(image.pixelColor(2, 1), white);
    EXPECT_EQ(image.pixelColor(2, 2 * 26 + 1), white);
    // The picture at (7, 2) of a row, as the language module has it.
    const QImage icon = platform::LoadPixmap(CUserListBox::kIconBitmap).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 20));
    EXPECT_EQ(list->IconRect(0), QRect(7, 2, 16, 20));
    // Two opposite corners and two inner points: a picture shifted, scaled or cut off would differ
    // at one of them.
    for (QPoint p : {QPoint(0, 0), QPoint(7, 6), QPoint(7, 15), QPoint(15, 19)})
        EXPECT_EQ(image.pixelColor(QPoint(7, 2) + p), icon.pixelColor(p)) << p.x() << "," << p.y();
    // The label starts 4 pixels right of the picture; the cross 2 right of the label.
    const QRect label = list->LabelRect(0);
    // Left edge 7, picture width 16 and gap 4 make 27.
    EXPECT_EQ(label.left(), 27);
    const QRect cross = list->CrossRect(0);
    // QRect::right() is the last pixel inside the rectangle, so two free pixels put the cross at
    // right() + 3.
    EXPECT_EQ(cross, QRect(label.right() + 3, 2, 8, 20));
    // The cross: both diagonals of the middle 8 x 8, 2 pixels wide, and nothing between them.
    const int top = cross.top() + 6;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(image.pixelColor(cross.left() + k, top + k), CUserListBox::kMarkColor) << k;
        EXPECT_EQ(image.pixelColor(cross.left() + 7 - k, top + k), CUserListBox::kMarkColor) << k;
    }
    // Points between the strokes, at the edge and just above, which would be coloured if the cross
    // were filled or drawn too high.
    EXPECT_EQ(image.pixelColor(cross.left() + 3, top), white);
    EXPECT_EQ(image.pixelColor(cross.left() + 7, top + 3), white);
    EXPECT_EQ(image.pixelColor(cross.left() + 3, top - 1), white);
    // The add row (row 3): a plus through the middle of the picture's place, no picture.
    const QRect plus = list->IconRect(3);
    // Row 3 starts at y = 78, so its picture area is 7 to 22 across and 80 to 99 down, and the
    // centre lines are at 15 and 90.
    const int cx = plus.left() + 8, cy = plus.top() + 10;
    // The upright stroke runs from y = 84 to 95, twelve pixels long and two wide, at x = 14 and
    // 15. The points just beyond each end, 83 and 96, must be white.
    for (int y = plus.top() + 4; y < plus.bottom() - 3; ++y) {
        EXPECT_EQ(image.pixelColor(cx - 1, y), CUserListBox::kMarkColor) << y;
        EXPECT_EQ(image.pixelColor(cx, y), CUserListBox::kMarkColor) << y;
    }
    EXPECT_EQ(image.pixelColor(cx, plus.top() + 3), white);
    EXPECT_EQ(image.pixelColor(cx, plus.bottom() - 3), white);
    // The level stroke runs from x = 9 to 20, also twelve pixels, with 8 and 21 white.
    for (int x = plus.left() + 2; x < plus.right() - 1; ++x)
        EXPECT_EQ(image.pixelColor(x, cy), CUserListBox::kMarkColor) << x;
    EXPECT_EQ(image.pixelColor(plus.left() + 1, cy), white);
    EXPECT_EQ(image.pixelColor(plus.right() - 1, cy), white);
    EXPECT_EQ(image.pixelColor(cx + 3, cy + 3), white);
}

TEST_F(UserList, AClickOnALabelOrPictureSwitchesToThatUserAndClosesThePopup)
{
    GiveUsers(1);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    // The message carries the user index, which equals the row number for users.
    Click(list, list->LabelRect(2).center());
    EXPECT_EQ(Sent(kMsgUserListSelect), std::vector<int>{2});
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(m_button->IsDropDownShown());

    // The first popup and its list have been deleted, so the list must be fetched again.
    list = Open();
    ASSERT_NE(list, nullptr);
    Click(list, list->IconRect(3).center());
    EXPECT_EQ(Sent(kMsgUserListSelect), (std::vector<int>{2, 3}));
    EXPECT_TRUE(Gone());
}

TEST_F(UserList, TheCurrentUsersCrossDoesNothingAndABuiltInUsersCrossResetsItAfterItsNotice)
{
    GiveUsers(0);
    // The callback reports user 0 as current, and that is what makes its cross inert.
    m_current = 0;
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    Click(list, list->CrossRect(0).center());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(list->IsBusy());

    // A built-in user is not removed but put back to the defaults, so it keeps its row and the
    // numbers of the others stand.
    Click(list, list->CrossRect(2).center());
    EXPECT_EQ(Sent(kMsgSaveUsers).size(), 1u);
    EXPECT_TRUE(list->IsBusy());
    EXPECT_EQ(Utf8(list->Label(2)), "系统正在处理数据");
    // The library already holds the defaults; kavlo.cfg only after the notice.
    auto defaults = std::make_unique<EXTERNAL_USER_INFO>();
    SetDefaultMulKavloInfo(&defaults->KavloInfo);
    SetDefaultDBInfo(&defaults->DBInfo);
    SetDefaultMailInfo(&defaults->MailInfo);
    SetDefaultProxyInfo(&defaults->ProxyInfo);
    auto stored = std::make_unique<MULTI_USER_INFOS>();
    GetMultiUserInfos(stored.get());
    // Compares the whole record byte for byte, so remains of the old user beyond the name would
    // show as well.
    EXPECT_EQ(std::memcmp(&stored->KavloInfo[2], &defaults->KavloInfo, sizeof defaults->KavloInfo), 0);
    // Reads into the same buffer and so replaces the library's copy: from here stored holds the
    // file, where user 2 still has its old server.
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadMultiUserInfos(stored.get()));
    EXPECT_STREQ(stored->KavloInfo[2].ServerName[0], "127.0.0.1");
    // While the notice shows, clicks do nothing.
    Click(list, list->LabelRect(1).center());
    Click(list, list->CrossRect(1).center());
    EXPECT_TRUE(Sent(kMsgUserListSelect).empty());
    EXPECT_EQ(Sent(kMsgSaveUsers).size(), 1u);

    // The notice ends through the event loop, which WaitUntil keeps running.
    ASSERT_TRUE(WaitUntil([&] { return !list->IsBusy(); }));
    EXPECT_EQ(Utf8(list->Label(2)), "用户3：点击设置");
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadMultiUserInfos(stored.get()));
    EXPECT_EQ(std::memcmp(&stored->KavloInfo[2], &defaults->KavloInfo, sizeof defaults->KavloInfo), 0);
    EXPECT_EQ(std::memcmp(&stored->DBInfo[2], &defaults->DBInfo, sizeof defaults->DBInfo), 0);
    EXPECT_EQ(std::memcmp(&stored->MailInfo[2], &defaults->MailInfo, sizeof defaults->MailInfo), 0);
    EXPECT_EQ(std::memcmp(&stored->ProxyInfo[2], &defaults->ProxyInfo, sizeof defaults->ProxyInfo), 0);
    // A neighbour must come through the rewriting of the file unchanged.
    EXPECT_STREQ(stored->KavloInfo[1].UserMrak, "Desk");
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

TEST_F(UserList, DeletingAFurtherUserRenumbersThoseAfterItAndStoresTheRest)
{
    GiveUsers(3);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(Utf8(list->Label(4)), "用户5：F4");
    ASSERT_EQ(Utf8(list->Label(5)), "用户6：F5");
    // Row 4 is F4, the second further user. F5 moves up from index 5 to 4 once it is gone.
    Click(list, list->CrossRect(4).center());
    EXPECT_EQ(Sent(kMsgSaveUsers).size(), 1u);
    EXPECT_EQ(getExternalUserCount(), 2);
    EXPECT_EQ(Utf8(list->Label(4)), "系统正在处理数据");
    // Seven items have become six although the notice is still up: row 4 now shows the notice
    // until the list is free again.
    EXPECT_EQ(list->ItemCount(), 6);
    ASSERT_TRUE(WaitUntil([&] { return !list->IsBusy(); }));
    EXPECT_EQ(Labels(*list), (std::vector<std::string>{"当前用户：U0", "用户2：Desk", "用户3：点击设置", "用户4：F3",
                                                      "用户5：F5", Utf8(platform::LoadString(717))}));
    EXPECT_EQ(m_button->GetDropDown()->height(), 6 * 26);
    std::vector<EXTERNAL_USER_INFO> stored;
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadExternalUsers(stored));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_STREQ(stored[1].KavloInfo.UserName, "F5");
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

TEST_F(UserList, AFurtherUserTheLibraryRefusesToDeleteShowsTheFailure)
{
    GiveUsers(1);
    // The list still takes user 0 as current, because m_current is untouched. So the cross of user
    // 3 is live and the refusal has to come from the library.
    setCurUsingIndex(3);  // the library keeps the user in use
    m_boxes.Answer({platform::IDOK});
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    Click(list, list->CrossRect(3).center());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(715));
    EXPECT_EQ(m_boxes.Shown()[0].caption, platform::LoadString(41491));
    EXPECT_EQ(m_boxes.Shown()[0].Icon(), platform::MB_ICONERROR);
    EXPECT_EQ(getExternalUserCount(), 1);
    EXPECT_FALSE(list->IsBusy());
}

TEST_F(UserList, TheAddRowAnsweredOkSelectsAndKeepsTheNewUser)
{
    GiveUsers(0);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    AnswerSheet(true);
    // The sheet opens and is answered inside this click, so the results can be checked straight
    // after it. With three users the add row is row 3, and the new user gets that same index.
    Click(list, list->IconRect(3).center());
    EXPECT_EQ(m_sheets, 1);
    EXPECT_EQ(Sent(kMsgUserListSelect), std::vector<int>{3});
    EXPECT_GE(Sent(kMsgSaveUsers).size(), 2u);
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(getExternalUserCount(), 1);
    std::vector<EXTERNAL_USER_INFO> stored;
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadExternalUsers(stored));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(Gone());
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

TEST_F(UserList, TheAddRowAnsweredCancelLeavesTheUsersAsTheyWere)
{
    GiveUsers(1);
    m_current = 1;
    m_boxes.Answer({platform::IDOK});
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    AnswerSheet(false);
    // With four users the add row is row 4. The checks that follow want both indexes, the library
    // and the file back at their state before the click.
    Click(list, list->IconRect(4).center());
    EXPECT_EQ(m_sheets, 1);
    EXPECT_TRUE(Sent(kMsgUserListSelect).empty());
    EXPECT_EQ(m_current, 1);
    EXPECT_EQ(getCurUsingIndex(), 1);
    EXPECT_EQ(getUserIndex(), 1);
    std::vector<EXTERNAL_USER_INFO> further;
    ASSERT_TRUE(getExternalUserInfo(further));
    ASSERT_EQ(further.size(), 1u);
    EXPECT_STREQ(further[0].KavloInfo.UserName, "F3");
    std::vector<EXTERNAL_USER_INFO> stored;
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadExternalUsers(stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_STREQ(stored[0].KavloInfo.UserName, "F3");
    auto users = std::make_unique<MULTI_USER_INFOS>();
    ASSERT_TRUE(FileOpertor::GetInstance()->ReadMultiUserInfos(users.get()));
    EXPECT_STREQ(users->KavloInfo[1].UserMrak, "Desk");
    // The add failed: the popup closed and string 713 was shown.
    EXPECT_TRUE(Gone());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(713));
    EXPECT_EQ(m_boxes.Shown()[0].Icon(), platform::MB_ICONWARNING);
}

TEST_F(UserList, OpenedAfterThePointerLeftItClosesAtOnceAndOpensAgainLater)
{
    GiveUsers(0);
    // The pointer goes 400 pixels beyond the bar, off button and popup. The list closes itself and
    // must leave the button able to open it again.
    QCursor::setPos(m_bar.mapToGlobal(QPoint(290, 55)) + QPoint(400, 400));
    m_button->ShowDropDown(0);
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(m_button->IsDropDownShown());
    EXPECT_TRUE(m_button->IsDropDownEnabled());
    EXPECT_TRUE(m_messages.empty());
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(m_button->GetDropDown()->isVisible());
}

TEST_F(UserList, ThePointerLeavingAfterItMovedInClosesThePopup)
{
    GiveUsers(0);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsOpenedByClick());
    // Opened by a click, leaving does not close it yet.
    QCursor::setPos(m_bar.mapToGlobal(QPoint(0, 0)) + QPoint(900, 900));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    EXPECT_FALSE(Gone());
    Move(list, QPoint(20, 10));
    EXPECT_FALSE(list->IsOpenedByClick());
    QCursor::setPos(m_bar.mapToGlobal(QPoint(0, 0)) + QPoint(900, 900));
    // The same leave event as before; what differs is the move in between, which has ended the
    // opened-by-click state.
    QApplication::sendEvent(list->viewport(), &leave);
    EXPECT_TRUE(Gone());
}

TEST_F(UserList, EscapeClosesThePopupAndTellsTheButton)
{
    GiveUsers(0);
    CUserListBox* list = Open();
    ASSERT_NE(list, nullptr);
    // The key goes to the popup, not to the button; the button has to learn of the closing from
    // the popup.
    QTest::keyClick(m_button->GetDropDown(), Qt::Key_Escape);
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(m_button->IsDropDownShown());
}

} // namespace
