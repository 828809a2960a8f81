#include "terminal/colorscreen/core/TdeMessage.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>

namespace colorscreen {

namespace {

constexpr std::string_view kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr std::string_view kGbkDeclaration = "<?xml version=\"1.0\" encoding=\"GBK\" ?>";
constexpr size_t kReadSlack = 8;

// Read as GBK byte for byte: a UTF-8 reader would take a GBK lead byte for the start of a
// longer sequence and swallow the bytes after it.
std::string RelabelDeclaration(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at; (at = text.find(kUtf8Declaration, from)) != std::string::npos;) {
        out.append(text, from, at - from);
        out += kGbkDeclaration;
        from = at + kUtf8Declaration.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The value of the element's first child when that child is text or CDATA, else "".
std::string ElementText(const TiXmlElement* element)
{
    if (element == nullptr) {
        return {};
    }
    const char* text = element->GetText();
    return text != nullptr ? text : "";
}

std::string AttributeText(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

// The first occurrence of an ASCII pattern at or after `from` that starts on a character;
// `from` must be a character boundary.
size_t FindFrom(std::string_view text, std::string_view pattern, size_t from)
{
    if (from > text.size()) {
        return std::string_view::npos;
    }
    const size_t at = FindGbk(text.substr(from), pattern);
    return at == std::string_view::npos ? at : from + at;
}

// atoi's reading without its overflow.
int NumberValue(std::string_view text)
{
    const long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The characters between the double quote after `name` and the next double quote; `pos`
// moves past the closing quote. "" and `pos` unchanged when either is missing.
std::string QuotedAfter(std::string_view object, std::string_view name, size_t& pos)
{
    const size_t at = FindFrom(object, name, pos);
    const size_t open = at == std::string_view::npos ? at : object.find('"', at + name.size());
    const size_t close = open == std::string_view::npos ? open : object.find('"', open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    pos = close + 1;
    return std::string(object.substr(open + 1, close - open - 1));
}

} // namespace

std::string CTdeData::GetLastEditText() const
{
    if (m_fields.empty()) {
        return {};
    }
    return UpperAscii(TrimmedOf(m_fields.back().Text, " _"));
}

CTdeCommand* CTdeMessage::GetCommand() const
{
    return dynamic_cast<CTdeCommand*>(m_object.get());
}

CTdeEvent* CTdeMessage::GetEvent() const
{
    return dynamic_cast<CTdeEvent*>(m_object.get());
}

CTdeData* CTdeMessage::GetData() const
{
    return dynamic_cast<CTdeData*>(m_object.get());
}

bool CTdeMessage::Parse(const std::string& text)
{
    m_direction = kTdeDirectionNone;
    m_kind = kTdeKindNone;
    m_object.reset();

    // The text ends at its first NUL byte, as the reader sees it.
    const std::string whole = text.substr(0, text.find('\0'));
    // Blanks inside entries and texts are the user's.
    TiXmlBase::SetCondenseWhiteSpace(false);
    std::string buffer = m_relabel ? RelabelDeclaration(whole) : whole;
    // Reading UTF-8, TinyXML steps over the whole length a lead byte announces, up to 3
    // bytes past the end of a text cut short; NUL bytes there stop it inside the buffer.
    buffer.append(kReadSlack, '\0');
    TiXmlDocument document;
    document.Parse(buffer.c_str());
    const TiXmlElement* tde = document.FirstChildElement("TDE");
    if (tde == nullptr) {
        return false;
    }

    const std::string direction = UpperAscii(AttributeText(tde, "Direction"));
    if (direction == "IN") {
        m_direction = kTdeDirectionIn;
    } else if (direction == "OUT") {
        m_direction = kTdeDirectionOut;
    } else {
        return false;
    }

    const std::string type = UpperAscii(AttributeText(tde, "Type"));
    if (type == "COMMAND") {
        m_kind = kTdeKindCommand;
        const TiXmlElement* rawData = tde->FirstChildElement("RawData");
        const TiXmlElement* functionKey = tde->FirstChildElement("IK_FUNCTION");
        // A command the reader could not read to its end may hold part of an entry, which
        // must never reach the host.
        if ((rawData != nullptr || functionKey != nullptr) && !document.Error()) {
            auto command = std::make_unique<CTdeCommand>();
            if (rawData != nullptr) {
                command->SetRawData(ElementText(rawData));
            }
            if (functionKey != nullptr) {
                command->SetFunctionKey(ElementText(functionKey));
            }
            m_object = std::move(command);
        }
    } else if (type == "EVENT") {
        m_kind = kTdeKindEvent;
        if (const TiXmlElement* event = tde->FirstChildElement("Event"); event != nullptr) {
            auto tdeEvent = std::make_unique<CTdeEvent>();
            tdeEvent->SetObjectId(AttributeText(event, "ObjectID"));
            tdeEvent->SetEventType(ElementText(event->FirstChildElement("Type")));
            tdeEvent->SetContent(ElementText(event->FirstChildElement("Content")));
            m_object = std::move(tdeEvent);
        }
    } else if (type == "DATA") {
        m_kind = kTdeKindData;
        m_object = ParseData(whole);
    } else {
        m_direction = kTdeDirectionNone;
        return false;
    }
    return true;
}

std::unique_ptr<CTdeData> CTdeMessage::ParseData(std::string_view text)
{
    static constexpr std::string_view kOpen = "<Object";
    static constexpr std::string_view kClose = "</Object>";
    auto data = std::make_unique<CTdeData>();
    for (size_t begin = FindFrom(text, kOpen, 0); begin != std::string_view::npos;) {
        const size_t close = FindFrom(text, kClose, begin);
        if (close == std::string_view::npos) {
            break;
        }
        const size_t end = close + kClose.size();
        const std::string_view object = text.substr(begin, end - begin);
        if (FindGbk(object, "EditNo=") != std::string_view::npos) {
            TdeEditField field;
            size_t pos = 0;
            field.Row = NumberValue(QuotedAfter(object, "Row=", pos));
            field.Col = NumberValue(QuotedAfter(object, "Col=", pos));
            field.EditNo = NumberValue(QuotedAfter(object, "EditNo=", pos));
            const size_t textOpen = FindFrom(object, "<Text>", pos);
            const size_t textClose = textOpen == std::string_view::npos ? textOpen : FindFrom(object, "</Text>", textOpen);
            if (textClose != std::string_view::npos) {
                // Decoded, so "&" typed into a field reaches the host as "&", not "&amp;".
                field.Text = DecodeXmlText(object.substr(textOpen + 6, textClose - textOpen - 6));
            }
            data->AddEditField(field);
        }
        begin = FindFrom(text, kOpen, end);
    }
    return data;
}

} // namespace colorscreen
