#pragma once
// Messages for the terminal control read back by pugixml, an independent reader that
// takes the control-byte references (&#x10;) as they are meant. GBK bytes pass through it
// unchanged. Each object becomes one line of text, so a failure shows a readable diff.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace tdereadback {

// Printable ASCII as it is, every other byte as \xHH.
inline std::string Visible(std::string_view bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// The root's attributes on the first line, then for each element under XMLData (or the
// RawData text) its attributes in document order and its Text and Click, one per line:
//   TDE Direction=In Type=Data xml:space=preserve
//   XMLData FullScreen=1 ...
//   Object Row=1 Col=5 | Text "..." | Click "..."
inline std::string ReadBack(const std::string& message)
{
    pugi::xml_document document;
    // A text of blanks alone in its element is kept, as the messages' xml:space asks.
    const pugi::xml_parse_result result = document.load_buffer(
        message.data(), message.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    EXPECT_TRUE(result) << result.description() << " at " << result.offset << " in " << Visible(message);
    std::string out;
    const auto attributes = [&](const pugi::xml_node& node) {
        out += node.name();
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            out += std::string(" ") + attribute.name() + "=" + Visible(attribute.value());
        }
    };
    const pugi::xml_node tde = document.child("TDE");
    attributes(tde);
    out += "\n";
    for (const pugi::xml_node& part : tde.children()) {
        if (std::string_view(part.name()) == "RawData") {
            out += "RawData \"" + Visible(part.text().get()) + "\"\n";
            continue;
        }
        attributes(part);
        out += "\n";
        for (const pugi::xml_node& object : part.children()) {
            attributes(object);
            if (const pugi::xml_node text = object.child("Text")) {
                out += " | Text \"" + Visible(text.text().get()) + "\"";
            }
            if (const pugi::xml_node click = object.child("ItsEvents").child("Click")) {
                out += " | Click \"" + Visible(click.text().get()) + "\"";
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace tdereadback
