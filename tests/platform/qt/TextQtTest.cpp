#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::Hex;
using testsupport::ToHex;

namespace {

struct QtTextCase {
    const char* name;
    std::string gbk;
    QString text;
};

class GbkQString : public testing::TestWithParam<QtTextCase> {};

TEST_P(GbkQString, BothWays)
{
    EXPECT_EQ(platform::GbkToQString(GetParam().gbk), GetParam().text);
    EXPECT_EQ(ToHex(platform::QStringToGbk(GetParam().text)), ToHex(GetParam().gbk));
}

INSTANTIATE_TEST_SUITE_P(TextQt, GbkQString,
    testing::Values(
        QtTextCase{"Ascii", "PEK SHA", QStringLiteral("PEK SHA")},
        QtTextCase{"Hanzi", Hex("C4 E3 BA C3"), QString::fromUtf8("你好")},
        QtTextCase{"BarTrailByte", Hex("81 7C"), QString::fromUtf8("亅")},
        QtTextCase{"MixedWithNulInside", Hex("41 00 B1 B1"), QString::fromUtf8("A\0北", 5)},
        QtTextCase{"Empty", "", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextQt, WhatDoesNotConvertIsMarkedNotDropped)
{
    // A character outside the BMP is one surrogate pair in a QString and one replacement.
    EXPECT_EQ(platform::QStringToGbk(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), "a?b");
    EXPECT_EQ(platform::QStringToGbk(QString::fromUtf8("a\xF0\x9F\x98\x80"), '_'), "a_");
    // Bytes that are not GBK: one U+FFFD each, the rest kept.
    EXPECT_EQ(platform::GbkToQString(Hex("41 FF 42")), QString::fromUtf8("A\xEF\xBF\xBD" "B"));
    EXPECT_EQ(platform::GbkToQString(Hex("42 B1")), QString::fromUtf8("B\xEF\xBF\xBD"));
}

} // namespace
