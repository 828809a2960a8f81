#include "outside/Rillmark/RtReplyDecoder.h"

#include "platform/XmlDocument.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace rillmark {

namespace {

struct Element {
    std::string number;  // the element number as displayed
    std::string text;    // what follows "N."
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsUpperOrDigit(char c) { return IsUpper(c) || IsDigit(c); }

bool AllOf(std::string_view text, bool (*test)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

std::string Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(separator, begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parts.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

std::vector<std::string> Tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    for (std::string& part : Split(text, ' ')) {
        if (!part.empty()) {
            tokens.push_back(std::move(part));
        }
    }
    return tokens;
}

// XML 1.0 cannot carry control characters other than tab and line ends.
std::string XmlSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 && c != '\t' && c != '\n' && c != '\r' ? ' ' : c;
    }
    return out;
}

// The length of an element number "N." at the start of text, or 0.
size_t ElementNumberLength(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && i < 3 && IsDigit(text[i])) {
        ++i;
    }
    return i > 0 && i < text.size() && text[i] == '.' ? i : 0;
}

// Elements in display order; a line without a number continues the element before it.
std::vector<Element> ReadElements(std::string_view reply)
{
    std::vector<Element> elements;
    for (const std::string& raw : Split(reply, '\n')) {
        const std::string line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        const size_t digits = ElementNumberLength(line);
        if (digits) {
            elements.push_back({line.substr(0, digits), Trim(std::string_view(line).substr(digits + 1))});
        } else if (!elements.empty()) {
            elements.back().text += " " + line;
        }
    }
    return elements;
}

// "1.ZHANG/SAN 2.LI/SI CHD" shows several names in one element.
std::vector<Element> SplitNames(const Element& element)
{
    std::vector<Element> names;
    Element current{element.number, {}};
    for (const std::string& token : Tokens(element.text)) {
        const size_t digits = ElementNumberLength(token);
        if (digits && digits + 1 < token.size()) {
            names.push_back(current);
            current = {token.substr(0, digits), token.substr(digits + 1)};
        } else {
            current.text += (current.text.empty() ? "" : " ") + token;
        }
    }
    names.push_back(current);
    return names;
}

struct Segment {
    std::string kind;  // NORMAL, OPEN or ARNK
    std::string number, carrier, flight, cls, day, month, origin, dest, action, time;
};

bool IsFlightToken(const std::string& t)
{
    if (t.size() < 3 || t.size() > 7 || !IsUpperOrDigit(t[0]) || !IsUpperOrDigit(t[1]) ||
        (!IsUpper(t[0]) && !IsUpper(t[1]))) {
        return false;
    }
    std::string_view rest = std::string_view(t).substr(2);
    if (IsUpper(rest.back())) {
        rest.remove_suffix(1);
    }
    return AllOf(rest, IsDigit);
}

bool IsCarrierToken(const std::string& t)
{
    return t.size() == 2 && IsUpperOrDigit(t[0]) && IsUpperOrDigit(t[1]) && (IsUpper(t[0]) || IsUpper(t[1]));
}

// A date "12MAR", "MO12MAR" or "12MAR05": day and month.
bool ReadDate(const std::string& t, std::string& day, std::string& month)
{
    std::string_view v = t;
    if (v.size() >= 7 && IsUpper(v[0]) && IsUpper(v[1]) && IsDigit(v[2])) {
        v.remove_prefix(2);
    }
    if (v.size() != 5 && v.size() != 7) {
        return false;
    }
    if (!AllOf(v.substr(0, 2), IsDigit) || !AllOf(v.substr(2, 3), IsUpper) ||
        (v.size() == 7 && !AllOf(v.substr(5), IsDigit))) {
        return false;
    }
    day = std::string(v.substr(0, 2));
    month = std::string(v.substr(2, 3));
    return true;
}

std::optional<Segment> ReadSegment(const Element& element)
{
    std::vector<std::string> tokens = Tokens(element.text);
    if (tokens.empty()) {
        return std::nullopt;
    }
    if (!tokens[0].empty() && tokens[0][0] == '*') {
        tokens[0].erase(0, 1);  // a code-share mark
    }
    Segment s;
    s.number = element.number;
    size_t next = 1;
    if (tokens[0] == "ARNK") {
        s.kind = "ARNK";
    } else if (tokens.size() > 1 && IsCarrierToken(tokens[0]) && tokens[1] == "OPEN") {
        s.kind = "OPEN";
        s.carrier = tokens[0];
        s.flight = "OPEN";
        next = 2;
    } else if (IsFlightToken(tokens[0])) {
        s.kind = "NORMAL";
        s.carrier = tokens[0].substr(0, 2);
        s.flight = tokens[0].substr(2);
    } else {
        return std::nullopt;
    }
    bool cities = false;
    for (size_t i = next; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (!cities && t.size() == 6 && AllOf(t, IsUpper)) {
            s.origin = t.substr(0, 3);
            s.dest = t.substr(3);
            cities = true;
        } else if (s.cls.empty() && !cities && t.size() == 1 && IsUpper(t[0])) {
            s.cls = t;
        } else if (s.day.empty() && ReadDate(t, s.day, s.month)) {
        } else if (cities && s.action.empty() && t.size() >= 3 && t.size() <= 5 && IsUpper(t[0]) && IsUpper(t[1]) &&
                   AllOf(std::string_view(t).substr(2), IsDigit)) {
            s.action = t;
        } else if (cities && s.time.empty() && t.size() == 4 && AllOf(t, IsDigit)) {
            s.time = t;
        }
    }
    if (!cities) {
        return std::nullopt;
    }
    return s;
}

