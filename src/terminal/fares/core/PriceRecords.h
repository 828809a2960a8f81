#pragma once
// The records a price result travels in between the price calendar's pages, its grid
// controls and the price cache: flight segments, one result, one cached route, and the
// receiver interface of price results. Texts are GBK. No state; safe from any thread.

#include <cstdint>
#include <string>
#include <vector>

// Trip kinds of a result or a segment list.
enum TripKind : int32_t {
    kTripNone = -1,      // failed or not set
    kTripOneWay = 0,
    kTripRoundTrip = 1,
    kTripMultiLegs = 2,
    kTripKindCount = 3,
};

// One flight segment of a request or a result. The unnamed integers are carried for the
// component that delivers results: copied and written, never read here.
struct PriceSegment {
    std::string airline;     // two-letter code
    std::string flightNo;
    std::string departure;   // city or airport code
    std::string arrival;
    int32_t date = 0;        // yyyymmdd
    int32_t carried6 = 0;
    int32_t departTime = 0;  // hhmm; 0: no departure time
    int32_t carried8 = 0;
    std::string cabin;       // booking class
    int32_t carried10 = 0;
    int32_t carried11 = 0;
    int32_t carried12 = 0;

    // "%s-%s-%s-%s-%d-%d-%d-%d-%s-%d-%d-%d" of the twelve fields in order.
    std::string ToText() const;
};

struct QPriceResult {
    std::vector<PriceSegment> segments;
    std::string queryWord;     // "QTE" or "QTB"
    int32_t tripKind = kTripNone;
    std::string totalPrice;    // as the host gave it; empty: no price
    std::string currency;      // currency code
    std::string signature;     // set by BuildSignature
    int32_t fourthNumber = 0;  // carried as the fourth part of the line form

    // The cache file's line: "%s|%s|%s|%d" of query word, price, currency and the carried
    // number, then "|" and each segment's text.
    std::string ToLine() const;
    // Query word, then per segment "|" and "%s-%s-%s-%s-%d" of departure, arrival,
    // airline, cabin and date; stored in `signature` and returned.
    std::string BuildSignature();
};

// One route of the cache: its results, most recent first (never empty once filed).
struct QPriceCacheEntry {
    std::string routeKey;
    int32_t timeStamp = 0;     // seconds since 1970 (UTC), low 32 bits, of the last update
    std::vector<QPriceResult> results;
};

// A receiver of price results (the price calendar container).
class IQPriceCallback {
public:
    virtual ~IQPriceCallback() = default;
    virtual void OnPriceResult(QPriceResult* result) = 0;
};

// "ONE_WAY", "ROUND_TRIP", "MUTIL_LEGS"; "INVALID" for any other kind.
std::string TripKindName(int kind);

// departure + "-" + arrival per segment, joined with "&" ("PEK-SHA&SHA-PEK"); "" for none.
std::string MakeRouteKey(const std::vector<PriceSegment>& segments);
