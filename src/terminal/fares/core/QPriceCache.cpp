/*
 * Keeps received price results in memory by trip kind and route, and hands out copies of them. A
 * result passes through ClassifyTrip to choose the list and MakeRouteKey to choose the entry, and
 * its signature decides whether it replaces an earlier one. Classification relies on two pieces of
 * shared state: the airport list owned by the single cache object and the one-way query flag. The
 * receiver set is separate from the cache object and only stores pointers that others own.
 */
#include "terminal/fares/core/QPriceCache.h"

#include "platform/Paths.h"
#include "terminal/common/AirportList.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace {

// Held through a pointer so that HasInstance can look without creating the cache, and the test
// reset can destroy it.
std::unique_ptr<CQPriceCache>& Holder()
{
    static std::unique_ptr<CQPriceCache> cache;
    return cache;
}

bool g_oneWayDateQuery = false;

std::vector<IQPriceCallback*>& Receivers()
{
    static std::vector<IQPriceCallback*> receivers;
    return receivers;
}

bool IsKind(int kind)
{
    return kind >= 0 && kind < kTripKindCount;
}

constexpr std::string_view kLineEnd = "\r\n";

} // namespace

CQPriceCache::CQPriceCache()
    : m_clock([] { return static_cast<int64_t>(std::time(nullptr)); })
{
}

CQPriceCache::~CQPriceCache() = default;

CQPriceCache& CQPriceCache::GetInstance()
{
    std::unique_ptr<CQPriceCache>& cache = Holder();
    if (!cache) {
        cache.reset(new CQPriceCache());
    }
    return *cache;
}

bool CQPriceCache::HasInstance()
{
    return Holder() != nullptr;
}

void CQPriceCache::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

// The caller must have run BuildSignature first: the stored signatures are compared, and two
// results with empty ones on the same route count as the same.
void CQPriceCache::AddResult(const QPriceResult& result)
{
    // The stored form is the low 32 bits of the 64-bit time.
    const auto now = static_cast<int32_t>(static_cast<uint32_t>(m_clock()));
    // The kind comes from the segments and the current one-way flag, not from result.tripKind. The
    // same two connecting segments can therefore be filed under one way at one time and multiple
    // legs at another.
    const int kind = ClassifyTrip(result.segments);
    if (!IsKind(kind)) {
        return;
    }
    const std::string key = MakeRouteKey(result.segments);
    std::vector<QPriceCacheEntry>& list = m_lists[kind];
    auto entry = std::find_if(list.begin(), list.end(),
                              [&](const QPriceCacheEntry& e) { return e.routeKey == key; });
    if (entry != list.end()) {
        std::vector<QPriceResult>& results = entry->results;
        auto same = std::find_if(results.begin(), results.end(), [&](const QPriceResult& r) {
            return r.signature == result.signature;
        });
        if (same != results.end()) {
            results.erase(same);
        }
        results.insert(results.begin(), result);
        entry->timeStamp = now;
        // Moves the entry to the front and keeps the order of the rest: A, B, C with C updated
        // becomes C, A, B.
        std::rotate(list.begin(), entry, entry + 1);
        return;
    }
    list.insert(list.begin(), QPriceCacheEntry{key, now, {result}});
    // Each call adds at most one route, so dropping one entry is enough to hold the limit. The
    // last entry is the route updated longest ago.
    if (list.size() > kMaxEntries) {
        list.pop_back();
    }
}

bool CQPriceCache::FindResults(std::string_view routeKey, int kind,
                               std::vector<QPriceResult>& out) const
{
    if (!IsKind(kind)) {
        return false;
    }
    for (const QPriceCacheEntry& entry : m_lists[kind]) {
        if (entry.routeKey == routeKey) {
            out = entry.results;
            return true;
        }
    }
    return false;
}

std::vector<QPriceCacheEntry> CQPriceCache::GetEntries(int kind) const
{
    return IsKind(kind) ? m_lists[kind] : std::vector<QPriceCacheEntry>{};
}

QPriceCacheEntry CQPriceCache::GetLatestEntry(int kind) const
{
    if (!IsKind(kind) || m_lists[kind].empty()) {
        return {};
    }
    return m_lists[kind].front();
}

