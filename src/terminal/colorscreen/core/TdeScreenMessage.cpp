/*
 * Reads an incoming data message into a plain structure and builds the command, event and data
 * messages that go the other way. Reading first marks blank-only texts, then lets TinyXML parse
 * byte for byte, checks direction and type, and takes either the raw text or the list of objects.
 * Building joins strings, with each caller's text escaped on the way in. Nothing is kept between
 * calls, but parsing changes TinyXML's process-wide white-space setting.
 */
#include "terminal/colorscreen/core/TdeScreenMessage.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/TdeText.h"

#include <tinyxml.h>

#include <charconv>

namespace colorscreen {

namespace {

// An absent attribute and an empty one look the same here; where the difference matters, the
// caller tests the attribute pointer itself. The element must not be null.
std::string Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

// TinyXML drops a text of blanks only, which on a screen are columns: such a text gets a
// leading byte 1 for the reader, taken off again when it is read.
constexpr std::string_view kBlankGuard = "&#x1;";
// The byte kBlankGuard decodes to; the two have to change together.
constexpr char kBlankGuardByte = 1;

// An empty text does not count as blank, so an empty element gets no guard.
bool AllBlank(std::string_view text)
{
    return !text.empty() && text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Copies the message and puts the guard behind an opening tag whose text is only white space:
// "<Text>  </Text>" becomes "<Text>&#x1;  </Text>". Only the exact tags match, so one with
// attributes is passed over.
std::string GuardBlankTexts(std::string_view text)
{
    static constexpr std::string_view kOpenings[] = {"<Text>", "<RawData>", "<Click>"};
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        bool guarded = false;
        for (std::string_view open : kOpenings) {
            if (text.compare(pos, open.size(), open) == 0) {
                const size_t start = pos + open.size();
                const size_t end = text.find('<', start);
                out += open;
                if (end != std::string_view::npos && AllBlank(text.substr(start, end - start))) {
                    out += kBlankGuard;
                }
                // Continues right behind the tag; the text itself is then copied by the
                // single-byte branch.
                pos = start;
                guarded = true;
                break;
            }
        }
        if (!guarded) {
            out += text[pos++];
        }
    }
    return out;
}

std::string ElementText(const TiXmlElement* element)
{
    const char* value = element != nullptr ? element->GetText() : nullptr;
    std::string text = value != nullptr ? value : "";
    // The guard comes off only when nothing but blanks follows it, so a text such as byte 1 and
    // "AB" keeps its first byte.
    if (text.size() > 1 && text[0] == kBlankGuardByte && AllBlank(std::string_view(text).substr(1))) {
        text.erase(0, 1);
    }
    return text;
}

// The whole text must be a number from 1: "12" passes, while "", "0", " 5", "12a" and a number too
// large for int fail. On failure the value is not to be used.
bool ReadPosition(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 1;
}

bool ReadObject(const TiXmlElement* element, TdeScreenObject& object)
{
    if (!ReadPosition(Attribute(element, "Row"), object.Row) || !ReadPosition(Attribute(element, "Col"), object.Col)) {
        return false;
    }
    object.Color = Attribute(element, "Color");
    object.Selectable = Attribute(element, "Selectable") == "1";
    object.Tab = Attribute(element, "Tab");
    object.TabStop = Attribute(element, "TabStop");
    object.Readonly = Attribute(element, "Readonly");
    object.Password = Attribute(element, "Password");
    object.EditNo = Attribute(element, "EditNo");
    object.Text = ElementText(element->FirstChildElement("Text"));
    if (const TiXmlElement* events = element->FirstChildElement("ItsEvents"); events != nullptr) {
        if (const TiXmlElement* click = events->FirstChildElement("Click"); click != nullptr) {
            // Tells a Click with an empty payload from an object without Click.
            object.HasClick = true;
            object.ClickPayload = ElementText(click);
        }
    }
    return true;
}

} // namespace

bool ParseTdeScreenMessage(std::string_view text, TdeScreenMessage& out)
{
    // Every false return below comes before a field is filled, so this reset is what keeps a
    // reused structure from showing an earlier message.
    out = TdeScreenMessage{};
    // Blanks of host text are columns of the screen.
    TiXmlBase::SetCondenseWhiteSpace(false);
    const std::string buffer = GuardBlankTexts(text.substr(0, text.find('\0')));
    TiXmlDocument document;
    // Legacy: every byte is one character, so GBK pairs pass unchanged and a reference
    // to a control byte gives that byte.
    document.Parse(buffer.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    // TinyXML keeps the elements it read before an error, so without this test a message cut short
    // would pass as a shorter screen.
    const TiXmlElement* tde = document.Error() ? nullptr : document.FirstChildElement("TDE");
    if (tde == nullptr || UpperAscii(Attribute(tde, "Direction")) != "IN" ||
        UpperAscii(Attribute(tde, "Type")) != "DATA") {
        return false;
    }
    // RawData wins: when it is present, XMLData is not looked at.
    if (const TiXmlElement* raw = tde->FirstChildElement("RawData"); raw != nullptr) {
        out.IsRaw = true;
        out.RawText = ElementText(raw);
        return true;
    }
    const TiXmlElement* data = tde->FirstChildElement("XMLData");
    if (data == nullptr) {
        return false;
    }
    // Presence decides, not the value: FullScreen="" still marks a full-screen form.
    if (data->Attribute("FullScreen") != nullptr) {
        out.IsFullScreen = true;
        out.FullScreen = Attribute(data, "FullScreen");
        out.EraseScreen = Attribute(data, "EraseScreen");
        out.XmitRow = Attribute(data, "XmitRow");
        out.XmitCol = Attribute(data, "XmitCol");
    }
    for (const TiXmlElement* element = data->FirstChildElement("Object"); element != nullptr;
         element = element->NextSiblingElement("Object")) {
        TdeScreenObject object;
        if (ReadObject(element, object)) {
            out.Objects.push_back(std::move(object));
        }
    }
    return true;
}

} // namespace colorscreen

namespace colorscreen {

namespace {

// Must equal, byte for byte, the declaration CTdeMessage searches for, including the blank before
// "?>"; otherwise its GBK relabelling would not take effect.
constexpr std::string_view kOutDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

std::string Escaped(std::string_view text)
{
    // Markup is escaped first. In the reverse order the "&" of a fresh "&#x10;" would itself be
    // escaped, and the reader would get the characters of the reference instead of byte 16.
    std::string out = XmlEscaped(text);
    EscapeTdeControlChars(out);
    return out;
}

} // namespace

std::string MakeTdeCommandMessage(std::string_view entry, std::string_view functionKey)
{
    std::string message(kOutDeclaration);
    message += "<TDE Direction=\"Out\" Type=\"Command\">";
    // At least one of the two elements is written, as CTdeMessage builds no command object without
    // them: an empty entry with "F3" gives only IK_FUNCTION, and two empty arguments give an empty
    // RawData.
    if (!entry.empty() || functionKey.empty()) {
        message += "<RawData>" + Escaped(entry) + "</RawData>";
    }
    if (!functionKey.empty()) {
        message += "<IK_FUNCTION>" + Escaped(functionKey) + "</IK_FUNCTION>";
    }
    message += "</TDE>";
    return message;
}

std::string MakeTdeEventMessage(int objectId, std::string_view eventType, std::string_view payload)
{
    return std::string(kOutDeclaration) + "<TDE Direction=\"Out\" Type=\"Event\"><Event ObjectID=\"" +
           std::to_string(objectId) + "\"><Type>" + Escaped(eventType) + "</Type><Content>" + Escaped(payload) +
           "</Content></Event></TDE>";
}

std::string MakeTdeDataMessage(const std::vector<TdeFieldValue>& fields)
{
    std::string message(kOutDeclaration);
    message += "<TDE Direction=\"Out\" Type=\"Data\"><XMLData FullScreen=\"1\">";
    for (const TdeFieldValue& field : fields) {
        // Row, Col, EditNo and Text must keep this order: CTdeMessage::ParseData looks for each
        // name only behind the value it read before, so an EditNo placed first would hide the
        // others.
        message += "<Object Row=\"" + std::to_string(field.Row) + "\" Col=\"" + std::to_string(field.Col) +
                   "\" EditNo=\"" + Escaped(field.EditNo) + "\"><Text>" + Escaped(field.Text) + "</Text></Object>";
    }
    message += "</XMLData></TDE>";
    return message;
}

} // namespace colorscreen
