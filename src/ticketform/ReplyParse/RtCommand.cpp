/*
 * Builds the host command from the first child of the root, which must read RT, and the last,
 * whose name picks the format and whose children supply the parts in document order. Children in
 * between are ignored.
 */
#include "ticketform/ReplyParse/RtCommand.h"

#include "platform/Text.h"
#include "platform/XmlDocument.h"

#include <algorithm>
#include <vector>

namespace replyparse {

namespace {

std::string Gbk(std::string_view utf8) { return platform::Utf8ToGbk(utf8); }

std::string NotRt() { return Gbk("ERROR1:请输入RT指令！"); }
std::string UnknownFormat() { return Gbk("ERROR2:输入的指令XML格式错误"); }
std::string BadText() { return Gbk("ERROR2:输入的指令字符串格式错误！"); }

bool HoldsControlByte(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

std::string BuildRtCommand(std::string_view xmlCmd, std::string& option)
{
    platform::XmlDocument doc;
    if (!doc.LoadText(xmlCmd, "GBK")) {
        return BadText();
    }
    const std::vector<platform::XmlElement> nodes = doc.Root().ChildNodes();
    if (nodes.empty()) {
        return BadText();
    }
    if (nodes.front().Text() != "RT") {
        return NotRt();
    }
    const platform::XmlElement format = nodes.back();
    const std::string kind = format.Name();
    if (kind != "format1" && kind != "format2") {
        return UnknownFormat();
    }
    // Errors returned before this point leave the caller's option as it was; later ones leave it
    // empty, because the locator is stored only at the end.
    option.clear();
    const std::vector<platform::XmlElement> parts = format.ChildNodes();
    if (parts.empty()) {
        return "RT";
    }
    std::string command = "RT:";
    std::string locator;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string name = parts[i].Name();
        const std::string text = parts[i].Text();
        if (HoldsControlByte(text)) {
            return BadText();
        }
        if (kind == "format1") {
            // Only the second part gets a slash: PNRNO "ABC12" followed by "X" gives "RT:ABC12/X".
            command += (i == 1 ? "/" : "") + text;
            if (name == "PNRNO") {
                locator = text;
            }
        } else if (name == "option") {
            // In format2 the slash follows an option but precedes the named fields, so option "C"
            // and airline "CA" give "RT:C//CA".
            command += text + "/";
        } else if (name == "airline" || name == "class" || name == "date" || name == "origin" || name == "dest") {
            command += "/" + text;
        } else {
            command += text;
        }
    }
    option = locator;
    return command;
}

} // namespace replyparse
