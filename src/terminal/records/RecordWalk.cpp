#include "terminal/records/RecordWalk.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace records {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A decimal number of digits only; false for anything else or more than 18 digits.
bool ParseLength(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 18) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

} // namespace

int MemorySource::Get()
{
    if (m_pos >= m_data.size()) {
        return -1;
    }
    return static_cast<unsigned char>(m_data[m_pos++]);
}

bool MemorySource::Read(uint64_t n, std::string* out)
{
    if (n > m_data.size() - m_pos) {
        return false;
    }
    if (out) {
        out->append(m_data.substr(m_pos, n));
    }
    m_pos += n;
    return true;
}

bool MemorySource::CopyTo(uint64_t n, const std::function<bool(std::string_view)>& write)
{
    if (n > m_data.size() - m_pos) {
        return false;
    }
    bool ok = write(m_data.substr(m_pos, n));
    m_pos += n;
    return ok;
}

bool StreamSource::Fill()
{
    if (m_bufferPos < m_buffer.size()) {
        return true;
    }
    m_buffer.resize(kCopyBlock);
    m_bufferPos = 0;
    for (;;) {
        ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            m_failed = got < 0;
            m_buffer.clear();
            return false;
        }
        m_buffer.resize(static_cast<size_t>(got));
        return true;
    }
}

int StreamSource::Get()
{
    if (!Fill()) {
        return -1;
    }
    ++m_pos;
    return static_cast<unsigned char>(m_buffer[m_bufferPos++]);
}

bool StreamSource::Read(uint64_t n, std::string* out)
{
    return CopyTo(n, [out](std::string_view block) {
        if (out) {
            out->append(block);
        }
        return true;
    });
}

bool StreamSource::CopyTo(uint64_t n, const std::function<bool(std::string_view)>& write)
{
    if (n > m_size - std::min(m_pos, m_size)) {
        return false;
    }
    while (n > 0) {
        if (!Fill()) {
            return false;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(n, m_buffer.size() - m_bufferPos));
        if (!write(std::string_view(m_buffer).substr(m_bufferPos, take))) {
            return false;
        }
        m_bufferPos += take;
        m_pos += take;
        n -= take;
    }
    return true;
}

uint64_t WalkRecords(ByteSource& source, bool streamMode,
                     const std::function<Visit(const RecordHeader&, ByteSource&)>& visit)
{
    for (;;) {
        const uint64_t start = source.Position();
        int c = source.Get();
        while (streamMode && c != -1 && c != '{') {
            c = source.Get();
        }
        if (c != '{') {
            return start;
        }
        RecordHeader header;
        header.begin = source.Position() - 1;
        if (source.Get() != '{') {
            return start;
        }
        std::string text;
        for (c = source.Get(); c != -1 && c != '}'; c = source.Get()) {
            if (text.size() == kMaxHeader) {
                return start;
            }
            text.push_back(static_cast<char>(c));
        }
        if (c != '}') {
            return start;
        }
        std::string_view body = Trimmed(text);
        size_t comma = body.find(',');
        if (comma == std::string_view::npos) {
            return start;
        }
        header.name = std::string(Trimmed(body.substr(0, comma)));
        if (header.name.empty() || !ParseLength(Trimmed(body.substr(comma + 1)), header.length) ||
            header.length == 0) {
            return start;
        }
        // The rest of the header: "}", CR, LF, exactly. The file is written with CR LF only;
        // a header ending in a plain LF (a file passed through a line-end conversion) is
        // damage, since its value would be read one byte off.
        if (source.Get() != '}' || source.Get() != '\r' || source.Get() != '\n' ||
            header.length > source.Size() - source.Position()) {
            return start;
        }
        const uint64_t valueEnd = source.Position() + header.length;
        Visit next = visit(header, source);
        if (source.Position() != valueEnd) {
            return start;
        }
        if (next == Visit::Stop) {
            return valueEnd;
        }
    }
}

bool FindRecord(std::string_view data, std::string_view name, std::string& value)
{
    value.clear();
    bool found = false;
    MemorySource source(data);
    WalkRecords(source, false, [&](const RecordHeader& header, ByteSource& s) {
        if (SameName(header.name, name)) {
            found = s.Read(header.length, &value);
            return Visit::Stop;
        }
        s.Read(header.length, nullptr);
        return Visit::Consumed;
    });
    return found;
}

std::string RecordHeaderText(std::string_view name, uint64_t length)
{
    std::string header = "{{";
    header.append(name);
    header += ',';
    header += std::to_string(length);
    header += "}}\r\n";
    return header;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Every byte counts, a NUL too; only ASCII letters compare without case.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string MakeItem(std::string_view key, std::string_view value)
{
    std::string item = "[";
    item.append(key);
    item += ',';
    item += std::to_string(value.size());
    item += "]\n";
    item.append(value);
    if (!value.empty()) {
        item += '\n';
    }
    return item;
}

std::string BoundedText(std::string_view text, size_t size)
{
    return size == 0 ? std::string() : platform::GbkPrefix(text, size - 1);
}

void CopyToField(char* field, size_t size, std::string_view text)
{
    std::string bounded = BoundedText(text, size);
    std::memset(field, 0, size);
    std::memcpy(field, bounded.data(), bounded.size());
}

std::vector<std::string> ReadItems(std::string_view text, size_t count)
{
    std::vector<std::string> items;
    size_t pos = 0;
    while (items.size() < count && pos < text.size()) {
        if (text[pos] != '[') {
            break;
        }
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) {
            break;
        }
        size_t close = text.find(']', comma);
        uint64_t length = 0;
        // The item header ends in "]" and LF, exactly, as the list was written.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '\n' ||
            !ParseLength(text.substr(comma + 1, close - comma - 1), length)) {
            break;
        }
        size_t start = close + 2;
        if (length > text.size() - start) {
            break;
        }
        const size_t end = start + static_cast<size_t>(length);
        // A value that is not empty is followed by its LF.
        if (length > 0 && (end >= text.size() || text[end] != '\n')) {
            break;
        }
        items.emplace_back(text.substr(start, static_cast<size_t>(length)));
        pos = length > 0 ? end + 1 : end;
    }
    return items;
}

} // namespace records
