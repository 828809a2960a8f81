#pragma once
// CQPriceCache: every price result the price calendar received in this process, in three
// lists by trip kind (one way, round trip, multiple legs), one entry per route, the most
// recently updated route first, at most 1000 routes a kind. The pages read it on every page
// change; the container files each result that arrives. The application writes it to
// "data/qprice.dat" in the program folder when it shuts down (SaveQPriceCacheAtExit); the
// file is not read back, so each process starts empty.
//
// Beside it: the trip-kind rules that find earlier results (ClassifyTrip, IsSameCity), the
// one-way page's date query flag, and the set of price receivers. UI thread only; no lock.

#include "terminal/fares/core/PriceRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAirportList;

class CQPriceCache {
public:
    static constexpr size_t kMaxEntries = 1000;   // routes per trip kind
    // Seconds since 1970 (UTC).
    using Clock = std::function<int64_t()>;

    // The cache, made on the first call.
    static CQPriceCache& GetInstance();
    // True once GetInstance made it (a process that never asked writes no file).
    static bool HasInstance();

    virtual ~CQPriceCache();
    CQPriceCache(const CQPriceCache&) = delete;
    CQPriceCache& operator=(const CQPriceCache&) = delete;

    // Files a result under its trip kind and route. A result whose segments give no kind
    // (none) is dropped. The same signature on the route replaces the earlier result;
    // either way the result goes first and its route to the front with a new time stamp.
    void AddResult(const QPriceResult& result);
    // True when `kind` has the route; `out` then holds a copy of its results, most recent
    // first. False, `out` untouched, for no such route or a kind outside 0..2.
    bool FindResults(std::string_view routeKey, int kind, std::vector<QPriceResult>& out) const;
    // A copy of the list of `kind`, most recent first; empty for a kind outside 0..2.
    std::vector<QPriceCacheEntry> GetEntries(int kind) const;
    // A copy of the most recent entry; an empty entry for a kind outside 0..2 or none.
    QPriceCacheEntry GetLatestEntry(int kind) const;

    // The whole cache in its file form, lines ended by CR LF.
    std::string FileText() const;
    // Writes FileText() to "<program folder>/data/qprice.dat" (the folder made one level
    // deep), replacing the file whole; false when it cannot be written.
    bool WriteFile() const;

    // Same city of two codes, answered from the cache's own airport list ("airports.txt"
    // of the program folder, read on first use).
    bool IsSameCity(std::string_view a, std::string_view b);

    // Time stamps come from here (tests set a clock of their own).
    void SetClock(Clock clock);

private:
    CQPriceCache();

    std::array<std::vector<QPriceCacheEntry>, kTripKindCount> m_lists;
    Clock m_clock;
    std::unique_ptr<CAirportList> m_airports;
};

// The kind of a segment list: -1 none, 0 one segment, 2 three or more; of two, A then B:
// 1 when B departs where A arrives and arrives where A departed (same city counts), 0 or 2
// (0 while the one-way date query flag is set) when B only departs where A arrived, else 2.
int ClassifyTrip(const std::vector<PriceSegment>& segments);

// True when the codes are equal or `b` is an airport of the city of airport `a`.
bool IsSameCity(std::string_view a, std::string_view b);

// Set by the one-way page while a query it started from its grid is outstanding; read when
// a result is classified.
void SetOneWayDateQuery(bool outstanding);
bool IsOneWayDateQuery();

// The receivers of price results: a set without duplicates. A receiver removes itself
// before it is destroyed, so the set never holds a dead one.
void RegisterPriceCallback(IQPriceCallback* receiver);
void UnregisterPriceCallback(IQPriceCallback* receiver);
std::vector<IQPriceCallback*> PriceCallbacks();

// The application's shutdown: writes the cache file when the cache was ever made.
void SaveQPriceCacheAtExit();

// Drops the cache, the receivers and the flag (tests run many cases in one process).
void ResetQPriceCacheForTests();
