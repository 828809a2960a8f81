#include "ticketform/TicketFormat.h"

#include "ticketform/ConfigCalls.h"
#include "ticketdata/LeadingNumber.h"

#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/XmlDocument.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace ticketform {

using ticketdata::ReadLeadingNumber;

namespace {

constexpr const char* kFormatNotFound = "\xD5\xD2\xB2\xBB\xB5\xBD\xBB\xFA\xC6\xB1\xB8\xF1\xCA\xBD\xB6\xA8\xD2\xE5"; // 找不到机票格式定义

// The leading number, clamped to an int.
int ReadInt(const std::string& text)
{
    return static_cast<int>(std::clamp<int64_t>(ReadLeadingNumber(text), INT_MIN, INT_MAX));
}

bool IsYes(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text == "YES" || text == "Y";
}

// The first element's text, or nothing when there is none.
bool FirstText(const platform::XmlDocument& doc, const char* name, std::string& text)
{
    const auto elements = doc.ElementsByTagName(name);
    if (elements.empty()) {
        return false;
    }
    text = elements.front().Text();
    return true;
}

// A geometry value below 1 keeps the default: the generator cannot lay out an empty grid.
void ReadGeometry(const platform::XmlDocument& doc, const char* name, int& field)
{
    std::string text;
    if (FirstText(doc, name, text)) {
        const int value = ReadInt(text);
        if (value >= 1) {
            field = value;
        }
    }
}

// A missing attribute keeps the item's default.
void ReadAttribute(const platform::XmlElement& element, const char* name, int& field)
{
    if (element.HasAttribute(name)) {
        field = ReadInt(element.Attribute(name));
    }
}

} // namespace

int ReadTicketFormat(int printKind, const std::string& airline, TicketFormatDef& def)
{
    const std::string path = platform::ToLinuxPath(TicketFormatFileName(printKind, airline));
    platform::XmlDocument doc;
    if (path.empty() || !doc.LoadFile(path)) {
        platform::ShowNotice(kFormatNotFound);
        return kFormatNotLoaded;
    }
    std::string text;
    if (FirstText(doc, "TICKET_TYPE", text)) {
        def.strName = text;
    }
    ReadGeometry(doc, "ROWS", def.nRows);
    ReadGeometry(doc, "COLUMNS", def.nColumns);
    ReadGeometry(doc, "SEGMENTS", def.nSegments);
    ReadGeometry(doc, "SEGMENTHEIGHT", def.nSegmentHeight);
    if (FirstText(doc, "ENGLISH", text)) {
        def.bChinese = IsYes(text) ? 0 : 1;
    }
    if (FirstText(doc, "FC_AS_STRING", text)) {
        def.bFcAsString = IsYes(text) ? 1 : 0;
    }
    if (FirstText(doc, "OILTAXTEXT", text)) {
        def.strOilTaxText = text;
    }
    for (const platform::XmlElement& element : doc.ElementsByTagName("FIXED_DATA")) {
        FixedDataItem item;
        item.strText = element.Attribute("TEXT");
        ReadAttribute(element, "ROW", item.nRow);
        ReadAttribute(element, "COL", item.nCol);
        def.fixedData.push_back(std::move(item));
    }
    for (const platform::XmlElement& element : doc.ElementsByTagName("TICKET_DATA")) {
        TicketDataItem item;
        item.strName = element.Attribute("NAME");
        ReadAttribute(element, "ROW", item.nRow);
        ReadAttribute(element, "COL", item.nCol);
        ReadAttribute(element, "MAX", item.nMax);
        ReadAttribute(element, "RECURRENCY", item.nRecurrency);
        def.ticketData.push_back(std::move(item));
    }
    return kFormatRead;
}

TicketFormatDef* QRB_ReadinTicketFormat(int printKind, const char* airline)
{
    auto* def = new TicketFormatDef;
    ReadTicketFormat(printKind, airline ? airline : "", *def);
    return def;
}

void FreeTempTicketFormatDef(TicketFormatDef* def)
{
    delete def;
}

} // namespace ticketform
