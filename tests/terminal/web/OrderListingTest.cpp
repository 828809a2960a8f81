// The order windows' arithmetic and texts without a window: pages and serial numbers, the two
// trip texts, the list's row, the reminders of orders and notices, the date rules, the scroll
// steps, the reminder row's character layout, and the order page against its golden files.
#include "WebTestSupport.h"

#include "terminal/web/OrderListing.h"
#include "terminal/web/OrderPage.h"
#include "terminal/web/ReminderCtrl.h"

#include "support/TestSupport.h"

#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

SegmentRecord Segment(const std::string& from, const std::string& to)
{
    SegmentRecord segment;
    segment.text = {"1", "CA1501", from, "08:00:00", to, "10:00:00", "Y", "2015-01-05"};
    return segment;
}

PassengerRecord Passenger(const std::string& name, const std::string& ticket)
{
    PassengerRecord passenger;
    passenger.text = {"ADULT", name, "ID CARD", "G1234", ticket, "11", ""};
    return passenger;
}

OrderRecord Order(int segments)
{
    OrderRecord order;
    order.text = {"A1", "HX1234", "2015-01-01", "2015-01-02 08:00:00", "AGENT1", "Refunding", "R&D", "BSP", "OP1"};
    const char* stations[] = {"PEK", "SHA", "CAN", "SZX"};
    for (int i = 0; i < segments; ++i)
        order.segments.push_back(Segment(stations[i], stations[i + 1]));
    return order;
}

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

} // namespace

TEST(OrderListing, PagesSerialNumbersAndRowIndexes)
{
    EXPECT_EQ(OrderPageCount(0), 0);
    EXPECT_EQ(OrderPageCount(-3), 0);
    EXPECT_EQ(OrderPageCount(32), 1);
    EXPECT_EQ(OrderPageCount(33), 2);
    EXPECT_EQ(OrderPageCount(70), 3);
    // Page 3 of 70: orders 0 to 5 have the serial numbers 65 to 70 (shown one up) in rows 0 to 5.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(OrderSerial(3, i) + 1, 65 + i);
        EXPECT_EQ(OrderRowOfSerial(OrderSerial(3, i), 3), i);
        // The selected record back to the order's index in the page.
        EXPECT_EQ(OrderIndexOfSelected(65 + i, 3), i);
    }
    EXPECT_EQ(OrderIndexOfSelected(1, 1), 0);
    EXPECT_EQ(OrderIndexOfSelected(32, 1), 31);
}

TEST(OrderListing, TripTextsOfTheListAndOfTheReminder)
{
    struct Case {
        int segments;
        const char* list;
        const char* reminder;
        const char* reminderText;
    };
    const Case cases[] = {
        {0, "", "", "  PNR:  HX1234"},
        {1, "PEK-SHA", "PEK-SHA", "  PNR:  HX1234,  PEK-SHA"},
        {2, "PEK-SHA...", "PEK-CAN...", "  PNR:  HX1234,  PEK-CAN..."},
        {3, "PEK-SHA...", "PEK-SZX...", "  PNR:  HX1234,  PEK-SZX..."},
    };
    for (const Case& c : cases) {
        const OrderRecord order = Order(c.segments);
        EXPECT_EQ(OrderListTripText(order), c.list) << c.segments;
        EXPECT_EQ(ReminderTripText(order), c.reminder) << c.segments;
        const ReminderItem item = ReminderFromOrder(order);
        EXPECT_EQ(item.text, c.reminderText) << c.segments;
        EXPECT_EQ(item.title, "2015-01-02 08:00:00");
        EXPECT_TRUE(item.link.empty() && item.pnrPart.empty() && item.orderPart.empty());
    }
    // Without an update time the title is the booking date.
    OrderRecord booked = Order(1);
    booked.text[3].clear();
    EXPECT_EQ(ReminderFromOrder(booked).title, "2015-01-01");
}

TEST(OrderListing, TheListRowHasItsThirteenTexts)
{
    OrderRecord order = Order(2);
    order.passengers = {Passenger("ZHANG/SAN", "999-1"), Passenger("LI/SI", "999-2")};
    const std::array<std::string, kOrderListColumns> row = {
        "65", "HX1234", "ZHANG/SAN, LI/SI", "PEK-SHA...", "2015-01-05", "2015-01-01", "2015-01-02 08:00:00",
        "999-1", "BSP", "--", "--/--", "--", Gbk("无政策")};
    EXPECT_EQ(OrderListRow(order, 65), row);
    const auto bare = OrderListRow(Order(0), 1);
    EXPECT_EQ(bare[2], "");
    EXPECT_EQ(bare[4], "");
    EXPECT_EQ(bare[7], "");
}

