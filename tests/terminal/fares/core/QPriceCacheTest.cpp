// The price cache, its records and its trip rules, over a small airport list in the test's
// program folder (two Beijing and two Shanghai airports, Guangzhou).
#include "terminal/fares/core/QPriceCache.h"

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Fills the fields that make up a route and a signature; the flight number is the airline followed
// by 1501. The departure time and the carried numbers keep their defaults, which appear as zeros
// in the written lines.
PriceSegment Segment(const std::string& from, const std::string& to, int date = 20240315,
                     const std::string& airline = "CA", const std::string& cabin = "Y")
{
    PriceSegment s;
    s.airline = airline;
    s.flightNo = airline + "1501";
    s.departure = from;
    s.arrival = to;
    s.date = date;
    s.cabin = cabin;
    return s;
}

// Builds a result the way the cache expects it: classified and signed. The segments and the query
// word must be set before BuildSignature, which puts both into the signature. The kind follows
// from the segments, so it also depends on the airport list and on the one-way query flag.
QPriceResult Result(std::vector<PriceSegment> segments, const std::string& word = "QTE",
                    const std::string& price = "1240")
{
    QPriceResult r;
    r.segments = std::move(segments);
    r.queryWord = word;
    r.tripKind = ClassifyTrip(r.segments);
    r.totalPrice = price;
    r.currency = "CNY";
    r.BuildSignature();
    return r;
}

std::vector<std::string> Keys(const std::vector<QPriceCacheEntry>& entries)
{
    std::vector<std::string> keys;
    for (const QPriceCacheEntry& e : entries) {
        keys.push_back(e.routeKey);
    }
    return keys;
}

class PriceCache : public testing::Test {
protected:
    void SetUp() override
    {
        // Must be in place before a two-leg trip is classified, since that compares cities through
        // this list.
        testsupport::WriteFile(platform::ProgramFile("airports.txt"),
                               testsupport::ReadFile(KAVLO_SOURCE_DIR "/tests/terminal/fares/core/airports.txt"));
        // The clock reads m_now at each call, so a test moves time on by changing the member.
        cache().SetClock([this] { return m_now; });
    }
    static CQPriceCache& cache() { return CQPriceCache::GetInstance(); }
    int64_t m_now = 1700000000;
};

TEST_F(PriceCache, RecordsFormTheirLineAndSignature)
{
    PriceSegment s = Segment("PEK", "SHA");
    s.departTime = 830;
    s.carried6 = 6;
    s.carried8 = 8;
    s.carried10 = 10;
    s.carried11 = 11;
    s.carried12 = -12;
    QPriceResult r = Result({s, Segment("SHA", "PEK", 20240320, "MU", "F")}, "QTB", "");
    r.fourthNumber = 4;
    // A line is word, price, currency and fourth number, then one block per segment. An empty
    // price leaves its two bars side by side. The dash also separates the numbers in a block, so
    // the value -12 shows up as "--12".
    EXPECT_EQ(r.ToLine(), "QTB||CNY|4|CA-CA1501-PEK-SHA-20240315-6-830-8-Y-10-11--12"
                          "|MU-MU1501-SHA-PEK-20240320-0-0-0-F-0-0-0");
    // Price, flight number and times stay out of the signature, so a repeated query with a new
    // price has the same one. The call both returns the text and stores it in the result.
    EXPECT_EQ(r.BuildSignature(), "QTB|PEK-SHA-CA-Y-20240315|SHA-PEK-MU-F-20240320");
    EXPECT_EQ(r.signature, "QTB|PEK-SHA-CA-Y-20240315|SHA-PEK-MU-F-20240320");
    EXPECT_EQ(MakeRouteKey(r.segments), "PEK-SHA&SHA-PEK");
    EXPECT_EQ(MakeRouteKey({}), "");

    const QPriceResult fresh;
    // A new result has no kind until ClassifyTrip is asked for one.
    EXPECT_EQ(fresh.tripKind, -1);
    EXPECT_EQ(fresh.ToLine(), "|||0");

    EXPECT_EQ(TripKindName(0), "ONE_WAY");
    EXPECT_EQ(TripKindName(1), "ROUND_TRIP");
    EXPECT_EQ(TripKindName(2), "MUTIL_LEGS");
    EXPECT_EQ(TripKindName(-1), "INVALID");
    EXPECT_EQ(TripKindName(3), "INVALID");
}

