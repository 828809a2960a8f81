// The panel's checks, date pickers, booking forms and order dialogs, worked with clicks and
// keys inside the host.
#include "HotelHost.h"

#include "platform/DataProtection.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

using namespace hoteltest;

namespace {

using Lines = std::vector<std::string>;

std::string Utf8(const std::string& gbk)
{
    return platform::GbkToUtf8(gbk);
}

// Control numbers are unique within one window only. 2018 is the sign-in button on the panel and
// also the first name box on the guest form, which is why every lookup names its window.
constexpr int kCity = 2001, kCheckIn = 2004, kCheckOut = 2005, kRooms = 2073, kRoomType = 2078, kFlightPnr = 2027,
              kBooking = 2013, kQuickBooking = 2029, kQuery = 2011;
// Form controls.
constexpr int kName1 = 2018, kName3 = 2042, kMobile1 = 2022, kArrival = 2045, kFlightAndDate = 2046,
              kContact = 2048, kContactMobile = 2040, kOther = 2047, kDoubleBed = 2085, kHighFloor = 2090;

class HotelForms : public HotelHost {
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so it has to be called by hand. The module is
        // loaded before its panel is shown, and the host becomes active last, ready for clicks and
        // keys.
        HotelHost::SetUp();
        LoadModule();
        ShowPanel();
        Activate(m_host.get());
    }

    // The booking fields of the worked example.
    void ExampleBooking()
    {
        // Setting the dates directly brings up no message, although they lie in the past. A past
        // check-in picked in the calendar would be refused and moved to today.
        Picker(m_panel, kCheckIn)->setDate(QDate(2004, 3, 5));
        Picker(m_panel, kCheckOut)->setDate(QDate(2004, 3, 7));
        Type(Combo(m_panel, kRoomType), "2");
        Type(Combo(m_panel, kRooms), "1");
    }

    QDialog* Open(int button)
    {
        Click(m_panel, button);
        QDialog* form = OpenSubWindow();
        // A function that returns a value cannot use the fatal checks. The failure is recorded
        // here, and callers must still test the result for null before they use the form.
        EXPECT_NE(form, nullptr) << "button " << button << " opened nothing";
        if (form) {
            Activate(form);
        }
        return form;
    }

    // Picks `date` in the calendar of picker `id` as the user does.
    void PickDate(int id, QDate date)
    {
        QDateEdit* picker = Picker(m_panel, id);
        // The click lands on the arrow at the right edge that drops the calendar down; a click in
        // the text would just place the cursor.
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 4, picker->height() / 2));
        QCalendarWidget* calendar = picker->calendarWidget();
        // A failed fatal check leaves this helper but not the test that called it.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return calendar->isVisible(); }));
        calendar->setSelectedDate(date);
        // The key goes to the grid inside the calendar, because it is the grid that takes Return
        // as the choice of a day and closes the calendar.
        QTest::keyClick(calendar->findChild<QAbstractItemView*>(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !calendar->isVisible(); }));
        Settle();
    }

    std::vector<std::string> BoxTexts() const
    {
        // Text and caption are joined to one line, so a single comparison covers both and also the
        // order of the boxes.
        std::vector<std::string> texts;
        for (const auto& box : m_boxes->Shown()) {
            texts.push_back(Utf8(box.text) + " | " + Utf8(box.caption));
        }
        return texts;
    }
};

TEST_F(HotelForms, FailedCheckShowsItsMessageAndQueuesNothing)
{
    // The answers are laid down before the clicks, one for each of the three boxes to come.
    m_boxes->Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    Type(Combo(m_panel, kRooms), "0");
    // The city is empty as well at this point, yet the message is about the rooms: that check
    // comes first. The next click, with the rooms put right, reaches the city.
    Click(m_panel, kQuery);
    Type(Combo(m_panel, kRooms), "1");
    Click(m_panel, kQuery);  // no city
    Click(m_panel, kBooking);  // no room type
    EXPECT_EQ(BoxTexts(), (Lines{"房间数必须是一个大于0的整数！ | 岚桥集团旅游分销系统",
                                 "必须输入城市代码！ | 岚桥集团旅游分销系统",
                                 "请输入选中的房型编号！ | 岚桥集团旅游分销系统"}));
    EXPECT_EQ(m_boxes->Shown()[0].flags, platform::MB_OK);
    // No notice means that the host was not told of any command, and the booking check fails
    // before a form is opened.
    EXPECT_EQ(Notices(), Lines{});
    EXPECT_EQ(OpenSubWindow(), nullptr);
}

