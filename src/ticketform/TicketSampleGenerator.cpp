#include "ticketform/TicketSampleGenerator.h"

#include "ticketform/ConfigCalls.h"
#include "ticketdata/LeadingNumber.h"

#include "platform/Notice.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ticketform {

using ticketdata::Brimquell_Ticket_Sample;
using ticketdata::kGridSize;
using ticketdata::SegmentRecord;
using ticketdata::TicketRecord;
using ticketdata::ReadLeadingNumber;

namespace {

constexpr const char* kGridTooLarge =
    "\xC7\xEB\xD6\xD8\xD0\xC2\xB6\xA8\xD2\xE5SINGLE_TICKET_SAMPLE_DATA_COUNT\xB4\xF3\xD0\xA1"; // 请重新定义SINGLE_TICKET_SAMPLE_DATA_COUNT大小
constexpr const char* kFcNotReady = "FC\xCA\xFA\xCA\xBD\xD5\xFD\xD4\xDA\xBF\xAA\xB7\xA2\xD6\xD0"; // FC竖式正在开发中

// The last byte a placement may write: byte 3,999 always stays 0.
constexpr int64_t kLastCell = static_cast<int64_t>(kGridSize) - 2;

void WriteBytes(char* grid, int64_t start, const std::string& bytes, size_t begin, size_t length)
{
    for (size_t j = 0; j < length; ++j) {
        const int64_t at = start + static_cast<int64_t>(j);
        if (at > kLastCell) {
            break;
        }
        if (at >= 0) {
            grid[at] = bytes[begin + j];
        }
    }
}

void BlankGrid(char* grid)
{
    std::memset(grid, ' ', kGridSize - 1);
    grid[kGridSize - 1] = '\0';
}

// The grid's text ends after its last non-space byte.
void CutTrailingSpaces(char* grid)
{
    int64_t last = static_cast<int64_t>(kGridSize) - 2;
    while (last >= 0 && (grid[last] == ' ' || grid[last] == '\0')) {
        --last;
    }
    grid[last + 1] = '\0';
}

bool StartsWithDigit(const std::string& text)
{
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

class SampleWriter {
public:
    SampleWriter(const TicketRecord& record, const TicketFormatDef& format, const PrinterConfig& config)
        : m_record(record), m_format(format), m_config(config)
    {
        const std::string& carrier = record.segments.front().strCarrier;
        m_issuedBy = AirlineInfo(carrier, 3);
        m_airlineCode = AirlineInfo(carrier, 2);
    }

    void Start(Brimquell_Ticket_Sample& sample, int k) const
    {
        BlankGrid(sample.grid);
        sample.nReserved = 0;
        sample.nClientSlot = m_record.nClientSlot;
        sample.nClientSerial = m_record.nClientSerial;
        sample.nJob = m_record.nJob;
        sample.nKind = m_record.nKind;
        sample.nPassengerNo = m_record.passenger.nElementNo;
        const std::string number = m_record.ticketNo.strPrefix + "-" + std::to_string(First() + k);
        ticketdata::SetSampleText(sample.szTicketNo, sizeof sample.szTicketNo, number);
        ticketdata::SetSampleText(sample.szPnrNo, sizeof sample.szPnrNo, m_record.strPnrNo);
        ticketdata::SetSampleText(sample.szAirline, sizeof sample.szAirline, m_record.segments.front().strCarrier);
    }

    void PlaceTicketData(char* grid, int k) const
    {
        const TicketRecord& r = m_record;
        const std::string& currency = r.payment.strCurrency;
        auto put = [&](const char* name, const std::string& value) { PlaceDatum(grid, m_format, name, value, 0); };
        put("IATA", m_config.szIata);
        put("ISSUEPLACE", m_config.szIssuePlace);
        put("OFFICE", m_config.szOffice);
        put("DEVICE", m_config.szDevice);
        put("AGENT", m_config.szAgent);
        for (const FixedDataItem& item : m_format.fixedData) {
            const int64_t start = static_cast<int64_t>(item.nRow) * m_format.nColumns + item.nCol;
            WriteBytes(grid, start, item.strText, 0, item.strText.size());
        }
        put("ISSUEDBY", m_issuedBy);
        put("AIRLINECODE", m_airlineCode);
        put("CONJUNCTIONTICKETS", Conjunction());
        put("CONTROLNO", ControlNumber(k));
        put("PASSENGERNAME", r.passenger.strName);
        put("EI", r.strEndorsement);
        put("DATAOFISSUE", r.strIssueDate);
        put("EXCHANGEFOR", r.strExchangeFor);
        put("BOOKINGREF", r.strPnrNo);
        put("SELLFLAG", r.strSellFlag);
        put("ORIGINDEST", r.strOriginDest);
        std::string fp = r.payment.strForm + "(" + currency + ")";
        if (!r.payment.strRemark.empty()) {
            fp += "/" + r.payment.strRemark;
        }
        put("FP", fp);
        if (m_format.bFcAsString == 1) {
            put("FC", r.fareCalc.strFareCalc);
        } else {
            platform::ShowNotice(kFcNotReady);
        }
        put("FARE", StartsWithDigit(r.fare.strFare) ? currency + r.fare.strFare : r.fare.strFare);
        if (!r.fare.strEquivFare.empty()) {
            put("EQUIVFARE", currency + r.fare.strEquivFare);
        }
        const std::pair<const char*, const std::string*> taxes[] = {
            {"TAX1", &r.fareCalc.strTax1}, {"TAX2", &r.fareCalc.strTax2}, {"TAX3", &r.fareCalc.strTax3}};
        for (const auto& [name, tax] : taxes) {
            if (!tax->empty()) {
                put(name, currency + *tax);
            }
        }
        if (!r.fare.strTotal.empty()) {
            put("TOTALFARE", StartsWithDigit(r.fare.strTotal) ? currency + r.fare.strTotal : r.fare.strTotal);
        }
        put("CURRENCY", currency);
        put("CASHCOLLECTION", r.fare.strCashCollection);
        put("COMMISION", r.fare.strCommission);
        if (!r.fareCalc.strTaxTotal.empty()) {
            put("TAXAMOUNT", r.fareCalc.strTaxTotal);
        }
        if (r.nFuelSurcharge != 0) {
            put("OILTAX", m_format.strOilTaxText);
        }
        put("TC", r.strTourCode);
    }

    void PlaceSegment(char* grid, const SegmentRecord& segment, int line) const
    {
        const int shift = line * m_format.nSegmentHeight;
        auto put = [&](const char* name, const std::string& value) { PlaceDatum(grid, m_format, name, value, shift); };
        put("XO", segment.nStopover != 0 ? "X" : "");
        put("CITYNAME", CityFullName(segment.strOrigin, m_format.bChinese == 1));
        put("CITYCODE", segment.strOrigin);
        put("CARRIER", segment.strCarrier);
        put("FLIGHT", segment.strFlight);
        put("CLASS", segment.strClass);
        put("DATE", segment.strDate);
        put("TIME", segment.strDepTime);
        put("STATUS", segment.strStatus);
        put("FAREBASIS", segment.strFareBasis);
        put("BEFORE", segment.strNotValidBefore);
        put("AFTER", segment.strNotValidAfter);
        put("ALLOW", segment.strAllowance);
    }

    void PlaceDestination(char* grid, const std::string& city, int line) const
    {
        const int shift = line * m_format.nSegmentHeight;
        PlaceDatum(grid, m_format, "CITYCODE", city, shift);
        PlaceDatum(grid, m_format, "CITYNAME", CityFullName(city, m_format.bChinese == 1), shift);
    }

    void PlaceOnLine(char* grid, const char* name, const std::string& value, int line) const
    {
        PlaceDatum(grid, m_format, name, value, line * m_format.nSegmentHeight);
    }

private:
    int64_t First() const { return ReadLeadingNumber(m_record.ticketNo.strFirst); }

    std::string Conjunction() const
    {
        const auto& n = m_record.ticketNo;
        if (!n.strConjunction.empty()) {
            return n.strConjunction;
        }
        if (ReadLeadingNumber(n.strFirst) == ReadLeadingNumber(n.strLast)) {
            return {};
        }
        const std::string prefix = n.strPrefix == "000" && !m_airlineCode.empty() ? m_airlineCode : n.strPrefix;
        const std::string lastTwo = n.strLast.size() > 2 ? n.strLast.substr(n.strLast.size() - 2) : n.strLast;
        return prefix + "-" + n.strFirst + "-" + lastTwo;
    }

    std::string ControlNumber(int k) const
    {
        const std::string digits = std::to_string(First() + k);
        const std::string tail = digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
        char text[16];
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(ReadLeadingNumber(tail)));
        return text;
    }

    const TicketRecord& m_record;
    const TicketFormatDef& m_format;
    const PrinterConfig& m_config;
    std::string m_issuedBy;
    std::string m_airlineCode;
};

} // namespace

