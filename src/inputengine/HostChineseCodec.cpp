#include "inputengine/HostChineseCodec.h"

#include "platform/Text.h"

#include <cstring>

namespace inputengine {

namespace {

// Fields of the code-table library's pinyin block, by byte offset (little-endian 16-bit).
constexpr int kSyllableCount = 401;
constexpr int kLastCodeOffset = 802;
constexpr int kLevel2Offset = 1604;
constexpr int kSyllablesOffset = 7620;
constexpr int kSyllableSlot = 7;
constexpr int kLevel2Count = 3008;

uint16_t ReadWord(const unsigned char* bytes, int offset)
{
    return uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

std::string_view SyllableText(const unsigned char* bytes, int index)
{
    const char* slot = reinterpret_cast<const char*>(bytes + kSyllablesOffset + index * kSyllableSlot);
    return std::string_view(slot, strnlen(slot, kSyllableSlot));
}

bool IsNoPinyinMark(const char* text)
{
    return text && std::strcmp(text, "uu") == 0;
}

} // namespace

bool IsAcceptedGbkCode(uint16_t code, const PinyinSource& source)
{
    if (IsGb2312HanziCode(code))
        return true;
    if (!IsGbk3Code(code) && !IsGbk4Code(code))
        return false;
    if (!source.ofCode)
        return false;
    return !IsNoPinyinMark(source.ofCode(code));
}

std::string_view BlockPinyin(const PinYinBlock& block, uint16_t code)
{
    if (!IsGb2312HanziCode(code))
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    const int rowPos = code - 0xA0A0;
    const int row = rowPos >> 8;
    const int pos = rowPos & 0xFF;
    if (row <= 55) {
        if (rowPos > 0x3759)
            return {}; // the empty cells behind the last level-1 character
        for (int i = 0; i < kSyllableCount; ++i)
            if (ReadWord(bytes, kLastCodeOffset + 2 * i) >= rowPos)
                return SyllableText(bytes, i);
        return {};
    }
    const int index = (row - 56) * 94 + (pos - 1);
    if (index < 0 || index >= kLevel2Count)
        return {};
    const int n = ReadWord(bytes, kLevel2Offset + 2 * index);
    if (n < 1 || n > kSyllableCount)
        return {};
    return SyllableText(bytes, n - 1);
}

std::string_view HostPinyin(uint16_t code, const PinyinSource& source)
{
    if (IsGb2312HanziCode(code))
        return source.block ? BlockPinyin(*source.block, code) : std::string_view{};
    if ((IsGbk3Code(code) || IsGbk4Code(code)) && source.ofCode) {
        const char* text = source.ofCode(code);
        if (text && !IsNoPinyinMark(text))
            return text;
    }
    return {};
}

void EncodeHostText(std::string_view gbk, const PinyinSource& source, bool withPinyin,
                    std::string& out)
{
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(char(b));
            continue;
        }
        if (platform::IsGbkLeadByte(b) && i + 1 < gbk.size() &&
            platform::IsGbkTrailByte(static_cast<unsigned char>(gbk[i + 1]))) {
            const auto t = static_cast<unsigned char>(gbk[i + 1]);
            if (withPinyin)
                out.append(HostPinyin(uint16_t(b << 8 | t), source));
            out.push_back(char(kEsc));
            out.push_back(char(kShiftOut));
            out.push_back(char(b));
            out.push_back(char(t));
            out.push_back(char(kEsc));
            out.push_back(char(kShiftIn));
            ++i;
            continue;
        }
        out.push_back(' ');
    }
}

HostFrameReader::HostFrameReader(const unsigned char* data, int length)
    : m_data(data), m_length(data && length > 0 ? length : 0)
{
    if (m_length >= 4 && m_data[0] == kSoh)
        m_pos = 4; // SOH, RID, SID, DID
    if (m_pos < m_length && m_data[m_pos] == kStx)
        ++m_pos;
    if (m_pos + 1 < m_length && m_data[m_pos] == kEsc && m_data[m_pos + 1] == 'F') {
        m_form = true;
        m_pos += 2;
    }
}

} // namespace inputengine
