#include "combrel/core/ReceiptText.h"

namespace combrel {

namespace {

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// The line's first 80 bytes; a two-byte character that would lose its second byte to the
// cut leaves a space, so its lead byte cannot pair with the next record's first byte.
std::string Record(std::string_view line)
{
    std::string record(line.substr(0, kReceiptColumns));
    size_t i = 0;
    while (i < record.size()) {
        const auto c = static_cast<unsigned char>(record[i]);
        if (IsGbkLead(c) && i + 1 < line.size() && IsGbkTrail(static_cast<unsigned char>(line[i + 1]))) {
            if (i + 1 == kReceiptColumns) {
                record[i] = ' ';
            }
            i += 2;
        } else {
            ++i;
        }
    }
    record.resize(kReceiptColumns, ' ');
    return record;
}

} // namespace

int ExtractElement(std::string_view text, std::string_view name, size_t& position, std::string& content)
{
    content.clear();
    const std::string empty = "<" + std::string(name) + "/>";
    const size_t emptyAt = text.find(empty);
    if (emptyAt != std::string_view::npos && emptyAt > 0) {
        return 0;
    }
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    if (position > text.size()) {
        return -1;
    }
    const size_t start = text.find(open, position);
    if (start == std::string_view::npos) {
        return -1;
    }
    const size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos) {
        return -1;
    }
    content = std::string(text.substr(start + open.size(), end - start - open.size()));
    position = end + close.size();
    return 0;
}

std::string FormatReceiptText(std::string_view text, int dropLines)
{
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\\r\\n") == 0) {
            lines += "\r\n";
            i += 3;
        } else {
            lines += text[i];
        }
    }
    size_t from = 0;
    for (int dropped = 0; dropped < dropLines; ++dropped) {
        const size_t end = lines.find("\r\n", from);
        if (end == std::string::npos) {
            break;
        }
        from = end + 2;
    }
    std::string page;
    for (size_t end = lines.find("\r\n", from); end != std::string::npos; end = lines.find("\r\n", from)) {
        page += Record(std::string_view(lines).substr(from, end - from));
        from = end + 2;
    }
    page += '\f';
    return page;
}

} // namespace combrel
