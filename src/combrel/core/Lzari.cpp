/*
 * Compresses and expands byte blocks by replacing repeated strings with a length and a position
 * (LZSS) and writing these and the literals with an arithmetic coder. Compress finds the longest
 * earlier match in binary search trees over a ring buffer, encodes it, then slides the window.
 * UnCompress runs the same models and window in the same order, so a change to one side needs its
 * counterpart in the other. Both start with Reset and share the object's state, so an object does
 * one job at a time.
 */
#include "combrel/core/Lzari.h"

#include <algorithm>
#include <cstring>

LZARI::LZARI()
{
    Reset();
}

void LZARI::Reset()
{
    m_low = 0;
    m_high = Q4;
    m_value = 0;
    m_shifts = 0;
    m_in = nullptr;
    m_inLength = m_inPos = 0;
    m_bitsRead = 0;
    // A zero mask makes the first GetBit load a byte; the put mask starts at the top bit because
    // bits are stored highest first.
    m_getBuffer = m_getMask = 0;
    m_putBuffer = 0;
    m_putMask = 128;
    m_matchPosition = m_matchLength = 0;
    m_out.clear();
    m_error.clear();
}

void LZARI::Release()
{
    Reset();
    // Clearing may keep the memory, so this asks for it back. Pointers handed out earlier are no
    // longer valid.
    m_out.shrink_to_fit();
}

// The cumulative tables run downwards: m_symCum[i] is the sum of the frequencies of the symbols
// above i, so m_symCum[0] is the total and starts at N_CHAR.
void LZARI::StartModel()
{
    m_symCum[N_CHAR] = 0;
    for (int sym = N_CHAR; sym >= 1; --sym) {
        int ch = sym - 1;
        m_charToSym[ch] = sym;
        m_symToChar[sym] = ch;
        m_symFreq[sym] = 1;
        m_symCum[sym - 1] = m_symCum[sym] + m_symFreq[sym];
    }
    // A sentinel: real frequencies are at least 1, so the backward search in UpdateModel stops at
    // symbol 1.
    m_symFreq[0] = 0;
    m_positionCum[N] = 0;
    for (int i = N; i >= 1; --i) {
        // Near positions get more weight and so shorter codes: 49 for i = 1 (10000 / 201), 25 for
        // i = 200. This table is not adapted later.
        m_positionCum[i - 1] = m_positionCum[i] + 10000 / (i + 200);
    }
}

void LZARI::UpdateModel(int sym)
{
    if (m_symCum[0] >= MAX_CUM) {
        uint32_t c = 0;
        for (int i = N_CHAR; i > 0; --i) {
            m_symCum[i] = c;
            // Adding 1 before halving keeps each frequency at 1 or more (1 stays 1, 5 becomes 3);
            // a zero would leave the symbol no interval.
            c += (m_symFreq[i] = (m_symFreq[i] + 1) >> 1);
        }
        m_symCum[0] = c;
    }
    int i = sym;
    // Frequencies must stay in falling order, so sym first trades places with the first symbol of
    // equal frequency. With 4, 2, 2, 2 for symbols 1 to 4, updating symbol 4 swaps it with symbol
    // 2 and gives 4, 3, 2, 2.
    while (m_symFreq[i] == m_symFreq[i - 1]) {
        --i;
    }
    if (i < sym) {
        int chI = m_symToChar[i], chSym = m_symToChar[sym];
        m_symToChar[i] = chSym;
        m_symToChar[sym] = chI;
        m_charToSym[chI] = sym;
        m_charToSym[chSym] = i;
    }
    m_symFreq[i]++;
    while (--i >= 0) {
        m_symCum[i]++;
    }
}

// The 256 slots above N are tree roots, one for each first byte. NIL in m_dad marks a position
// that is in no tree.
void LZARI::InitTree()
{
    for (int i = N + 1; i <= N + 256; ++i) {
        m_rson[i] = NIL;
    }
    for (int i = 0; i < N; ++i) {
        m_dad[i] = NIL;
    }
}