TEST_F(HotelForms, PickedDatesMoveTheCheckOut)
{
    // Dates in the coming year are in the future on whatever day the test runs, so no past-date
    // message can get in the way.
    const int next = QDate::currentDate().year() + 1;
    PickDate(kCheckIn, QDate(next, 1, 31));
    // A picked check-in moves the check-out to the following day, here over the end of a month and
    // below over the end of a year.
    EXPECT_EQ(Picker(m_panel, kCheckOut)->date(), QDate(next, 2, 1));
    PickDate(kCheckIn, QDate(next, 12, 31));
    EXPECT_EQ(Picker(m_panel, kCheckOut)->date(), QDate(next + 1, 1, 1));
    EXPECT_EQ(m_boxes->Shown().size(), 0u);

    m_boxes->Answer({platform::IDOK, platform::IDOK});
    // A past check-in is put back to today, and the check-out follows it to tomorrow.
    PickDate(kCheckIn, QDate::currentDate().addDays(-3));
    EXPECT_EQ(Picker(m_panel, kCheckIn)->date(), QDate::currentDate());
    EXPECT_EQ(Picker(m_panel, kCheckOut)->date(), QDate::currentDate().addDays(1));
    // The check-in is today by now, so this is a check-out on the day of arrival. The picker
    // refuses it and goes back to tomorrow, even though the choice command accepts equal dates.
    PickDate(kCheckOut, QDate::currentDate());
    EXPECT_EQ(Picker(m_panel, kCheckOut)->date(), QDate::currentDate().addDays(1));
    EXPECT_EQ(BoxTexts(), (Lines{"入住日期不应早于当前日期！ | 岚桥集团旅游分销系统", "入店日期不应早于离店日期 | 岚桥集团旅游分销系统"}));
}

TEST_F(HotelForms, GuestBookingWithEnterAndTheRememberedDetails)
{
    ExampleBooking();
    QDialog* form = Open(kBooking);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "酒店预定");
    Type(Edit(form, kName1), "张三");
    // Tab leaves the box, which ends the editing. The contact is read after that, not while the
    // name is still being typed.
    QTest::keyClick(Edit(form, kName1), Qt::Key_Tab);
    EXPECT_EQ(Text(form, kContact), "张三") << "a new first guest becomes the contact";
    Type(Edit(form, kMobile1), "M");
    QTest::keyClick(Edit(form, kMobile1), Qt::Key_Tab);
    EXPECT_EQ(Text(form, kContactMobile), "M");
    Combo(form, kArrival)->setCurrentIndex(Combo(form, kArrival)->findText(QString::fromLatin1("18:00")));
    Type(Edit(form, kFlightAndDate), "ZZ123");
    QTest::mouseClick(Button(form, kDoubleBed), Qt::LeftButton);
    QTest::mouseClick(Button(form, kHighFloor), Qt::LeftButton);
    // Return in a text box confirms the form just as its button 1 does.
    Call([&] { QTest::keyClick(Edit(form, kFlightAndDate), Qt::Key_Return); });
    // The notice is posted, not delivered at once, so the test has to wait for it before it looks
    // at the list.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_received.empty(); }));
    EXPECT_EQ(Notices(), Lines{"command 3 posted"});
    // The number in the notice is the one to fetch with: booking commands wait under 3, those of
    // the order dialogs under -1.
    EXPECT_EQ(Fetch(3), "OHHB:2/05MAR04/07MAR04/1\rOHNM:张三/MR/mob-M\rOHAT:1800/ZZ123\rOHCT:n-张三/mob-M\r"
                        "OHSSR:大床房,较高楼层,\rOH@\r");
    EXPECT_EQ(OpenSubWindow(), nullptr);
    // Clearing the list here lets the check at the end show that nothing more was queued by the
    // second half of the test.
    ForgetNotices();

    Activate(m_host.get());
    form = Open(kBooking);
    ASSERT_NE(form, nullptr);
    // A confirmed form leaves its text boxes filled for the next one. The arrival and the ticked
    // requests belong to a single booking and are not carried over.
    EXPECT_EQ(Text(form, kName1), "张三");
    EXPECT_EQ(Text(form, kContact), "张三");
    EXPECT_EQ(Text(form, kFlightAndDate), "ZZ123");
    EXPECT_EQ(Text(form, kArrival), "") << "the arrival starts empty";
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Button(form, kDoubleBed))->isChecked());

    // A form check keeps the form open with the arrival back on its empty entry.
    m_boxes->Answer({platform::IDOK});
    // This moves the arrival off its empty entry, so that the digit at the start of the third name
    // is what the form objects to.
    Combo(form, kArrival)->setCurrentIndex(3);
    Type(Edit(form, kName3), "1A");
    Click(form, 1);
    EXPECT_EQ(BoxTexts(), Lines{"姓名的第一个字母不能为数字 | 岚桥集团旅游分销系统"});
    EXPECT_EQ(Combo(form, kArrival)->currentIndex(), 0);
    EXPECT_EQ(OpenSubWindow(), form);

    // 重置 empties the text boxes and puts type and sex back; the requests stay.
    Combo(form, 2036)->setCurrentIndex(1);
    QTest::mouseClick(Button(form, kHighFloor), Qt::LeftButton);
    Combo(form, kArrival)->setCurrentIndex(2);
    Click(form, 3);
    for (int id : {kName1, kName3, kMobile1, kFlightAndDate, kContact, kContactMobile, kOther}) {
        EXPECT_EQ(Text(form, id), "") << id;
    }
    EXPECT_EQ(Text(form, 2036), "男");
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Button(form, kHighFloor))->isChecked());
    // The reset leaves the arrival alone, unlike the failed check above, which put it back to its
    // first entry.
    EXPECT_EQ(Combo(form, kArrival)->currentIndex(), 2);

    Click(form, 2);  // 退出
    EXPECT_EQ(OpenSubWindow(), nullptr);
    Activate(m_host.get());
    form = Open(kBooking);
    ASSERT_NE(form, nullptr);
    // Leaving with button 2 does more than close the form: the details kept from the confirmed
    // booking are dropped as well.
    EXPECT_EQ(Text(form, kName1), "") << "cancelling emptied the remembered details";
    EXPECT_EQ(Text(form, kContact), "");
    EXPECT_EQ(Notices(), Lines{});
}

