#include "terminal/ciphers/MD5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t Rotate(uint32_t x, int n) { return x << n | x >> (32 - n); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::string ToHex(const uint8_t digest[16])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

} // namespace

CMD5::CMD5()
{
    Reset();
}

void CMD5::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void CMD5::Transform(const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + Rotate(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5::Update(const void* data, size_t len)
{
    if (len == 0) {
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t used = (m_count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(m_count[1]) << 32 | m_count[0]) + uint64_t(len) * 8;
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);

    size_t i = 0;
    if (used + len >= 64) {
        i = 64 - used;
        std::memcpy(m_buffer + used, in, i);
        Transform(m_buffer);
        for (; i + 64 <= len; i += 64) {
            Transform(in + i);
        }
        used = 0;
    }
    std::memcpy(m_buffer + used, in + i, len - i);
}

void CMD5::Final(uint8_t digest16[16])
{
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(m_count[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(m_count[1] >> (8 * i));
    }
    static constexpr uint8_t kPadding[64] = {0x80};
    size_t used = (m_count[0] >> 3) & 63;
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(length, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest16[4 * i + j] = static_cast<uint8_t>(m_state[i] >> (8 * j));
        }
    }
    Reset();
}

std::string CMD5::FinalHex()
{
    uint8_t digest[16];
    Final(digest);
    return ToHex(digest);
}

std::string CMD5::DigestOfBuffer(const void* data, size_t len)
{
    Reset();
    Update(data, len);
    return FinalHex();
}

std::string CMD5::DigestOfFile(const std::string& path, std::error_code& error)
{
    error.clear();
    Reset();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error.assign(errno, std::generic_category());
        return {};
    }
    uint8_t piece[1024];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) {
        Update(piece, n);
    }
    const bool failed = std::ferror(file);
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error.assign(readErrno ? readErrno : EIO, std::generic_category());
        Reset();
        return {};
    }
    return FinalHex();
}

std::string Md5HexString(std::string_view text)
{
    CMD5 md5;
    md5.Update(text.data(), text.size());
    return md5.FinalHex();
}

void Md5Digest(const void* data, size_t len, uint8_t* out16)
{
    CMD5 md5;
    md5.Update(data, len);
    md5.Final(out16);
}
