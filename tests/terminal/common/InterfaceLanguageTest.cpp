#include "terminal/common/InterfaceLanguage.h"

#include <gtest/gtest.h>

namespace {

struct LanguageCase {
    const char* name;
    int curLang;
    InterfaceLanguage expected;
};

class InterfaceLanguageTest : public testing::TestWithParam<LanguageCase> {
protected:
    void TearDown() override { SetInterfaceLanguage(kLanguageSimplifiedChinese); }
};

TEST_P(InterfaceLanguageTest, TakesUnknownValuesAsSimplifiedChinese)
{
    // Start from a language other than the expected one, so a no-op setter cannot pass.
    SetInterfaceLanguage(GetParam().expected == kLanguageEnglish ? kLanguageTraditionalChinese
                                                                 : kLanguageEnglish);
    SetInterfaceLanguage(GetParam().curLang);
    EXPECT_EQ(GetInterfaceLanguage(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceLanguageTest,
    testing::Values(LanguageCase{"Simplified", 0, kLanguageSimplifiedChinese},
                    LanguageCase{"Traditional", 1, kLanguageTraditionalChinese},
                    LanguageCase{"English", 2, kLanguageEnglish},
                    LanguageCase{"Three", 3, kLanguageSimplifiedChinese},
                    LanguageCase{"Negative", -1, kLanguageSimplifiedChinese}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
