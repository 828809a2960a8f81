// The query history list over a real price cache, offscreen with real mouse events.
#include "FaresTestSupport.h"

#include "terminal/fares/QueryHistoryCtrl.h"
#include "terminal/fares/core/QPriceCache.h"

#include "support/TestSupport.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace farestest;

namespace {

// Builds a one-way, single-segment fare in USD. BuildSignature runs last, once all the fields
// above it are filled in. Tests that need more legs or another trip kind change the returned copy.
QPriceResult Result(const std::string& from, const std::string& to, const std::string& price,
                    const std::string& word = "QTE", int date = 20240315)
{
    QPriceResult r;
    PriceSegment s;
    s.airline = "CA";
    s.departure = from;
    s.arrival = to;
    s.date = date;
    s.cabin = "Y";
    r.segments = {s};
    r.queryWord = word;
    r.tripKind = kTripOneWay;
    r.totalPrice = price;
    r.currency = "USD";
    r.BuildSignature();
    return r;
}

// The list on a history page (its parent) inside a price page (its grandparent).
class History : public testing::Test {
protected:
    // Qt parent links own the widgets: page owns holder and holder owns list, so only page sits in
    // a smart pointer and the two raw pointers must not be deleted. The 600-pixel list width is
    // the base of the rectangles and title widths expected below.
    void SetUp() override
    {
        UseLanguage();
        page = std::make_unique<RecordingWindow>("page", log);
        holder = new RecordingWindow("holder", log, page.get());
        list = new CQueryHistoryCtrl(holder);
        page->resize(620, 700);
        holder->resize(600, 700);
        list->resize(600, 700);
        ASSERT_TRUE(ShowAndWait(page.get()));
    }
    // Files into the process-wide cache, not into the list. The tests call Reload afterwards to
    // make the list pick the result up.
    void File(const QPriceResult& r) { CQPriceCache::GetInstance().AddResult(r); }
    // Layout runs first so that the rectangles match the current entries and collapse flags. at()
    // throws for a route without a rectangle, such as one beyond the twenty shown.
    QRect EntryRect(const std::string& key)
    {
        list->Layout();
        return list->ItemRects().at(key);
    }
    // Gives a point inside a result row, counting from 0. It lies 20 pixels right of the title
    // column and 10 below the row's top, clear of the boundary, which counts as the upper row.
    QPoint RowPoint(const std::string& key, int row)
    {
        const QRect rect = EntryRect(key);
        return QPoint(list->TitleColumnWidth() + 20, rect.top() + row * CQueryHistoryCtrl::kRowHeight + 10);
    }

