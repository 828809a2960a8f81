// The interface language and the stored-password key exist once per process: a module that
// links the same libraries sees what the program set.
#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/common/InterfaceLanguage.h"

#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(ProcessValues, AModuleSeesTheProgramsLanguageAndKey)
{
    void* module = dlopen(KAVLO_PROCESS_VALUES_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto language = reinterpret_cast<int (*)()>(dlsym(module, "ProbeInterfaceLanguage"));
    auto keyByte = reinterpret_cast<uint8_t (*)(int)>(dlsym(module, "ProbeStoredPasswordKeyByte"));
    ASSERT_NE(language, nullptr);
    ASSERT_NE(keyByte, nullptr);
    const auto defaultKey = builtinkeys::StoredPasswordKey();

    SetInterfaceLanguage(kLanguageEnglish);
    ASSERT_TRUE(builtinkeys::SetStoredPasswordKey("0123456789ABCDEF"));
    EXPECT_EQ(language(), kLanguageEnglish);
    EXPECT_EQ(keyByte(0), 0x01);
    EXPECT_EQ(keyByte(7), 0xEF);

    SetInterfaceLanguage(kLanguageTraditionalChinese);
    EXPECT_EQ(language(), kLanguageTraditionalChinese);

    SetInterfaceLanguage(kLanguageSimplifiedChinese);
    char hex[17];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02X", defaultKey[static_cast<size_t>(i)]);
    }
    ASSERT_TRUE(builtinkeys::SetStoredPasswordKey(hex));
    dlclose(module);
}

} // namespace
