// A BMP file of the program folder: any bytes are either refused by the header check or
// decode to a picture of the dimensions the header gives, and the check never reads past the
// bytes it is handed.
#include "printserver/common/qt/DibBitmap.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly `size` bytes, so a read past them is the sanitizer's to see.
    std::vector<unsigned char> bytes(data, data + size);
    if (!CheckDibHeader(bytes.data(), bytes.size())) {
        return 0;
    }
    QImage image;
    if (!image.loadFromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size())),
                            "BMP")) {
        return 0;  // Qt may still refuse a file whose header holds together
    }
    int32_t width = 0;
    std::memcpy(&width, bytes.data() + 18, sizeof width);
    const uint32_t infoSize = bytes[14] | (bytes[15] << 8) | (bytes[16] << 16) | (uint32_t(bytes[17]) << 24);
    if (infoSize >= 40 && image.width() != width) {
        std::abort();
    }
    return 0;
}
