#include "platform/Module.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

namespace {

// A program folder of the test's own holding a copy of the sample module.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::UseTempProgramFolder();
        std::filesystem::copy_file(KAVLO_SAMPLE_MODULE, m_folder + "/libKavloSampleModule.so");
    }
    std::string m_folder;
};

TEST_F(ModuleTest, LoadsFromTheProgramFolderAndResolvesExports)
{
    for (const char* name : {"KavloSampleModule", "KavloSampleModule.dll", "KavloSampleModule.DLL"}) {
        Module module(name);
        ASSERT_TRUE(module.IsLoaded()) << name << ": " << module.Error();
        EXPECT_EQ(module.Path(), m_folder + "/libKavloSampleModule.so");
        auto* add = module.Get<int(int, int)>("SampleAdd");
        ASSERT_NE(add, nullptr) << module.Error();
        EXPECT_EQ(add(40, 2), 42);
        EXPECT_EQ(module.Symbol("NoSuchExport"), nullptr);
        EXPECT_NE(module.Error().find("no export \"NoSuchExport\""), std::string::npos) << module.Error();
    }
}

TEST_F(ModuleTest, FallsBackToTheFolderOfThePlatformLibrary)
{
    Module module("KavloPlatform");
    ASSERT_TRUE(module.IsLoaded()) << module.Error();
    EXPECT_EQ(std::filesystem::canonical(module.Path()), std::filesystem::canonical(KAVLO_PLATFORM_LIBRARY));
    std::vector<std::string> folders = ModuleFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], m_folder);
}

TEST_F(ModuleTest, CallsByHandleReportTheirErrors)
{
    ModuleHandle module = LoadLibrary("KavloSampleModule");
    ASSERT_NE(module, nullptr) << ModuleError();
    auto* add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "SampleAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(1, 2), 3);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_NE(ModuleError().find("no export \"Missing\""), std::string::npos) << ModuleError();
    FreeLibrary(module);
    EXPECT_EQ(LoadLibrary("NoSuchModule"), nullptr);
    EXPECT_NE(ModuleError().find("libNoSuchModule.so"), std::string::npos) << ModuleError();
}

struct FailCase {
    const char* name;
    const char* module;
    const char* fileContent; // written to the program folder as lib<module>.so when set
    const char* error;
};

const FailCase kFailCases[] = {
    {"Missing", "KavloAbsentModule", nullptr, "module \"KavloAbsentModule\" not found: no libKavloAbsentModule.so in "},
    {"NotALibrary", "Broken", "this is no shared object", "cannot load module \"Broken\": "},
    {"ParentFolder", "../KavloSampleModule", nullptr, "bad module name"},
    {"Path", "/tmp/x", nullptr, "bad module name"},
    {"Empty", "", nullptr, "bad module name"},
};

class ModuleFailure : public ModuleTest, public testing::WithParamInterface<FailCase> {};

TEST_P(ModuleFailure, SaysWhy)
{
    const FailCase& c = GetParam();
    if (c.fileContent) {
        testsupport::WriteFile(m_folder + "/lib" + c.module + ".so", c.fileContent);
    }
    Module module(c.module);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_NE(module.Error().find(c.error), std::string::npos) << module.Error();
    if (c.fileContent) {
        // The loader's own text follows, naming the file.
        EXPECT_NE(module.Error().find(m_folder + "/libBroken.so"), std::string::npos) << module.Error();
    }
    if (std::string(c.name) == "Missing") {
        EXPECT_NE(module.Error().find(m_folder), std::string::npos) << module.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(Module, ModuleFailure, testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
