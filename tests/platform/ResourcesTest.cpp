#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

using testsupport::Hex;

namespace {

// A program folder of the test's own holding the test language module.
class LanguageModule : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::UseTempProgramFolder();
        Place(KAVLO_TEST_LANGUAGE_MODULE, "libKavloTestLanguage.so");
    }
    void TearDown() override { platform::UnloadLanguageModule(); }

    // Never overwrites: a loaded library must not change under its mapping.
    void Place(const std::string& from, const std::string& name)
    {
        std::filesystem::copy_file(from, m_folder + "/" + name,
                                   std::filesystem::copy_options::skip_existing);
    }

    std::string m_folder;
};

struct StringCase {
    const char* name;
    uint32_t id;
    std::string text;
    bool found;
};

class ModuleStrings : public LanguageModule, public testing::WithParamInterface<StringCase> {};

TEST_P(ModuleStrings, ById)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage")) << platform::LanguageModuleError();
    EXPECT_EQ(platform::CurrentLanguageModule(), "KavloTestLanguage");
    bool found = !GetParam().found;
    EXPECT_EQ(testsupport::ToHex(platform::LoadString(GetParam().id, &found)),
              testsupport::ToHex(GetParam().text));
    EXPECT_EQ(found, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Resources, ModuleStrings,
    testing::Values(
        StringCase{"Yuan", 451, Hex("A3 A4"), true},
        StringCase{"Yen", 455, "J" + Hex("A3 A4"), true},
        StringCase{"Hanzi", 409, Hex("C3 BB D3 D0 CF E0 B9 D8 C8 A8 CF DE"), true},
        StringCase{"Title", 0xE000, "Kavlo 3", true},
        StringCase{"EmptyButPresent", 20, "", true},
        StringCase{"Missing", 9999, "", false},
        StringCase{"IdZeroMissing", 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageModule, DialogTemplateIsCopiedOut)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    std::optional<platform::DialogTemplate> dialog = platform::LoadDialogTemplate(100);
    platform::UnloadLanguageModule();  // the copy must outlive the module
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, Hex("B5 C7 C2 BC"));
    EXPECT_EQ(dialog->fontFace, "DejaVu Sans");
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->cx, 227);
    EXPECT_EQ(dialog->cy, 146);
    ASSERT_EQ(dialog->controls.size(), 17u);
    const platform::DialogControl& edit = dialog->controls[2];
    EXPECT_EQ(edit.id, 1002u);
    EXPECT_EQ(edit.className, "EDIT");
    EXPECT_EQ(edit.style, platform::WS_VISIBLE | platform::WS_TABSTOP | platform::ES_PASSWORD);
    EXPECT_EQ((std::vector<int>{edit.x, edit.y, edit.cx, edit.cy}), (std::vector<int>{50, 25, 100, 14}));
    EXPECT_EQ(dialog->controls[3].text, "a\r\nb");
    EXPECT_FALSE(platform::LoadDialogTemplate(100)) << "unloaded";
}

// The menu as text: one line per item, indented by depth.
std::string MenuText(const std::vector<platform::MenuItem>& items, int depth = 0)
{
    std::string text;
    for (const platform::MenuItem& item : items) {
        text += std::string(depth * 2, ' ');
        text += item.separator ? "-" : item.text + (item.popup ? "" : " " + std::to_string(item.id));
        text += "\n" + MenuText(item.items, depth + 1);
    }
    return text;
}

TEST_F(LanguageModule, MenuToolbarAndPictureAreCopiedOut)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    std::optional<platform::MenuTemplate> menu = platform::LoadMenu(128);
    std::optional<platform::ToolbarTemplate> toolbar = platform::LoadToolbar(128);
    std::optional<std::string> picture = platform::LoadPicture(254);
    platform::UnloadLanguageModule();
    ASSERT_TRUE(menu && toolbar && picture);
    EXPECT_EQ(MenuText(menu->items),
              "&File\n"
              "  &New\tCtrl+N 57648\n"
              "  -\n"
              "  &Recent\n"
              "    One 57616\n"
              "  E&xit 57665\n"
              "&Help\n"
              "  &About 57664\n"
              "Log 32858\n");
    EXPECT_EQ(toolbar->buttonWidth, 16);
    EXPECT_EQ(toolbar->buttonHeight, 15);
    EXPECT_EQ(toolbar->commands, (std::vector<uint32_t>{57648, 0, 57664, 32858}));
    EXPECT_EQ(picture->rfind("/* XPM */", 0), 0u);
}

TEST_F(LanguageModule, MissingMenuToolbarPicture)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    EXPECT_FALSE(platform::LoadMenu(129));
    EXPECT_FALSE(platform::LoadToolbar(129));
    EXPECT_FALSE(platform::LoadPicture(132));
    platform::UnloadLanguageModule();
    EXPECT_FALSE(platform::LoadMenu(128));
}

TEST_F(LanguageModule, MissingTemplate)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    EXPECT_FALSE(platform::LoadDialogTemplate(101));
}

struct FailedLoadCase {
    const char* name;
    const char* module;
    const char* errorMentions;
};

