#pragma once
// The city-code table read from the install folder's "city-pinyin.txt": 4999 records of
// "<code> <name>" and a letter index over their first letters. Stored byte for byte as callers
// expect it. No Qt; a call writes only into the block it is given.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavloglyph {

constexpr int kLetterCount = 26;
constexpr int kRecordCount = 5000;       // record 0 is the reader's sentinel
constexpr int kRecordSize = 50;
constexpr int kNameStart = 4;            // after the three-letter code and a space
constexpr int kNameEnd = kRecordSize - 1;// the last byte of a record stays a NUL
constexpr int kCodeLength = 3;

} // namespace kavloglyph

struct CityCodeBlock {
    // Per letter A..Z (little-endian): the number of its first record; after the letters
    // present, the end mark (record after the last line). For a last letter Z the end mark
    // is a 27th entry over the first two bytes of record 0.
    uint16_t LetterStart[kavloglyph::kLetterCount];
    // Record k: bytes 0-2 the code, 3 a space, 4.. the name ended by a NUL.
    char Records[kavloglyph::kRecordCount][kavloglyph::kRecordSize];
};

static_assert(sizeof(CityCodeBlock) == 250052);
static_assert(offsetof(CityCodeBlock, Records) == 52);

namespace kavloglyph {

// "<folder>/city-pinyin.txt".
std::string CityFilePath(const std::string& folder);

// Reads an open city file into the block: clears it, then reads at most 4999 lines. Names
// are converted to Big5 when `toBig5` is set. Every write stays inside its record and the
// index; reading stops at the end of the file.
void ReadCityFile(std::FILE* file, CityCodeBlock& block, bool toBig5);

// The same over bytes in memory (for tests and the fuzz target).
void ReadCityText(const std::string& text, CityCodeBlock& block, bool toBig5);

// The install folder from the registry value "path" of "SOFTWARE\Brimquell\Kavlo3\PWD"
// (cut at 255 bytes). On failure shows the message (string 116 or 115, GBK), sets *found to
// false and returns the message's text.
std::string GetInstallFolder(bool* found = nullptr);

// The whole of bCtrlCityCode: 1 when the city file was opened and read, 0 when it could not
// be opened (the cause is shown; the block is untouched).
int32_t LoadCityCodes(CityCodeBlock& block);

} // namespace kavloglyph
