// The documents the engine makes of the host's replies: itineraries completed for their
// stylesheets (weather, Big5, agency block, fares, header) and the receipt and void forms.
#include "combrel/core/ItinProcess.h"

#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/XmlDocument.h"
#include "terminal/common/Big5Text.h"

#include <cstdio>

namespace {

constexpr uint32_t kStylesheetHeaderString = 61254, kCreateDomString = 61259, kLoadDomString = 61260,
                   kReceiptHeaderString = 61290;
constexpr const char* kNoWeather = "\xCE\xDE";  // 无
constexpr const char* kBig5Error = "<Response><ErrorReason>Error: tchtransererror</ErrorReason></Response>";
// The airport's name as the conversion gives it, and as it is written.
constexpr const char* kBig5AirportWrong = "\xAD\xBB\xB4\xE4\xA8\xAA\xAB\x66\xA8\xA4";  // 香港赤剌角
constexpr const char* kBig5AirportRight = "\xAD\xBB\xB4\xE4\xA8\xAA\xC3\xBE\xA8\xA4";  // 香港赤臘角

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. An empty `from` leaves the text as it is.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Fills each %s with the next value in order; a %s beyond the last value becomes nothing, and
// other % signs are copied. "a%sb%s" with the one value "x" gives "axb".
std::string Format(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += next < values.size() ? values[next++] : std::string();
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The value of the first `tag` element (text search), "" when none.
std::string ValueOf(const std::string& text, const std::string& tag)
{
    int position = 0;
    std::string value;
    CItinProcess::ExtractElement(text, tag, position, value);
    return value;
}

} // namespace

// The code is the name's position in m_weatherNames, counted from 0; a name outside the list gives
// "Error".
std::string CItinProcess::WeatherCode(const std::string& name) const
{
    for (size_t i = 0; i < m_weatherNames.size(); ++i) {
        if (m_weatherNames[i] == name) {
            return std::to_string(i);
        }
    }
    return "Error";
}

// Moves the first city's DayWeather up under HotelResponse, with that city's name and date, and
// turns its weather names into codes. The edits stay in `dom` until the last line, so each early
// return leaves the document as it came.
void CItinProcess::RestructureWeather(std::string& document)
{
    platform::XmlDocument dom;
    if (!dom.LoadText(document, "GBK")) {
        ShowText("ERROR: Load XML Error!", platform::MB_OK);
        return;
    }
    if (dom.SelectSingleNode("/Response/ErrorReason")) {
        return;
    }
    const std::vector<platform::XmlElement> cities = dom.SelectNodes("/Response/ITINERARY/HotelResponse/Cities/City");
    if (cities.empty()) {
        return;
    }
    platform::XmlElement day = dom.SelectSingleNode("/Response/ITINERARY/HotelResponse/Cities/City[1]/WeatherInfo/DayWeather");
    if (!day) {
        return;
    }
    day.AppendChild("City").SetText(cities.front().Attribute("name"));
    day.AppendChild("Date").SetText(cities.front().Attribute("date"));
    // Attached before the loop below removes the WeatherInfo it came from, because `day` is still
    // read and changed after that.
    dom.SelectSingleNode("/Response/ITINERARY/HotelResponse").AppendNode(day);
    for (const platform::XmlElement& city : cities) {
        for (platform::XmlElement child : city.Children()) {
            if (child.Name() == "WeatherInfo") {
                child.Remove();
                break;
            }
        }
    }
    platform::XmlElement description;
    for (const platform::XmlElement& child : day.Children()) {
        if (child.Name() == "description") {
            description = child;
            break;
        }
    }
    if (description) {
        std::vector<platform::XmlElement> weathers;
        for (const platform::XmlElement& child : description.Children()) {
            if (child.Name() == "Weather") {
                weathers.push_back(child);
            }
        }
        if (!weathers.empty()) {
            for (platform::XmlElement& weather : weathers) {
                // One such entry ends the work, and the edits made to `dom` so far are dropped
                // with it.
                if (weather.Text() == kNoWeather) {
                    return;
                }
                weather.SetText(WeatherCode(weather.Text()));
            }
        } else {
            // Without Weather children the name stands directly in the description, so it is read
            // before the text is cleared and goes back as a code inside a new Weather element.
            const std::string text = description.Text();
            if (text == kNoWeather) {
                return;
            }
            description.SetText("");
            description.AppendChild("Weather").SetText(WeatherCode(text));
        }
    }
    document = dom.SerialiseRoot("GBK");
}

// Converts line by line and joins the lines without their breaks, so the result is one line. `out`
// is cleared first, so it must not be the same string as `text`.
bool CItinProcess::ConvertToBig5(const std::string& text, std::string& out)
{
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t cr = text.find('\r', start);
        std::string line = text.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
        GbToBig5String(line);
        out += line;
        // Runs over all the text joined so far, so a name broken across two lines is found too.
        ReplaceAll(out, kBig5AirportWrong, kBig5AirportRight);
        if (cr == std::string::npos) {
            break;
        }
        start = cr + 2;  // the line feed after the carriage return
    }
    return true;
}

