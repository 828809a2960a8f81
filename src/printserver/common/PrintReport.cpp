#include "printserver/common/PrintReport.h"

#include "platform/Notice.h"
#include "platform/XmlDocument.h"

#include <cstring>

namespace printserver {

namespace {

constexpr const char* kReportError = "Error in GenerateReport()";
constexpr const char* kParserError = "XML Parser Error!";

} // namespace

int GenerateReport(const ReportEntry* entries, int count, char* out, size_t outSize)
{
    if (!out || outSize == 0) {
        platform::ShowNotice(kReportError);
        return 0;
    }
    out[0] = '\0';
    platform::XmlDocument doc;
    if (!doc.LoadText("<?xml version=\"1.0\"?><TICKETPRINTREPORT></TICKETPRINTREPORT>")) {
        platform::ShowNotice(kReportError);
        return 0;
    }
    platform::XmlElement root = doc.Root();
    if (!root) {
        platform::ShowNotice(kParserError);
        return 0;
    }
    for (int i = 0; entries && i < count; ++i) {
        const ReportEntry& entry = entries[i];
        platform::XmlElement passenger = root.AppendChild("PASSENGER");
        const std::pair<const char*, const std::string*> attributes[] = {
            {"ID", &entry.strId},         {"PRICE", &entry.strPrice},         {"TKTNO", &entry.strTicketNo},
            {"NAME", &entry.strName},     {"TOURCODE", &entry.strTourCode}};
        for (const auto& [name, value] : attributes) {
            if (!value->empty()) {
                passenger.SetAttribute(name, *value);
            }
        }
    }
    const std::string text = doc.Serialise("gb2312");
    if (text.size() + 1 > outSize) {
        // A cut document would not parse: leave the buffer empty.
        platform::ShowNotice(kReportError);
        return 0;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

} // namespace printserver