void AddText(platform::XmlElement parent, const char* name, const std::string& text)
{
    parent.AppendChild(name).SetText(text);
}

// "CNY1000.00" -> CNY, 1000.00.
bool SplitAmount(std::string_view text, std::string& currency, std::string& amount)
{
    if (text.size() < 4 || !AllOf(text.substr(0, 3), IsUpper)) {
        return false;
    }
    const std::string_view number = text.substr(3);
    size_t i = 0;
    while (i < number.size() && (IsDigit(number[i]) || number[i] == '.')) {
        ++i;
    }
    if (i == 0) {
        return false;
    }
    currency = std::string(text.substr(0, 3));
    amount = std::string(number.substr(0, i));
    return true;
}

class Writer {
public:
    explicit Writer(std::string_view pnrNumber)
    {
        m_doc.Create("PNR");
        m_root = m_doc.Root();
        m_pnrNo = m_root.AppendChild("PNRNO");
        m_pnrNo.SetText(pnrNumber);
        m_hasPnrNo = !pnrNumber.empty();
        m_names = m_root.AppendChild("NMs");
        m_segments = m_root.AppendChild("SGs");
    }

    void Names(const std::vector<Element>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<std::string> tokens = Tokens(names[i].text);
            if (i + 1 == names.size() && tokens.size() > 1) {
                const std::string& tail = tokens.back();
                if (tail.size() >= 5 && tail.size() <= 6 && AllOf(tail, IsUpperOrDigit)) {
                    if (!m_hasPnrNo) {
                        m_pnrNo.SetText(tail);
                        m_hasPnrNo = true;
                    }
                    tokens.pop_back();
                }
            }
            bool child = false;
            if (tokens.size() > 1 && tokens.back() == "CHD") {
                child = true;
                tokens.pop_back();
            }
            std::string name;
            for (const std::string& t : tokens) {
                name += (name.empty() ? "" : " ") + t;
            }
            platform::XmlElement nm = m_names.AppendChild("NM");
            AddText(nm, "NAME", name);
            AddText(nm, "ELEMENTNO", names[i].number);
            if (child) {
                nm.AppendChild("CHD");
            }
        }
    }

    // "IN/ZHANG/XIAO INF(JAN05)/P1"
    void Infant(const std::string& text)
    {
        std::string rest = text.rfind("IN/", 0) == 0 ? text.substr(3) : text;
        std::string passenger;
        const size_t p = rest.rfind("/P");
        if (p != std::string::npos && AllOf(std::string_view(rest).substr(p + 2), IsDigit)) {
            passenger = rest.substr(p + 2);
            rest.erase(p);
        }
        std::string birth;
        const size_t inf = rest.find("INF(");
        if (inf != std::string::npos) {
            const size_t close = rest.find(')', inf);
            birth = rest.substr(inf + 4, close == std::string::npos ? std::string::npos : close - inf - 4);
            rest.erase(inf);
        }
        platform::XmlElement xn = m_root.AppendChild("XN");
        AddText(xn, "NAME", Trim(rest));
        if (!passenger.empty()) {
            AddText(xn, "ELEMENTNO", passenger);
        }
        if (!birth.empty()) {
            AddText(xn, "BIRTH", birth);
        }
    }

    void AddSegment(const Segment& s)
    {
        platform::XmlElement data = m_segments.AppendChild("SG").AppendChild(s.kind);
        AddText(data, "ELEMENTNO", s.number);
        if (s.kind != "ARNK") {
            AddText(data, "AIRLINEP", s.carrier);
            AddText(data, "FLTNO", s.flight);
            AddText(data, "CLASS", s.cls);
        }
        AddText(data, "origin", s.origin);
        AddText(data, "dest", s.dest);
        if (s.kind == "NORMAL") {
            AddText(data, "DEPTIME", s.time);
            AddText(data, "ACTCODE", s.action);
        }
        if (!s.day.empty()) {
            platform::XmlElement date = data.AppendChild("DATE");
            AddText(date, "DAY", s.day);
            AddText(date, "MONTH", s.month);
        }
    }

    // "FCNY1000.00/SCNY1000.00/C3.00/TCNY50.00CN/TEXEMPTYQ/ACNY1140.00"
    void FareNotes(const std::string& text)
    {
        if (!m_fn) {
            m_fn = m_root.AppendChild("FNS").AppendChild("FN");
        }
        for (const std::string& raw : Split(text, '/')) {
            const std::string item = Trim(raw);  // a wrapped line continues after a blank
            if (item.size() < 2) {
                continue;
            }
            const std::string body = item.substr(1);
            std::string currency, amount;
            switch (item[0]) {
            case 'F':  // fare
                if (SplitAmount(body, currency, amount)) {
                    Fare(currency, amount);
                } else {
                    AddText(m_fn, "FCUR", body);
                }
                break;
            case 'S':  // cash collection
                AddText(m_fn.AppendChild("SCUR"), "PRICE", body);
                break;
            case 'C':  // commission
                AddText(m_root, "FEE", body);
                break;
            case 'T': {  // one tax: amount and country, or EXEMPT and country
                platform::XmlElement tax = m_fn.AppendChild("TAX");
                if (body.rfind("EXEMPT", 0) == 0) {
                    AddText(tax, "EXEMPT", "EXEMPT");
                    AddText(tax, "COUNTRY", body.substr(6));
                } else if (SplitAmount(body, currency, amount)) {
                    AddText(tax, "PRICE", amount);
                    AddText(tax, "COUNTRY", body.substr(3 + amount.size()));
                }
                break;
            }
            case 'A':  // total
                AddText(m_fn, "ACUR", body);
                break;
            default:
                break;
            }
        }
    }

    // The fare from FC's total ("...1000.00CNY1000.00END") when FN gives none.
    void FareCalculation(const std::string& text)
    {
        const size_t end = text.rfind("END");
        if (m_hasFare || end == std::string::npos || end < 3) {
            return;
        }
        size_t begin = end;
        while (begin > 0 && (IsDigit(text[begin - 1]) || text[begin - 1] == '.')) {
            --begin;
        }
        std::string currency, amount;
        if (begin >= 3 && SplitAmount(std::string_view(text).substr(begin - 3, end - begin + 3), currency, amount)) {
            Fare(currency, amount);
        }
    }

    // "CASH,CNY" or "CHECK,CNY,1234"; a passenger association "/P1" falls away.
    void Payment(const std::string& text)
    {
        std::string body = text;
        const size_t p = body.rfind("/P");
        if (p != std::string::npos && AllOf(std::string_view(body).substr(p + 2), IsDigit)) {
            body.erase(p);
        }
        const std::vector<std::string> parts = Split(body, ',');
        platform::XmlElement fp = m_root.AppendChild("FP1");
        AddText(fp, "CASHORCHECK", Trim(parts[0]));
        AddText(fp, "CURRENCY", parts.size() > 1 ? Trim(parts[1]) : std::string());
        std::string code;
        for (size_t i = 2; i < parts.size(); ++i) {
            code += (i > 2 ? "," : "") + parts[i];
        }
        AddText(fp, "CODE", Trim(code));
    }

    void Remark(const char* name, const std::string& text) { AddText(m_root, name, text); }

    std::string Finish(std::string_view reply)
    {
        AddText(m_root, "SOURCE", std::string(reply));
        return m_doc.Serialise("gb2312");
    }