// The notice goes in as markup, so the caller escapes it. It replaces what the first NOTICE holds,
// or becomes a new NOTICE at the end of the itinerary; with neither place found the document stays
// as it is.
void CItinProcess::InsertNotice(std::string& document, const std::string& notice)
{
    const size_t open = document.find("<NOTICE>");
    const size_t close = document.find("</NOTICE>");
    if (open != std::string::npos && open > 0 && close != std::string::npos && close > open) {
        // 8 is the length of the opening tag: with that tag at 1 and the closing one at 11, the 2
        // bytes from 9 are replaced.
        document.replace(open + 8, close - open - 8, notice);
    } else if (const size_t end = document.find("</ITINERARY>"); end != std::string::npos) {
        document.insert(end, "<NOTICE>" + notice + "</NOTICE>");
    }
}

// Parses and writes out the whole document for one value. A path that matches nothing adds no
// node, so the element has to exist before the call.
void CItinProcess::SetNodeText(std::string& document, const std::string& xpath, const std::string& value)
{
    platform::XmlDocument dom;
    if (!dom.LoadText(document, "GBK")) {
        ShowString(kLoadDomString, platform::MB_OK);
        return;
    }
    if (platform::XmlElement node = dom.SelectSingleNode(xpath)) {
        node.SetText(value);
    }
    document = dom.SerialiseRoot("GBK");
}

void CItinProcess::InsertAgentInfo(std::string& document)
{
    // The remarks are text: escaped, then one LINE per line.
    std::string notice = "<LINE>" + EscapeText(m_agentRemarks) + "</LINE>";
    // With the carriage returns gone, each line feed closes one LINE and opens the next: "a\r\nb"
    // becomes two LINE elements, a and b. Escaping came first so that these tags stay tags.
    ReplaceAll(notice, "\r", "");
    ReplaceAll(notice, "\n", "</LINE><LINE>");
    InsertNotice(document, notice);
    const std::string contacts = "<CONTACTINFO><PHONE></PHONE><FAX></FAX><ADDRESS></ADDRESS></CONTACTINFO>";
    const std::string block = "<NAME></NAME><PICPATH></PICPATH>" + contacts;
    // Empty elements are put in as text first, because SetNodeText below can only fill what
    // exists. The offsets 10 and 11 are the lengths of the opening tags passed over.
    if (document.find("<AGENTINFO>") == std::string::npos) {
        if (document.find("<ITINERARY>") == std::string::npos) {
            if (const size_t at = document.find("<Response>"); at != std::string::npos) {
                document.insert(at + 10, "<ITINERARY><AGENTINFO>" + block + "</AGENTINFO></ITINERARY>");
            }
        } else {
            document.insert(document.find("<ITINERARY>") + 11, "<AGENTINFO>" + block + "</AGENTINFO>");
        }
    } else if (document.find("<NAME>") == std::string::npos || document.find("<CONTACTINFO>") == std::string::npos) {
        // The block goes ahead of the elements already in AGENTINFO, so a search by path meets the
        // new ones first.
        document.insert(document.find("<AGENTINFO>") + 11, block);
    } else {
        document.insert(document.find("<AGENTINFO>") + 11, "<PICPATH></PICPATH>");
    }
    SetNodeText(document, "/Response/ITINERARY/AGENTINFO/NAME", m_agentName);
    SetNodeText(document, "/Response/ITINERARY/AGENTINFO/CONTACTINFO/PHONE", m_agentPhone);
    SetNodeText(document, "/Response/ITINERARY/AGENTINFO/CONTACTINFO/FAX", m_agentFax);
    SetNodeText(document, "/Response/ITINERARY/AGENTINFO/CONTACTINFO/ADDRESS", m_agentAddress);
    SetNodeText(document, "/Response/ITINERARY/AGENTINFO/PICPATH", m_agentIconPath);
}