// Lists are written in kind order with nothing to mark where one ends. A route header looks like
// "*** PEK-SHA|1700000000|ONE_WAY ***", followed by that route's result lines, newest first.
std::string CQPriceCache::FileText() const
{
    std::string text = "Ver: 2.0";
    text += kLineEnd;
    for (const std::vector<QPriceCacheEntry>& list : m_lists) {
        for (const QPriceCacheEntry& entry : list) {
            // The header names the kind of the newest result, which may differ from the
            // list it is filed in.
            const int newestKind = entry.results.empty() ? kTripNone : entry.results.front().tripKind;
            text += "*** " + entry.routeKey + "|" + std::to_string(entry.timeStamp) + "|" +
                    TripKindName(newestKind) + " ***";
            text += kLineEnd;
            for (const QPriceResult& result : entry.results) {
                text += result.ToLine();
                text += kLineEnd;
            }
        }
    }
    return text;
}

bool CQPriceCache::WriteFile() const
{
    const std::string folder = platform::ProgramFile("data");
    ::mkdir(folder.c_str(), 0755);   // one level; an existing folder is fine
    return platform::WriteFileAtomic(folder + "/qprice.dat", FileText());
}

// Equal codes are answered before the airport list is needed, so the file is loaded only for the
// first pair that differs. The lookup starts from the city of `a` and searches for `b` there.
bool CQPriceCache::IsSameCity(std::string_view a, std::string_view b)
{
    if (a == b) {
        return true;
    }
    if (!m_airports) {
        m_airports = std::make_unique<CAirportList>(kAirportListAirports);
    }
    std::vector<TAirportInfo*> sameCity;
    m_airports->GetSameCityAirports(a, sameCity);
    return std::any_of(sameCity.begin(), sameCity.end(),
                       [&](const TAirportInfo* airport) { return airport->code == b; });
}

// PEK-SHA then SHA-PEK is a round trip. PEK-SHA then SHA-CAN only connects, so the flag decides.
// PEK-SHA then CAN-PEK does not connect and is multiple legs whatever the flag says.
int ClassifyTrip(const std::vector<PriceSegment>& segments)
{
    switch (segments.size()) {
    case 0:
        return kTripNone;
    case 1:
        return kTripOneWay;
    case 2:
        break;
    default:
        return kTripMultiLegs;
    }
    const PriceSegment& a = segments[0];
    const PriceSegment& b = segments[1];
    if (!IsSameCity(a.arrival, b.departure)) {
        return kTripMultiLegs;
    }
    if (IsSameCity(a.departure, b.arrival)) {
        return kTripRoundTrip;
    }
    // A connection onwards: the one-way page's date query asks for it as one way.
    return IsOneWayDateQuery() ? kTripOneWay : kTripMultiLegs;
}

// Creates the cache if there is none yet. Classifying two segments is therefore enough to make
// SaveQPriceCacheAtExit write a file, even when no result was filed.
bool IsSameCity(std::string_view a, std::string_view b)
{
    return CQPriceCache::GetInstance().IsSameCity(a, b);
}

void SetOneWayDateQuery(bool outstanding)
{
    g_oneWayDateQuery = outstanding;
}

bool IsOneWayDateQuery()
{
    return g_oneWayDateQuery;
}

// A null or already registered receiver is ignored, so one unregister call removes a receiver
// however often it was registered.
void RegisterPriceCallback(IQPriceCallback* receiver)
{
    std::vector<IQPriceCallback*>& receivers = Receivers();
    if (receiver && std::find(receivers.begin(), receivers.end(), receiver) == receivers.end()) {
        receivers.push_back(receiver);
    }
}

void UnregisterPriceCallback(IQPriceCallback* receiver)
{
    std::vector<IQPriceCallback*>& receivers = Receivers();
    receivers.erase(std::remove(receivers.begin(), receivers.end(), receiver), receivers.end());
}

// Returns a copy, so receivers may register or unregister while the caller loops over it. The copy
// can still list a receiver that has been removed meanwhile.
std::vector<IQPriceCallback*> PriceCallbacks()
{
    return Receivers();
}

// HasInstance is asked first because GetInstance would create an empty cache and so write a file
// for it.
void SaveQPriceCacheAtExit()
{
    if (CQPriceCache::HasInstance()) {
        CQPriceCache::GetInstance().WriteFile();
    }
}

// References obtained earlier from GetInstance are dead after this. The next call makes a new
// cache with the system clock and an airport list yet to be loaded.
void ResetQPriceCacheForTests()
{
    Holder().reset();
    Receivers().clear();
    g_oneWayDateQuery = false;
}
