// The panel as a host meets it: loaded by name, placed inside a plain host widget, its
// commands fetched with GetHC after each notice.
#include "HotelHost.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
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
#include <QToolButton>

#include <cstring>

using namespace hoteltest;

namespace {

using Lines = std::vector<std::string>;

std::string Utf8(const std::string& gbk)
{
    return platform::GbkToUtf8(gbk);
}

// Panel controls.
constexpr int kCity = 2001, kStar = 2002, kCheckIn = 2004, kCheckOut = 2005, kLowPrice = 2006, kHighPrice = 2007,
              kHotelName = 2008, kLandmark = 2010, kQuery = 2011, kChoice = 2012, kInfo = 2079, kRooms = 2073,
              kHotelNumber = 2077, kRoomType = 2078, kFlightPnr = 2027, kBooking = 2013, kQuickBooking = 2029;

TEST_F(HotelHost, LifeOfThePanelAsTheHostSeesIt)
{
    LoadModule();
    EXPECT_TRUE(IsDlgClosed());
    EXPECT_FALSE(SetDlgParent(nullptr, m_target));
    EXPECT_FALSE(SetDlgParent(m_host.get(), platform::kNoTarget));
    Call([&] { ShowDlg(true); });
    EXPECT_TRUE(IsDlgClosed()) << "no host yet: the panel stays hidden";
    EXPECT_EQ(Notices(), Lines{});

    QDialog* panel = ShowPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), m_host.get());
    EXPECT_FALSE(panel->isWindow());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry().left(), 10);
    EXPECT_EQ(panel->y() + panel->height(), 400);
    EXPECT_FALSE(IsDlgClosed());

    Call([&] { ShowDlg(false); });
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(IsDlgClosed());
    Call([&] { ShowDlg(true); });
    EXPECT_EQ(Notices(), Lines{"activate sent"});
    Call([&] { CloseDlg(); });
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(IsDlgClosed());
    Call([&] { ShowDlg(true); });
    EXPECT_TRUE(panel->isVisible());
    ForgetNotices();

    // The close box of the caption strip.
    QToolButton* closeBox = panel->findChild<QToolButton*>(QString::fromLatin1("closeBox"));
    ASSERT_NE(closeBox, nullptr);
    Call([&] { QTest::mouseClick(closeBox, Qt::LeftButton); });
    EXPECT_EQ(Notices(), Lines{"closed sent"});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(IsDlgClosed());

    // Escape is the same cancel command.
    Call([&] { ShowDlg(true); });
    ForgetNotices();
    Activate(m_host.get());
    Call([&] { QTest::keyClick(Edit(panel, kHotelName), Qt::Key_Escape); });
    EXPECT_EQ(Notices(), Lines{"closed sent"});
    EXPECT_TRUE(IsDlgClosed());
}

TEST_F(HotelHost, NothingQueuedBeforeAnyActionAndNoQueueForOtherKinds)
{
    LoadModule();
    for (int kind : {-1, 0, 1, 2, 3, 4, -2}) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_FALSE(GetHC(kind, buffer, 8)) << kind;
        EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0')) << kind;
        EXPECT_EQ(buffer[8], 'x') << "only size bytes are cleared";
    }
}