TEST_F(HotelForms, QuickBookingWithTheRememberedContact)
{
    ExampleBooking();
    // The PNR box is still empty, so the first click is answered by a message and no form opens.
    m_boxes->Answer({platform::IDOK});
    Click(m_panel, kQuickBooking);
    EXPECT_EQ(BoxTexts(), Lines{"使用PNR快速预定功能必须输入有效的PNR号！ | 岚桥集团旅游分销系统"});
    Type(Edit(m_panel, kFlightPnr), "ABC123");
    QDialog* form = Open(kQuickBooking);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "PNR快速预定");
    Type(Edit(form, kContact), "张三");
    Type(Edit(form, kContactMobile), "M");
    Type(Edit(form, kOther), "无烟");
    Combo(form, kArrival)->setCurrentIndex(Combo(form, kArrival)->findText(QString::fromLatin1("18:00")));
    Click(form, 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_received.empty(); }));
    EXPECT_EQ(Notices(), Lines{"command 3 posted"});
    // This form has no guest lines, and the free text makes an OHSSR line of its own.
    EXPECT_EQ(Fetch(3), "OHHB:2/05MAR04/07MAR04/1/fl-ABC123/sys-C\rOHAT:1800\rOHCT:n-张三/mob-M\rOHSSR:无烟\rOH@\r");

    Activate(m_host.get());
    form = Open(kQuickBooking);
    ASSERT_NE(form, nullptr);
    // Between quick bookings just the contact and its mobile are kept.
    EXPECT_EQ(Text(form, kContact), "张三");
    EXPECT_EQ(Text(form, kContactMobile), "M");
    EXPECT_EQ(Text(form, kOther), "") << "the other boxes open empty";
    Combo(form, kArrival)->setCurrentIndex(4);
    Click(form, 3);  // 重置
    EXPECT_EQ(Text(form, kContact), "");
    EXPECT_EQ(Text(form, kContactMobile), "");
    EXPECT_EQ(Combo(form, kArrival)->currentIndex(), 4);
    Click(form, 2);
    EXPECT_EQ(OpenSubWindow(), nullptr);
    // The one command was taken by the fetch above. An empty queue shows that neither the reset
    // nor the exit added another.
    EXPECT_EQ(Fetch(3), "<none>");
}

