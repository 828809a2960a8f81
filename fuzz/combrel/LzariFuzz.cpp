// Decompresses the input as an LZARI stream from a heap copy of exactly its size, so ASan
// sees any read past it; a success must give exactly the stated length. Every tenth input
// is also compressed and must come back whole.
#include "combrel/core/Lzari.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) {
        std::memcpy(copy.get(), data, size);
    }
    LZARI coder;
    const uint8_t* out = nullptr;
    size_t n = 0;
    if (coder.UnCompress(copy.get(), size, out, n)) {
        const uint32_t stated = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                uint32_t(data[3]) << 24;
        if (n != stated || out[n] != 0) {
            std::abort();
        }
    } else if (out != nullptr || n != 0 || coder.Error().empty()) {
        std::abort();
    }
    if (size % 10 == 0) {
        LZARI packer;
        const uint8_t* packed = nullptr;
        size_t packedLength = 0;
        if (!packer.Compress(copy.get(), size, packed, packedLength)) {
            std::abort();
        }
        LZARI unpacker;
        if (!unpacker.UnCompress(packed, packedLength, out, n) || n != size ||
            (size && std::memcmp(out, data, size) != 0)) {
            std::abort();
        }
    }
    return 0;
}
