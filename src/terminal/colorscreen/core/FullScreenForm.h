#pragma once
// Full-screen forms of the web-terminal service: the "fullScreenResult" item read into a
// form, the form written as a message for the terminal control, and the fields the user
// transmitted written back as the service's JSON. Also the unescaping of the service's
// texts. No state; safe from any thread.

#include <string>
#include <vector>

struct cJSON;

namespace colorscreen {

class CTdeData;

// One object of a form, as texts the service sent. Text is Base64 of GBK bytes; only Row
// and Col are read as numbers.
struct FormField {
    std::string Row;
    std::string Col;
    std::string Tab;
    std::string EditNo;
    std::string TabStop;
    std::string Password;
    std::string Text;
    std::string Readonly;
};

// A form with its transmit position; ReplyText is the plain reply stored beside it by the
// session document.
struct FullScreenForm {
    std::vector<FormField> Fields;
    std::string FullScreen;
    std::string EraseScreen;
    std::string XmitRow;
    std::string XmitCol;
    std::string ReplyText;
};

// The first item of the JSON array `fullScreenResult` (no array or no item: an empty form),
// its transmit position defaulted by the refund-form kind, its fields sorted by position.
FullScreenForm ParseFullScreenResult(const cJSON* fullScreenResult, int refundKind);

// The form as a full-screen data message; every value and decoded text XML-escaped.
std::string BuildFullScreenXml(const FullScreenForm& form);

// True when `a` stands before `b`: a smaller row, or the same row and a smaller column.
bool CompareFormFieldPosition(const FormField& a, const FormField& b);

// The transmitted fields as the service's JSON: each text trimmed of blanks and "_",
// without start-of-entry marks, in Base64; transmit position 24, 80 for refund kinds 0 and
// 1, else 0, 0.
std::string BuildEditedFieldsJson(const CTdeData& data, int refundKind);

// "\r\n" written as four characters becomes CR LF, "\u0010", "\u001C" and "\u001D" the
// bytes 16, 28 and 29; matched only at character boundaries.
void UnescapeWebTerminalText(std::string& text);

// Every CR becomes LF.
void ReplaceCrWithLf(std::string& text);

} // namespace colorscreen