TEST_F(PriceCache, TheThousandAndFirstRouteOfAKindPushesOutItsOldest)
{
    // A round trip older than all that follows: the limit counts per kind, so the flood of one-way
    // routes must leave it alone.
    cache().AddResult(Result({Segment("PEK", "SHA"), Segment("SHA", "PEK")}));
    // Runs from 0 to 1000 inclusive, 1001 different routes, one more than a kind holds.
    for (int i = 0; i <= 1000; ++i) {
        cache().AddResult(Result({Segment("A" + std::to_string(i), "CAN")}));
    }
    const std::vector<QPriceCacheEntry> oneWay = cache().GetEntries(kTripOneWay);
    ASSERT_EQ(oneWay.size(), 1000u);
    // Entries come newest first, so the last one added is in front and the oldest survivor is at
    // the end.
    EXPECT_EQ(oneWay.front().routeKey, "A1000-CAN");
    EXPECT_EQ(oneWay.back().routeKey, "A1-CAN");   // A0 went out
    std::vector<QPriceResult> found;
    EXPECT_FALSE(cache().FindResults("A0-CAN", kTripOneWay, found));
    EXPECT_EQ(Keys(cache().GetEntries(kTripRoundTrip)), std::vector<std::string>{"PEK-SHA&SHA-PEK"});
}

TEST_F(PriceCache, SameSignatureReplacesAndMovesTheRouteToTheFront)
{
    cache().AddResult(Result({Segment("PEK", "SHA")}, "QTE", "1000"));
    m_now += 10;
    cache().AddResult(Result({Segment("PEK", "CAN")}));
    m_now += 10;
    // Same query again: replaces the first result, its route first with the new time.
    cache().AddResult(Result({Segment("PEK", "SHA")}, "QTE", "900"));
    std::vector<QPriceCacheEntry> entries = cache().GetEntries(kTripOneWay);
    // The repeated route moves ahead of PEK-CAN, which was added after its first result.
    ASSERT_EQ(Keys(entries), (std::vector<std::string>{"PEK-SHA", "PEK-CAN"}));
    // Both PEK-SHA results have the same signature, as the price is not part of it, so the later
    // one takes the place of the first.
    ASSERT_EQ(entries[0].results.size(), 1u);
    EXPECT_EQ(entries[0].results[0].totalPrice, "900");
    // Two steps of ten seconds; the route that was not repeated keeps the time of its own arrival.
    EXPECT_EQ(entries[0].timeStamp, 1700000020);
    EXPECT_EQ(entries[1].timeStamp, 1700000010);

    // Another signature (query word, cabin, airline, date) goes in front of the earlier ones.
    m_now += 10;
    // Each of these four differs from the stored result in one part of the signature, so all are
    // kept. As each goes in front, the prices read back in reverse order of adding, with the 900
    // from before at the end.
    cache().AddResult(Result({Segment("PEK", "SHA")}, "QTB", "800"));
    cache().AddResult(Result({Segment("PEK", "SHA", 20240315, "CA", "F")}, "QTE", "3000"));
    cache().AddResult(Result({Segment("PEK", "SHA", 20240315, "MU")}, "QTE", "700"));
    cache().AddResult(Result({Segment("PEK", "SHA", 20240316)}, "QTE", "600"));
    std::vector<QPriceResult> results;
    ASSERT_TRUE(cache().FindResults("PEK-SHA", kTripOneWay, results));
    std::vector<std::string> prices;
    for (const QPriceResult& r : results) {
        prices.push_back(r.totalPrice);
    }
    EXPECT_EQ(prices, (std::vector<std::string>{"600", "700", "3000", "800", "900"}));
    EXPECT_EQ(cache().GetLatestEntry(kTripOneWay).routeKey, "PEK-SHA");
    EXPECT_EQ(cache().GetLatestEntry(kTripOneWay).timeStamp, 1700000030);
}

TEST_F(PriceCache, TheStampIsTheLow32BitsOfTheTime)
{
    // 4294967296 + 5: the part above 32 bits is lost and 5 remains.
    m_now = (int64_t{1} << 32) + 5;
    cache().AddResult(Result({Segment("PEK", "SHA")}));
    EXPECT_EQ(cache().GetLatestEntry(kTripOneWay).timeStamp, 5);
}

