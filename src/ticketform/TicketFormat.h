#pragma once
// Ticket format definitions: the grid a ticket is printed on (rows, columns, segments per
// ticket, rows between segment lines), the language it is filled in, and where each datum
// goes. Read from the XML format file that the print configuration names for a (ticket kind,
// airline). Part of CouponForm; no Qt; each call reads on its own, no shared state.

#include <cstdint>
#include <string>
#include <vector>

namespace ticketform {

struct TicketDataItem {
    std::string strName;  // NAME
    int nCol = 0;         // COL
    int nRow = 0;         // ROW
    int nRecurrency = 1;  // RECURRENCY: rows a long value may fill
    int nMax = 0;         // MAX: bytes per row
};

struct FixedDataItem {
    std::string strText;  // TEXT, printed as it stands
    int nCol = 0;
    int nRow = 0;
};

// 燃油加价
inline const std::string kDefaultOilTaxText = "\xC8\xBC\xD3\xCD\xBC\xD3\xBC\xDB";

struct TicketFormatDef {
    std::string strName = "undefined";
    std::string strOilTaxText = kDefaultOilTaxText;
    uint8_t bChinese = 1;
    uint8_t bFcAsString = 1;
    int nRows = 25;
    int nColumns = 80;
    int nSegments = 2;
    int nSegmentHeight = 2;
    std::vector<TicketDataItem> ticketData;  // document order
    std::vector<FixedDataItem> fixedData;    // document order
};

constexpr int kFormatRead = 1;
constexpr int kFormatNotLoaded = 0;

// Fills def from the format file of (printKind, airline); kFormatRead, or kFormatNotLoaded
// after the notice "找不到机票格式定义" (def then keeps its defaults).
int ReadTicketFormat(int printKind, const std::string& airline, TicketFormatDef& def);

// A new definition, the defaults overwritten by the format file. Never null; the caller
// gives it back to FreeTempTicketFormatDef.
TicketFormatDef* QRB_ReadinTicketFormat(int printKind, const char* airline);
void FreeTempTicketFormatDef(TicketFormatDef* def);

} // namespace ticketform
