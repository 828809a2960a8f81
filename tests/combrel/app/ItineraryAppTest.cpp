// Start-up of the printing program: the language module by CurLang, the built-in tables,
// Qt's button texts, boxes, and one instance per desktop with two real processes.
#include "CombrelTestSupport.h"

#include "combrel/app/CombrelMessages.h"
#include "combrel/app/ItineraryApp.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <thread>

using namespace combreltest;

namespace {

const std::string kTitleCn = "\xB5\xE7\xD7\xD3\xBF\xCD\xC6\xB1\xB1\xA8\xCF\xFA\xC6\xBE\xD6\xA4+"
                             "\xD0\xD0\xB3\xCC\xB5\xA5+\xB1\xBE\xC6\xB1\xB4\xF2\xD3\xA1"; // 电子客票报销凭证+行程单+本票打印

// One start of the program: the ini text and what has to follow from it. `value` is the language
// in use after the start, which differs from CurLang when that is out of range, and `boxLanguage`
// is the id the boxes are shown with.
struct LanguageCase {
    const char* name;
    const char* ini; // nullptr: no file
    const char* module;
    int value;
    unsigned boxLanguage;
    const char* title; // UTF-8
    const char* saveButton;
};

class StartLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(StartLanguage, LoadsTheModuleCurLangNamesAndBoxesFollowIt)
{
    const LanguageCase& c = GetParam();
    // The modules and the ini file must be in the program folder before InitInstance, which picks
    // the language from them.
    PlaceLanguageModules();
    if (c.ini) {
        WriteIni(c.ini);
    }
    // Set up ahead of the application, so a box during the start would be recorded as well; the
    // count of one further down therefore also proves that the start showed none.
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    {
        CItineraryApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.LanguageModuleLoaded());
        EXPECT_EQ(platform::CurrentLanguageModule(), c.module);
        EXPECT_EQ(combrel::LanguageValue(), c.value);
        EXPECT_EQ(combrel::MessageLanguageId(combrel::LanguageValue()), c.boxLanguage);
        ASSERT_NE(app.MainFrame(), nullptr);
        EXPECT_TRUE(app.MainFrame()->isVisible());
        EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), c.title);
        // Most of the screen, not the panes' minimum; the panel at its own width beside the view.
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        // Whole-number arithmetic, as in the program: an area of 800 by 600 gives a frame of 600
        // by 450.
        EXPECT_EQ(app.MainFrame()->size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4));
        EXPECT_EQ(app.MainFrame()->GetLeftView()->width(), 270);

        combrel::ShowStringMessage(61289, platform::MB_OK | platform::MB_ICONWARNING);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, platform::LoadString(57344));
        EXPECT_EQ(boxes.Shown()[0].text, platform::LoadString(61289));
        EXPECT_EQ(boxes.Shown()[0].flags, platform::MB_OK | platform::MB_ICONWARNING);

        // The box buttons come from Qt's own translation of the language.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Save);
        EXPECT_EQ(box.button(QMessageBox::Save)->text().toStdString(), c.saveButton);
        app.ExitInstance();
    }
}

// CurLang 3 and -1 end up as language 0, just as 0 itself and a missing file do. The cases carry
// words as names because googletest allows no minus sign in them.
INSTANTIATE_TEST_SUITE_P(Startup, StartLanguage,
    testing::Values(
        LanguageCase{"Traditional", "[MultiLanguage]\r\nCurLang=1\r\n", "JourneyTraCn", 1, 1028,
                     "電子客票報銷憑證+行程單+本票打印", "儲存"},
        LanguageCase{"English", "[MultiLanguage]\r\nCurLang=2\r\n", "JourneyEn", 2, 1033,
                     "E-ticket Receipt + Itinerary + Ticket Printing", "Save"},
        LanguageCase{"Zero", "[MultiLanguage]\r\nCurLang=0\r\n", "JourneyCn", 0, 2052,
                     "电子客票报销凭证+行程单+本票打印", "保存"},
        LanguageCase{"Three", "[MultiLanguage]\r\nCurLang=3\r\n", "JourneyCn", 0, 2052,
                     "电子客票报销凭证+行程单+本票打印", "保存"},
        LanguageCase{"MinusOne", "[MultiLanguage]\r\nCurLang=-1\r\n", "JourneyCn", 0, 2052,
                     "电子客票报销凭证+行程单+本票打印", "保存"},
        LanguageCase{"NoFile", nullptr, "JourneyCn", 0, 2052, "电子客票报销凭证+行程单+本票打印", "保存"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, WithoutTheModuleTheFrameShowsFromTheBuiltInTables)
{
    // The program folder is searched first: a library there that does not load stands for
    // a missing module (the build folder beside the platform library holds the real one).
    testsupport::WriteFile(ProgramFolder() + "/libJourneyEn.so", "not a library");
    WriteIni("[MultiLanguage]\r\nCurLang=2\r\n");
    CItineraryApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.LanguageModuleLoaded());
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_EQ(platform::QStringToGbk(app.MainFrame()->windowTitle()), kTitleCn);
    // Two GBK characters take two bytes each, hence the first 4 bytes.
    EXPECT_EQ(platform::LoadString(61462).substr(0, 4), "\xD4\xCB\xD0\xD0") << "运行 from the built-in table";
    EXPECT_TRUE(platform::LoadDialogTemplate(130).has_value());
    app.ExitInstance();
}

TEST(Startup, AMinimisedFrameComesForwardWhenAnotherStartAsks)
{
    PlaceLanguageModules();
    CItineraryApp app;
    ASSERT_TRUE(app.InitInstance());
    app.MainFrame()->showMinimized();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app.MainFrame()->isMinimized(); }));
    bool asked = false;
    // Asked from a second thread, because the frame belongs to this one: a call that waits for an
    // answer here would block the very thread that has to restore the frame. `asked` is read only
    // after the join, so the two threads never touch it together.
    std::thread other([&] { asked = ::ActivateRunningInstance(CItineraryApp::kMainWindowClass); });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !app.MainFrame()->isMinimized(); }));
    other.join();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    app.ExitInstance();
}

TEST(Instance, ASecondStartEndsSilentlyAndTheFirstRuns)
{
    PlaceLanguageModules();
    // A terminal to attach to, so the start-up shows nothing of its own.
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.Started());
    CombrelProcess first;
    // The first process has to answer on the pipe before the second starts, otherwise it would be
    // open which of them becomes the running instance.
    ASSERT_TRUE(WaitForFrame());
    CombrelProcess second;
    // Zero is an exit of its own accord; a process that had to be killed would give -1.
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(second.Boxes().empty());
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(FindRunningInstance(CItineraryApp::kMainWindowClass), RunningInstance::Visible);
    EXPECT_TRUE(first.Boxes().empty());
}

TEST(Instance, WithoutAnyLanguageModuleTheProgramStillShowsItsFrame)
{
    testsupport::WriteFile(ProgramFolder() + "/libJourneyCn.so", "not a library");
    // No terminal is put on the bus here, so the boxes of this process are not checked, only that
    // its frame comes up and stays.
    CombrelProcess only;
    ASSERT_TRUE(WaitForFrame());
    EXPECT_EQ(FindRunningInstance(CItineraryApp::kMainWindowClass), RunningInstance::Visible);
    EXPECT_TRUE(only.IsRunning());
}

} // namespace