TEST_F(HotelHost, PanelDefaultsColoursAndClear)
{
    LoadModule();
    QDialog* panel = ShowPanel();
    EXPECT_EQ(panel->windowTitle().toStdString(), "酒店预订辅助工具");
    QComboBox* star = Combo(panel, kStar);
    ASSERT_EQ(star->count(), 11);
    EXPECT_EQ(star->currentText().toStdString(), "所有");
    EXPECT_EQ(star->itemText(10).toStdString(), "准五星级酒店");
    EXPECT_FALSE(star->isEditable());
    EXPECT_EQ(Text(panel, 2028), "C系统");
    EXPECT_EQ(Combo(panel, 2028)->itemText(1).toStdString(), "B系统");
    EXPECT_EQ(Text(panel, kRooms), "1");
    EXPECT_EQ(Combo(panel, kRooms)->count(), 10);
    EXPECT_EQ(Text(panel, kHotelNumber), "");
    EXPECT_EQ(Text(panel, kRoomType), "");
    EXPECT_EQ(Picker(panel, kCheckIn)->date(), QDate::currentDate());
    EXPECT_EQ(Picker(panel, kCheckOut)->date(), QDate::currentDate().addDays(1));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(Button(panel, 2071))->isChecked());
    const std::pair<int, QColor> colours[] = {
        {2049, QColor(60, 20, 30)}, {2053, QColor(20, 65, 45)}, {2058, QColor(20, 65, 45)}, {2059, QColor(20, 25, 60)},
        {2067, QColor(20, 25, 60)}};
    for (const auto& [id, colour] : colours) {
        QWidget* label = platform::GetDlgItem(panel, id);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), colour) << id;
    }

    Activate(m_host.get());
    Type(Combo(panel, kCity), "pek");
    Type(Edit(panel, kLowPrice), "100");
    Type(Edit(panel, kHotelName), "H");
    Type(Edit(panel, 2009), "A");
    Type(Combo(panel, kRooms), "4");
    Type(Edit(panel, kFlightPnr), "P");
    star->setCurrentIndex(3);
    Picker(panel, kCheckIn)->setDate(QDate::currentDate().addDays(5));
    Click(panel, 3);  // 清空
    for (int id : {kCity, kLowPrice, kHotelName, kFlightPnr}) {
        EXPECT_EQ(Text(panel, id), "") << id;
    }
    EXPECT_EQ(Text(panel, kRooms), "1");
    EXPECT_EQ(Text(panel, 2009), "A") << "the address stays";
    EXPECT_EQ(star->currentIndex(), 3) << "the star choice stays";
    EXPECT_EQ(Picker(panel, kCheckIn)->date(), QDate::currentDate());
    EXPECT_EQ(Picker(panel, kCheckOut)->date(), QDate::currentDate());
    EXPECT_EQ(Notices(), Lines{});
}

// Every button's command with its notice, fetched in order.
TEST_F(HotelHost, EachCommandIsNotifiedAsItsKindSays)
{
    LoadModule();
    QDialog* panel = ShowPanel();
    Activate(m_host.get());
    Type(Combo(panel, kCity), "pek");
    Type(Combo(panel, kHotelNumber), "3");
    Picker(panel, kCheckIn)->setDate(QDate(2004, 3, 5));
    Picker(panel, kCheckOut)->setDate(QDate(2004, 3, 7));

    for (int id : {kQuery, kChoice, kInfo, 2017, 2021, 2022, 2023, 2026, 2070}) {
        Click(panel, id);
    }
    m_boxes->Answer({platform::IDCANCEL, platform::IDOK});
    Click(panel, 2024);
    Click(panel, 2024);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_received.size() >= 10; }));
    EXPECT_EQ(Notices(), (Lines{"command 1 sent", "command 2 sent", "command 2 sent", "command -1 sent", "command -1 sent",
                                "command -1 sent", "command -1 sent", "command -1 posted", "command -1 posted",
                                "command -1 posted"}));
    EXPECT_EQ(m_received[3].wParam, ~platform::WParam{0}) << "-1 travels with every bit set";
    ASSERT_EQ(m_boxes->Shown().size(), 2u);
    EXPECT_EQ(Utf8(m_boxes->Shown()[0].text), "确认退出系统吗??");
    EXPECT_EQ(Utf8(m_boxes->Shown()[0].caption), "确认退出");

    EXPECT_EQ(Fetch(1), "OHHC:PEK/1/05MAR04/07MAR04/r-0-");
    EXPECT_EQ(Fetch(2), "OHHA:3/05MAR04/07MAR04");
    EXPECT_EQ(Fetch(2), "HF:3");
    for (const char* command : {"OHPB", "OHPN", "OHPF", "OHPL", "MW", "CP", "SO"}) {
        EXPECT_EQ(Fetch(-1), command);
    }
    EXPECT_EQ(Fetch(-1), "<none>");
}

