/*
 * Turns the GBK XML text of a PNR into a PnrRecord, reporting oddities through notices while it
 * carries on where it can. ParsePnrXml loads the text once to learn the root's name, upper-cases
 * it from there, loads it again and lets the Read functions fill the record. Their order matters:
 * ReadFareCalculation needs the date of the first segment, and ReadFares lays its per-segment
 * prices over the list ReadSegments has built. A text that cannot be loaded gives a record with
 * little more than its kind.
 */
#include "ticketdata/PnrXmlParser.h"

#include "platform/Notice.h"
#include "platform/Text.h"
#include "platform/XmlDocument.h"
#include "ticketdata/LeadingNumber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <ctime>
#include <vector>

namespace ticketdata {

namespace {

using platform::XmlDocument;
using platform::XmlElement;

constexpr std::string_view kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void Notice(std::string_view utf8, std::string_view gbkTail = {})
{
    // The message literals are UTF-8 and are converted; the tail comes from the PNR, is GBK
    // already and must not be converted again.
    platform::ShowNotice(platform::Utf8ToGbk(utf8) + std::string(gbkTail));
}

bool IsUpperAscii(unsigned char c) { return c >= 'A' && c <= 'Z'; }

std::string Upper(std::string text)
{
    platform::UpperAsciiLetters(text);
    return text;
}

// Character references back in lower case ("&AMP;" -> "&amp;"): from each "&" to the next
// ";" or the end. "&" is never a GBK trail byte, so each run starts on a character.
void LowerCaseReferences(std::string& text)
{
    // Needed because XML knows these references in lower case only: "&#X4E2D;" becomes "&#x4e2d;"
    // again. After a run i stands on its ";" or at the end, so the search goes on from there.
    size_t i = 0;
    while ((i = text.find('&', i)) != std::string::npos) {
        while (i < text.size() && text[i] != ';') {
            const auto c = static_cast<unsigned char>(text[i]);
            // The second byte of a GBK character can have the value of a capital letter. Both
            // bytes are stepped over, as lowering that one would turn the character into another.
            if (platform::IsGbkLeadByte(c) && i + 1 < text.size()) {
                i += 2;
                continue;
            }
            if (IsUpperAscii(c)) {
                text[i] = static_cast<char>(c - 'A' + 'a');
            }
            ++i;
        }
    }
}

int ReadInt(const std::string& text)
{
    return static_cast<int>(std::clamp<int64_t>(ReadLeadingNumber(text), INT_MIN, INT_MAX));
}

// A text read as a decimal number the way the fare texts are written: leading blanks, a
// sign, digits with a point; whatever follows is ignored; none gives 0. Not locale-bound.
double ReadDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // from_chars takes a minus sign but neither a plus nor leading blanks, so both are skipped
    // first: " +12.50CNY" gives 12.5. When it finds no number, value keeps its 0.
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double value = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), value);
    return value;
}

// printf's "%.2f", without the locale's decimal point.
std::string TwoDecimals(double value)
{
    // Large enough for any finite double: up to 309 digits before the point, a sign, the point and
    // two decimals.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// At most `size` bytes of `text`, never half a double-byte character.
std::string Head(const std::string& text, size_t size)
{
    size_t end = 0;
    while (end < text.size()) {
        // Steps by whole characters: with size 3, two ASCII letters and a double-byte character
        // give just the two letters, as 2 + 2 exceeds 3. A lead byte at the very end can carry end
        // past the text, hence the min below.
        const size_t step = platform::IsGbkLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > size) {
            break;
        }
        end += step;
    }
    return text.substr(0, std::min(end, text.size()));
}

std::string FirstText(const XmlDocument& doc, std::string_view tag, bool* found = nullptr)
{
    // found tells a missing element from one that is there with an empty text; the returned string
    // is empty in both cases.
    const std::vector<XmlElement> elements = doc.ElementsByTagName(tag);
    if (found) {
        *found = !elements.empty();
    }
    return elements.empty() ? std::string() : elements.front().Text();
}

// The first child element of that exact name.
XmlElement Child(const XmlElement& parent, std::string_view name)
{
    for (const XmlElement& child : parent.Children()) {
        if (child.Name() == name) {
            return child;
        }
    }
    // An empty element stands for "none" and tests as false, which ChildText and ReadFares rely
    // on.
    return {};
}

std::string ChildText(const XmlElement& parent, std::string_view name)
{
    const XmlElement child = Child(parent, name);
    return child ? child.Text() : std::string();
}

