#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct LocaleCase {
    const char* name;
    const char* locale;
    bool traditional;
};

class TraditionalChineseLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(TraditionalChineseLocale, FollowsLanguageAndTerritory)
{
    EXPECT_EQ(platform::IsTraditionalChineseLocale(GetParam().locale), GetParam().traditional);
}

INSTANTIATE_TEST_SUITE_P(
    Locale, TraditionalChineseLocale,
    testing::Values(LocaleCase{"Taiwan", "zh_TW.UTF-8", true},
                    LocaleCase{"HongKong", "zh_HK", true},
                    LocaleCase{"MacauWithModifier", "zh_MO@euro", true},
                    LocaleCase{"BareLanguage", "zh", true},
                    LocaleCase{"BareLanguageWithCodeset", "zh.UTF-8", true},
                    LocaleCase{"Mainland", "zh_CN.GBK", false},
                    LocaleCase{"Singapore", "zh_SG.UTF-8", false},
                    LocaleCase{"SingaporeWithModifier", "zh_SG@x", false},
                    LocaleCase{"OtherLanguageSameTerritory", "en_TW.UTF-8", false},
                    LocaleCase{"LanguagePrefixOnly", "zha_TW", false},
                    LocaleCase{"C", "C", false},
                    LocaleCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemLocale, TakesLcAllThenLcCtypeThenLang)
{
    setenv("LANG", "zh_TW.UTF-8", 1);
    setenv("LC_CTYPE", "zh_CN.UTF-8", 1);
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(platform::SystemLocaleName(), "zh_CN.UTF-8");
    EXPECT_FALSE(platform::IsTraditionalChineseSystem());

    unsetenv("LC_CTYPE");
    EXPECT_TRUE(platform::IsTraditionalChineseSystem());

    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_FALSE(platform::IsTraditionalChineseSystem());

    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_EQ(platform::SystemLocaleName(), "C");
}

} // namespace
