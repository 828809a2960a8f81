#pragma once
// The print report: which tickets of a passenger were printed, as a small XML document
// (GBK under a gb2312 declaration) written into the caller's buffer. Called from the print
// completion, which may run on the print library's own thread: keeps no state. No Qt.

#include <cstddef>
#include <string>

namespace printserver {

struct ReportEntry {
    std::string strName;      // NAME
    std::string strId;        // ID: passenger element number, decimal
    std::string strPrice;     // PRICE
    std::string strTicketNo;  // TKTNO: ticket number or range
    std::string strTourCode;  // TOURCODE
};

constexpr size_t kReportBufferSize = 10000;

// Writes the report for `count` entries into out (outSize bytes, NUL-ended) and returns 0; on a
// failure, and when the report would not fit, shows its notice and leaves out empty (still 0).
int GenerateReport(const ReportEntry* entries, int count, char* out, size_t outSize = kReportBufferSize);

} // namespace printserver