TEST_F(HotelForms, HiddenWithThePanelEndedByCloseDlgAndByTheNextForm)
{
    ExampleBooking();
    QDialog* form = Open(kBooking);
    ASSERT_NE(form, nullptr);
    // Hiding the panel hides its open form without ending it, so showing the panel brings the same
    // form back.
    Call([&] { ShowDlg(false); });
    EXPECT_FALSE(m_panel->isVisible());
    EXPECT_FALSE(form->isVisible());
    Call([&] { ShowDlg(true); });
    EXPECT_TRUE(m_panel->isVisible());
    EXPECT_TRUE(form->isVisible());

    // Activating the host hands the activation to the open form.
    Activate(m_host.get());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QApplication::activeWindow() == form; }));

    // Another sub-window ends the form without a result.
    Call([&] { QTest::mouseClick(Button(m_panel, 2069), Qt::LeftButton); });
    QDialog* print = OpenSubWindow();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->windowTitle().toStdString(), "打印行程单");
    // Closing, in contrast to hiding, ends the sub-window, and showing the panel again brings back
    // the panel alone.
    Call([&] { CloseDlg(); });
    EXPECT_EQ(OpenSubWindow(), nullptr);
    EXPECT_FALSE(m_panel->isVisible());
    Call([&] { ShowDlg(true); });
    EXPECT_EQ(OpenSubWindow(), nullptr) << "an ended sub-window does not come back";
    EXPECT_EQ(Notices(), (Lines{"activate sent", "activate sent"}));
    // Both queues are empty: a window ended from outside is not taken as confirmed and leaves no
    // command.
    EXPECT_EQ(Fetch(3), "<none>");
    EXPECT_EQ(Fetch(-1), "<none>");
}

