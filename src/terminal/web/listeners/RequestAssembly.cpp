/*
 * Collects the bytes a connection reads until a whole HTTP request is there, and takes it apart.
 * Feed appends a chunk and Measure works out afresh from the buffer how long the first request is,
 * so Check and TakeRequest agree without any stored progress. FindHeader and AcceptTunnelRequest
 * walk the header lines through ForEachHeader, which gives byte offsets so that lines can be cut
 * out later.
 */
#include "terminal/web/listeners/RequestAssembly.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace listeners {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Calls `line(begin, end, name, value)` for each header line after the request line, up to
// the blank line; stops when it returns false.
template <class F>
void ForEachHeader(std::string_view request, F line)
{
    const size_t headerEnd = request.find(kHeaderEnd);
    // The two extra bytes keep the CRLF that ends the last header line, so that line is found like
    // the others. Without a blank line the whole text is walked, and a last line still lacking its
    // CRLF is skipped.
    const std::string_view header = request.substr(0, headerEnd == std::string_view::npos ? request.size() : headerEnd + 2);
    size_t at = header.find("\r\n");
    while (at != std::string_view::npos && at + 2 < header.size()) {
        const size_t begin = at + 2;
        const size_t end = header.find("\r\n", begin);
        if (end == std::string_view::npos)
            break;
        const std::string_view text = header.substr(begin, end - begin);
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos && !line(begin, end + 2, Trim(text.substr(0, colon)), Trim(text.substr(colon + 1))))
            return;
        // The CRLF that ends this line also stands before the next one, so the search goes on from
        // it.
        at = end;
    }
}

} // namespace

RequestAssembly::State RequestAssembly::Measure(size_t& length) const
{
    length = 0;
    const size_t headerEnd = m_bytes.find(kHeaderEnd);
    if (headerEnd == std::string::npos)
        return m_bytes.size() > m_cap ? State::kTooLarge : State::kWaiting;
    const size_t header = headerEnd + kHeaderEnd.size();
    std::string value;
    size_t body = 0;
    if (FindHeader(std::string_view(m_bytes).substr(0, header), "Content-Length", value)) {
        // An empty value, a sign or a list such as "5, 5" is refused. The limit of twelve digits
        // keeps std::stoull from throwing on an overflow.
        if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return State::kBadRequest;
        body = std::stoull(value);
    }
    // The announced size counts before the body has arrived: with a cap of 102399, a 100-byte
    // header and Content-Length 102300 give 102400 and are refused at once, while 102299 just
    // fits.
    if (header + body > m_cap)
        return State::kTooLarge;
    length = header + body;
    return m_bytes.size() >= length ? State::kComplete : State::kWaiting;
}

RequestAssembly::State RequestAssembly::Check() const
{
    size_t length = 0;
    return Measure(length);
}

RequestAssembly::State RequestAssembly::Feed(std::string_view chunk)
{
    // Callers stop feeding once the request is too large, so at most one chunk lies past the cap.
    m_bytes.append(chunk);
    return Check();
}

std::string RequestAssembly::TakeRequest()
{
    size_t length = 0;
    if (Measure(length) != State::kComplete)
        return {};
    std::string request = m_bytes.substr(0, length);
    // With 60 bytes buffered and a request of 50, the last 10 stay and are measured as the start
    // of the next request.
    m_bytes.erase(0, length);
    return request;
}

bool FindHeader(std::string_view request, std::string_view name, std::string& value)
{
    bool found = false;
    ForEachHeader(request, [&](size_t, size_t, std::string_view key, std::string_view text) {
        if (!SameText(key, name))
            return true;
        value.assign(text);
        found = true;
        return false;
    });
    return found;
}

std::string_view RequestTarget(std::string_view request)
{
    const size_t lineEnd = std::min(request.find("\r\n"), request.size());
    const std::string_view line = request.substr(0, lineEnd);
    const size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t second = line.find(' ', first + 1);
    // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so two characters from 4 are taken: "/a".
    // Without a second blank the rest of the line is the target.
    return line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

bool AcceptTunnelRequest(std::string& request, std::string_view token, uint16_t port)
{
    std::string host;
    if (!FindHeader(request, "Host", host))
        return false;
    const std::string suffix = ":" + std::to_string(port);
    if (!SameText(host, "127.0.0.1" + suffix) && !SameText(host, "localhost" + suffix))
        return false;
    bool carried = false;
    bool wrong = false;
    // Token lines, from the last to the first, so erasing keeps the earlier offsets.
    std::vector<std::pair<size_t, size_t>> lines;
    ForEachHeader(request, [&](size_t begin, size_t end, std::string_view key, std::string_view text) {
        if (!SameText(key, kTokenHeader))
            return true;
        carried = true;
        // CRYPTO_memcmp reads token.size() bytes of both texts, so the lengths must be equal
        // first; its time does not depend on where they differ. An empty token makes the request
        // fail rather than match an empty header.
        if (token.empty() || text.size() != token.size() || CRYPTO_memcmp(text.data(), token.data(), token.size()) != 0)
            wrong = true;
        lines.emplace_back(begin, end);
        return true;
    });
    if (!carried || wrong)
        return false;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        request.erase(line->first, line->second - line->first);
    return true;
}

std::string LocalReply(int status, std::string_view reason, std::string_view body)
{
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    reply += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += body;
    return reply;
}

} // namespace listeners
