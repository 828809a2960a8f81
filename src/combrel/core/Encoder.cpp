/*
 * Converts texts to and from encrypted printable form and derives numbers from digit strings.
 * Encoder builds a Blowfish key from a table by index k and pairs the cipher with Base64, so
 * decryption needs the k used for encryption; its DES path takes the caller's key and gives hex.
 * CBringKey first reduces a number to the values in Steps, from which its public methods shift,
 * mix or select.
 */
#include "combrel/core/Encoder.h"

#include "combrel/core/Base64Coder.h"
#include "combrel/core/BlowFish.h"
#include "combrel/core/Des.h"
#include "terminal/ciphers/BuiltInKeys.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

std::string Encoder::MakeKey(int k)
{
    const auto& table = builtinkeys::EncoderKeyTable();
    if (k <= 0 || k >= builtinkeys::kEncoderKeyCount) {
        k = 0;
    }
    // Index k is paired with its mirror from the table's end, so k and count - k use the same two
    // entries in opposite order. Index 0, which also stands in for an index out of range, uses
    // entry 0 twice.
    const int second = k == 0 ? 0 : builtinkeys::kEncoderKeyCount - k;
    m_key = std::string(table[k].Text()) + std::string(table[second].Text());
    return m_key;
}

std::string Encoder::EncryptToBase64(const void* bytes, int& length, int k)
{
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    // Leaves at least one zero byte after the input: 5 bytes take 8, and 8 bytes take 16.
    // DecryptFromBase64 relies on that zero to find the end.
    std::vector<uint8_t> buffer((n / 8 + 1) * 8, 0);
    if (n > 0) {
        std::memcpy(buffer.data(), bytes, n);
    }
    const std::string key = MakeKey(k);
    CBlowFish fish;
    fish.Initialize(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    fish.EncryptBuffer(buffer.data(), buffer.size());
    CBase64Coder coder;
    coder.Encode(buffer.data(), buffer.size());
    length = static_cast<int>(coder.GetTextLength());
    return std::string(coder.GetText(), coder.GetTextLength());
}

std::string Encoder::DecryptFromBase64(std::string_view text, int& length, int k)
{
    std::string bytes = Base64DecodeString(text);
    // This counts all decoded bytes, padding included, while the returned text stops at the first
    // zero: five encrypted characters come back as length 8 and a string of 5.
    length = static_cast<int>(bytes.size());
    const std::string key = MakeKey(k);
    CBlowFish fish;
    fish.Initialize(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    fish.DecryptBuffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes.substr(0, bytes.find('\0'));
}

std::string Encoder::DesEncryptHex(std::string_view text, int length, std::string_view key)
{
    if (length <= 0 || length > kMaxDesText || static_cast<size_t>(length) > text.size()) {
        return {};
    }
    // Zero filling pads a short last block and a key under 8 bytes. A text of 9 characters becomes
    // 16 cipher bytes and so 32 hex digits.
    uint8_t plain[kMaxDesText] = {};
    uint8_t cipher[kMaxDesText] = {};
    uint8_t keyBytes[8] = {};
    std::memcpy(plain, text.data(), static_cast<size_t>(length));
    std::memcpy(keyBytes, key.data(), std::min<size_t>(key.size(), 8));
    const int written = CDES().Encrypt(keyBytes, plain, cipher, length);
    std::string hex;
    hex.reserve(static_cast<size_t>(written) * 2);
    char two[3];
    for (int i = 0; i < written; ++i) {
        std::snprintf(two, sizeof two, "%02X", cipher[i]);
        hex += two;
    }
    return hex;
}

CBringKey::Steps CBringKey::Compute(std::string_view number)
{
    // N: leading blanks, a sign, then digits up to the first other character; wraps
    // modulo 2^64 rather than overflowing.
    size_t at = 0;
    while (at < number.size() && std::isspace(static_cast<unsigned char>(number[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
        negative = number[at] == '-';
        ++at;
    }
    uint64_t magnitude = 0;
    for (; at < number.size() && number[at] >= '0' && number[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(number[at] - '0');
    }
    Steps steps{};
    steps.n = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    int64_t sum = 0;
    // Sums digits over the whole string, even past where N stopped: "12x3" has N 12 and sum 6. For
    // "1234" the sum is 10, the remainder 4 and the digit 4.
    for (char c : number) {
        if (c >= '0' && c <= '9') {
            sum += c - '0';
        }
    }
    // No digit to divide by: the remainder counts as 0.
    steps.remainder = sum == 0 ? 0 : steps.n % sum;
    // Widened back to 64 bits so that negating the lowest 32-bit value cannot overflow.
    const int64_t low = static_cast<int32_t>(static_cast<uint32_t>(steps.remainder));
    steps.digit = static_cast<int>((low < 0 ? -low : low) % 10);
    return steps;
}

int64_t CBringKey::Shifted(const Steps& steps)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(steps.remainder));
    // An even remainder shifts left, an odd one right: "1234" gives 1234 << 4 = 19744, and "1235",
    // with remainder 3, gives 1235 >> 3 = 154. The left shift is done unsigned, so high bits drop
    // out.
    if (low % 2 == 0) {
        return static_cast<int64_t>(static_cast<uint64_t>(steps.n) << steps.digit);
    }
    return steps.n >> steps.digit;
}

std::string CBringKey::ShiftByDigitSum(std::string_view number) const
{
    return std::to_string(Shifted(Compute(number)));
}

std::string CBringKey::ShiftAndMix(std::string_view number) const
{
    const Steps steps = Compute(number);
    const uint64_t m = static_cast<uint64_t>(Shifted(steps));
    const uint32_t constant = builtinkeys::NumberMixingConstants()[static_cast<size_t>(steps.digit % 5)];
    // Only the low 32 bits are mixed with the constant; the high half passes through from the
    // shifted number.
    const uint64_t mixed = (m & 0xFFFFFFFF00000000ULL) | ((m ^ constant) & 0xFFFFFFFFULL);
    return std::to_string(static_cast<int64_t>(mixed));
}

int CBringKey::SelectorDigit(std::string_view number) const
{
    return Compute(number).digit;
}
