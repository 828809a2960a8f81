// The BSP conversion stand-in loaded by name: the text's bytes with their form feed.
#include "outside/BspSpool/BspSpool.h"

#include "platform/Module.h"

#include <gtest/gtest.h>

namespace {

struct BspCase {
    const char* name;
    std::string text;
    std::string bytes;
};

class BspSpoolConvert : public testing::TestWithParam<BspCase> {};

TEST_P(BspSpoolConvert, HandsTheTextThrough)
{
    platform::Module module("BspSpool");
    auto* convert = module.Get<BspSpoolFunction>("BspSpool");
    auto* release = module.Get<BspSpoolFreeFunction>("BspSpoolFree");
    ASSERT_TRUE(convert && release) << module.Error();
    unsigned char* block = nullptr;
    int count = -1;
    const std::string& text = GetParam().text;
    EXPECT_EQ(convert(text.data(), &block, static_cast<int>(text.size()), &count, 5, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(count)), GetParam().bytes);
    EXPECT_EQ(block == nullptr, GetParam().bytes.empty());
    release(block);
}

INSTANTIATE_TEST_SUITE_P(BspSpool, BspSpoolConvert,
    testing::Values(BspCase{"WithFormFeed", "AB\r\nC\f", "AB\r\nC\f"}, BspCase{"FormFeedAdded", "AB", "AB\f"},
                    BspCase{"Empty", "", ""}, BspCase{"Gbk", "\xD6\xD0\f", "\xD6\xD0\f"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BspSpool, MissingOutputArgumentsAreRefused)
{
    platform::Module module("BspSpool");
    auto* convert = module.Get<BspSpoolFunction>("BspSpool");
    ASSERT_TRUE(convert);
    int count = 0;
    EXPECT_EQ(convert("A", nullptr, 1, &count, 5, 0), -1);
}

} // namespace