std::string DayMonth(const CivilDate& date)
{
    char day[16];
    std::snprintf(day, sizeof day, "%02d", date.day);
    // The clamp keeps the index inside the table for any month passed in. Day 5 of month 5 gives
    // "05MAY".
    const int month = std::clamp(date.month, 1, 12);
    return day + std::string(kMonthNames[month - 1]);
}

void ReadPassengers(const XmlDocument& doc, PnrRecord& pnr)
{
    // Passengers from NM come first and those from XN after them, whatever their order in the
    // document.
    for (const XmlElement& nm : doc.ElementsByTagName("NM")) {
        int elementNo = -1;
        std::string name;
        std::string suffix;
        const std::vector<XmlElement> children = nm.ChildNodes();
        for (const XmlElement& child : children) {
            // Only the first letter of the child's name counts: CHD, ELEMENTNO, NAME.
            switch (Upper(child.Name()).c_str()[0]) {
            case 'C':
                // Kept apart from the name until all children are read, so " CHD" ends up behind
                // the name even if its element comes first.
                suffix = " CHD";
                break;
            case 'E':
                elementNo = ReadInt(child.Text());
                break;
            case 'N':
                name = child.Text();
                break;
            default:
                break;
            }
        }
        // The number starts at -1, so a missing one is reported like a zero or negative one. The
        // passenger is added all the same.
        if (children.empty() || elementNo <= 0) {
            Notice("Passenger ElementNo<=0 !");
        }
        pnr.passengers.push_back({elementNo, name + suffix});
    }
    for (const XmlElement& xn : doc.ElementsByTagName("XN")) {
        int elementNo = -1;
        std::string name;
        std::string birth;
        for (const XmlElement& child : xn.ChildNodes()) {
            switch (Upper(child.Name()).c_str()[0]) {
            case 'B':
                // Held separately so that the order of the children does not matter: the entry is
                // the name, " INF", then the birth text in parentheses, as in "A/B INF(05MAY)".
                birth = "(" + child.Text() + ")";
                break;
            case 'E':
                elementNo = ReadInt(child.Text());
                break;
            case 'N':
                name = child.Text() + " INF";
                break;
            default:
                break;
            }
        }
        pnr.passengers.push_back({elementNo, name + birth});
    }
}

void ReadDate(const XmlElement& date, SegmentRecord& segment)
{
    // With two or more child nodes, DAY goes in front of what is there and MONTH behind it, so
    // either order gives "05MAY". Otherwise the element's own text is cut to five bytes: "05MAY24"
    // becomes "05MAY".
    const std::vector<XmlElement> parts = date.ChildNodes();
    if (parts.size() >= 2) {
        for (const XmlElement& part : parts) {
            if (part.Name() == "DAY") {
                segment.strDate = part.Text() + segment.strDate;
            } else if (part.Name() == "MONTH") {
                segment.strDate += part.Text();
            }
        }
    } else {
        segment.strDate = Head(date.Text(), 5);
    }
}