TEST_F(HotelHost, WorkedQueryThroughTheControls)
{
    LoadModule();
    QDialog* panel = ShowPanel();
    Activate(m_host.get());
    QComboBox* city = Combo(panel, kCity);
    EXPECT_EQ(city->count(), 2);
    EXPECT_EQ(city->itemText(0).toStdString(), "北京BEIJINGPEK");
    Type(city, "pek");
    QTest::keyClick(city, Qt::Key_Tab);
    EXPECT_EQ(city->currentText().toStdString(), "北京BEIJINGPEK");
    EXPECT_EQ(QApplication::focusWidget(), Combo(panel, kStar)) << "Tab moves to the next field inside the host";

    Type(Combo(panel, kRooms), "2");
    Picker(panel, kCheckIn)->setDate(QDate(2004, 3, 5));
    Picker(panel, kCheckOut)->setDate(QDate(2004, 3, 7));
    Type(Edit(panel, kHighPrice), "500");
    Combo(panel, kStar)->setCurrentIndex(8);
    EXPECT_EQ(Combo(panel, kStar)->currentText().toStdString(), "准四星级酒店");

    QComboBox* landmark = Combo(panel, kLandmark);
    EXPECT_EQ(landmark->count(), 0) << "filled on drop-down";
    QTest::mouseClick(landmark, Qt::LeftButton, {}, QPoint(landmark->width() - 4, landmark->height() / 2));
    ASSERT_EQ(landmark->count(), 2);
    EXPECT_EQ(landmark->itemText(0).toStdString(), "");
    EXPECT_EQ(landmark->itemText(1).toStdString(), "A01-天安门");
    landmark->hidePopup();
    Activate(m_host.get());
    landmark->setCurrentIndex(1);

    Click(panel, kQuery);
    EXPECT_EQ(Fetch(1), "OHHC:PEK/2/05MAR04/07MAR04/r-0-500/s-4A/l-A01");

    // Another city: the next drop-down replaces the entries.
    Type(city, "HAI");
    QTest::keyClick(city, Qt::Key_Tab);
    EXPECT_EQ(city->currentText().toStdString(), "上海SHANGHAISHA");
    QTest::mouseClick(landmark, Qt::LeftButton, {}, QPoint(landmark->width() - 4, landmark->height() / 2));
    landmark->hidePopup();
    Activate(m_host.get());
    ASSERT_EQ(landmark->count(), 2);
    EXPECT_EQ(landmark->itemText(1).toStdString(), "B01-外滩");

    Type(city, "xy1");
    QTest::keyClick(city, Qt::Key_Tab);
    EXPECT_EQ(city->currentText().toStdString(), "xy1") << "no match keeps the typed text";
    Type(city, "sha");
    QTest::keyClick(city, Qt::Key_Tab);
    EXPECT_EQ(city->currentText().toStdString(), "上海SHANGHAISHA");
}

TEST_F(HotelHost, QueriesComeOutInOrderAndACommandIsCutToTheSize)
{
    LoadModule();
    QDialog* panel = ShowPanel();
    Activate(m_host.get());
    Type(Combo(panel, kCity), "SHA");
    for (const char* rooms : {"1", "2", "3"}) {
        Type(Combo(panel, kRooms), rooms);
        Click(panel, kQuery);
    }
    EXPECT_EQ(Fetch(1).substr(0, 11), "OHHC:SHA/1/");
    EXPECT_EQ(Fetch(1).substr(0, 11), "OHHC:SHA/2/");
    EXPECT_EQ(Fetch(1).substr(0, 11), "OHHC:SHA/3/");
    EXPECT_EQ(Fetch(1), "<none>");

    // A hotel name that makes the query 300 bytes long, then one of exactly 256.
    Click(panel, kQuery);
    const std::string base = Fetch(1);
    Edit(panel, kHotelName)->setText(QString(static_cast<int>(300 - base.size() - 1), QChar(u'H')));
    Click(panel, kQuery);
    Edit(panel, kHotelName)->setText(QString(static_cast<int>(256 - base.size() - 1), QChar(u'N')));
    Click(panel, kQuery);

    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(GetHC(1, buffer, 256));
    const std::string long300 = base + "/" + std::string(300 - base.size() - 1, 'H');
    EXPECT_EQ(std::string(buffer, 256), long300.substr(0, 256));
    EXPECT_EQ(buffer[256], 'x') << "nothing written past the size, no terminator";
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(GetHC(1, buffer, 256)) << "the cut command's rest is gone; the next one comes";
    EXPECT_EQ(std::string(buffer, 256), base + "/" + std::string(256 - base.size() - 1, 'N'));
    EXPECT_EQ(buffer[256], 'x');
    EXPECT_FALSE(GetHC(1, buffer, 256));
}

} // namespace
