/*
 * Loads a BMP picture in two stages, so that Qt's decoder gets only bytes whose headers have been
 * measured first. LoadFromFile compares the size field of the 14-byte file header with the real
 * file length, reads that many bytes and passes them to CheckDibHeader. That function follows the
 * layout from file header to info header, colour table and pixels, with its sums in 64 bits. A
 * failure at one step ends the load and leaves m_image null.
 */
#include "printserver/common/qt/DibBitmap.h"

#include "platform/Paths.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;  // the old header with 16-bit dimensions
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3;

uint32_t Le32(const unsigned char* p)
{
    // The top byte is widened before the shift: 128 or more, shifted by 24 as a promoted int,
    // would not fit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

bool CheckDibHeader(const unsigned char* bytes, size_t size)
{
    if (!bytes || size < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const uint64_t fileSize = Le32(bytes + 2);
    const uint64_t pixelOffset = Le32(bytes + 10);
    // The minimum of 26 bytes (14 + 12) keeps the reads of the shorter info header in bounds;
    // bytes beyond the declared size are ignored.
    if (fileSize < kFileHeaderSize + kCoreHeaderSize || size < fileSize) {
        return false;
    }
    const unsigned char* info = bytes + kFileHeaderSize;
    const uint64_t blockSize = fileSize - kFileHeaderSize;
    const uint64_t infoSize = Le32(info);

    int64_t width = 0, height = 0;
    unsigned planes = 0, bits = 0;
    uint64_t compression = kBiRgb, usedColours = 0, entrySize = 4;
    if (infoSize == kCoreHeaderSize) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        bits = Le16(info + 10);
        entrySize = 3;
    } else if (infoSize >= kInfoHeaderSize && infoSize <= blockSize) {
        // Signed, because a negative height marks a picture stored top row first.
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        bits = Le16(info + 14);
        compression = Le32(info + 16);
        usedColours = Le32(info + 32);
    } else {
        return false;
    }
    // In 64 bits even the lowest 32-bit height can be negated without overflow.
    const int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || width > CDibBitmap::kMaxSide || rows == 0 || rows > CDibBitmap::kMaxSide || planes != 1) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    // The colour table: the used-colours count, or every colour of the bit count.
    uint64_t start = infoSize;
    if (bits <= 8) {
        // A count of 0 means the full palette: 8 bits with 4-byte entries take 256 * 4 = 1024
        // bytes, so start becomes 1064 after a 40-byte header.
        const uint64_t colours = usedColours ? usedColours : (1u << bits);
        if (colours > (1u << bits)) {
            return false;
        }
        start += colours * entrySize;
    } else {
        // With bit fields, three 4-byte masks follow a 40-byte header; longer headers hold them
        // inside infoSize.
        start += usedColours * 4 + (compression == kBiBitFields && infoSize == kInfoHeaderSize ? 12 : 0);
    }
    // start counts from the end of the file header, pixelOffset from the start of the file; the
    // last test also keeps the subtraction below from wrapping.
    if (start > blockSize || pixelOffset > fileSize || pixelOffset < kFileHeaderSize + infoSize) {
        return false;
    }
    // Qt reads the pixels from the header's offset; both starts must leave room for them.
    const uint64_t dataStart = std::max(start, pixelOffset - kFileHeaderSize);
    switch (compression) {
    case kBiRgb:
    case kBiBitFields: {
        if (compression == kBiBitFields && bits != 16 && bits != 32) {
            return false;
        }
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
        // words, so 32 bytes.
        const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
        return dataStart + stride * static_cast<uint64_t>(rows) <= blockSize;
    }
    case kBiRle8:
        // The length of run-length data does not follow from the dimensions, so only a first byte
        // can be required.
        return bits == 8 && dataStart < blockSize;
    case kBiRle4:
        return bits == 4 && dataStart < blockSize;
    default:
        return false;
    }
}

bool CDibBitmap::LoadFromFile(const std::string& path)
{
    m_image = QImage();
    std::ifstream file(platform::ToLinuxPath(path), std::ios::binary);
    if (!file) {
        return false;
    }
    unsigned char header[kFileHeaderSize];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) {
        return false;
    }
    if (header[0] != 'B' || header[1] != 'M') {
        return false;
    }
    const uint32_t fileSize = Le32(header + 2);
    // Refuse a size the file does not have before anything is allocated for it.
    file.seekg(0, std::ios::end);
    const std::streamoff actualSize = file.tellg();
    file.seekg(static_cast<std::streamoff>(kFileHeaderSize), std::ios::beg);
    if (fileSize < kFileHeaderSize + kCoreHeaderSize || actualSize < 0 ||
        static_cast<uint64_t>(actualSize) < fileSize) {
        return false;
    }
    // Read no more than the header says, and refuse a file shorter than it says.
    std::vector<unsigned char> bytes(header, header + kFileHeaderSize);
    bytes.resize(fileSize);
    if (!file.read(reinterpret_cast<char*>(bytes.data() + kFileHeaderSize), fileSize - kFileHeaderSize)) {
        return false;
    }
    if (!CheckDibHeader(bytes.data(), bytes.size())) {
        return false;
    }
    // fromRawData does not copy, so bytes must outlive the decoding, which ends within this call.
    if (!m_image.loadFromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size())),
                            "BMP")) {
        m_image = QImage();
        return false;
    }
    return !m_image.isNull();
}