private:
    void Fare(const std::string& currency, const std::string& amount)
    {
        if (m_hasFare) {
            return;
        }
        platform::XmlElement fc = m_root.AppendChild("FCS").AppendChild("FC");
        AddText(fc, "CURRENCY", currency);
        AddText(fc, "PRICE", amount);
        m_hasFare = true;
    }

    platform::XmlDocument m_doc;
    platform::XmlElement m_root;
    platform::XmlElement m_pnrNo;
    platform::XmlElement m_names;
    platform::XmlElement m_segments;
    platform::XmlElement m_fn;
    bool m_hasPnrNo = false;
    bool m_hasFare = false;
};

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

std::string DecodeRtReply(std::string_view replyText, std::string_view pnrNumber)
{
    const std::string reply = XmlSafe(replyText);
    const std::vector<Element> elements = ReadElements(reply);
    Writer writer(XmlSafe(pnrNumber));
    std::vector<Element> names;
    bool segmentsSeen = false;
    std::vector<std::string> fareCalcs;
    for (const Element& e : elements) {
        if (StartsWith(e.text, "FC/")) {
            fareCalcs.push_back(e.text.substr(3));
        } else if (StartsWith(e.text, "FN/")) {
            writer.FareNotes(e.text.substr(3));
        } else if (StartsWith(e.text, "FP/")) {
            writer.Payment(e.text.substr(3));
        } else if (StartsWith(e.text, "EI/")) {
            writer.Remark("EIINFO", e.text.substr(3));
        } else if (StartsWith(e.text, "TC/")) {
            writer.Remark("TCINFO", e.text.substr(3));
        } else if (StartsWith(e.text, "XN/")) {
            writer.Infant(e.text.substr(3));
        } else if (const std::optional<Segment> segment = ReadSegment(e)) {
            segmentsSeen = true;
            writer.AddSegment(*segment);
        } else if (!segmentsSeen) {
            for (Element& name : SplitNames(e)) {
                names.push_back(std::move(name));
            }
        }
    }
    writer.Names(names);
    for (const std::string& fc : fareCalcs) {
        writer.FareCalculation(fc);
    }
    return writer.Finish(reply);
}

} // namespace rillmark
