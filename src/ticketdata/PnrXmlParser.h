#pragma once
// The PNR XML of a print job read into a PnrRecord: passengers, segments with their inserted
// surface segments, the fare calculation cut from the host display, taxes, fares, payment and
// remarks. Tag names may come in any case. Failures and dropped segments are told through
// platform::ShowNotice; a failed parse returns nValid 0 with what was read before it.
// Called by the print console and the preview control; no Qt; no shared state, so any thread.

#include "ticketdata/TicketRecords.h"

#include <string>
#include <string_view>

namespace ticketdata {

// A calendar day; month 1-12.
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// Today in the local time zone.
CivilDate LocalToday();

// xmlText: the job's PNR XML (GBK, line feeds already removed), read as GBK whatever its
// declaration names; kind: the job's print kind. `today` gives the issue date and the years
// of the travel dates.
PnrRecord ParsePnrXml(const char* xmlText, int kind, const CivilDate& today = LocalToday());

// The travel-date prefix of a fare calculation: "M" + date + two-digit year + " " for a date
// of two-digit day and three-letter month (12MAR); the year is today's, or the next one for a
// day already past. An empty date stands for today. A month that names no month is told
// ("错误的日期格式" and the date) and counts as today's month.
std::string ExpandTravelDate(std::string_view date, const CivilDate& today = LocalToday());

} // namespace ticketdata
