#pragma once
// A screen colour as the painting side stores it: 0x00BBGGRR (red in the low byte). The
// colour texts of TDE objects ("0xRRGGBB", red first) are a different thing and never this
// type, so the two byte orders cannot be mixed up silently.

#include <cstdint>

namespace colorscreen {

class ColorRef {
public:
    constexpr ColorRef() = default;
    constexpr explicit ColorRef(uint32_t bgr) : m_bgr(bgr & 0xFFFFFFu) {}
    static constexpr ColorRef FromRgb(uint8_t red, uint8_t green, uint8_t blue)
    {
        return ColorRef(static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
                        (static_cast<uint32_t>(blue) << 16));
    }

    constexpr uint32_t Value() const { return m_bgr; }
    constexpr uint8_t Red() const { return static_cast<uint8_t>(m_bgr); }
    constexpr uint8_t Green() const { return static_cast<uint8_t>(m_bgr >> 8); }
    constexpr uint8_t Blue() const { return static_cast<uint8_t>(m_bgr >> 16); }

    friend constexpr bool operator==(ColorRef, ColorRef) = default;

private:
    uint32_t m_bgr = 0;
};

} // namespace colorscreen
