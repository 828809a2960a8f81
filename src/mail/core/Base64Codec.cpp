#include "mail/core/Base64Codec.h"

#include <algorithm>
#include <cstring>

namespace mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint8_t ValueOf(char c)
{
    const char* at = std::strchr(kAlphabet, c);
    return (c != '\0' && at) ? static_cast<uint8_t>(at - kAlphabet) : 0;
}

} // namespace

void Base64Codec::Reserve(std::vector<char>& buffer, size_t need)
{
    // One byte more for the terminating zero; capacity grows to the next step above.
    size_t size = (need / 4096 + 1) * 4096;
    if (buffer.size() < size) {
        buffer.assign(size, '\0');
    } else {
        std::fill(buffer.begin(), buffer.end(), '\0');
    }
}

void Base64Codec::Discard()
{
    m_input.assign(1, '\0');
    m_output.assign(1, '\0');
    m_inputLength = m_outputLength = 0;
}

void Base64Codec::MakeOutputRoom(size_t need)
{
    Reserve(m_output, need);
    m_outputLength = 0;
}

void Base64Codec::MakeInputRoom(size_t need)
{
    Reserve(m_input, need);
    m_inputLength = 0;
}

void Base64Codec::LoadEncoderInput(const void* bytes, size_t count)
{
    MakeInputRoom(count);
    if (count) {
        std::memcpy(m_input.data(), bytes, count);
    }
    m_inputLength = count;
}

void Base64Codec::LoadDecoderInput(const char* chars, size_t count)
{
    MakeInputRoom(count);
    for (size_t i = 0; i < count; ++i) {
        if (!IsWhitespace(static_cast<unsigned char>(chars[i]))) {
            m_input[m_inputLength++] = chars[i];
        }
    }
}

void Base64Codec::SplitThree(const uint8_t in[3], uint8_t out[4])
{
    out[0] = in[0] >> 2;
    out[1] = static_cast<uint8_t>(((in[0] & 0x03) << 4) | (in[1] >> 4));
    out[2] = static_cast<uint8_t>(((in[1] & 0x0F) << 2) | (in[2] >> 6));
    out[3] = in[2] & 0x3F;
}

void Base64Codec::JoinFour(const uint8_t in[4], uint8_t out[3])
{
    out[0] = static_cast<uint8_t>((in[0] << 2) | (in[1] >> 4));
    out[1] = static_cast<uint8_t>((in[1] << 4) | (in[2] >> 2));
    out[2] = static_cast<uint8_t>((in[2] << 6) | in[3]);
}

void Base64Codec::EncodeGroup(const uint8_t* in, size_t count, char out[4])
{
    uint8_t group[3] = {0, 0, 0};
    std::memcpy(group, in, std::min<size_t>(count, 3));
    uint8_t values[4];
    SplitThree(group, values);
    for (size_t i = 0; i < 4; ++i) {
        out[i] = i <= count ? kAlphabet[values[i]] : '=';
    }
}

size_t Base64Codec::DecodeGroup(const char in[4], uint8_t out[3])
{
    uint8_t values[4];
    size_t padding = 0;
    for (size_t i = 0; i < 4; ++i) {
        values[i] = ValueOf(in[i]);
        padding += in[i] == '=';
    }
    JoinFour(values, out);
    return 3 - std::min<size_t>(padding, 2);
}

const char* Base64Codec::Encode(const char* text)
{
    return Encode(text, std::strlen(text));
}

const char* Base64Codec::Encode(const void* bytes, size_t count)
{
    LoadEncoderInput(bytes, count);
    MakeOutputRoom((count + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const uint8_t*>(m_input.data());
    for (size_t i = 0; i < count; i += 3) {
        EncodeGroup(in + i, std::min<size_t>(3, count - i), &m_output[m_outputLength]);
        m_outputLength += 4;
    }
    return m_output.data();
}

const char* Base64Codec::Decode(const char* text)
{
    return Decode(text, std::strlen(text));
}

const char* Base64Codec::Decode(const char* chars, size_t count)
{
    LoadDecoderInput(chars, count);
    MakeOutputRoom(m_inputLength / 4 * 3 + 3);
    for (size_t i = 0; i + 4 <= m_inputLength; i += 4) {
        uint8_t out[3];
        size_t n = DecodeGroup(&m_input[i], out);
        std::memcpy(&m_output[m_outputLength], out, n);
        m_outputLength += n;
    }
    return m_output.data();
}

std::string Base64Of(std::string_view bytes)
{
    Base64Codec codec;
    codec.Encode(bytes.data(), bytes.size());
    return std::string(codec.Output());
}

} // namespace mail