TEST(OrderListing, ANoticeBecomesAReminderTitledWithItsArrival)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const ReminderItem item = ReminderFromNotice({"New order  \r\n", "https://bo.example/o?id=7", " HX1234 ", "\tA7 "},
                                                 1420106700);  // 2015-01-01 10:05:00 UTC
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(item.title, "2015-01-01  10:05:00 :");
    EXPECT_EQ(item.text, "  New order");
    EXPECT_EQ(item.link, "https://bo.example/o?id=7");
    EXPECT_EQ(item.pnrPart, "HX1234");
    EXPECT_EQ(item.orderPart, "A7");
}

TEST(OrderListing, DateRules)
{
    const DayDate today{2026, 3, 10};
    struct Case {
        DayDate picked;
        DateVerdict start;
        DateVerdict end;  // against the start 2026-03-01
    };
    const Case cases[] = {
        {{2026, 3, 10}, DateVerdict::kKeep, DateVerdict::kKeep},
        {{2026, 3, 11}, DateVerdict::kStartAfterToday, DateVerdict::kEndAfterToday},
        {{2026, 3, 1}, DateVerdict::kKeep, DateVerdict::kKeep},
        {{2026, 2, 28}, DateVerdict::kKeep, DateVerdict::kEndBeforeStart},
        {{2025, 1, 1}, DateVerdict::kKeep, DateVerdict::kEndBeforeStart},
        {{2024, 12, 31}, DateVerdict::kBackToNow, DateVerdict::kBackToNow},
        {{2039, 1, 1}, DateVerdict::kBackToNow, DateVerdict::kBackToNow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckStartDate(c.picked, today), c.start) << c.picked.year << "-" << c.picked.month << "-" << c.picked.day;
        EXPECT_EQ(CheckEndDate(c.picked, {2026, 3, 1}, today), c.end) << c.picked.year << "-" << c.picked.month << "-" << c.picked.day;
    }
    // A year up to 2038 is inside the bounds; a day after today still is not.
    EXPECT_EQ(CheckStartDate({2038, 1, 1}, {2038, 6, 1}), DateVerdict::kKeep);
}

TEST(OrderListing, ScrollSteps)
{
    struct Case {
        int range;
        int line;
        int page;
    };
    for (const Case& c : {Case{0, 5, 5}, Case{30, 5, 6}, Case{59, 5, 11}, Case{60, 6, 12}, Case{220, 22, 44}}) {
        EXPECT_EQ(ScrollStepsFor(c.range).line, c.line) << c.range;
        EXPECT_EQ(ScrollStepsFor(c.range).page, c.page) << c.range;
    }
    // Up moves at most to 0, down at most to the range; nothing moves at either end.
    EXPECT_EQ(ScrollTo(ScrollCode::kLineUp, 3, 220), 0);
    EXPECT_EQ(ScrollTo(ScrollCode::kLineUp, 0, 220), 0);
    EXPECT_EQ(ScrollTo(ScrollCode::kPageUp, 100, 220), 56);
    EXPECT_EQ(ScrollTo(ScrollCode::kLineDown, 210, 220), 220);
    EXPECT_EQ(ScrollTo(ScrollCode::kPageDown, 220, 220), 220);
    EXPECT_EQ(ScrollTo(ScrollCode::kPageDown, 0, 220), 44);
    EXPECT_EQ(ScrollTo(ScrollCode::kThumbTrack, 0, 220, 130), 130);
    EXPECT_EQ(ScrollTo(ScrollCode::kOther, 17, 220, 130), 17);
    EXPECT_EQ(WheelScroll(-120, 0, 220), 22);
    EXPECT_EQ(WheelScroll(120, 22, 220), 0);
    EXPECT_EQ(WheelScroll(-120, 0, 0), 0);
}

// Every character 10 wide and 15 high; a row of 200 by 30.
const GlyphMeasure kMeasure = [](const QString&) { return QSize(10, 15); };
const QRect kRow(10, 30, 200, 30);

