// BMP files of 1, 8 and 24 bits written by Qt, and damaged copies of them.
#include "printserver/common/qt/DibBitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>

namespace {

// A 19 x 5 picture (odd width, so rows carry padding) in the given format, saved as BMP;
// with `greys` its second row holds 19 shades, so an indexed picture needs 8 bits.
std::string WriteBmp(const std::string& name, QImage::Format format, bool greys = false)
{
    QImage image(19, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(18, 4, qRgb(0, 0, 0));
    for (int x = 0; greys && x < 19; ++x) {
        image.setPixel(x, 1, qRgb(10 + 10 * x, 10 + 10 * x, 10 + 10 * x));
    }
    const QImage converted = image.convertToFormat(format);
    const std::string path = testsupport::MakeTempFolder("bmp") + "/" + name + ".bmp";
    EXPECT_TRUE(converted.save(QString::fromStdString(path), "BMP"));
    return path;
}

struct DepthCase {
    const char* name;
    QImage::Format format;
    bool greys;
    int bits;
};

class DibBitmapDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(DibBitmapDepth, LoadsWithItsDimensionsAndPixels)
{
    const std::string path = WriteBmp(GetParam().name, GetParam().format, GetParam().greys);
    const std::string bytes = testsupport::ReadFile(path);
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), GetParam().bits);

    CDibBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(path));
    EXPECT_EQ(bitmap.Width(), 19);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.Image().pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap.Image().pixel(18, 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap.Image().pixel(9, 2) & 0xFFFFFF, 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(DibBitmap, DibBitmapDepth,
    testing::Values(DepthCase{"Mono", QImage::Format_Mono, false, 1},
                    DepthCase{"SixteenColours", QImage::Format_Indexed8, false, 4},
                    DepthCase{"Indexed", QImage::Format_Indexed8, true, 8},
                    DepthCase{"Rgb", QImage::Format_RGB888, true, 24}),
    [](const auto& info) { return std::string(info.param.name); });

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

struct DamageCase {
    const char* name;
    std::function<void(std::string&)> damage;
};

class DibBitmapDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(DibBitmapDamaged, LoadsNothing)
{
    const std::string good = testsupport::ReadFile(WriteBmp("good", QImage::Format_RGB888));
    std::string bytes = good;
    GetParam().damage(bytes);
    const std::string path = testsupport::MakeTempFolder("damaged") + "/damaged.bmp";
    testsupport::WriteFile(path, bytes);

    EXPECT_FALSE(CheckDibHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    CDibBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadFromFile(path));
    EXPECT_TRUE(bitmap.IsNull());
}

INSTANTIATE_TEST_SUITE_P(DibBitmap, DibBitmapDamaged,
    testing::Values(
        DamageCase{"Empty", [](std::string& b) { b.clear(); }},
        DamageCase{"ShortHeader", [](std::string& b) { b.resize(13); }},
        DamageCase{"NotBm", [](std::string& b) { b[0] = 'P'; }},
        DamageCase{"Truncated", [](std::string& b) { b.resize(b.size() - 10); }},
        DamageCase{"SizeFarPastTheFile", [](std::string& b) { Put32(b, 2, 0x7FFFFFF0); }},
        DamageCase{"WiderThanItsPixels", [](std::string& b) { Put32(b, 18, 70); }},
        DamageCase{"TallerThanItsPixels", [](std::string& b) { Put32(b, 22, 5000); }},
        DamageCase{"PixelsPastTheEnd", [](std::string& b) { Put32(b, 10, static_cast<uint32_t>(b.size()) + 1); }},
        DamageCase{"InfoHeaderPastTheEnd", [](std::string& b) { Put32(b, 14, 4000); }},
        DamageCase{"HugeColourTable", [](std::string& b) { Put32(b, 46, 0x40000000); }},
        DamageCase{"NoBitCount", [](std::string& b) { b[28] = 0; b[29] = 0; }},
        DamageCase{"Jpeg", [](std::string& b) { Put32(b, 30, 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibBitmap, MissingFileLoadsNothing)
{
    CDibBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadFromFile(testsupport::TempRoot() + "/none.bmp"));
    EXPECT_FALSE(bitmap.LoadFromFile(""));
}

TEST(DibBitmap, BytesPastTheHeadersSizeAreNotRead)
{
    // A file longer than its header says still loads: only the stated size is read.
    std::string bytes = testsupport::ReadFile(WriteBmp("long", QImage::Format_RGB888));
    bytes += std::string(100, '\x55');
    const std::string path = testsupport::MakeTempFolder("long") + "/long.bmp";
    testsupport::WriteFile(path, bytes);
    CDibBitmap bitmap;
    EXPECT_TRUE(bitmap.LoadFromFile(path));
    EXPECT_EQ(bitmap.Size(), QSize(19, 5));
}

} // namespace