    // Declared before page so that it is destroyed after the windows that were given it.
    Log log;
    std::unique_ptr<RecordingWindow> page;
    RecordingWindow* holder = nullptr;
    CQueryHistoryCtrl* list = nullptr;
};

TEST(HistoryTexts, RouteTitlesAndRowTexts)
{
    UseLanguage();
    EXPECT_EQ(CQueryHistoryCtrl::RouteTitle("PEK-SHA"), "PEK-SHA");
    // A leg that starts where the previous one ended is joined to it, so SHA is written once. A
    // leg that starts elsewhere follows after two spaces, as the next case shows.
    EXPECT_EQ(CQueryHistoryCtrl::RouteTitle("PEK-SHA&SHA-CAN"), "PEK-SHA-CAN");
    EXPECT_EQ(CQueryHistoryCtrl::RouteTitle("PEK-SHA&CAN-PEK"), "PEK-SHA  CAN-PEK");
    EXPECT_EQ(CQueryHistoryCtrl::RouteTitle("PEK-SHA&SHA-CAN&CTU-PEK"), "PEK-SHA-CAN  CTU-PEK");

    // The empty price is deliberate: it must come out as the word for "none", not as a bare
    // currency sign.
    QPriceResult r = Result("PEK", "SHA", "", "QTB", 20240305);
    r.segments.push_back(r.segments[0]);
    r.segments[1].airline = "MU";
    r.segments[1].cabin = "F";
    CQueryHistoryCtrl::RowTexts texts = CQueryHistoryCtrl::RowTextsOf(r);
    EXPECT_EQ(texts.date, "2024-03-05");
    EXPECT_EQ(texts.letter, "B");
    EXPECT_EQ(texts.price, Gbk("无"));
    EXPECT_EQ(texts.segments, (std::vector<std::pair<std::string, std::string>>{{"CA", "Y"}, {"MU", "F"}}));
    // The letter comes out in upper case even when the query word is in lower case: QTB gives B
    // and qte gives E.
    r.queryWord = "qte";
    r.totalPrice = "980";
    texts = CQueryHistoryCtrl::RowTextsOf(r);
    EXPECT_EQ(texts.letter, "E");
    EXPECT_EQ(texts.price, "$980");
    r.currency = "CNY";
    EXPECT_EQ(CQueryHistoryCtrl::RowTextsOf(r).price, Gbk("￥980"));
}

TEST_F(History, EmptyListKeepsItsMinimumSizes)
{
    list->Reload();
    EXPECT_EQ(list->GetPreferredWidth(), 500);
    EXPECT_EQ(list->GetPreferredHeight(), 60);
    list->Layout();
    // With no entries the list area still keeps 3 pixels under the 24-pixel header, which puts the
    // note band at 24 + 3 = 27.
    EXPECT_EQ(list->ListArea(), QRect(0, 24, 600, 3));
    EXPECT_EQ(list->NoteBand(), QRect(0, 27, 600, 15));
    // Header, then the note right under it.
    const QImage image = list->grab().toImage();
    // Both samples are taken in the rightmost pixel column. Row 2 falls in the header and row 30
    // in the note band, which spans 27 to 41.
    EXPECT_EQ(image.pixelColor(599, 2), CQueryHistoryCtrl::kHeaderBand);
    EXPECT_EQ(image.pixelColor(599, 30), CQueryHistoryCtrl::kEvenEntry);
}

TEST_F(History, FirstReloadExpandsTheNewestAndTheFlagsStay)
{
    // Filing order decides what is newest: PEK-SHA is filed last, so it comes first and is the one
    // expanded on the first reload.
    File(Result("PEK", "CAN", "900"));
    File(Result("PEK", "SHA", "1000"));
    File(Result("PEK", "SHA", "800", "QTB"));
    File(Result("PEK", "SHA", "700", "QTE", 20240316));
    list->Reload();
    EXPECT_FALSE(list->IsCollapsed("PEK-SHA"));
    EXPECT_TRUE(list->IsCollapsed("PEK-CAN"));
    EXPECT_EQ(EntryRect("PEK-SHA").height(), 60);
    // PEK-SHA shows three results of 20 pixels each, so PEK-CAN starts at 84. Being collapsed, it
    // is a single row high.
    EXPECT_EQ(EntryRect("PEK-CAN"), QRect(0, 24 + 60, 600, 20));
    EXPECT_EQ(list->GetPreferredHeight(), 18 + 80 + 15 + 26);

    // The triangle of the collapsed entry tells the page (kind 0: the grandparent).
    const QRect can = EntryRect("PEK-CAN");
    Click(list, QPoint(3, can.top() + 7));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, "page");
    EXPECT_EQ(log[0].message, 1525u);
    EXPECT_FALSE(list->IsCollapsed("PEK-CAN"));

    // A reload keeps both flags; a route new since the first reload comes expanded.
    QPriceResult twoCan = Result("PEK", "CAN", "950", "QTB");
    File(twoCan);
    File(Result("PEK", "CTU", "1500"));
    list->Reload();
    EXPECT_FALSE(list->IsCollapsed("PEK-SHA"));
    EXPECT_FALSE(list->IsCollapsed("PEK-CAN"));
    EXPECT_FALSE(list->IsCollapsed("PEK-CTU"));
    // By now PEK-CTU has one result, PEK-CAN two and PEK-SHA three, all expanded: 20 + 40 + 60
    // pixels of rows between the fixed parts.
    EXPECT_EQ(list->GetPreferredHeight(), 18 + 20 + 40 + 60 + 15 + 26);
    Click(list, QPoint(3, EntryRect("PEK-SHA").top() + 7));
    list->Reload();
    EXPECT_TRUE(list->IsCollapsed("PEK-SHA"));
    EXPECT_EQ(EntryRect("PEK-SHA").height(), 20);
}

