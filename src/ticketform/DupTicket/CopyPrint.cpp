#include "ticketform/DupTicket/CopyPrint.h"

#include "platform/XmlDocument.h"

#include <cstdlib>

namespace dupticket {

namespace {

// The node's text as a decimal number, as atoi reads it: no digits give 0.
int NumberOf(const platform::XmlElement& node)
{
    return std::atoi(node.Text().c_str());
}

void CutTrailingBlanks(std::string& text)
{
    const size_t end = text.find_last_not_of(" \t");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

} // namespace

bool ReadCopyPrintSettings(const std::string& path, CopyPrintSettings& settings)
{
    platform::XmlDocument doc;
    if (!doc.LoadFile(path)) {
        return false;
    }
    if (platform::XmlElement port = doc.SelectSingleNode("//CONFIG/PORT")) {
        settings.port = port.Text();
    }
    if (platform::XmlElement type = doc.SelectSingleNode("//CONFIG/TYPE")) {
        settings.type = NumberOf(type);
    }
    if (platform::XmlElement speed = doc.SelectSingleNode("//CONFIG/SPEED")) {
        settings.speed = NumberOf(speed);
    }
    return true;
}

std::string MissingConfigMessage(std::string_view fileName)
{
    return "cannot find config file:<" + std::string(fileName) + ">, use default";
}

std::string ComposeCopyText(std::string_view text)
{
    std::string joined;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find("\r\n", begin);
        if (end == std::string_view::npos) {
            joined.append(text.substr(begin));
            break;
        }
        std::string line(text.substr(begin, end - begin));
        if (line.size() < kPrinterColumns) {
            line.append(kPrinterColumns - line.size(), ' ');
        }
        joined += line;
        begin = end + 2;
    }
    CutTrailingBlanks(joined);
    if (!joined.empty()) {
        joined += kFormFeed;
    }
    return joined;
}

} // namespace dupticket