void ReadSegments(const XmlDocument& doc, PnrRecord& pnr)
{
    for (const XmlElement& sg : doc.ElementsByTagName("SG")) {
        const std::vector<XmlElement> kinds = sg.Children();
        if (kinds.empty()) {
            Notice("EMPTY SEGMENT IGNORED");
            continue;
        }
        // The first child element is the segment itself: its name is the kind and its children are
        // the fields. Further children of SG are not read.
        const XmlElement data = kinds.front();
        SegmentRecord segment;
        segment.strKind = Upper(data.Name());
        for (const XmlElement& field : data.Children()) {
            const std::string name = field.Name();
            if (name == "ELEMENTNO") {
                segment.nElementNo = ReadInt(field.Text());
            } else if (name == "AIRLINEP") {
                segment.strCarrier = field.Text();
            } else if (name == "FLTNO") {
                segment.strFlight = field.Text();
            } else if (name == "CLASS") {
                segment.strClass = field.Text();
            } else if (name == "ORIGIN") {
                segment.strOrigin = field.Text();
            } else if (name == "DEST") {
                segment.strDest = field.Text();
            } else if (name == "DEPTIME") {
                segment.strDepTime = field.Text();
            } else if (name == "ACTCODE") {
                segment.strActionCode = field.Text();
                // Uses strKind, which is set before the fields are read. The status depends on an
                // ACTCODE being present; a segment without one keeps it empty unless the switch
                // below sets it.
                segment.strStatus = segment.strKind == "OPEN" ? "" : "OK";
            } else if (name == "DATE") {
                ReadDate(field, segment);
            }
        }
        // A default by the first letter of the class: C gives 30K, F gives 40K, others 20K.
        // ReadFares replaces it when the fare data names an allowance. This has to run before the
        // switch, which clears the class of surface segments.
        if (!segment.strClass.empty()) {
            const char first = segment.strClass[0];
            segment.strAllowance = first == 'C' ? "30K" : first == 'F' ? "40K" : "20K";
        }
        // The first letter of the kind decides. The cases overwrite what the field loop stored, so
        // they must follow it.
        switch (segment.strKind[0]) {
        case 'A':  // surface segment
            segment.strFlight = "VOID";
            segment.strCarrier.clear();
            segment.strDate.clear();
            segment.strClass.clear();
            segment.strDepTime.clear();
            segment.strStatus.clear();
            segment.strNotValidBefore.clear();
            segment.strNotValidAfter.clear();
            break;
        case 'O':  // open segment
            segment.strFlight = "OPEN";
            segment.strStatus = "OP";
            segment.strDepTime.clear();
            segment.strDate.clear();
            break;
        case 'I':  // information segment: not travelled, not printed
            Notice("INFORMATION SEGMENT IGNORED");
            // Goes on with the next SG element, not just out of the switch: the segment is neither
            // stored nor used as the predecessor in the gap test below.
            continue;
        default:
            break;
        }
        // Keeps the route connected. After a segment ending in SHA, one starting in CAN first gets
        // an ARNK entry from SHA to CAN. The first segment has no predecessor and adds none.
        if (!pnr.segments.empty() && pnr.segments.back().strDest != segment.strOrigin) {
            SegmentRecord surface;
            surface.strKind = "ARNK";
            surface.strOrigin = pnr.segments.back().strDest;
            surface.strDest = segment.strOrigin;
            surface.strFlight = "VOID";
            pnr.segments.push_back(std::move(surface));
        }
        pnr.segments.push_back(std::move(segment));
    }
}

// The fare calculation line: from ".FC/" in the host display up to three characters before
// the next element's ".FN" (or through "END"), blanks folded.
void ReadFareCalculation(const XmlDocument& doc, PnrRecord& pnr, const CivilDate& today)
{
    bool found = false;
    const std::string source = FirstText(doc, "SOURCE", &found);
    const size_t p = source.find(".FC/");
    if (!found || p == std::string::npos) {
        return;
    }
    // Walks back over the element number in front of ".FC/": for "12.FC/" it yields 12, and the
    // end mark to look for is "13.FN". Without digits the number is 0 and the mark "1.FN".
    size_t digits = p;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(source[digits - 1]))) {
        --digits;
    }
    const int64_t element = ReadLeadingNumber(source.substr(digits, p - digits));
    // ReadLeadingNumber saturates at INT64_MAX, where adding 1 would overflow; that value is used
    // unchanged.
    const std::string next = std::to_string(element == INT64_MAX ? element : element + 1) + ".FN";
    const size_t begin = p + 4;
    size_t end = 0;  // none: the text is empty
    const size_t q = source.find(next, p);
    if (q != std::string::npos) {
        // With ".FC/" at 20 the text begins at 24; a mark found at 60 ends it at 57, giving 33
        // characters. If the mark follows so closely that end is not beyond begin, the text is
        // empty.
        end = q >= 3 ? q - 3 : 0;
    } else if (const size_t e = source.find("END", p); e != std::string::npos) {
        end = e + 3;
    }
    std::string text = end > begin ? source.substr(begin, end - begin) : std::string();
    std::string folded;
    // Line feeds vanish without leaving a blank, tabs count as blanks, and a run of blanks shrinks
    // to one: "A \t B\nC" becomes "A BC".
    for (char c : text) {
        if (c == '\n') {
            continue;
        }
        if (c == '\t') {
            c = ' ';
        }
        if (c == ' ' && !folded.empty() && folded.back() == ' ') {
            continue;
        }
        folded += c;
    }
    while (!folded.empty() && std::isspace(static_cast<unsigned char>(folded.back()))) {
        folded.pop_back();
    }
    // With no segments, or a first one whose date was cleared, the date is empty and
    // ExpandTravelDate falls back to today.
    const std::string date = pnr.segments.empty() ? std::string() : pnr.segments.front().strDate;
    pnr.fareCalc.strFareCalc = ExpandTravelDate(date, today) + folded;
}