TEST_F(HotelForms, OrderDialogsQueueTheirCommands)
{
    QDialog* dialog = Open(2069);  // 打印行程单
    ASSERT_NE(dialog, nullptr);
    Type(Edit(dialog, 2072), "123456");
    // A confirmed number is kept for the next dialog. The print and the cancel dialog share it, so
    // emptying it in one empties it in the other.
    Click(dialog, 1);
    Activate(m_host.get());
    dialog = Open(2069);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, 2072), "123456") << "the last number comes back";
    Click(dialog, 2);

    Activate(m_host.get());
    dialog = Open(2082);  // 取消订单: the print dialog's cancel emptied the last number
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, 2072), "");
    // The first answer closes the message about the missing number, the second agrees to the
    // deletion. The cancelling command is queued after that agreement.
    m_boxes->Answer({platform::IDOK, platform::IDOK});
    Click(dialog, 1);  // empty: refused, stays open
    EXPECT_EQ(OpenSubWindow(), dialog);
    Type(Edit(dialog, 2072), "1234567");
    EXPECT_EQ(Text(dialog, 2072), "123456") << "a seventh digit is refused";
    Click(dialog, 1);
    EXPECT_EQ(BoxTexts(), (Lines{"请输入订单号码! | HotelAid", "确认删除订单吗?? | 确认取消"}));
    EXPECT_EQ(m_boxes->Shown()[1].Buttons(), platform::MB_OKCANCEL);

    Activate(m_host.get());
    dialog = Open(2018);  // 登陆系统
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Edit(dialog, 2103)->echoMode(), QLineEdit::Password);
    Type(Edit(dialog, 2100), "AB");
    Type(Edit(dialog, 2103), "CD");
    Click(dialog, 1);
    Activate(m_host.get());
    dialog = Open(2018);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, 2100), "AB");
    EXPECT_EQ(Text(dialog, 2103), "CD");
    // Leaving the sign-in dialog queues nothing, so it does not count among the five notices
    // expected below.
    Click(dialog, 2);

    Activate(m_host.get());
    dialog = Open(2025);  // 提取订单
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* startTick = Button(dialog, 2110);
    QAbstractButton* endTick = Button(dialog, 2111);
    EXPECT_FALSE(Picker(dialog, 2104)->isEnabled());
    // The end date hangs on the start date: its tick box can be used once the start is ticked, and
    // its picker once both are.
    EXPECT_FALSE(endTick->isEnabled());
    QTest::mouseClick(startTick, Qt::LeftButton);
    QTest::mouseClick(endTick, Qt::LeftButton);
    EXPECT_TRUE(Picker(dialog, 2112)->isEnabled());
    QTest::mouseClick(startTick, Qt::LeftButton);  // unticking takes the end date with it
    EXPECT_FALSE(Picker(dialog, 2104)->isEnabled());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(endTick)->isChecked());
    EXPECT_FALSE(endTick->isEnabled());
    EXPECT_FALSE(Picker(dialog, 2112)->isEnabled());
    // Both ticks are set again because the unticking above cleared them, and dates that are not
    // ticked would be left out of the query.
    QTest::mouseClick(startTick, Qt::LeftButton);
    QTest::mouseClick(endTick, Qt::LeftButton);
    Picker(dialog, 2104)->setDate(QDate(2004, 3, 1));
    Picker(dialog, 2112)->setDate(QDate(2004, 3, 7));
    Type(Edit(dialog, 2102), "张三");
    Click(dialog, 1);

    Activate(m_host.get());
    dialog = Open(2025);
    ASSERT_NE(dialog, nullptr);
    m_boxes->Answer({platform::IDOK});
    // Confirming at once is refused, which shows that the dates and the passenger of the last
    // query were not kept.
    Click(dialog, 1);
    // The boxes of the earlier dialogs are still in the list, so the newest is taken from its end.
    EXPECT_EQ(Utf8(m_boxes->Shown().back().text), "查询条件不能全部为空!!");
    Type(Edit(dialog, 2103), "123456");
    Click(dialog, 1);

    // Five dialogs were confirmed with valid input: print, cancel, sign-in and two order queries.
    // Waiting for at least five and then comparing the whole list also catches a sixth that has
    // arrived.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_received.size() >= 5; }));
    EXPECT_EQ(Notices(), Lines(5, "command -1 posted"));
    // Each fetch takes one command away, the oldest first, so the texts come in the order of the
    // dialogs. The last fetch finds the queue empty.
    EXPECT_EQ(Fetch(-1), "OHHPT 123456");
    EXPECT_EQ(Fetch(-1), "Xe 123456\r@");
    EXPECT_EQ(Fetch(-1), "SI AB/CD");
    EXPECT_EQ(Fetch(-1), "RT 01MAR04/07MAR04/张三");
    EXPECT_EQ(Fetch(-1), "RT 123456/");
    EXPECT_EQ(Fetch(-1), "<none>");
}

// The sign-in is remembered in "IYWB.dat" across unloading and loading the library.
TEST_F(HotelForms, SignInSurvivesUnloadingWithItsPasswordSealed)
{
    QDialog* dialog = Open(2018);
    ASSERT_NE(dialog, nullptr);
    Type(Edit(dialog, 2100), "AB");
    Type(Edit(dialog, 2103), "CD");
    Click(dialog, 1);
    // The module is unloaded before the file is examined, so what is read below is what remains
    // without it.
    m_module.Free();

    const std::string path = m_work + "/IYWB.dat";
    const std::string text = testsupport::ReadFile(path);
    ASSERT_EQ(text.substr(0, 3), "AB\n");
    // The first three characters are the user name "AB" and its line end, and the last is the line
    // end of the second line. Taking off these four leaves the sealed password alone.
    EXPECT_TRUE(platform::IsProtectedText(text.substr(3, text.size() - 4)));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The file may be read and written
    // by its owner and by no one else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The first round loads the file that the library saved itself. The second replaces it with
    // one whose password is in plain text, which must be read as well.
    for (const char* file : {"", "plain"}) {
        if (*file) {
            // The module is already unloaded in the first round. In the second it has to go before
            // the file is replaced, so that the next load starts from the new content.
            m_module.Free();
            testsupport::WriteFile(path, "EF\nGH\n");
        }
        LoadModule();
        // The pointer still refers to the panel of the module that was unloaded, so it is cleared
        // before the new panel is shown.
        m_panel = nullptr;
        ShowPanel();
        Activate(m_host.get());
        dialog = Open(2018);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Text(dialog, 2100), *file ? "EF" : "AB");
        EXPECT_EQ(Text(dialog, 2103), *file ? "GH" : "CD");
        Click(dialog, 2);
    }
}

} // namespace
