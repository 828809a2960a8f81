#pragma once
// The texts the program hands to the terminal control: XML escaping, character references
// for the control bytes of host text, and the three message envelopes (raw host text, a
// screen of objects, a full-screen form). GBK byte strings; no state; safe from any thread.

#include <string>
#include <string_view>

namespace colorscreen {

// Control bytes of host text that never travel raw to the control.
constexpr char kTdeEnquiry = 5;           // written "&#x5;"
constexpr char kStartOfEntry = 16;        // the start-of-entry mark, "&#x10;"
constexpr char kMarkedRunStart = 28;      // a run the host marked starts, "&#x1C;"
constexpr char kMarkedRunEnd = 29;        // and ends, "&#x1D;"

// "&", "<", ">", "'" and the double quote become "&amp;", "&lt;", "&gt;", "&apos;" and
// "&quot;", in place. None of them can be the trail byte of a GBK pair.
void XmlEscape(std::string& text);
std::string XmlEscaped(std::string_view text);

// Bytes 28, 29, 5 and 16 become "&#x1C;", "&#x1D;", "&#x5;" and "&#x10;", in place. Run
// after XmlEscape, never before, or the references would be escaped again.
void EscapeTdeControlChars(std::string& text);

// The five entities and every decimal or hexadecimal character reference of `text`
// decoded; a referenced character above 0x7F becomes its GBK bytes ("?" when GBK lacks
// it). A reference that is malformed, names NUL or lies outside Unicode stays as written.
std::string DecodeXmlText(std::string_view text);

// Raw host text: escaped (XML specials, then control bytes) and wrapped, nothing trimmed.
std::string MakeTdeRawDataMessage(std::string_view hostText);

// A screen of objects: the object texts as their builders made them, wrapped.
std::string WrapTdeXmlData(std::string_view objects);

// A full-screen form: the four values of the form (escaped here) in the XMLData start
// tag, then the objects as their builders made them.
std::string WrapTdeFullScreenData(std::string_view fullScreen, std::string_view eraseScreen,
                                  std::string_view xmitRow, std::string_view xmitCol,
                                  std::string_view objects);

} // namespace colorscreen
