/*
 * Checks the two layers a tunnelled request passes through: collecting its bytes into whole HTTP
 * requests, and wrapping them in binary frames. Between the two stands a filter that lets a
 * request through only with the right token and a loopback Host, and removes the token from it.
 * The assembly keeps its bytes between calls: Feed adds a chunk and reports the state, TakeRequest
 * removes one finished request, and Check judges what is left. The frame tests build a frame and
 * read it back, then alter one to reach the other kinds of content.
 */
#include "terminal/web/listeners/RequestAssembly.h"
#include "terminal/web/listeners/TunnelFrame.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using listeners::RequestAssembly;
using State = RequestAssembly::State;

struct AssemblyCase {
    const char* name;
    std::vector<std::string> chunks;
    // Needs one entry per chunk, because the test loop indexes it by chunk number.
    std::vector<State> states;  // after each chunk
    std::string request;        // what TakeRequest gives at the end
};

// 79 bytes long, so with its 11 body bytes a request takes 90, well under the cap of 256 used
// below.
const std::string kPostHead = "POST /KavloServices/save HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nContent-Length: 11\r\n\r\n";

TEST(RequestAssemblyTest, RequestsCompleteAtTheirHeaderEndPlusContentLength)
{
    // The explicit length is needed: built from the bare literal, the string would end at the
    // first NUL, after "ab".
    const std::string nulBody("ab\0cd\0\0efgh", 11);
    const AssemblyCase cases[] = {
        {"get in one chunk", {"GET / HTTP/1.1\r\nHost: x\r\n\r\n"}, {State::kComplete}, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"post in one chunk", {kPostHead + "hello world"}, {State::kComplete}, kPostHead + "hello world"},
        {"post over three chunks, header split",
         {kPostHead.substr(0, 20), kPostHead.substr(20) + "hello", " world"},
         {State::kWaiting, State::kWaiting, State::kComplete},
         kPostHead + "hello world"},
        {"post without a length ends at its header", {"POST /a HTTP/1.1\r\nHost: x\r\n", "\r\n"},
         {State::kWaiting, State::kComplete}, "POST /a HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a get with a body waits for it too", {"GET / HTTP/1.1\r\ncontent-length: 2\r\n\r\n", "ok"},
         {State::kWaiting, State::kComplete}, "GET / HTTP/1.1\r\ncontent-length: 2\r\n\r\nok"},
        {"a body with NUL bytes", {kPostHead + nulBody.substr(0, 3), nulBody.substr(3)},
         {State::kWaiting, State::kComplete}, kPostHead + nulBody},
        {"a header past the cap", {std::string(300, 'G')}, {State::kTooLarge}, ""},
        {"a length past the cap is known at the header", {"POST / HTTP/1.1\r\nContent-Length: 400\r\n\r\n"},
         {State::kTooLarge}, ""},
        {"a length that is no number", {"POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n"}, {State::kBadRequest}, ""},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A small cap, so that 300 bytes without a header end exceed it, and so does a declared
        // body of 400 before a single body byte has come.
        RequestAssembly assembly(256);
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(assembly.Feed(c.chunks[i]), c.states[i]) << "chunk " << i;
        // After an error state there is no request to take, so those cases expect an empty string.
        EXPECT_EQ(assembly.TakeRequest(), c.request);
    }
}

TEST(RequestAssemblyTest, BytesAfterARequestStartTheNext)
{
    RequestAssembly assembly(1024);
    const std::string first = "GET /1 HTTP/1.1\r\n\r\n";
    const std::string second = "GET /2 HTTP/1.1\r\n\r\n";
    // Feeds 24 bytes: the 19 of the first request and 5 of the second. Taking the first must leave
    // exactly those 5 behind.
    EXPECT_EQ(assembly.Feed(first + second.substr(0, 5)), State::kComplete);
    EXPECT_EQ(assembly.TakeRequest(), first);
    // Check judges the leftover bytes without new input; a second request that had already arrived
    // whole would otherwise wait for a chunk that may never come.
    EXPECT_EQ(assembly.Check(), State::kWaiting);
    EXPECT_EQ(assembly.Feed(second.substr(5)), State::kComplete);
    EXPECT_EQ(assembly.TakeRequest(), second);
    EXPECT_EQ(assembly.Buffered(), 0u);
}

struct TunnelCheckCase {
    const char* name;
    std::string headers;  // after the request line
    bool accepted;
};

