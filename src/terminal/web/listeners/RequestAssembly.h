#pragma once
// HTTP requests of the local listeners, put together from the chunks a connection reads.
// Bytes are kept with their length (a body may hold NUL bytes); every method is complete at
// the end of its header plus its Content-Length, none sooner. Also the tunnel's request
// check and the short replies a listener writes itself. No Qt, no state beyond the object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace listeners {

class RequestAssembly {
public:
    enum class State {
        kWaiting,   // more bytes are needed
        kComplete,  // a whole request waits in TakeRequest
        kTooLarge,  // the request cannot fit the cap
        kBadRequest,  // its Content-Length is not a number
    };

    explicit RequestAssembly(size_t cap) : m_cap(cap) {}

    // Appends a chunk and tells where the first request stands.
    State Feed(std::string_view chunk);
    State Check() const;
    // The first complete request; what followed it stays for the next one.
    std::string TakeRequest();
    void Reset() { m_bytes.clear(); }
    size_t Buffered() const { return m_bytes.size(); }
    size_t Cap() const { return m_cap; }

private:
    // The request's whole length once its header is in; 0 before that.
    State Measure(size_t& length) const;

    size_t m_cap;
    std::string m_bytes;
};

// The value of the first header line named `name` (any case), blanks trimmed; false when
// there is none. `request` is a request header (up to its blank line or beyond).
bool FindHeader(std::string_view request, std::string_view name, std::string& value);

// The request target: the text between the first and the second blank of the request line.
std::string_view RequestTarget(std::string_view request);

// A tunnel request is the terminal's own when it carries `token` in every "X-Kavlo-Token"
// line (at least one) and its Host is 127.0.0.1 or localhost at `port`. Those lines are taken
// out of `request`, which is then what goes to the host.
constexpr char kTokenHeader[] = "X-Kavlo-Token";
bool AcceptTunnelRequest(std::string& request, std::string_view token, uint16_t port);

// A whole reply the listener writes itself: "HTTP/1.1 <status>", closing the connection.
std::string LocalReply(int status, std::string_view reason, std::string_view body);

} // namespace listeners