void PlaceDatum(char* grid, const TicketFormatDef& format, const std::string& name, const std::string& value,
                int rowShift)
{
    const TicketDataItem* item = nullptr;
    for (const TicketDataItem& candidate : format.ticketData) {
        if (candidate.strName == name) {
            item = &candidate;
            break;
        }
    }
    if (!item || item->nRecurrency <= 0) {
        return;
    }
    const int64_t start = (static_cast<int64_t>(item->nRow) + rowShift) * format.nColumns + item->nCol;
    if (item->nRecurrency == 1) {
        const size_t length = item->nMax <= 0 ? value.size() : std::min(value.size(), static_cast<size_t>(item->nMax));
        WriteBytes(grid, start, value, 0, length);
        return;
    }
    const size_t width = item->nMax <= 0 ? 100 : static_cast<size_t>(item->nMax);
    for (int k = 0; k < item->nRecurrency; ++k) {
        const size_t begin = static_cast<size_t>(k) * width;
        if (begin >= value.size()) {
            break;
        }
        const int64_t row = start + static_cast<int64_t>(k) * format.nColumns;
        if (row > kLastCell) {
            break;
        }
        WriteBytes(grid, row, value, begin, std::min(width, value.size() - begin));
    }
}

int GenerateTicketSample(TicketRecord* record, Brimquell_Ticket_Sample* samples, int capacity)
{
    if (!record || record->segments.empty()) {
        return kNoSegments;
    }
    const std::string carrier = record->segments.front().strCarrier;
    TicketFormatDef format;
    ReadTicketFormat(record->nKind, carrier, format);
    const int segments = static_cast<int>(record->segments.size());
    const int needed = (segments + format.nSegments - 1) / format.nSegments;
    if (capacity < needed || !samples) {
        return needed;
    }
    if (static_cast<int64_t>(format.nRows) * format.nColumns > static_cast<int64_t>(kGridSize)) {
        platform::ShowNotice(kGridTooLarge);
        return 0;
    }
    PrinterConfig config;
    GetPrinterConfig(record->nKind, carrier, config);
    const SampleWriter writer(*record, format, config);
    for (int k = 0; k < capacity; ++k) {
        writer.Start(samples[k], k);
    }
    for (int k = 0; k < capacity; ++k) {
        writer.PlaceTicketData(samples[k].grid, k);
    }
    const int lines = format.nSegments;
    for (int i = 0; i < segments; ++i) {
        const SegmentRecord& segment = record->segments[static_cast<size_t>(i)];
        char* grid = samples[i / lines].grid;
        const int line = i % lines;
        writer.PlaceSegment(grid, segment, line);
        const bool last = i == segments - 1;
        if (line < lines - 1) {
            if (last) {
                writer.PlaceDestination(grid, segment.strDest, line + 1);
                writer.PlaceOnLine(grid, "FLIGHT", "VOID", line + 1);
                for (int l = line + 2; l < lines; ++l) {
                    writer.PlaceOnLine(grid, "CITYNAME", "VOID", l);
                    writer.PlaceOnLine(grid, "FLIGHT", "VOID", l);
                }
                writer.PlaceOnLine(grid, "CITYNAME", "VOID", lines);
            }
        } else {
            // The sample's last segment line: its destination goes on the city line.
            writer.PlaceDestination(grid, segment.strDest, lines);
            if (!last && record->segments[static_cast<size_t>(i) + 1].nStopover != 0) {
                writer.PlaceOnLine(grid, "XO", "X", lines);
            }
        }
    }
    for (int k = 0; k < capacity; ++k) {
        CutTrailingSpaces(samples[k].grid);
    }
    return 0;
}

int FixTicket(const std::string& value, int printKind, const std::string& airline, bool segmentLine,
              int segmentIndex, const std::string& name, char* grid, int* gridSize)
{
    if (!gridSize || !grid || *gridSize < static_cast<int>(kGridSize)) {
        if (gridSize) {
            *gridSize = static_cast<int>(kGridSize);
        }
        return kGridTooSmall;
    }
    TicketFormatDef format;
    ReadTicketFormat(printKind, airline, format);
    BlankGrid(grid);
    int shift = 0;
    if (segmentLine) {
        shift = segmentIndex * format.nSegmentHeight;
        const bool domestic = printKind == 2 || printKind == 3;
        const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (domestic && ascii) {
            ++shift;
        }
    }
    PlaceDatum(grid, format, name, value, shift);
    return 0;
}

} // namespace ticketform
