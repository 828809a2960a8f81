// Any city file, read both ways: every write must stay inside the block, and every record
// must keep a NUL by its last byte.
#include "codetables/CityCode.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto block = std::make_unique<CityCodeBlock>();
    for (bool toBig5 : {false, true}) {
        kavloglyph::ReadCityText(text, *block, toBig5);
        for (int k = 1; k < kavloglyph::kRecordCount; ++k)
            if (block->Records[k][kavloglyph::kNameEnd] != '\0')
                std::abort();
    }
    return 0;
}