TEST_F(History, ARowHandsItsResultToThePage)
{
    File(Result("PEK", "SHA", "1000"));
    File(Result("PEK", "SHA", "800", "QTB"));
    list->Reload();
    std::string during;
    // wParam carries a pointer to the result, so the price is copied out while the message is
    // being handled. This proves that the selection is already set when the page hears of it.
    page->during = [&](const Received& r) {
        during = reinterpret_cast<const QPriceResult*>(r.wParam)->totalPrice;
    };
    // Rows run from the newest result down: row 0 is the 800 fare filed last and row 1 is the 1000
    // fare.
    Click(list, RowPoint("PEK-SHA", 1));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 1526u);
    EXPECT_EQ(during, "1000");
    EXPECT_EQ(reinterpret_cast<const QPriceResult*>(log[0].wParam), &list->SelectedResult());
    EXPECT_EQ(list->SelectedResult().queryWord, "QTE");
    // A y on a row boundary belongs to the upper row.
    Click(list, QPoint(list->TitleColumnWidth() + 20, EntryRect("PEK-SHA").top() + 20));
    EXPECT_EQ(during, "800");
    // Left of the rows area (the title) gives nothing.
    log.clear();
    Click(list, QPoint(30, EntryRect("PEK-SHA").top() + 30));
    EXPECT_TRUE(log.empty());
}

TEST_F(History, TheReceiverFollowsTheTripKind)
{
    // Round trips sit on their page directly; the other kinds on a history page inside it.
    struct Case {
        int kind;
        std::vector<std::pair<std::string, std::string>> legs;
        const char* receiver;
    };
    // The holder is the list's parent and the page its grandparent, so the window name in the log
    // shows which of the two was addressed.
    for (const Case& c : {Case{kTripOneWay, {{"PEK", "SHA"}}, "page"},
                          Case{kTripRoundTrip, {{"PEK", "SHA"}, {"SHA", "PEK"}}, "holder"},
                          Case{kTripMultiLegs, {{"PEK", "SHA"}, {"SHA", "CAN"}, {"CAN", "CTU"}}, "page"}}) {
        QPriceResult r = Result(c.legs[0].first, c.legs[0].second, "1000");
        for (size_t i = 1; i < c.legs.size(); ++i) {
            // Later legs copy the first one and change only the cities, so airline, date and cabin
            // stay the same.
            PriceSegment leg = r.segments[0];
            leg.departure = c.legs[i].first;
            leg.arrival = c.legs[i].second;
            r.segments.push_back(leg);
        }
        r.tripKind = c.kind;
        File(r);
        list->SetTripKind(c.kind);
        list->Reload();
        const std::string key = MakeRouteKey(r.segments);
        log.clear();
        Click(list, QPoint(3, EntryRect(key).top() + 7));
        // Row 0 can be hit whether the triangle click before it expanded or collapsed the entry,
        // because a collapsed entry still shows one row. Both messages are therefore expected in
        // either state.
        Click(list, RowPoint(key, 0));
        ASSERT_EQ(log.size(), 2u) << c.kind;
        EXPECT_EQ(log[0].window, c.receiver) << c.kind;
        EXPECT_EQ(log[0].message, 1525u);
        EXPECT_EQ(log[1].window, c.receiver) << c.kind;
        EXPECT_EQ(log[1].message, 1526u);
    }
}