class FailedLoad : public LanguageModule, public testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoad, KeepsTheCurrentModule)
{
    Place(KAVLO_PLATFORM_LIBRARY, "libNotLanguage.so");
    ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    EXPECT_FALSE(platform::LoadLanguageModule(GetParam().module));
    EXPECT_NE(platform::LanguageModuleError().find(GetParam().errorMentions), std::string::npos)
        << platform::LanguageModuleError();
    EXPECT_EQ(platform::CurrentLanguageModule(), "KavloTestLanguage");
    EXPECT_EQ(platform::LoadString(0xE000), "Kavlo 3");
}

INSTANTIATE_TEST_SUITE_P(Resources, FailedLoad,
    testing::Values(
        FailedLoadCase{"NoSuchFile", "KavloNowhere", "libKavloNowhere.so"},
        FailedLoadCase{"NoStringTable", "NotLanguage", "KavloStringTable"},
        FailedLoadCase{"PathInName", "../KavloTestLanguage", "bad module name"},
        FailedLoadCase{"BackslashInName", "x\\KavloTestLanguage", "bad module name"},
        FailedLoadCase{"EmptyName", "", "bad module name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageModule, ErrorClearedBySuccess)
{
    EXPECT_FALSE(platform::LoadLanguageModule("KavloNowhere"));
    EXPECT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
    EXPECT_EQ(platform::LanguageModuleError(), "");
}

TEST(LanguageTables, InstalledWithoutModule)
{
    const KavloStringEntry strings[] = {{1, "one"}, {2, nullptr}, {3, "three"}};
    platform::InstallLanguageTables("Small", strings);
    bool found = false;
    EXPECT_EQ(platform::CurrentLanguageModule(), "Small");
    EXPECT_EQ(platform::LoadString(3, &found), "three");
    EXPECT_TRUE(found);
    EXPECT_EQ(platform::LoadString(2, &found), "");
    EXPECT_FALSE(found) << "an entry without text is no string";

    platform::UnloadLanguageModule();
    EXPECT_EQ(platform::CurrentLanguageModule(), "");
    EXPECT_EQ(platform::LoadString(1, &found), "");
    EXPECT_FALSE(found);
}

TEST_F(LanguageModule, WorkerReadsWhileLanguageSwitches)
{
    const KavloStringEntry english[] = {{451, "CNY"}};
    platform::InstallLanguageTables("English", english);
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    std::thread reader([&] {
        while (!stop) {
            std::string text = platform::LoadString(451);
            if (text != Hex("A3 A4") && text != "CNY") {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloTestLanguage"));
        platform::InstallLanguageTables("English", english);  // frees the module
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

struct MulDivCase {
    const char* name;
    int a, b, c, expected;
};

class MulDivRounding : public testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivRounding, HalfAwayFromZero)
{
    EXPECT_EQ(platform::MulDiv(GetParam().a, GetParam().b, GetParam().c), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Resources, MulDivRounding,
    testing::Values(
        MulDivCase{"Exact", 8, 6, 4, 12},
        MulDivCase{"HalfUp", 7, 6, 4, 11},
        MulDivCase{"BelowHalf", 5, 13, 8, 8},
        MulDivCase{"AboveHalf", 3, 13, 8, 5},
        MulDivCase{"NegativeHalf", -7, 6, 4, -11},
        MulDivCase{"NegativeDivisor", 7, 6, -4, -11},
        MulDivCase{"WideProduct", 100000, 100000, 100000, 100000},
        MulDivCase{"ZeroDivisor", 5, 6, 0, -1},
        MulDivCase{"Overflow", INT_MAX, 2, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The strings of a module that is not current: read beside the current one, which stays.
TEST_F(LanguageModule, StringsOfAModuleThatIsNotCurrent)
{
    platform::InstallLanguageTables("Current", std::vector<KavloStringEntry>{{451, "current"}});
    platform::ModuleStrings other;
    EXPECT_FALSE(other.IsLoaded());
    EXPECT_EQ(other.String(451), "");
    ASSERT_TRUE(other.Load("KavloTestLanguage")) << other.Error();
    EXPECT_EQ(other.Name(), "KavloTestLanguage");
    EXPECT_EQ(platform::CurrentLanguageModule(), "Current");
    EXPECT_EQ(platform::LoadString(451), "current");
    bool found = false;
    EXPECT_EQ(other.String(451, &found), Hex("A3 A4"));
    EXPECT_TRUE(found);
    EXPECT_EQ(other.String(409), Hex("C3 BB D3 D0 CF E0 B9 D8 C8 A8 CF DE"));
    EXPECT_EQ(other.String(9999, &found), "");
    EXPECT_FALSE(found);

    platform::ModuleStrings copy = other;
    EXPECT_FALSE(other.Load("NoSuchLanguage"));
    EXPECT_FALSE(other.Error().empty());
    EXPECT_EQ(other.String(451), Hex("A3 A4")) << "a failed load keeps what was read";
    EXPECT_EQ(copy.String(451), Hex("A3 A4"));
}

} // namespace