TEST(ReminderLayout, APnrPartAndAnOrderPartAfterTheLabel)
{
    ReminderItem item;
    item.text = "  NEW";
    item.pnrPart = "HX1234";
    item.orderPart = "A7";
    const ReminderTextLayout layout = LayoutReminderText(item, QStringLiteral("订单号"), kRow, kMeasure);
    QString shown;
    for (const ReminderGlyph& glyph : layout.glyphs)
        shown += glyph.text;
    EXPECT_EQ(shown, QStringLiteral("  NEWHX1234订单号A7"));
    // 16 characters fit in 200: one line, centred.
    EXPECT_EQ(layout.glyphs.front().rect, QRect(10, 37, 10, 15));
    EXPECT_EQ(layout.pnrLink, QRect(60, 37, 60, 15));
    EXPECT_EQ(layout.orderLink, QRect(150, 37, 20, 15));
    for (size_t i = 0; i < layout.glyphs.size(); ++i)
        EXPECT_EQ(layout.glyphs[i].link, (i >= 5 && i < 11) || i >= 14) << i;

    // No order part: no label and no order link.
    item.orderPart.clear();
    const ReminderTextLayout bare = LayoutReminderText(item, QStringLiteral("订单号"), kRow, kMeasure);
    EXPECT_EQ(bare.glyphs.size(), 11u);
    EXPECT_TRUE(bare.orderLink.isNull());
}

TEST(ReminderLayout, ALongTextWrapsOnceAndEndsInDotsWithTheLinksWhole)
{
    ReminderItem item;
    item.text = std::string(40, 'x');
    item.pnrPart = "HX1234";
    item.orderPart = "A7";
    const ReminderTextLayout layout = LayoutReminderText(item, QStringLiteral("订单号"), kRow, kMeasure);
    QString shown;
    for (const ReminderGlyph& glyph : layout.glyphs)
        shown += glyph.text;
    // 20 on the first line, then on the second past a third of the row (x > 76): dots.
    EXPECT_EQ(shown, QString(27, u'x') + QStringLiteral("......HX1234订单号A7"));
    // Too wide for one line: top-aligned lines of 15.
    EXPECT_EQ(layout.glyphs.front().rect.top(), 30);
    EXPECT_EQ(layout.glyphs[20].rect, QRect(10, 45, 10, 15));
    EXPECT_EQ(layout.pnrLink, QRect(140, 45, 60, 15));
    // The label wraps to a third line, the order part follows it there.
    EXPECT_EQ(layout.orderLink, QRect(30, 60, 20, 15));

    // A PNR part that wraps: its link starts again on the new line.
    item.text = std::string(16, 'x');
    const ReminderTextLayout wrapped = LayoutReminderText(item, QStringLiteral("订单号"), kRow, kMeasure);
    EXPECT_EQ(wrapped.glyphs.size(), 27u);
    EXPECT_EQ(wrapped.pnrLink, QRect(10, 45, 20, 15));
    EXPECT_EQ(wrapped.orderLink, QRect(60, 45, 20, 15));
}

TEST(ReminderLayout, GbkCharactersPaintWholeWhateverTheirTrailByte)
{
    ReminderItem item;
    // "严" is 0xD1 0xCF, "丂" 0x81 0x40: a trail byte below 0x80.
    item.text = Gbk("严丂");
    item.pnrPart = "P1";
    const ReminderTextLayout layout = LayoutReminderText(item, QString(), kRow, kMeasure);
    ASSERT_EQ(layout.glyphs.size(), 4u);
    EXPECT_EQ(layout.glyphs[0].text, QStringLiteral("严"));
    EXPECT_EQ(layout.glyphs[1].text, QStringLiteral("丂"));
}

TEST(OrderPageFile, ThePageOfAnOrderEqualsItsGoldenFile)
{
    // The interface's own language: labels in GBK.
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")) << platform::LanguageModuleError();
    testsupport::UseTempProgramFolder();
    OrderRecord order = Order(2);
    order.text[4] = "<AGENT & \"1\">";
    order.passengers = {Passenger("ZHANG/SAN", "999-1"), Passenger("LI/SI", "999-2")};
    struct Case {
        const char* golden;
        OrderRecord order;
    };
    OrderRecord bare;
    bare.text = {"A2", "JX9876", "2015-01-03", "", "", "", "", "", ""};
    for (const Case& c : {Case{"order-full.htm", order}, Case{"order-bare.htm", bare}}) {
        ASSERT_TRUE(WriteOrderPageFile(c.order));
        std::string written;
        ASSERT_TRUE(platform::ReadWholeFile(OrderPagePath(), written));
        std::string golden;
        ASSERT_TRUE(platform::ReadWholeFile(std::string(KAVLO_WEB_FIXTURES) + "/" + c.golden, golden));
        EXPECT_EQ(written, golden) << c.golden;
    }
    // The page clicked last is the only one; its user alone may read it.
    EXPECT_EQ(OrderPagePath(), platform::JoinPath(platform::AppDataFolder(), "order.htm"));
    struct stat info {};
    ASSERT_EQ(stat(OrderPagePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
