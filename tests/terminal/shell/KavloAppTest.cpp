// Steps of the application object run alone, in this process.
#include "ShellTestSupport.h"

#include "terminal/records/FileOpertor.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/shell/ComServer.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/SplashWnd.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QImage>
#include <QKeyEvent>
#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace shelltest;

namespace {

struct LanguageCase {
    const char* name;
    const char* ini;  // the whole Kavlo3.ini, null for none
    const char* module;
    int curLang;
    const char* digit;  // string 47
};

class LanguageChoice : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, ModuleByCurLang)
{
    PlaceModule(KAVLO_TEST_TRACN, "KavloTraCn");
    if (GetParam().ini) {
        testsupport::WriteFile(ProgramFolder() + "/Kavlo3.ini", GetParam().ini);
    }
    SetInterfaceLanguage(2);
    CKavloApp app({});
    app.TakeProgramFolder();
    app.LoadResourceLibrary();
    EXPECT_EQ(platform::CurrentLanguageModule(), GetParam().module);
    EXPECT_EQ(app.CurLang(), GetParam().curLang);
    EXPECT_EQ(GetInterfaceLanguage(), GetParam().curLang);
    EXPECT_EQ(platform::LoadString(0xE000), "Kavlo 3");
    EXPECT_EQ(platform::LoadString(47), GetParam().digit);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, LanguageChoice,
    testing::Values(
        LanguageCase{"Missing", nullptr, "KavloCn", 0, "1"},
        LanguageCase{"Zero", "[MultiLanguage]\r\nCurLang=0\r\n", "KavloCn", 0, "1"},
        LanguageCase{"Negative", "[MultiLanguage]\r\nCurLang=-1\r\n", "KavloCn", 0, "1"},
        LanguageCase{"Seven", "[MultiLanguage]\r\nCurLang=7\r\n", "KavloCn", 0, "1"},
        LanguageCase{"Traditional", "[MultiLanguage]\r\nCurLang=1\r\n", "KavloTraCn", 1, "1"},
        LanguageCase{"English", "[multilanguage]\r\ncurlang=2\r\n", "KavloEn", 2, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* name;
    const char* cache;  // UpdateCache.ini, null for none
    const char* text;
    const char* number;
    const char* digits;
};

class Versions : public testing::TestWithParam<VersionCase> {};

TEST_P(Versions, FromTheUpdateCache)
{
    if (GetParam().cache) {
        testsupport::WriteFile(ProgramFolder() + "/UpdateCache.ini", GetParam().cache);
    }
    CKavloApp app({});
    app.TakeProgramFolder();
    EXPECT_EQ(app.GetVersionText(), GetParam().text);
    EXPECT_EQ(app.GetVersionNumber(), GetParam().number);
    EXPECT_EQ(app.GetVersionDigits(), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, Versions,
    testing::Values(
        VersionCase{"NoFile", nullptr, "3.9.0.0(build20140701)", "3.9.0.0", "3900"},
        VersionCase{"Cached", "[Version]\r\nClientVersion=3.9.8.10\r\nBuildDate=20200101\r\n",
                    "3.9.8.10(build20200101)", "3.9.8.10", "39810"},
        VersionCase{"OnlyVersion", "[Version]\r\nClientVersion=4.0\r\n", "4.0(build20140701)", "4.0", "40"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KavloApp, VersionsOfTheProgramAndOfTheRecordFileReachTheSettingsLibrary)
{
    testsupport::WriteFile(ProgramFolder() + "/UpdateCache.ini", "[Version]\r\nClientVersion=3.9.8.10\r\n");
    std::string data;
    ASSERT_TRUE(GetDataFolder(data));
    testsupport::WriteFile(data + "/kavlo.cfg", "{{VERSION,7}}\r\n3.9.4.0");
    CKavloApp app({"-KavloStartOuter"});
    app.TakeProgramFolder();
    FileOpertor::SetConfigHost(&app);
    app.HandVersionsToSettings();
    FileOpertor::SetConfigHost(nullptr);
    EXPECT_STREQ(GetAppVersion(), "3.9.8.10");
    EXPECT_STREQ(GetCfgVersion(), "3.9.4.0");
    std::filesystem::remove(ProgramFolder() + "/UpdateCache.ini");
    std::filesystem::remove(data + "/kavlo.cfg");
}

struct PrintSetupCase {
    const char* name;
    const char* content;  // prt.sav, null for none
    bool saved;
};

class PrinterSetupFile : public testing::TestWithParam<PrintSetupCase> {};

TEST_P(PrinterSetupFile, SavedOnlyWhenNotEmpty)
{
    SeedRegisteredPath();
    std::filesystem::remove(ProgramFolder() + "/prt.sav");
    if (GetParam().content) {
        testsupport::WriteFile(ProgramFolder() + "/prt.sav", GetParam().content);
    }
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    CKavloApp app({"-KavloStartOuter"});
    app.TakeProgramFolder();
    EXPECT_TRUE(app.CheckRegistered());
    EXPECT_EQ(app.PrinterSettingsSaved(), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, PrinterSetupFile,
    testing::Values(PrintSetupCase{"Missing", nullptr, false}, PrintSetupCase{"Empty", "", false},
                    PrintSetupCase{"Written", "x", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct OthersFlagCase {
    const char* name;
    int32_t value;  // OTHERS_INFO byte 20
    bool on;
};

class OthersFlagAfterShow : public testing::TestWithParam<OthersFlagCase> {};

TEST_P(OthersFlagAfterShow, OnOnlyForOne)
{
    OTHERS_INFO others{};
    GetOthers(&others);
    const OTHERS_INFO kept = others;
    others.Value[5] = GetParam().value;
    SetOthers(&others);
    CKavloApp app({"-KavloStartOuter"});
    app.ReloadAfterShow();
    EXPECT_TRUE(app.IsStarted());
    EXPECT_EQ(app.OthersFlag(), GetParam().on);
    EXPECT_EQ(app.Settings().others.Value[5], GetParam().value);  // read again after the frame
    SetOthers(&kept);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, OthersFlagAfterShow,
    testing::Values(OthersFlagCase{"One", 1, true}, OthersFlagCase{"Zero", 0, false},
                    OthersFlagCase{"Two", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwitchCase {
    const char* name;
    const char* commandLine;
    RegistrationSwitch expected;
};

class RegistrationWord : public testing::TestWithParam<SwitchCase> {};

TEST_P(RegistrationWord, OnlyAsTheLastWordAfterDashOrSlash)
{
    EXPECT_EQ(FindRegistrationSwitch(GetParam().commandLine), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, RegistrationWord,
    testing::Values(
        SwitchCase{"Dash", "-KavloStartOuter -RegServer", RegistrationSwitch::Register},
        SwitchCase{"SlashAnyCase", "-KavloStartOuter /uNrEgSeRvEr", RegistrationSwitch::Unregister},
        SwitchCase{"Alone", "/RegServer", RegistrationSwitch::Register},
        SwitchCase{"FollowedByMore", "-RegServer -Hide", RegistrationSwitch::None},
        SwitchCase{"NoDash", "-KavloStartOuter RegServer", RegistrationSwitch::None},
        SwitchCase{"LongerWord", "-RegServers", RegistrationSwitch::None},
        SwitchCase{"Empty", "", RegistrationSwitch::None}),
    [](const auto& info) { return std::string(info.param.name); });

struct AutomationCase {
    const char* name;
    std::vector<std::string> args;
    bool automation;
};

class AutomationSwitch : public testing::TestWithParam<AutomationCase> {};

TEST_P(AutomationSwitch, EmbeddingOrAutomation)
{
    CKavloApp app(GetParam().args);
    EXPECT_EQ(app.IsAutomationStart(), GetParam().automation);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, AutomationSwitch,
    testing::Values(AutomationCase{"Embedding", {"-KavloStartOuter", "-Embedding"}, true},
                    AutomationCase{"SlashAutomation", {"/Automation"}, true},
                    AutomationCase{"LowerCase", {"-automation"}, true},
                    AutomationCase{"LongerWord", {"-Embeddings"}, false},
                    AutomationCase{"NoSwitch", {"-KavloStartOuter"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct UKeyCase {
    const char* name;
    bool write;
    uint32_t value;
    bool on;
};

class UKeyFlag : public testing::TestWithParam<UKeyCase> {};

TEST_P(UKeyFlag, FromTheRegistry)
{
    if (GetParam().write) {
        platform::RegSetDWord(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\Settings\\UKey",
                              "enable", GetParam().value);
    }
    CKavloApp app({});
    app.ReadUKeyFlag();
    EXPECT_EQ(app.IsUKeyLogin(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(KavloApp, UKeyFlag,
    testing::Values(UKeyCase{"Missing", false, 0, false}, UKeyCase{"Zero", true, 0, false},
                    UKeyCase{"One", true, 1, true}, UKeyCase{"Other", true, 0x100, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KavloApp, SessionTitlesOfTheNinetyNineKeys)
{
    testsupport::WriteFile(ProgramFolder() + "/Kavlo3.ini",
                           "[Session Title]\r\n0000=A\r\n0100=B\r\n9800=C\r\n9900=D\r\n0001=E\r\n0200=\r\n");
    SessionTitles titles;
    titles.StartLoading(ProgramFolder() + "/Kavlo3.ini");
    titles.Wait();
    EXPECT_EQ(titles.Count(), 3u);
    EXPECT_EQ(titles.Find("0000").value_or("-"), "A");
    EXPECT_EQ(titles.Find("0100").value_or("-"), "B");
    EXPECT_EQ(titles.Find("9800").value_or("-"), "C");
    EXPECT_FALSE(titles.Find("9900"));
    EXPECT_FALSE(titles.Find("0200"));
}

TEST(KavloApp, ServerListKeepsOneEntryPerHostInOrder)
{
    CKavloApp app({});
    app.SetServerListText("c:3,b,a:1");
    EXPECT_EQ(app.GetServerListText(), "a:1,c:3");
    app.SetServerListText(" a:2 ,,");
    EXPECT_EQ(app.GetServerListText(), "a:2,c:3");
    app.SetListedServerPort("z", 9);
    app.SetListedServerPort("c", 4);
    EXPECT_EQ(app.GetServerListText(), "a:2,c:4");
}

struct SplashCase {
    const char* name;
    std::vector<std::string> args;
    const char* title;  // string 0xE000
    int showSplash;     // OTHERS_INFO byte 8
    bool shown;
};

class Splash : public testing::TestWithParam<SplashCase> {};

TEST_P(Splash, OnlyWithoutHideForTheExactTitleAndTheOption)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    const std::string picture = *platform::LoadPicture(132);
    const KavloStringEntry strings[] = {{0xE000, GetParam().title}};
    const KavloPicture pictures[] = {{132, reinterpret_cast<const unsigned char*>(picture.data()),
                                      static_cast<uint32_t>(picture.size())}};
    platform::LanguageExtras extras;
    extras.pictures = pictures;
    platform::InstallLanguageTables("Splash", strings, extras);

    CKavloApp app(GetParam().args);
    app.Settings().others.Value[2] = GetParam().showSplash;
    app.ShowSplash();
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_EQ(splash != nullptr, GetParam().shown);
    if (splash) {
        EXPECT_EQ(splash->DisplayTime(), 500);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_EQ(splash->size(), QSize(480, 300));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(splash, &key);
        EXPECT_TRUE(testsupport::WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
    }
}

INSTANTIATE_TEST_SUITE_P(KavloApp, Splash,
    testing::Values(SplashCase{"Shown", {"-KavloStartOuter"}, "Kavlo 3", 1, true},
                    SplashCase{"Hidden", {"-KavloStartOuter", "-Hide"}, "Kavlo 3", 1, false},
                    SplashCase{"OptionOff", {"-KavloStartOuter"}, "Kavlo 3", 0, false},
                    SplashCase{"OtherTitle", {"-KavloStartOuter"}, "Kavlo 3 ", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture decoded ahead is the one shown, pixel for pixel; one decoded ahead for another
// id is not taken for it.
TEST(KavloApp, SplashTakesThePictureDecodedAheadForItsId)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    const QImage expected = platform::LoadPixmap(132).toImage();
    ASSERT_FALSE(expected.isNull());
    for (const uint32_t ahead : {132u, 253u}) {
        CSplashWnd::DecodeAhead(ahead);
        CSplashWnd* splash = CSplashWnd::Create(132, 500, true);
        ASSERT_NE(splash, nullptr) << ahead;
        EXPECT_EQ(splash->size(), expected.size()) << ahead;
        EXPECT_EQ(splash->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32))
            << ahead;
        splash->close();
        EXPECT_TRUE(testsupport::WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
    }
}

TEST(KavloApp, SplashEndsByItselfOrOnAClick)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    ASSERT_NE(CSplashWnd::Create(132, 50, true), nullptr);
    EXPECT_TRUE(testsupport::WaitUntil([] { return CSplashWnd::Current() == nullptr; }, std::chrono::seconds(5)));
    CSplashWnd* splash = CSplashWnd::Create(132, 60000, true);
    ASSERT_NE(splash, nullptr);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(splash, &click);
    EXPECT_TRUE(testsupport::WaitUntil([] { return CSplashWnd::Current() == nullptr; }));
}

} // namespace