void ReadFares(const XmlDocument& doc, PnrRecord& pnr)
{
    const std::vector<XmlElement> taxes = doc.SelectNodes("/*/FNS/FN/TAX");
    float sum = 0;  // single precision, as the stored totals were always summed
    std::string* const slots[] = {&pnr.fareCalc.strTax1, &pnr.fareCalc.strTax2, &pnr.fareCalc.strTax3};
    // Each tax goes into the sum, but only the first three have a text slot. The amount is the
    // first PRICE or EXEMPT child, and the slot shows it before the country, as in "50.00CN". An
    // amount without a leading number adds 0.
    for (size_t i = 0; i < taxes.size(); ++i) {
        const std::string country = ChildText(taxes[i], "COUNTRY");
        std::string amount;
        for (const XmlElement& child : taxes[i].Children()) {
            if (child.Name() == "PRICE" || child.Name() == "EXEMPT") {
                amount = child.Text();
                break;
            }
        }
        if (i < std::size(slots)) {
            *slots[i] = amount + country;
        }
        sum += static_cast<float>(ReadDecimal(amount));
    }
    // Without a sum above one hundredth the total stays empty rather than "0.00"; ReadDecimal
    // reads the empty text as 0 further down.
    if (sum > 0.01f) {
        pnr.fareCalc.strTaxTotal = TwoDecimals(sum);
    }

    const XmlElement currency = doc.SelectSingleNode("/*/FCS/FC/CURRENCY");
    const XmlElement price = doc.SelectSingleNode("/*/FCS/FC/PRICE");
    const std::string amount = price ? price.Text() : std::string();
    // Fare and total are first composed from the FC price and the taxes: 1000.00 with taxes of
    // 50.00 totals "1050.00". The FN elements below replace them when present, so they must come
    // later.
    pnr.fare.strFare = (currency ? currency.Text() : std::string()) + amount;
    pnr.fare.strTotal =
        TwoDecimals(ReadDecimal(pnr.fareCalc.strTaxTotal) + static_cast<float>(ReadDecimal(amount)));
    if (const XmlElement fare = doc.SelectSingleNode("/*/FNS/FN/FCUR")) {
        pnr.fare.strFare = fare.Text();
    }
    if (const XmlElement total = doc.SelectSingleNode("/*/FNS/FN/ACUR")) {
        pnr.fare.strTotal = total.Text();
    }
    if (const XmlElement cash = doc.SelectSingleNode("/*/FNS/FN/SCUR/PRICE")) {
        pnr.fare.strCashCollection = cash.Text();
    }
    bool found = false;
    const std::string fee = FirstText(doc, "FEE", &found);
    if (found) {
        pnr.fare.strCommission = fee;
    }
    const std::vector<XmlElement> payments = doc.ElementsByTagName("FP1");
    if (!payments.empty()) {
        pnr.payment = {ChildText(payments.front(), "CASHORCHECK"), ChildText(payments.front(), "CURRENCY"),
                       ChildText(payments.front(), "CODE")};
    }

    const std::vector<XmlElement> subprices = doc.SelectNodes("/*/FCS/FC/SUBPRICE");
    // Pairs by position: SUBPRICE number i belongs to entry i of the segment list, in which the
    // inserted ARNK entries count too. Whichever list is longer has its surplus left alone.
    for (size_t i = 0; i < subprices.size() && i < pnr.segments.size(); ++i) {
        const XmlElement& sub = subprices[i];
        std::string allowance;
        if (const XmlElement baggage = Child(sub, "BAGGAGE")) {
            const std::vector<XmlElement> first = baggage.Children();
            // START counts only as the first child element of BAGGAGE; otherwise allowance stays
            // empty and the default from the class remains.
            if (!first.empty() && first.front().Name() == "START") {
                allowance = first.front().Text();
            }
        }
        SegmentRecord& segment = pnr.segments[i];
        // An empty or missing value does not erase what the segment already has.
        auto take = [](std::string& field, std::string value) {
            if (!value.empty()) {
                field = std::move(value);
            }
        };
        take(segment.strNotValidBefore, ChildText(sub, "NOTVALIDBEFORE"));
        take(segment.strNotValidAfter, ChildText(sub, "NOTVALIDAFTER"));
        take(segment.strAllowance, allowance);
        take(segment.strPrice, ChildText(sub, "PRICE"));
        take(segment.strFareBasis, ChildText(sub, "FAREBASIS"));
    }
}

} // namespace

