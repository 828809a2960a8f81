/*
 * Carries a form both ways between the web service's JSON and the terminal control. Inbound,
 * ParseFullScreenResult reads and sorts the fields, then BuildFullScreenXml decodes their Base64
 * text and writes it as XML. Outbound, BuildEditedFieldsJson strips the control's edited fields
 * and encodes them again. Pattern replacement goes through ReplaceAllGbk because the trail byte of
 * a GBK pair can equal an ASCII character such as the backslash.
 */
#include "terminal/colorscreen/core/FullScreenForm.h"

#include "terminal/ciphers/Base64.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/TdeMessage.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/colorscreen/core/WebReplyItems.h"
#include "terminal/common/TextHelpers.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace colorscreen {

namespace {

constexpr std::string_view kEscapedLineEnd = "\\r\\n";

// Every occurrence of `from` that starts on a character becomes `to`.
void ReplaceAllGbk(std::string& text, std::string_view from, std::string_view to)
{
    // Built apart because `rest` views `text` until the last piece is copied; only then may `text`
    // be replaced. Output is not searched again, so a match that arises from joining two pieces
    // stays.
    std::string out;
    std::string_view rest(text);
    for (size_t at; (at = FindGbk(rest, from)) != std::string_view::npos;) {
        out.append(rest.substr(0, at));
        out.append(to);
        rest.remove_prefix(at + from.size());
    }
    out.append(rest);
    text = std::move(out);
}

long NumberValue(const std::string& text)
{
    // Text without a leading number counts as 0, and "12a" as 12; nothing is thrown.
    return std::strtol(text.c_str(), nullptr, 10);
}

FormField ReadField(const cJSON* object)
{
    FormField field;
    // Both start at 1 and are always written back as text, so an array element that is no object
    // still gives a field at row 1, column 1.
    int row = 1;
    int col = 1;
    if (cJSON_IsObject(object)) {
        GetJsonInt(object, "row", row);
        GetJsonInt(object, "col", col);
        GetJsonString(object, "tab", field.Tab);
        GetJsonString(object, "editNo", field.EditNo);
        GetJsonString(object, "tabStop", field.TabStop);
        GetJsonString(object, "passWord", field.Password);
        GetJsonString(object, "text", field.Text);
        GetJsonString(object, "readonly", field.Readonly);
    }
    field.Row = std::to_string(row);
    field.Col = std::to_string(col);
    return field;
}

// " Name="value"", escaped, or nothing for an empty optional value.
void AppendAttribute(std::string& out, const char* name, const std::string& value, bool optional)
{
    if (optional && value.empty()) {
        return;
    }
    out += ' ';
    out += name;
    out += "=\"" + XmlEscaped(value) + "\"";
}

std::string FieldObject(const FormField& field)
{
    std::string attributes;
    AppendAttribute(attributes, "Row", field.Row, false);
    AppendAttribute(attributes, "Col", field.Col, false);
    AppendAttribute(attributes, "Tab", field.Tab, true);
    AppendAttribute(attributes, "TabStop", field.TabStop, true);
    AppendAttribute(attributes, "Readonly", field.Readonly, true);
    AppendAttribute(attributes, "Password", field.Password, true);
    AppendAttribute(attributes, "EditNo", field.EditNo, true);
    // A field with a Tab value gets no Text element, and its text is not even decoded.
    if (!field.Tab.empty()) {
        return "<Object " + attributes + "></Object>";
    }
    std::string base64 = field.Text;
    // Spelled-out line ends must go before decoding: "r" and "n" are Base64 letters themselves and
    // would change the decoded bytes.
    ReplaceAllGbk(base64, kEscapedLineEnd, "");
    std::string text = Base64Decode(base64);
    // The text ends at its first NUL, so "AB", NUL, "C" shrinks to 2 bytes. Without a NUL, find
    // gives npos, the largest size_t, and std::min keeps the full length.
    text.resize(std::min(text.size(), text.find('\0')));
    return "<Object " + attributes + "><Text>" + XmlEscaped(text) + "</Text></Object>";
}

// The edited text as the service takes it: trimmed, without start-of-entry marks (as the
// control returns them, or decoded), Base64.
std::string EditedText(const std::string& text)
{
    std::string trimmed = TrimmedOf(text, " _");
    if (trimmed.empty()) {
        return {};
    }
    ReplaceAllGbk(trimmed, "&#x10;", "");
    // Erasing byte by byte cannot split a GBK pair, since trail bytes start at 0x40 and this mark
    // is byte 16.
    std::erase(trimmed, kStartOfEntry);
    return Base64EncodeString(trimmed);
}

} // namespace

