// LZARI over memory: round trips, the stream header, and streams that end early.
#include "combrel/core/Lzari.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Runs the LZARI coder over memory and checks that packed data comes back byte for byte and that
// bad streams end in a stated error. Compress and UnCompress make a new coder for each call, so no
// state passes between streams, and they copy the result into a string before that coder is
// destroyed. Random and Repetitive build data from a seed, one hard to shrink and one easy. The
// tests also read the four-byte length at the front of a stream, and forge or shorten streams to
// reach the errors.
std::string Compress(const std::string& data)
{
    LZARI coder;
    const uint8_t* out = nullptr;
    size_t n = 0;
    EXPECT_TRUE(coder.Compress(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, n));
    return std::string(reinterpret_cast<const char*>(out), n);
}

// The output, or "<error>" text when it failed.
std::string UnCompress(const std::string& stream, bool& ok)
{
    LZARI coder;
    const uint8_t* out = nullptr;
    size_t n = 0;
    ok = coder.UnCompress(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), out, n);
    if (!ok) {
        // A failed call must hand back no pointer and no count, so a caller cannot pick up partial
        // output.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
        return "<" + coder.Error() + ">";
    }
    // This reads one byte past the counted output, which is valid only because the coder keeps a
    // zero there; n does not include it.
    EXPECT_EQ(out[n], 0) << "a zero byte follows the output";
    return std::string(reinterpret_cast<const char*>(out), n);
}

std::string Random(size_t n, unsigned seed)
{
    // The standard fixes the sequence of mt19937 for a seed, so a failing case can be repeated
    // exactly.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

std::string Repetitive(size_t n, unsigned seed)
{
    // Host-reply-like text: lines from a small vocabulary.
    const char* words[] = {"ETKT ", "BRIMQUELL-", "PEK", "SHA ", "CA1501 ", "Y ", "\r\n", "    "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 8];
    }
    // The last word may run past n, so the text is trimmed to the exact size.
    s.resize(n);
    return s;
}

} // namespace

TEST(Lzari, RoundTrips)
{
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte", "A"},
        {"shorter than the look-ahead", Random(59, 1)},
        {"look-ahead", Random(60, 2)},
        {"look-ahead plus one", Random(61, 3)},
        {"spaces like the ring buffer", std::string(5000, ' ')},
        {"ring buffer size", Random(4096, 4)},
        {"random 64 KiB", Random(65536, 5)},
        {"repetitive 64 KiB", Repetitive(65536, 6)},
        {"random 1 MiB", Random(1 << 20, 7)},
        {"repetitive 1 MiB", Repetitive(1 << 20, 8)},
        {"one byte repeated 1 MiB", std::string(1 << 20, 'Z')},
    };
    for (const Case& c : cases) {
        const std::string stream = Compress(c.data);
        ASSERT_GE(stream.size(), 4u) << c.name;
        // The length is stored low byte first: 5000 is 0x1388 and gives 88 13 00 00. The uint8_t
        // casts stop bytes from 0x80 up being sign-extended, and the top byte is widened to
        // unsigned before its shift so that it cannot land in a sign bit.
        const uint32_t stated = uint8_t(stream[0]) | uint8_t(stream[1]) << 8 | uint8_t(stream[2]) << 16 |
                                uint32_t(uint8_t(stream[3])) << 24;
        EXPECT_EQ(stated, c.data.size()) << c.name;
        bool ok = false;
        EXPECT_EQ(UnCompress(stream, ok), c.data) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
    EXPECT_LT(Compress(Repetitive(1 << 20, 9)).size(), (1u << 20) / 4) << "repetitive text shrinks";
}

TEST(Lzari, HeaderCases)
{
    // Streams with zero bytes need an explicit length, or the string would end at the first zero.
    // Bytes 01 00 00 01 state 16777217, one more than 16 MiB.
    struct Case {
        const char* name;
        std::string stream;
        std::string result;
    } cases[] = {
        {"header says zero", std::string("\0\0\0\0", 4), ""},
        {"zero with trailing bytes", std::string("\0\0\0\0\xFF\xFF", 6), ""},
        {"three bytes", std::string("\x05\0\0", 3), "<Read Error>"},
        {"nothing", "", "<Read Error>"},
        {"over 16 MiB", std::string("\x01\x00\x00\x01", 4) + "abc", "<Length Error>"},
        {"huge", std::string("\xFF\xFF\xFF\xFF", 4), "<Length Error>"},
        {"length but no bits", std::string("\x10\0\0\0", 4), "<Data Error>"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(UnCompress(c.stream, ok), c.result) << c.name;
    }
}

TEST(Lzari, AStreamCutShortFailsWhole)
{
    for (const std::string& data : {Random(3000, 21), Repetitive(20000, 22), std::string(100, 'a')}) {
        const std::string stream = Compress(data);
        // Cuts of 1 to 16 bytes are all tried, then every 97th: 113, 210 and so on. The bound
        // leaves the header and at least one byte after it.
        for (size_t cut = 1; cut < stream.size() - 4; cut += (cut < 16 ? 1 : 97)) {
            bool ok = true;
            const std::string result = UnCompress(stream.substr(0, stream.size() - cut), ok);
            EXPECT_FALSE(ok) << "cut " << cut << " of " << stream.size();
            EXPECT_EQ(result, "<Data Error>");
        }
    }
}

TEST(Lzari, GarbageNeverGivesMoreThanStated)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
        // The length runs from 4 to 303, so there is room for the header written below.
        std::string stream = Random(4 + rng() % 300, static_cast<unsigned>(i));
        const uint32_t stated = rng() % 5000;
        for (int b = 0; b < 4; ++b) {
            stream[b] = static_cast<char>(stated >> (8 * b));
        }
        bool ok = false;
        const std::string result = UnCompress(stream, ok);
        // Random bits may happen to decode, so both outcomes are accepted; only a success has to
        // match the stated size.
        if (ok) {
            EXPECT_EQ(result.size(), stated);
        }
    }
}
