#include "terminal/ciphers/Base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 255;

struct SevenBitTable {
    uint8_t value[128];
};

constexpr SevenBitTable MakeSevenBitTable()
{
    SevenBitTable t{};
    for (uint8_t& v : t.value) {
        v = kSkip;
    }
    for (int i = 0; i < 64; ++i) {
        t.value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
    return t;
}

constexpr SevenBitTable kTable = MakeSevenBitTable();

void EncodeInto(const uint8_t* in, size_t len, const char* alphabet, std::string& out)
{
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        out.push_back(alphabet[in[i] >> 2]);
        out.push_back(alphabet[(in[i] & 3) << 4 | in[i + 1] >> 4]);
        out.push_back(alphabet[(in[i + 1] & 15) << 2 | in[i + 2] >> 6]);
        out.push_back(alphabet[in[i + 2] & 63]);
    }
    if (len - i == 1) {
        out.push_back(alphabet[in[i] >> 2]);
        out.push_back(alphabet[(in[i] & 3) << 4]);
        out += "==";
    } else if (len - i == 2) {
        out.push_back(alphabet[in[i] >> 2]);
        out.push_back(alphabet[(in[i] & 3) << 4 | in[i + 1] >> 4]);
        out.push_back(alphabet[(in[i + 1] & 15) << 2]);
        out.push_back('=');
    }
}

} // namespace

CBase64::CBase64()
{
    std::memcpy(m_alphabet, kAlphabet, 64);
}

std::string CBase64::Encode(std::string_view data) const
{
    std::string out;
    EncodeInto(reinterpret_cast<const uint8_t*>(data.data()), data.size(), m_alphabet, out);
    return out;
}

std::string CBase64::Decode(std::string_view text, bool dropTrailingZeros)
{
    if (!m_tableBuilt) {
        std::memset(m_decodeTable, kInvalid, sizeof m_decodeTable);
        for (int i = 0; i < 64; ++i) {
            m_decodeTable[static_cast<unsigned char>(m_alphabet[i])] = static_cast<uint8_t>(i);
        }
        m_decodeTable[static_cast<unsigned char>('=')] = 0;
        m_tableBuilt = true;
    }
    auto value = [this](char c) {
        uint8_t v = m_decodeTable[static_cast<unsigned char>(c)];
        return v == kInvalid ? 0 : v;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        uint8_t d1 = value(text[i]), d2 = value(text[i + 1]), d3 = value(text[i + 2]), d4 = value(text[i + 3]);
        out.push_back(static_cast<char>(d1 << 2 | d2 >> 4));
        out.push_back(static_cast<char>(d2 << 4 | d3 >> 2));
        out.push_back(static_cast<char>(d3 << 6 | d4));
    }
    if (dropTrailingZeros) {
        size_t end = out.find_last_not_of('\0');
        out.resize(end == std::string::npos ? 0 : end + 1);
    }
    return out;
}

std::string Base64Encode(const void* data, size_t len)
{
    std::string out;
    if (data) {
        EncodeInto(static_cast<const uint8_t*>(data), len, kAlphabet, out);
    }
    return out;
}

std::string Base64EncodeString(std::string_view bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

std::string Base64Decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint8_t c[4];
    int have = 0;
    for (char ch : text) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '=' && have >= 2) {
            break;
        }
        const uint8_t v = u < 128 ? kTable.value[u] : kSkip;
        if (v == kSkip) {
            continue;
        }
        c[have++] = v;
        if (have == 2) {
            out.push_back(static_cast<char>(c[0] << 2 | (c[1] >> 4 & 3)));
        } else if (have == 3) {
            out.push_back(static_cast<char>((c[1] & 15) << 4 | (c[2] >> 2 & 15)));
        } else if (have == 4) {
            out.push_back(static_cast<char>((c[2] & 3) << 6 | c[3]));
            have = 0;
        }
    }
    return out;
}
