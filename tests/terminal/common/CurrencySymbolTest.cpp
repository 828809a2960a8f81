#include "terminal/common/CurrencySymbol.h"
#include "terminal/common/InterfaceLanguage.h"

#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Hex;
using testsupport::ToHex;

const std::string kYuan = Hex("A3 A4");      // "￥"
const std::string kYen = "J" + Hex("A3 A4"); // "J￥"

struct CurrencyCase {
    const char* name;
    InterfaceLanguage language;
    std::string code;
    std::string expected;
};

class CurrencySymbolTest : public testing::TestWithParam<CurrencyCase> {
protected:
    void SetUp() override
    {
        static const KavloStringEntry strings[] = {{451, "\xA3\xA4"}, {455, "J\xA3\xA4"}};
        platform::InstallLanguageTables("Currency", strings);
        SetInterfaceLanguage(GetParam().language);
    }
    void TearDown() override
    {
        SetInterfaceLanguage(kLanguageSimplifiedChinese);
        platform::UnloadLanguageModule();
    }
};

TEST_P(CurrencySymbolTest, GivesTheSymbol)
{
    EXPECT_EQ(ToHex(CurrencySymbolOf(GetParam().code)), ToHex(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrencySymbolTest,
    testing::Values(
        CurrencyCase{"ChineseCny", kLanguageSimplifiedChinese, "CNY", kYuan},
        CurrencyCase{"ChineseUnknown", kLanguageSimplifiedChinese, "XYZ", kYuan},
        CurrencyCase{"ChineseEmpty", kLanguageSimplifiedChinese, "", kYuan},
        CurrencyCase{"ChineseLowerCaseIsUnknown", kLanguageSimplifiedChinese, "usd", kYuan},
        CurrencyCase{"ChineseUsd", kLanguageSimplifiedChinese, "USD", "$"},
        CurrencyCase{"ChineseEur", kLanguageSimplifiedChinese, "EUR", "\x80"},
        CurrencyCase{"ChineseGbp", kLanguageSimplifiedChinese, "GBP", Hex("A1 EA")},
        CurrencyCase{"ChineseJpy", kLanguageSimplifiedChinese, "JPY", kYen},
        CurrencyCase{"TraditionalCny", kLanguageTraditionalChinese, "CNY", kYuan},
        CurrencyCase{"EnglishCny", kLanguageEnglish, "CNY", ""},
        CurrencyCase{"EnglishJpy", kLanguageEnglish, "JPY", ""},
        CurrencyCase{"EnglishUnknown", kLanguageEnglish, "XYZ", kYuan},
        CurrencyCase{"EnglishEmpty", kLanguageEnglish, "", kYuan},
        CurrencyCase{"EnglishUsd", kLanguageEnglish, "USD", "$"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurrencySymbolModuleTest, YuanAndYenComeFromTheLanguageModule)
{
    static const KavloStringEntry strings[] = {{451, "RMB "}, {455, "JPY "}};
    platform::InstallLanguageTables("Other", strings);
    EXPECT_EQ(CurrencySymbolOf("CNY"), "RMB ");
    EXPECT_EQ(CurrencySymbolOf("XYZ"), "RMB ");
    EXPECT_EQ(CurrencySymbolOf("JPY"), "JPY ");
    platform::UnloadLanguageModule();
    EXPECT_EQ(CurrencySymbolOf("CNY"), "");
}

} // namespace