TEST(RequestAssemblyTest, OnlyTheTerminalsOwnTunnelRequestsPass)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    const TunnelCheckCase cases[] = {
        {"token and loopback host", "Host: 127.0.0.1:4000\r\nX-Kavlo-Token: " + token + "\r\n", true},
        {"localhost, header names in another case", "host: LOCALHOST:4000\r\nx-kavlo-token:  " + token + "\r\n", true},
        {"no token", "Host: 127.0.0.1:4000\r\n", false},
        {"a wrong token", "Host: 127.0.0.1:4000\r\nX-Kavlo-Token: " + std::string(32, '0') + "\r\n", false},
        {"one of two tokens wrong", "Host: 127.0.0.1:4000\r\nX-Kavlo-Token: " + token + "\r\nX-Kavlo-Token: x\r\n", false},
        {"another host", "Host: evil.example:4000\r\nX-Kavlo-Token: " + token + "\r\n", false},
        {"another port", "Host: 127.0.0.1:4001\r\nX-Kavlo-Token: " + token + "\r\n", false},
        {"no host", "X-Kavlo-Token: " + token + "\r\n", false},
        {"the token in the body only", "Host: 127.0.0.1:4000\r\nContent-Length: 47\r\n\r\nX-Kavlo-Token: " + token + "\r\n", false},
    };
    for (const TunnelCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string request = "GET /KavloServices/a HTTP/1.1\r\n" + c.headers + "Accept: */*\r\n\r\n";
        EXPECT_EQ(listeners::AcceptTunnelRequest(request, token, 4000), c.accepted);
        if (c.accepted) {
            // The request is changed in place: once accepted it no longer holds the token, so the
            // token is not passed on with it, while the other headers stay.
            EXPECT_EQ(request.find(token), std::string::npos);
            EXPECT_NE(request.find("Accept: */*\r\n\r\n"), std::string::npos);
        }
    }
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nX-Kavlo-Token: \r\n\r\n";
    EXPECT_FALSE(listeners::AcceptTunnelRequest(request, "", 4000)) << "no token of the run: nothing passes";

    std::string stripped = "GET / HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nX-Kavlo-Token: " + token + "\r\nA: b\r\n\r\n";
    ASSERT_TRUE(listeners::AcceptTunnelRequest(stripped, token, 4000));
    // The token's line goes together with its CR LF; a leftover line end would make a blank line
    // and end the header before "A: b".
    EXPECT_EQ(stripped, "GET / HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nA: b\r\n\r\n");
}

TEST(TunnelFrameTest, FramesBothWays)
{
    const std::string request = "GET /KavloServices/index HTTP/1.1\r\n\r\n";
    const std::string frame = listeners::BuildTunnelFrame(258, request);
    // 133 bytes stand before the data and one closing byte after it: 12 checked as hex, 121 zeros,
    // the request, then 03.
    ASSERT_EQ(frame.size(), request.size() + 134);
    // Socket id 258 is 0x0102, and the twelve bytes end in 01 02: the high byte goes first.
    EXPECT_EQ(testsupport::ToHex(frame.substr(0, 12)), "01 AA 2A 00 02 00 00 00 00 00 01 02");
    EXPECT_EQ(frame.substr(12, 121), std::string(121, '\0'));
    EXPECT_EQ(frame.substr(133, request.size()), request);
    EXPECT_EQ(frame.back(), '\x03');

    auto read = [](const std::string& bytes) {
        return listeners::ReadTunnelFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    // The NUL inside these 19 bytes shows that the data is measured by the frame's length and not
    // cut at a zero.
    const auto reply = read(listeners::BuildTunnelFrame(7, std::string("HTTP/1.1 200 OK\r\n\0x", 19)));
    EXPECT_EQ(reply.kind, listeners::TunnelFrameContent::kReply);
    EXPECT_EQ(reply.socketId, 7);
    EXPECT_EQ(reply.data, std::string("HTTP/1.1 200 OK\r\n\0x", 19));

    std::string text = listeners::BuildTunnelFrame(7, "");
    // A built frame has 00 at byte 5. Putting a letter there turns the frame into host text that
    // starts at this very byte.
    text[5] = 'N';
    text.insert(6, "otice");
    const auto hostText = read(text);
    EXPECT_EQ(hostText.kind, listeners::TunnelFrameContent::kHostText);
    EXPECT_EQ(hostText.data.substr(0, 6), "Notice");
    // The text runs from byte 5 up to the closing byte, which is left out: the frame has 134 + 5 =
    // 139 bytes, of which 5 in front and 1 at the end drop away, leaving 133.
    EXPECT_EQ(hostText.data.size(), text.size() - 6);

    EXPECT_EQ(read(listeners::BuildTunnelFrame(7, "")).kind, listeners::TunnelFrameContent::kIgnored) << "no data";
    EXPECT_EQ(read(std::string(122, '\x41')).kind, listeners::TunnelFrameContent::kIgnored) << "under 123 bytes";
    EXPECT_EQ(read(std::string(123, '\x41')).kind, listeners::TunnelFrameContent::kHostText);
}

} // namespace
