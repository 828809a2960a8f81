#include "terminal/common/qt/Fonts.h"

#include <gtest/gtest.h>

namespace {

struct FontCase {
    const char* name;
    const char* face;
    int height;
    bool bold;
    int expectedPixelSize; // kDefaultSize: Qt's default size stands
};

constexpr int kDefaultSize = 0;

class CreateSimpleFontTest : public testing::TestWithParam<FontCase> {};

TEST_P(CreateSimpleFontTest, SetsFaceHeightAndWeightOnly)
{
    const FontCase& c = GetParam();
    const QFont font = CreateSimpleFont(QString::fromUtf8(c.face), c.height, c.bold);
    EXPECT_EQ(font.family(), QString::fromUtf8(c.face));
    if (c.expectedPixelSize == kDefaultSize) {
        EXPECT_EQ(font.pixelSize(), QFont().pixelSize());
        EXPECT_EQ(font.pointSizeF(), QFont().pointSizeF());
    } else {
        EXPECT_EQ(font.pixelSize(), c.expectedPixelSize);
    }
    EXPECT_EQ(font.weight(), c.bold ? QFont::Bold : QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateSimpleFontTest,
    testing::Values(FontCase{"BoldNegativeHeight", "SimSun", -12, true, 12},
                    FontCase{"NormalPositiveHeight", "Courier New", 16, false, 16},
                    FontCase{"ZeroHeightKeepsDefault", "Tahoma", 0, false, kDefaultSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateArialFontTest, UsesArial)
{
    const QFont font = CreateArialFont(-14, true);
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Bold);
}

} // namespace