FullScreenForm ParseFullScreenResult(const cJSON* fullScreenResult, int refundKind)
{
    FullScreenForm form;
    if (!cJSON_IsArray(fullScreenResult)) {
        return form;
    }
    const cJSON* item = cJSON_GetArrayItem(fullScreenResult, 0);
    if (item == nullptr) {
        return form;
    }
    if (cJSON_IsObject(item)) {
        GetJsonString(item, "fullScreen", form.FullScreen);
        GetJsonString(item, "xmitRow", form.XmitRow);
        GetJsonString(item, "xmitCol", form.XmitCol);
        GetJsonString(item, "eraseScreen", form.EraseScreen);
    }
    // Applied even when the item is not an object, but not on the early returns above.
    ApplyXmitPositionDefaults(refundKind, form.XmitRow, form.XmitCol);
    const cJSON* objects = cJSON_IsObject(item) ? cJSON_GetObjectItem(item, "object") : nullptr;
    if (cJSON_IsArray(objects)) {
        const cJSON* object = nullptr;
        cJSON_ArrayForEach(object, objects)
        {
            form.Fields.push_back(ReadField(object));
        }
    }
    // Stable, so fields at the same position keep the order in which the service sent them.
    std::stable_sort(form.Fields.begin(), form.Fields.end(), CompareFormFieldPosition);
    return form;
}

std::string BuildFullScreenXml(const FullScreenForm& form)
{
    std::string objects;
    for (const FormField& field : form.Fields) {
        objects += FieldObject(field);
    }
    return WrapTdeFullScreenData(form.FullScreen, form.EraseScreen, form.XmitRow, form.XmitCol, objects);
}

bool CompareFormFieldPosition(const FormField& a, const FormField& b)
{
    // Compared as numbers, since as text "10" would sort before "9". Equal positions give false
    // both ways, as std::stable_sort requires.
    const long rowA = NumberValue(a.Row);
    const long rowB = NumberValue(b.Row);
    if (rowA != rowB) {
        return rowA < rowB;
    }
    return NumberValue(a.Col) < NumberValue(b.Col);
}

std::string BuildEditedFieldsJson(const CTdeData& data, int refundKind)
{
    const bool refundForm = refundKind == 0 || refundKind == 1;
    // Put together without JSON escaping. That holds because each value is a decimal number or
    // Base64, neither of which contains a quote or backslash.
    std::string json = "{\"XMLData\":{\"FullScreen\":\"" + std::to_string(data.GetFullScreen()) +
                       "\",\"XmitRow\":\"" + std::to_string(refundForm ? data.GetRows() : 0) +
                       "\",\"XmitCol\":\"" + std::to_string(refundForm ? data.GetCols() : 0) +
                       "\",\"Object\":{";
    const std::vector<TdeEditField>& fields = data.GetEditFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TdeEditField& field = fields[i];
        if (i > 0) {
            json += ',';
        }
        // Fields become members named by their index, "0", "1" and so on, rather than array
        // elements; with no fields "Object" stays an empty object.
        json += "\"" + std::to_string(i) + "\":{\"Text\":\"" + EditedText(field.Text) + "\",\"EditNo\":\"" +
                std::to_string(field.EditNo) + "\",\"Row\":\"" + std::to_string(field.Row) + "\",\"Col\":\"" +
                std::to_string(field.Col) + "\"}";
    }
    json += "}}}";
    return json;
}

void UnescapeWebTerminalText(std::string& text)
{
    ReplaceAllGbk(text, kEscapedLineEnd, "\r\n");
    ReplaceAllGbk(text, "\\u0010", std::string_view(&kStartOfEntry, 1));
    ReplaceAllGbk(text, "\\u001C", std::string_view(&kMarkedRunStart, 1));
    ReplaceAllGbk(text, "\\u001D", std::string_view(&kMarkedRunEnd, 1));
}

void ReplaceCrWithLf(std::string& text)
{
    // CR LF ends up as two LF: "A\r\nB" becomes "A\n\nB".
    std::replace(text.begin(), text.end(), '\r', '\n');
}

} // namespace colorscreen