// Adds the string at r to its tree and, on the way down, leaves the longest match found in
// m_matchLength and m_matchPosition.
void LZARI::InsertNode(int r)
{
    int cmp = 1;
    const uint8_t* key = &m_textBuf[r];
    int p = N + 1 + key[0];
    m_rson[r] = m_lson[r] = NIL;
    m_matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (m_rson[p] != NIL) {
                p = m_rson[p];
            } else {
                m_rson[p] = r;
                m_dad[r] = p;
                return;
            }
        } else {
            if (m_lson[p] != NIL) {
                p = m_lson[p];
            } else {
                m_lson[p] = r;
                m_dad[r] = p;
                return;
            }
        }
        int i;
        // Strings in one tree share their first byte, so comparing starts at 1. The index p + i is
        // not wrapped, which is why Compress repeats the start of the ring behind its end.
        for (i = 1; i < F; ++i) {
            if ((cmp = key[i] - m_textBuf[p + i]) != 0) {
                break;
            }
        }
        if (i > THRESHOLD) {
            if (i > m_matchLength) {
                m_matchPosition = (r - p) & (N - 1);
                if ((m_matchLength = i) >= F) {
                    break;
                }
            } else if (i == m_matchLength) {
                // Of equally long matches the nearest is taken, as the position model gives it the
                // shorter code.
                int temp = (r - p) & (N - 1);
                if (temp < m_matchPosition) {
                    m_matchPosition = temp;
                }
            }
        }
    }
    // A full-length match: r takes p's place in the tree.
    m_dad[r] = m_dad[p];
    m_lson[r] = m_lson[p];
    m_rson[r] = m_rson[p];
    // The children may be NIL, so m_dad[NIL] is written too and NIL must be a valid index there.
    m_dad[m_lson[p]] = r;
    m_dad[m_rson[p]] = r;
    if (m_rson[m_dad[p]] == p) {
        m_rson[m_dad[p]] = r;
    } else {
        m_lson[m_dad[p]] = r;
    }
    m_dad[p] = NIL;
}

void LZARI::DeleteNode(int p)
{
    if (m_dad[p] == NIL) {
        return;
    }
    int q;
    if (m_rson[p] == NIL) {
        q = m_lson[p];
    } else if (m_lson[p] == NIL) {
        q = m_rson[p];
    } else {
        // With two children, the rightmost node of the left subtree takes p's place, which keeps
        // the tree's order.
        q = m_lson[p];
        if (m_rson[q] != NIL) {
            do {
                q = m_rson[q];
            } while (m_rson[q] != NIL);
            m_rson[m_dad[q]] = m_lson[q];
            m_dad[m_lson[q]] = m_dad[q];
            m_lson[q] = m_lson[p];
            m_dad[m_lson[p]] = q;
        }
        m_rson[q] = m_rson[p];
        m_dad[m_rson[p]] = q;
    }
    m_dad[q] = m_dad[p];
    if (m_rson[m_dad[p]] == p) {
        m_rson[m_dad[p]] = q;
    } else {
        m_lson[m_dad[p]] = q;
    }
    m_dad[p] = NIL;
}

void LZARI::PutBit(int bit)
{
    if (bit) {
        m_putBuffer |= m_putMask;
    }
    if ((m_putMask >>= 1) == 0) {
        m_out.push_back(static_cast<uint8_t>(m_putBuffer));
        m_putBuffer = 0;
        m_putMask = 128;
    }
}

void LZARI::FlushBitBuffer()
{
    // Seven zero bits push out a partly filled byte and add none when the last byte was just
    // completed.
    for (int i = 0; i < 7; ++i) {
        PutBit(0);
    }
}

void LZARI::Output(int bit)
{
    PutBit(bit);
    // Bits held back are the opposite of the one now settled: with m_shifts at 2, Output(0) writes
    // 0, 1, 1.
    for (; m_shifts > 0; --m_shifts) {
        PutBit(!bit);
    }
}

// Narrows the interval to [cum[upper + 1], cum[upper]) of cum[0] and shifts out the bits
// it has settled.
void LZARI::EncodeInterval(const uint32_t* cum, int upper)
{
    uint64_t range = m_high - m_low;
    // Both ends are computed from the old m_low, so m_high must be set first.
    m_high = m_low + static_cast<uint32_t>(range * cum[upper] / cum[0]);
    m_low += static_cast<uint32_t>(range * cum[upper + 1] / cum[0]);
    for (;;) {
        if (m_high <= Q2) {
            Output(0);
        } else if (m_low >= Q2) {
            Output(1);
            m_low -= Q2;
            m_high -= Q2;
        } else if (m_low >= Q1 && m_high <= Q3) {
            // The interval lies around the middle and the next bit is still open, so it is counted
            // for Output and the interval is widened.
            ++m_shifts;
            m_low -= Q1;
            m_high -= Q1;
        } else {
            break;
        }
        m_low += m_low;
        m_high += m_high;
    }
}

