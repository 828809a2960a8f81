// PNR XML from a print job into a PnrRecord: never a crash, and a parsed itinerary is always
// continuous (a surface segment fills every gap between one destination and the next origin).
#include "ticketdata/PnrXmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ticketdata::PnrRecord pnr = ticketdata::ParsePnrXml(text.c_str(), 2, {2005, 1, 1});
    if (pnr.nValid != 0 && pnr.nValid != 1) {
        std::abort();
    }
    for (size_t i = 1; i < pnr.segments.size(); ++i) {
        if (pnr.segments[i - 1].strDest != pnr.segments[i].strOrigin) {
            std::abort();
        }
    }
    for (const ticketdata::SegmentRecord& s : pnr.segments) {
        if (s.strKind == "ARNK" && s.nElementNo == 0 && s.strFlight != "VOID") {
            std::abort();
        }
    }
    return 0;
}