TEST_F(PriceCache, NothingOutsideTheKindsOrWithoutSegments)
{
    // This result has neither segments nor a kind, and the cache drops it. A missing kind alone
    // would not be enough: a result with segments is then filed as one way.
    cache().AddResult(QPriceResult{});
    for (int kind : {0, 1, 2}) {
        EXPECT_TRUE(cache().GetEntries(kind).empty()) << kind;
    }
    cache().AddResult(Result({Segment("PEK", "SHA")}));
    for (int kind : {-1, 3}) {
        EXPECT_TRUE(cache().GetEntries(kind).empty()) << kind;
        const QPriceCacheEntry latest = cache().GetLatestEntry(kind);
        EXPECT_EQ(latest.routeKey, "") << kind;
        EXPECT_TRUE(latest.results.empty()) << kind;
        // Holds one result beforehand to show that a failed search leaves the caller's vector as
        // it was.
        std::vector<QPriceResult> out(1);
        out[0].totalPrice = "kept";
        EXPECT_FALSE(cache().FindResults("PEK-SHA", kind, out)) << kind;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].totalPrice, "kept");
    }
    // A valid kind with nothing stored also gives an empty entry, so a caller can test the route
    // key in both cases.
    EXPECT_EQ(cache().GetLatestEntry(kTripRoundTrip).routeKey, "");
}

// One row of the classification table. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct TripCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> legs;
    bool oneWayQuery;
    int kind;
};

// Builds on PriceCache to have the airport list in place for the city comparisons.
class TripKinds : public PriceCache, public testing::WithParamInterface<TripCase> {};

TEST_P(TripKinds, Classify)
{
    std::vector<PriceSegment> segments;
    for (const auto& [from, to] : GetParam().legs) {
        segments.push_back(Segment(from, to));
    }
    // The flag is kept outside the segments, so each case sets it, also to false, and does not
    // inherit the value of the case before.
    SetOneWayDateQuery(GetParam().oneWayQuery);
    EXPECT_EQ(ClassifyTrip(segments), GetParam().kind);
}