void LZARI::EncodeChar(int ch)
{
    int sym = m_charToSym[ch];
    EncodeInterval(m_symCum, sym - 1);
    // The model changes after coding, because the decoder can adapt only once it knows the symbol.
    UpdateModel(sym);
}

void LZARI::EncodePosition(int position)
{
    EncodeInterval(m_positionCum, position);
}

void LZARI::EncodeEnd()
{
    // The remaining interval holds a whole quarter just below or just above the middle. The bits
    // 01 or 10 name it, and the extra shift supplies the second of them.
    ++m_shifts;
    Output(m_low < Q1 ? 0 : 1);
    FlushBitBuffer();
}

int LZARI::GetBit()
{
    // Past the input the stream reads as zero bits; UnCompress tells whether the decoder
    // needed more of them than an honest stream's look-ahead.
    ++m_bitsRead;
    if ((m_getMask >>= 1) == 0) {
        m_getBuffer = m_inPos < m_inLength ? m_in[m_inPos] : 0;
        ++m_inPos;
        m_getMask = 128;
    }
    return (m_getBuffer & m_getMask) != 0;
}

// The table falls with its index; the result is the symbol with m_symCum[sym] <= x < m_symCum[sym
// - 1].
int LZARI::BinarySearchSym(uint32_t x) const
{
    int i = 1, j = N_CHAR;
    while (i < j) {
        int k = (i + j) / 2;
        if (m_symCum[k] > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    return i;
}

int LZARI::BinarySearchPos(uint32_t x) const
{
    int i = 1, j = N;
    while (i < j) {
        int k = (i + j) / 2;
        if (m_positionCum[k] > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    // Positions count from 0, and position p spans m_positionCum[p + 1] up to m_positionCum[p].
    return i - 1;
}

void LZARI::StartDecode()
{
    for (uint32_t i = 0; i < M + 2; ++i) {
        m_value = 2 * m_value + static_cast<uint32_t>(GetBit());
    }
}

// The decoder's side of EncodeInterval: narrows alike and shifts in the next bits.
void LZARI::DecodeInterval(const uint32_t* cum, int upper)
{
    uint64_t range = m_high - m_low;
    m_high = m_low + static_cast<uint32_t>(range * cum[upper] / cum[0]);
    m_low += static_cast<uint32_t>(range * cum[upper + 1] / cum[0]);
    for (;;) {
        if (m_low >= Q2) {
            m_value -= Q2;
            m_low -= Q2;
            m_high -= Q2;
        } else if (m_low >= Q1 && m_high <= Q3) {
            m_value -= Q1;
            m_low -= Q1;
            m_high -= Q1;
        } else if (m_high > Q2) {
            break;
        }
        // When m_high is at most Q2 the settled bit is 0, so nothing was subtracted before this
        // doubling.
        m_low += m_low;
        m_high += m_high;
        m_value = 2 * m_value + static_cast<uint32_t>(GetBit());
    }
}

int LZARI::DecodeChar()
{
    uint64_t range = m_high - m_low;
    // Scales the value back to a cumulative count; the + 1 and - 1 make up for the rounding down
    // when the interval was narrowed.
    int sym = BinarySearchSym(
        static_cast<uint32_t>((uint64_t(m_value - m_low + 1) * m_symCum[0] - 1) / range));
    DecodeInterval(m_symCum, sym - 1);
    int ch = m_symToChar[sym];
    UpdateModel(sym);
    return ch;
}

int LZARI::DecodePosition()
{
    uint64_t range = m_high - m_low;
    int position = BinarySearchPos(
        static_cast<uint32_t>((uint64_t(m_value - m_low + 1) * m_positionCum[0] - 1) / range));
    DecodeInterval(m_positionCum, position);
    return position;
}

// On success `out` points into this object and holds until it is used again or destroyed. Empty
// input gives just the length header.
bool LZARI::Compress(const uint8_t* in, size_t length, const uint8_t*& out, size_t& outLength)
{
    Reset();
    out = nullptr;
    outLength = 0;
    if (length > kMaxUncompressed) {
        m_error = "Length Error";
        return false;
    }
    const uint32_t textSize = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) {
        // The length goes first, lowest byte first: 300 is stored as 2C 01 00 00.
        m_out.push_back(static_cast<uint8_t>(textSize >> (8 * i)));
    }
    if (textSize > 0) {
        size_t inPos = 0;
        auto next = [&](int& c) {
            if (inPos >= length) {
                return false;
            }
            c = in[inPos++];
            return true;
        };
        StartModel();
        InitTree();
        int s = 0, r = N - F;
        // The decoder fills its window with the same spaces, so matches that reach back before the
        // input agree on both sides.
        std::memset(m_textBuf, ' ', N - F);
        int len = 0, c = 0;
        for (; len < F && next(c); ++len) {
            m_textBuf[r + len] = static_cast<uint8_t>(c);
        }
        for (int i = 1; i <= F; ++i) {
            InsertNode(r - i);
        }
        // Inserted last, because the match fields must describe the string at r when the loop
        // starts.
        InsertNode(r);
        do {
            if (m_matchLength > len) {
                // Near the end of the input a match may run into bytes that are not part of it.
                m_matchLength = len;
            }
            if (m_matchLength <= THRESHOLD) {
                m_matchLength = 1;
                EncodeChar(m_textBuf[r]);
            } else {
                // Lengths follow the byte values: the shortest match, THRESHOLD + 1, becomes code
                // 256.
                EncodeChar(255 - THRESHOLD + m_matchLength);
                EncodePosition(m_matchPosition - 1);
            }
            int lastMatchLength = m_matchLength;
            int i = 0;
            for (; i < lastMatchLength && next(c); ++i) {
                // The old string must leave its tree before its bytes are overwritten, since the
                // search compares through them.
                DeleteNode(s);
                m_textBuf[s] = static_cast<uint8_t>(c);
                if (s < F - 1) {
                    m_textBuf[s + N] = static_cast<uint8_t>(c);
                }
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            // With the input used up, the window still slides over the rest of the match, and len
            // falls until the outer loop ends.
            while (i++ < lastMatchLength) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) {
                    InsertNode(r);
                }
            }
        } while (len > 0);
        EncodeEnd();
    }
    outLength = m_out.size();
    // The closing zero is not counted in outLength.
    m_out.push_back(0);
    out = m_out.data();
    return true;
}

bool LZARI::UnCompress(const uint8_t* in, size_t length, const uint8_t*& out, size_t& outLength)
{
    Reset();
    out = nullptr;
    outLength = 0;
    if (in == nullptr || length < 4) {
        m_error = "Read Error";
        return false;
    }
    const uint32_t textSize =
        uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    if (textSize > kMaxUncompressed) {
        m_error = "Length Error";
        return false;
    }
    m_in = in + 4;
    m_inLength = length - 4;
    // An honest stream's decoder reads at most M + 2 - 2 bits beyond the encoder's last
    // bit (its look-ahead less the two closing bits); more means the stream was cut short.
    const uint64_t bitLimit = uint64_t(m_inLength) * 8 + (M + 2 - 2);
    std::vector<uint8_t> result;
    // The header's size alone does not decide the memory taken; the vector grows further when
    // needed.
    result.reserve(std::min<size_t>(textSize, m_inLength * 8 + 64));
    if (textSize > 0) {
        StartDecode();
        StartModel();
        std::memset(m_textBuf, ' ', N - F);
        int r = N - F;
        while (result.size() < textSize) {
            int c = DecodeChar();
            if (c < 256) {
                result.push_back(static_cast<uint8_t>(c));
                m_textBuf[r++] = static_cast<uint8_t>(c);
                r &= (N - 1);
            } else {
                int i = (r - DecodePosition() - 1) & (N - 1);
                int j = c - 255 + THRESHOLD;
                // Copied byte by byte because source and target may overlap: at distance 1, a
                // length of 5 repeats the last byte five times.
                for (int k = 0; k < j && result.size() < textSize; ++k) {
                    uint8_t b = m_textBuf[(i + k) & (N - 1)];
                    result.push_back(b);
                    m_textBuf[r++] = b;
                    r &= (N - 1);
                }
            }
            // Tested after each symbol, so a truncated stream fails here with `out` still null
            // instead of returning partial data.
            if (m_bitsRead > bitLimit) {
                m_error = "Data Error";
                m_out.clear();
                return false;
            }
        }
    }
    m_out = std::move(result);
    outLength = m_out.size();
    m_out.push_back(0);
    out = m_out.data();
    return true;
}