void CItinProcess::StripFares(std::string& document)
{
    // Only the values of the fare elements go; the same digits elsewhere (a ticket number,
    // a date) stay.
    for (const std::string tag : {"FCS", "FARES", "FPS"}) {
        const std::string open = "<" + tag + ">", close = "</" + tag + ">";
        // An FCS element holding 12 is left empty with its tags in place. An opening tag without a
        // closing one ends the work for that tag name only.
        for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at + open.size())) {
            const size_t end = document.find(close, at + open.size());
            if (end == std::string::npos) {
                break;
            }
            document.erase(at + open.size(), end - at - open.size());
        }
    }
}

std::string CItinProcess::BuildStylesheetHeader() const
{
    // Must agree with the builders below, which convert to Big5 for CHT alone.
    const std::string encoding = m_language == "CHT" ? "BIG5" : "gb2312";
    std::string href;
    // Template STD with language CHS gives STD/ITINCHS.xsl in kItinerary mode; the four receipt
    // modes get an empty href.
    switch (m_mode) {
    case kItinerary: href = m_template + "/ITIN" + m_language + ".xsl"; break;
    case kPnrItinerary: href = m_template + "/ITINOPEN" + m_language + ".xsl"; break;
    case kDomesticReceipt:
    case kInternationalReceipt:
    case kOverdueInternationalReceipt:
    case kOverdueDomesticReceipt: break;
    default: href = m_template + "/ITINbsp" + m_language + ".xsl"; break;
    }
    return Format(platform::LoadString(kStylesheetHeaderString), {encoding, href});
}

void CItinProcess::ToBig5OrError(std::string& document)
{
    // A separate string, since ConvertToBig5 clears its output before it reads its input.
    std::string converted;
    document = ConvertToBig5(document, converted) ? converted : kBig5Error;
}

void CItinProcess::BuildETicketItinerary(std::string& document)
{
    // Comes before the Big5 step because it parses the document as GBK.
    RestructureWeather(document);
    // The agency block goes in before the Big5 step, so that its texts take the same
    // conversion as the rest.
    if (m_localInfoShow == 1 && document.find("<ITINERARY>") != std::string::npos) {
        InsertAgentInfo(document);
    }
    if (m_language == "CHT") {
        ToBig5OrError(document);
    }
    platform::Beep(1000, 100);
    if (m_fareShow == 0) {
        // The fare tags are ASCII, so they are still found after the Big5 conversion.
        StripFares(document);
    }
    // The header goes on last, as it names the encoding that the text has only by now.
    document = BuildStylesheetHeader() + document;
}

void CItinProcess::BuildItinerary(std::string& document)
{
    // Here the agency block does not depend on m_localInfoShow, as it does for an e-ticket.
    InsertAgentInfo(document);
    if (m_language == "CHT") {
        ToBig5OrError(document);
    }
    platform::Beep(1000, 100);
    document = BuildStylesheetHeader() + document;
}

void CItinProcess::AddReceiptHeader(std::string& document)
{
    document = platform::LoadString(kReceiptHeaderString) + document;
}

void CItinProcess::BuildFareShow(std::string& document)
{
    // Everything but the fare is dropped; a reply without SFARE gives an empty FARESHOW.
    document = "<Response><TKT><FARESHOW>" + ValueOf(document, "SFARE") + "</FARESHOW></TKT></Response>";
}

void CItinProcess::BuildVoidDocument(std::string& document)
{
    // The inner markup of TKT moves unchanged into VTINV; without a value there the whole document
    // is kept and only gets the header.
    const std::string value = ValueOf(document, "TKT");
    if (!value.empty()) {
        document = "<Response><VTINV>" + value + "</VTINV></Response>";
    }
    AddReceiptHeader(document);
}

void CItinProcess::BuildBlankVoidDocument(std::string& document)
{
    // Same steps as for a ticket's void form, with VBLANKINV in place of VTINV.
    const std::string value = ValueOf(document, "TKT");
    if (!value.empty()) {
        document = "<Response><VBLANKINV>" + value + "</VBLANKINV></Response>";
    }
    AddReceiptHeader(document);
}