CivilDate LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ExpandTravelDate(std::string_view travelDate, const CivilDate& today)
{
    const std::string date = travelDate.empty() ? DayMonth(today) : std::string(travelDate);
    const int64_t day = ReadLeadingNumber(date);
    auto at = [&](size_t i) { return i < date.size() ? date[i] : '\0'; };
    int month = 0;
    // The month is told by as few letters as needed, starting at the third character, so the text
    // needs a two-digit day and capital letters. JAN shows at its second letter, JUN and JUL
    // differ at the third, as do MAR and MAY. A short text yields '\0' and ends in the default.
    switch (at(2)) {
    case 'A':
        month = at(3) == 'P' ? 4 : 8;
        break;
    case 'D':
        month = 12;
        break;
    case 'F':
        month = 2;
        break;
    case 'J':
        month = at(3) == 'A' ? 1 : at(4) == 'N' ? 6 : 7;
        break;
    case 'M':
        month = at(4) == 'R' ? 3 : 5;
        break;
    case 'N':
        month = 11;
        break;
    case 'O':
        month = 10;
        break;
    case 'S':
        month = 9;
        break;
    default:
        Notice("错误的日期格式", date);
        month = today.month;
        break;
    }
    // Dates are compared as 31 * month + day, which sorts like the calendar. With today 10 March
    // 2024 (103), "05MAY" is 160 and stays in 2024, "05FEB" is 67 and moves to 2025; today's own
    // date stays. The limit on day keeps the sum from overflowing.
    int year = today.year;
    // A day already past this year is travelled next year.
    if (day < INT64_MAX / 2 && day + 31 * month < 31 * today.month + today.day) {
        ++year;
    }
    char yy[8];
    // The double remainder keeps the result within 0 to 99 even for a negative year. "05FEB" in
    // 2025 comes out as "M05FEB25 ".
    std::snprintf(yy, sizeof yy, "%02d", ((year % 100) + 100) % 100);
    return "M" + date + yy + " ";
}

PnrRecord ParsePnrXml(const char* xmlText, int kind, const CivilDate& today)
{
    PnrRecord pnr;
    pnr.nKind = kind;
    // A null pointer is treated as an empty text.
    const std::string original = xmlText ? xmlText : "";

    XmlDocument doc;
    if (!doc.LoadText(original, "GBK")) {
        Notice("加载原始pnr出错");
        return pnr;
    }
    // Tag names are matched in upper case: everything from the root element on is
    // upper-cased (the declaration before it stays), character references put back.
    std::string text = original;
    // The root's name marks where upper-casing starts, because an XML declaration is
    // case-sensitive. If the name is not found, the text is loaded again unchanged.
    const size_t root = text.find(doc.Root().Name());
    if (root == std::string::npos) {
        Notice("strange");
    } else {
        // Upper-cases the values along with the tags; ExpandTravelDate depends on this for its
        // month letters. The references can be repaired only afterwards, since this step turns
        // "&amp;" into "&AMP;".
        platform::UpperAsciiLetters(text, root);
        LowerCaseReferences(text);
    }
    if (!doc.LoadText(text, "GBK")) {
        Notice("加载大写化pnr出错\n", text);
        return pnr;
    }

    pnr.strPnrNo = FirstText(doc, "PNRNO");
    ReadPassengers(doc, pnr);
    bool found = false;
    if (const std::string endorsement = FirstText(doc, "EIINFO", &found); found) {
        pnr.strEndorsement = endorsement;
    }
    if (const std::string tourCode = FirstText(doc, "TCINFO", &found); found) {
        pnr.strTourCode = tourCode;
    }
    ReadSegments(doc, pnr);
    ReadFareCalculation(doc, pnr, today);
    ReadFares(doc, pnr);

    char day[16];
    std::snprintf(day, sizeof day, "%02d", ((today.year % 100) + 100) % 100);
    // Day, month and two-digit year, as in "05MAY24".
    pnr.strIssueDate = DayMonth(today) + day;
    if (!pnr.segments.empty()) {
        // Taken from the ends of the finished list: PEK to SHA followed by SHA to CAN gives
        // "PEK/CAN".
        pnr.strOriginDest = pnr.segments.front().strOrigin + "/" + pnr.segments.back().strDest;
    }
    // Set last, so neither early return above marks its record this way.
    pnr.nValid = 1;
    return pnr;
}

} // namespace ticketdata
