#pragma once
// Screen fixtures: 24 lines of at most 80 columns, one line per screen row, shorter lines
// filled with blanks. Bytes 16, 28 and 29 (and any other byte) are written "\x10", "\x1C",
// "\x1D"; "\\" is a backslash; everything else, GBK Chinese included, stands as it is.
// Header only, so fuzz targets read their seeds the way the tests read them.

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

constexpr int kFixtureRows = 24;
constexpr int kFixtureColumns = 80;

inline int FixtureHexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The 1920 screen bytes of a fixture text. A fixture that is not 24 rows of at most 80
// columns sets `error` (when given); the bytes are still made, cut and filled to size.
inline std::string DecodeScreenFixture(std::string_view text, std::string* error = nullptr)
{
    std::string screen;
    int rows = 0;
    size_t pos = 0;
    while (pos < text.size() && rows < kFixtureRows) {
        std::string row;
        while (pos < text.size() && text[pos] != '\n') {
            char c = text[pos++];
            if (c == '\\' && pos < text.size() && text[pos] == '\\') {
                ++pos;
            } else if (c == '\\' && pos + 2 < text.size() && text[pos] == 'x' &&
                       FixtureHexDigit(text[pos + 1]) >= 0 && FixtureHexDigit(text[pos + 2]) >= 0) {
                c = static_cast<char>(FixtureHexDigit(text[pos + 1]) * 16 + FixtureHexDigit(text[pos + 2]));
                pos += 3;
            }
            row += c;
        }
        ++pos; // the line end
        if (row.size() > static_cast<size_t>(kFixtureColumns)) {
            if (error != nullptr) {
                *error = "row " + std::to_string(rows) + " has " + std::to_string(row.size()) + " columns";
            }
            row.resize(kFixtureColumns);
        }
        row.resize(kFixtureColumns, ' ');
        screen += row;
        ++rows;
    }
    if ((rows != kFixtureRows || pos < text.size()) && error != nullptr && error->empty()) {
        *error = "the fixture has " + std::to_string(rows) + " rows" + (pos < text.size() ? " and more" : "");
    }
    screen.resize(kFixtureRows * kFixtureColumns, ' ');
    return screen;
}

} // namespace testsupport
