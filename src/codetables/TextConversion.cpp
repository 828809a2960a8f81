#include "codetables/TextConversion.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

namespace kavloglyph {

namespace {

static_assert(std::endian::native == std::endian::little);

constexpr size_t kStepBytes = 32;
constexpr uint32_t kLeadBits = 0x55555555u; // bytes 0, 2, ..., 30 of a step

uint16_t LaneAt(const char* text)
{
    uint16_t lane;
    std::memcpy(&lane, text, 2);
    return lane;
}

void ConvertLane(const uint16_t* flat, const char* in, char* out)
{
    const uint16_t lane = flat[LaneAt(in)];
    std::memcpy(out, &lane, 2);
}

// Bit n set: byte n of the 32 is 0x80 or above.
uint32_t HighBytes(const char* text)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    return uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
}

} // namespace

void ConvertText(const uint16_t* flat, const char* in, size_t length, char* out)
{
    size_t i = 0;
    // A step looks at 32 bytes from a code boundary. Codes run from there as long as every
    // other byte is a lead (0x80 or above), whatever the trails; the byte that breaks the run
    // is a single byte.
    while (i + kStepBytes <= length) {
        const uint32_t high = HighBytes(in + i);
        const uint32_t breaks = ~high & kLeadBits;
        if (breaks == 0) {
            // Sixteen codes. Each is read before it is written and no two overlap, so `out`
            // may be `in`.
#pragma GCC unroll 16
            for (size_t k = 0; k < kStepBytes; k += 2)
                ConvertLane(flat, in + i + k, out + i + k);
            i += kStepBytes;
            continue;
        }
        const int codes = std::countr_zero(breaks) / 2;
        for (int k = 0; k < codes; ++k)
            ConvertLane(flat, in + i + 2 * k, out + i + 2 * k);
        i += size_t(2 * codes);
        // Then the single bytes up to the next lead, at least the one that broke the run.
        const uint64_t highAfter = uint64_t(high >> (2 * codes)) | uint64_t(1) << (32 - 2 * codes);
        const int singles = std::countr_zero(highAfter);
        for (int k = 0; k < singles; ++k) // mostly one or two: a line end
            out[i + k] = in[i + k];
        i += size_t(singles);
    }
    ConvertTextByCode(flat, in + i, length - i, out + i);
}

void ConvertTextByCode(const uint16_t* flat, const char* in, size_t length, char* out)
{
    size_t i = 0;
    while (i + 1 < length) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out[i] = in[i];
            ++i;
            continue;
        }
        ConvertLane(flat, in + i, out + i);
        i += 2;
    }
    if (i < length)
        out[i] = in[i];
}

} // namespace kavloglyph
