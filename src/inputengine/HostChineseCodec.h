#pragma once
// Chinese between the screen's GBK and the host link: which keyed codes are taken, the
// pinyin written in front of each character, the shift-out coding of outgoing entries and a
// reader that splits a host frame into cells. Knows nothing of screens. No Qt.

#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

struct PinYinBlock;

namespace inputengine {

// Outgoing Chinese carries its pinyin in front of the shifted character; this turns it off.
constexpr bool kPinyinOnHostLink = true;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kSoh = 0x01;
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;

constexpr int kPinYinBlockSize = 10428;

// Where pinyin comes from: the code-table library's block for GB 2312 hanzi and the GBK table
// for the rest. Either may be missing; a missing source gives no pinyin (and, for the GBK
// table, makes GBK/3 and GBK/4 codes invalid).
struct PinyinSource {
    const PinYinBlock* block = nullptr;
    const char* (*ofCode)(int32_t code) = nullptr;
};

constexpr bool IsGb2312HanziCode(uint16_t code)
{
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}
constexpr bool IsGbk3Code(uint16_t code)
{
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}
constexpr bool IsGbk4Code(uint16_t code)
{
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0 && trail != 0x7F;
}

// A keyed double-byte code is taken when it is a GB 2312 hanzi code, or a GBK/3 or GBK/4
// code whose table text is not "uu". Everything else is refused.
bool IsAcceptedGbkCode(uint16_t code, const PinyinSource& source);

// The pinyin of a GB 2312 hanzi from the block; empty when the code has none.
std::string_view BlockPinyin(const PinYinBlock& block, uint16_t code);

// The pinyin written in front of a character; empty when there is none.
std::string_view HostPinyin(uint16_t code, const PinyinSource& source);

// Codes entry text (screen GBK, CR LF between rows) for the host: each double-byte
// character becomes its pinyin, ESC SO, its two bytes, ESC SI; a lone high byte a blank;
// everything else stays.
void EncodeHostText(std::string_view gbk, const PinyinSource& source, bool withPinyin,
                    std::string& out);

// Splits one host frame into what lands on the screen. A leading SOH with its three address
// bytes and a leading STX are passed over; ETX ends the frame. Never reads past `length`.
class HostFrameReader {
public:
    enum class Kind {
        Cell,    // one byte for one cell: printable ASCII or a mark (16, 127, 28, 29)
        Pair,    // a double-byte character
        Blank,   // a byte that cannot stand alone (a dangling lead byte, 0x80, 0xFF)
        LineEnd, // CR LF, CR or LF
        End,
    };
    struct Token {
        Kind kind;
        unsigned char first;
        unsigned char second;
    };

    HostFrameReader(const unsigned char* data, int length);

    // The frame opens with ESC "F": a full-screen form.
    bool IsForm() const { return m_form; }
    Token Next();

    // The next byte is printable ASCII (0x20 to 0x7E): a run of cells that TakeRun can
    // hand over in one step.
    bool AtPrintable() const
    {
        return m_pos < m_length && m_data[m_pos] >= 0x20 && m_data[m_pos] < 0x7F;
    }
    // Takes up to `most` bytes of printable ASCII from the reading place, as that many Cell
    // tokens would, and returns where they start; `count` is how many were taken.
    const unsigned char* TakeRun(int most, int& count)
    {
        const unsigned char* run = m_data + m_pos;
        const int end = m_length - m_pos < most ? m_length : m_pos + most;
        int at = m_pos;
        while (at < end && m_data[at] >= 0x20 && m_data[at] < 0x7F)
            ++at;
        count = at - m_pos;
        if (count > 0)
            m_shifted = false; // a byte that is no lead ends a shift
        m_pos = at;
        return run;
    }

private:
    const unsigned char* m_data;
    int m_length;
    int m_pos = 0;
    bool m_form = false;
    bool m_shifted = false;
};

// Inline, so a painter's loop over the tokens pays no call a byte.
inline HostFrameReader::Token HostFrameReader::Next()
{
    while (m_pos < m_length) {
        const unsigned char b = m_data[m_pos];
        const bool hasNext = m_pos + 1 < m_length;
        const unsigned char next = hasNext ? m_data[m_pos + 1] : 0;
        if (m_shifted) {
            if (b == kEsc && next == kShiftIn) {
                m_shifted = false;
                m_pos += 2;
                continue;
            }
            if (!platform::IsGbkLeadByte(b))
                m_shifted = false; // a shift without its shift-in ends at the first non-lead
        }
        if (platform::IsGbkLeadByte(b)) {
            if (hasNext && platform::IsGbkTrailByte(next)) {
                m_pos += 2;
                return {Kind::Pair, b, next};
            }
            ++m_pos;
            return {Kind::Blank, ' ', 0};
        }
        switch (b) {
        case kEsc: // ESC SO shifts to double-byte text, ESC SI back; another ESC is dropped
            if (next == kShiftOut) {
                m_shifted = true;
                m_pos += 2;
            } else if (next == kShiftIn) {
                m_pos += 2;
            } else {
                ++m_pos;
            }
            continue;
        case kEtx:
            m_pos = m_length;
            return {Kind::End, 0, 0};
        case '\r':
            m_pos += (next == '\n') ? 2 : 1;
            return {Kind::LineEnd, 0, 0};
        case '\n':
            ++m_pos;
            return {Kind::LineEnd, 0, 0};
        case 0x80:
        case 0xFF:
            ++m_pos;
            return {Kind::Blank, ' ', 0};
        default:
            break;
        }
        ++m_pos;
        if ((b >= 0x20 && b < 0x7F) || b == 16 || b == 127 || b == 28 || b == 29)
            return {Kind::Cell, b, 0};
        // other control bytes take no cell
    }
    return {Kind::End, 0, 0};
}

} // namespace inputengine