// No legs give -1, one leg is one way and three are multi-leg whatever the flag says. Two legs are
// a round trip when the second runs back between the same cities, so PEK-SHA with PVG-PKX counts.
// If the second leg only starts in the city where the first ended, it is multi-leg, or one way
// while the flag is set. A gap between the legs, as in PEK-SHA with CAN-PEK, stays multi-leg with
// the flag too.
INSTANTIATE_TEST_SUITE_P(PriceCache, TripKinds, testing::Values(
    TripCase{"None", {}, false, -1},
    TripCase{"One", {{"PEK", "SHA"}}, false, 0},
    TripCase{"Three", {{"PEK", "SHA"}, {"SHA", "CAN"}, {"CAN", "PEK"}}, true, 2},
    TripCase{"Return", {{"PEK", "SHA"}, {"SHA", "PEK"}}, false, 1},
    TripCase{"ReturnWhileQuerying", {{"PEK", "SHA"}, {"SHA", "PEK"}}, true, 1},
    TripCase{"Onwards", {{"PEK", "SHA"}, {"SHA", "CAN"}}, false, 2},
    TripCase{"OnwardsWhileQuerying", {{"PEK", "SHA"}, {"SHA", "CAN"}}, true, 0},
    TripCase{"OpenJaw", {{"PEK", "SHA"}, {"CAN", "PEK"}}, false, 2},
    TripCase{"OpenJawWhileQuerying", {{"PEK", "SHA"}, {"CAN", "PEK"}}, true, 2},
    TripCase{"ReturnToTheCitysOtherAirport", {{"PEK", "SHA"}, {"PVG", "PKX"}}, false, 1},
    TripCase{"OnwardsFromTheCitysOtherAirport", {{"PEK", "SHA"}, {"PVG", "CAN"}}, false, 2},
    TripCase{"OnwardsFromTheOtherAirportWhileQuerying", {{"PEK", "SHA"}, {"PVG", "CAN"}}, true, 0},
    TripCase{"UnknownCodesOnlyWhenEqual", {{"XXX", "YYY"}, {"YYY", "XXX"}}, false, 1},
    TripCase{"UnknownCodesDiffer", {{"XXX", "YYY"}, {"ZZZ", "XXX"}}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PriceCache, SameCityByTheAirportList)
{
    EXPECT_TRUE(IsSameCity("PEK", "PKX"));
    EXPECT_TRUE(IsSameCity("pvg", "SHA"));   // the looked-up code in any case
    EXPECT_FALSE(IsSameCity("PEK", "SHA"));
    // Only the first code is looked up regardless of case; the second has to be written as in the
    // list, so swapping the arguments can change the answer.
    EXPECT_FALSE(IsSameCity("PEK", "pkx"));
    EXPECT_FALSE(IsSameCity("XXX", "PEK"));
}

struct Receiver : IQPriceCallback {
    void OnPriceResult(QPriceResult*) override {}
};

TEST_F(PriceCache, ReceiversJoinOnceAndLeave)
{
    Receiver a, b;
    RegisterPriceCallback(&a);
    RegisterPriceCallback(&b);
    // A second registration is ignored and the receiver keeps its place ahead of `b`.
    RegisterPriceCallback(&a);
    EXPECT_EQ(PriceCallbacks(), (std::vector<IQPriceCallback*>{&a, &b}));
    UnregisterPriceCallback(&a);
    // Removing a receiver that has already left does nothing.
    UnregisterPriceCallback(&a);
    EXPECT_EQ(PriceCallbacks(), std::vector<IQPriceCallback*>{&b});
}

TEST_F(PriceCache, TheFileHoldsEveryKindNewestFirst)
{
    // An empty cache still writes its version line.
    EXPECT_EQ(cache().FileText(), "Ver: 2.0\r\n");
    cache().AddResult(Result({Segment("PEK", "SHA"), Segment("SHA", "CAN")}));
    cache().AddResult(Result({Segment("PEK", "SHA")}, "QTE", "1000"));
    m_now = 1700000001;
    cache().AddResult(Result({Segment("PEK", "SHA", 20240316)}, "QTB", "900"));
    QPriceResult odd = Result({Segment("CAN", "PEK")});
    odd.tripKind = kTripNone;   // filed as one way, named by its own kind
    cache().AddResult(odd);
    // The kinds follow each other by number, so the multi-leg route comes last. Within a kind the
    // newest route is first, and within a route the newest result: the 900 stands above the 1000
    // stored a second earlier. Each header carries the route's latest time and each line ends in
    // \r\n.
    EXPECT_EQ(cache().FileText(),
              "Ver: 2.0\r\n"
              "*** CAN-PEK|1700000001|INVALID ***\r\n"
              "QTE|1240|CNY|0|CA-CA1501-CAN-PEK-20240315-0-0-0-Y-0-0-0\r\n"
              "*** PEK-SHA|1700000001|ONE_WAY ***\r\n"
              "QTB|900|CNY|0|CA-CA1501-PEK-SHA-20240316-0-0-0-Y-0-0-0\r\n"
              "QTE|1000|CNY|0|CA-CA1501-PEK-SHA-20240315-0-0-0-Y-0-0-0\r\n"
              "*** PEK-SHA&SHA-CAN|1700000000|MUTIL_LEGS ***\r\n"
              "QTE|1240|CNY|0|CA-CA1501-PEK-SHA-20240315-0-0-0-Y-0-0-0|CA-CA1501-SHA-CAN-20240315-0-0-0-Y-0-0-0\r\n");
}

TEST_F(PriceCache, SavedOnlyWhenTheCacheWasMade)
{
    const std::string file = platform::ProgramFile("data/qprice.dat");
    // SetUp has already made the cache by setting its clock, so it is dropped first; otherwise the
    // save below would write a file.
    ResetQPriceCacheForTests();
    SaveQPriceCacheAtExit();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Called only to make the cache: even an empty one is then saved, as the version line alone.
    CQPriceCache::GetInstance();
    SaveQPriceCacheAtExit();
    EXPECT_EQ(testsupport::ReadFile(file), "Ver: 2.0\r\n");
    // A folder in the way of the file leaves it unwritten, without a word.
    ResetQPriceCacheForTests();
    // The save above has made this folder, and it has to go before a plain file can take its name.
    std::filesystem::remove_all(platform::ProgramFile("data"));
    testsupport::WriteFile(platform::ProgramFile("data"), "not a folder");
    CQPriceCache::GetInstance();
    // With a file where the folder should be, qprice.dat cannot be created, and the failure comes
    // back as false.
    EXPECT_FALSE(CQPriceCache::GetInstance().WriteFile());
}

} // namespace
