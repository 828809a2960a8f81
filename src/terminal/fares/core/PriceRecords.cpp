/*
 * Builds the text forms of price records: the dash-joined segment, the cache file's line, the
 * signature that identifies a result, and the key that identifies a route. The cache files a
 * result by its route key and compares signatures within that route, so a change to either text
 * changes which results count as the same.
 */
#include "terminal/fares/core/PriceRecords.h"

#include <string_view>

namespace {

void AppendNumber(std::string& out, int32_t value)
{
    out += std::to_string(value);
}

void AppendField(std::string& out, std::string_view text)
{
    out.push_back('-');
    out += text;
}

void AppendField(std::string& out, int32_t value)
{
    out.push_back('-');
    AppendNumber(out, value);
}

} // namespace

// The airline opens the text without a dash; every later field brings its own through AppendField.
std::string PriceSegment::ToText() const
{
    std::string out = airline;
    AppendField(out, flightNo);
    AppendField(out, departure);
    AppendField(out, arrival);
    AppendField(out, date);
    AppendField(out, carried6);
    AppendField(out, departTime);
    AppendField(out, carried8);
    AppendField(out, cabin);
    AppendField(out, carried10);
    AppendField(out, carried11);
    AppendField(out, carried12);
    return out;
}

std::string QPriceResult::ToLine() const
{
    std::string out = queryWord + "|" + totalPrice + "|" + currency + "|";
    AppendNumber(out, fourthNumber);
    for (const PriceSegment& segment : segments) {
        out.push_back('|');
        out += segment.ToText();
    }
    return out;
}

// Price, flight number and times stay out, so a newer result differing only in those has the same
// signature and replaces the older one in the cache. One segment gives, for example,
// "QTE|PEK-SHA-XX-Y-20240501".
std::string QPriceResult::BuildSignature()
{
    std::string out = queryWord;
    for (const PriceSegment& segment : segments) {
        out.push_back('|');
        out += segment.departure;
        AppendField(out, segment.arrival);
        AppendField(out, segment.airline);
        AppendField(out, segment.cabin);
        AppendField(out, segment.date);
    }
    signature = out;
    return out;
}

// These words go into the header lines of the cache file. kTripNone is among the kinds that give
// "INVALID".
std::string TripKindName(int kind)
{
    switch (kind) {
    case kTripOneWay:
        return "ONE_WAY";
    case kTripRoundTrip:
        return "ROUND_TRIP";
    case kTripMultiLegs:
        return "MUTIL_LEGS";
    default:
        return "INVALID";
    }
}

std::string MakeRouteKey(const std::vector<PriceSegment>& segments)
{
    std::string key;
    for (const PriceSegment& segment : segments) {
        // The separator goes in front of every segment but the first, so no "&" is left at the
        // end.
        if (!key.empty()) {
            key.push_back('&');
        }
        key += segment.departure + "-" + segment.arrival;
    }
    return key;
}
