// The price cache reaches its file through the application's shutdown.
#include "ShellTestSupport.h"

#include "platform/Paths.h"
#include "terminal/fares/core/QPriceCache.h"
#include "terminal/shell/KavloApp.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace shelltest;

namespace {

// Files priced trips in the process-wide CQPriceCache, shuts a CKavloApp down and compares the
// file that ExitInstance leaves under the program folder. Leg builds a segment, and File wraps
// segments into a result and hands it to the cache. The cases cover a filled cache, one asked for
// but empty, and one never asked for, so they depend on no earlier use of the cache showing
// through.
PriceSegment Leg(const char* from, const char* to, int date, const char* airline, const char* cabin,
                 int departTime)
{
    PriceSegment s;
    s.airline = airline;
    s.flightNo = std::string(airline) + "1831";
    s.departure = from;
    s.arrival = to;
    s.date = date;
    s.departTime = departTime;
    s.cabin = cabin;
    return s;
}

void File(std::vector<PriceSegment> legs, const char* word, const char* price, const char* currency)
{
    QPriceResult r;
    r.segments = std::move(legs);
    r.queryWord = word;
    // ClassifyTrip needs the segments in place, and BuildSignature comes after the other fields
    // are set.
    r.tripKind = ClassifyTrip(r.segments);
    r.totalPrice = price;
    r.currency = currency;
    r.BuildSignature();
    CQPriceCache::GetInstance().AddResult(r);
}

std::string CacheFile()
{
    return ProgramFolder() + "/data/qprice.dat";
}

TEST(PriceCacheShutdown, ExitInstanceWritesTheGoldenFile)
{
    testsupport::WriteFile(ProgramFolder() + "/airports.txt",
                           testsupport::ReadFile(KAVLO_SOURCE_DIR "/tests/terminal/fares/core/airports.txt"));
    int64_t now = 1710460800;
    // The clock holds `now` by reference, so each step of 60 dates the results filed after it.
    // `now` must live until ExitInstance is done.
    CQPriceCache::GetInstance().SetClock([&now] { return now; });
    File({Leg("PEK", "SHA", 20240315, "CA", "Y", 830)}, "QTE", "1240", "CNY");
    now += 60;
    // The same leg in another cabin and with an empty price.
    File({Leg("PEK", "SHA", 20240315, "CA", "F", 830)}, "QTB", "", "CNY");
    now += 60;
    File({Leg("PEK", "CAN", 20240401, "CZ", "Y", 0)}, "QTE", "980", "CNY");
    File({Leg("PEK", "SHA", 20240315, "MU", "Y", 1930), Leg("PVG", "PKX", 20240320, "MU", "Y", 700)},
         "QTE", "2210", "CNY");
    File({Leg("PEK", "SHA", 20240315, "CA", "Y", 830), Leg("SHA", "CAN", 20240317, "CZ", "Y", 1200),
          Leg("CAN", "PEK", 20240320, "CZ", "Y", 900)},
         "QTE", "3100", "USD");

    CKavloApp app({});
    app.TakeProgramFolder();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(testsupport::ReadFile(CacheFile()),
              testsupport::ReadFile(KAVLO_SOURCE_DIR "/tests/terminal/shell/qprice-golden.dat"));
}

TEST(PriceCacheShutdown, OnlyTheFirstLineWhenNothingWasFiled)
{
    // The bare call matters: asking for the instance is enough to get a file.
    CQPriceCache::GetInstance();
    CKavloApp app({});
    app.TakeProgramFolder();
    app.ExitInstance();
    EXPECT_EQ(testsupport::ReadFile(CacheFile()), "Ver: 2.0\r\n");
}

TEST(PriceCacheShutdown, NoFileWhenTheCacheWasNeverAsked)
{
    CKavloApp app({});
    app.TakeProgramFolder();
    app.ExitInstance();
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));
    // The folder is missing too, so an unused cache leaves no trace.
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/data"));
}

} // namespace