TEST_F(History, OnlyTheTwentyNewestAreShown)
{
    // Makes routes A10-PEK to A34-PEK with prices 100 to 124. The twenty newest are A34 down to
    // A15, and A15, made at i = 5, costs 105.
    for (int i = 0; i < 25; ++i) {
        File(Result("A" + std::to_string(10 + i), "PEK", std::to_string(100 + i)));
    }
    list->Reload();
    // The limit applies to layout only: all 25 entries stay loaded, but just 20 get a rectangle.
    EXPECT_EQ(list->Entries().size(), 25u);
    list->Layout();
    EXPECT_EQ(list->ItemRects().size(), 20u);
    EXPECT_EQ(list->ItemRects().count("A34-PEK"), 1u);   // newest
    EXPECT_EQ(list->ItemRects().count("A15-PEK"), 1u);
    EXPECT_EQ(list->ItemRects().count("A14-PEK"), 0u);
    EXPECT_EQ(list->GetPreferredHeight(), 18 + 400 + 15 + 26);
    EXPECT_EQ(list->ListArea().height(), 400);
    // Below the 20th entry lies the note, not a 21st row.
    Click(list, QPoint(list->TitleColumnWidth() + 20, 24 + 400 + 5));
    EXPECT_TRUE(log.empty());
    Click(list, RowPoint("A15-PEK", 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(list->SelectedResult().totalPrice, "105");
    // The hovered row is red.
    MoveMouse(list, RowPoint("A16-PEK", 0));
    // The hover state is polled, since it need not have changed by the time MoveMouse returns.
    EXPECT_TRUE(testsupport::WaitUntil([this] { return list->HoverKey() == "A16-PEK"; }));
    const QRect row = EntryRect("A16-PEK");
    EXPECT_GT(CountNear(list->grab().toImage(), QRect(list->TitleColumnWidth(), row.top(), 300, 20),
                        CQueryHistoryCtrl::kHoverText, 40),
              0);
}

TEST_F(History, TitleColumnFollowsANarrowHost)
{
    struct Case {
        int cx;
        int width;
    };
    // A list that was never painted has a 250-pixel title column, which hosts of 500 and 800 leave
    // alone. At 400 it shrinks to 100, and 280 and 200 both give 70.
    for (const Case c : {Case{400, 100}, Case{280, 70}, Case{200, 70}, Case{500, 250}, Case{800, 250}}) {
        CQueryHistoryCtrl fresh;
        fresh.AdaptTitleWidth(c.cx, 300);
        EXPECT_EQ(fresh.TitleColumnWidth(), c.width) << c.cx;
    }
    File(Result("PEK", "SHA", "1000"));
    list->Reload();
    list->grab();   // painting measures it: 30 percent of the 600-pixel width
    EXPECT_EQ(list->TitleColumnWidth(), 180);
    // The result depends on the width the column had before: 250 became 100 above, and 180 becomes
    // 72 here, two fifths in both cases. That is why the loop uses a new control each time.
    list->AdaptTitleWidth(400, 300);
    EXPECT_EQ(list->TitleColumnWidth(), 72);
    list->grab();
    // The adapted width lasts only until the next paint, which measures the column again.
    EXPECT_EQ(list->TitleColumnWidth(), 180);
}

TEST_F(History, ContentWidthByTheLongestRoute)
{
    QPriceResult r = Result("PEK", "SHA", "1000");
    PriceSegment onwards = r.segments[0];
    onwards.departure = "CAN";
    onwards.arrival = "CTU";
    r.segments.push_back(onwards);
    r.tripKind = kTripMultiLegs;
    File(r);
    list->SetTripKind(kTripMultiLegs);
    list->Reload();
    // The character width is that of a capital A in the list's font, but at least 9 pixels.
    const int c = std::max(QFontMetrics(list->font()).horizontalAdvance('A'), 9);
    // "PEK-SHA  CAN-CTU" is 16 characters, over two legs.
    EXPECT_EQ(list->GetPreferredWidth(), 16 * c + 18 * c + 10 + 20 + 2 * (3 * c + 10));
    // Passing false leaves out the title's share. With c = 9 the full width is 144 + 162 + 10 + 20
    // + 74 = 410, and 266 without the 144 for the title.
    EXPECT_EQ(list->MeasureContentWidth(false), 18 * c + 10 + 20 + 2 * (3 * c + 10));
}

} // namespace
