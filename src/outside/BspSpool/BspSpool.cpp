#include "outside/BspSpool/BspSpool.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kFormFeed = '\f';

} // namespace

extern "C" int BspSpool(const char* text, unsigned char** bytes, int textLength, int* byteCount, int, int)
{
    if (!bytes || !byteCount) {
        return -1;
    }
    *bytes = nullptr;
    *byteCount = 0;
    if (!text || textLength <= 0) {
        return 0;
    }
    const size_t length = static_cast<size_t>(textLength);
    const bool hasFormFeed = text[length - 1] == kFormFeed;
    const size_t size = length + (hasFormFeed ? 0 : 1);
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (!block) {
        return 0;
    }
    std::memcpy(block, text, length);
    if (!hasFormFeed) {
        block[length] = static_cast<unsigned char>(kFormFeed);
    }
    *bytes = block;
    *byteCount = static_cast<int>(size);
    return 0;
}

extern "C" void BspSpoolFree(unsigned char* bytes)
{
    std::free(bytes);
}
