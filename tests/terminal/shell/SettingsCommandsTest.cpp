// The frame's settings export and import commands (32823, 32824) with their file dialogs.
#include "ShellTestSupport.h"

#include "terminal/records/FileOpertor.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "settings/SetupStore.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <filesystem>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The configuration host and the notice boxes are global and hold plain pointers to this test's
// application and frame. TearDown clears both before the application, which owns the frame, is
// destroyed.
class SettingsCommands : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        // The counter gives each test its own empty folder; one test relies on that when it checks
        // that nothing was written.
        m_folder = testsupport::MakeTempFolder("files-" + std::to_string(++s_count));
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        FileOpertor::SetConfigHost(m_app.get());
        auto frame = std::make_unique<CMainFrame>(*m_app);
        ASSERT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        m_frame = m_app->MainFrame();
        platform::InstallNoticeMessageBoxes(m_frame);
        OTHERS_INFO others{};
        // 5 is the starting value of the setting the tests watch. They export it, overwrite it
        // with 9 and expect 5 again after an import.
        others.Value[6] = 5;
        SetOthers(&others);
    }
    void TearDown() override
    {
        platform::InstallNoticeMessageBoxes(nullptr);
        FileOpertor::SetConfigHost(nullptr);
        m_app.reset();
    }

    // Runs a command whose file dialog is answered with `path` (empty: Cancel).
    void RunWithFile(uint32_t command, const std::string& path, const char* dialogName)
    {
        bool seen = false;
        // The dialog is modal and blocks inside trigger(), so its answer has to be queued before
        // the command runs. The timer then fires in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->objectName(), dialogName);
            if (path.empty()) {
                dialog->reject();
            } else {
                dialog->selectFile(QString::fromStdString(path));
                // accept() is protected in QFileDialog but public in QDialog. The call through the
                // base is virtual and still runs the file dialog's own version.
                static_cast<QDialog*>(dialog)->accept();   // as the Open or Save button does
            }
        });
        platform::FindCommandAction(m_frame->menuBar(), command)->trigger();
        // This catches a command that never opened its dialog, or one whose dialog was not a
        // QFileDialog.
        EXPECT_TRUE(seen);
    }
    // The accounts restored since the first call: each call marks the frame's copy of the
    // users, which a restore reads afresh from the record file.
    int Restores()
    {
        static constexpr const char* kMark = "not restored since";
        // A missing mark means the users were read again since the last call. The first call has
        // set no mark yet, so it counts nothing and returns 0. Several restores between two calls
        // count as one, so a test has to call this after each command it wants counted.
        if (m_marked && std::strcmp(m_frame->MultiUserCopy().KavloInfo[0].UserMrak, kMark) != 0)
            ++m_restores;
        auto users = std::make_unique<MULTI_USER_INFOS>(m_frame->MultiUserCopy());
        std::strcpy(users->KavloInfo[0].UserMrak, kMark);
        m_frame->SetMultiUserCopy(*users);
        m_marked = true;
        return m_restores;
    }
    bool m_marked = false;
    int m_restores = 0;
    int ScreenPages() const
    {
        OTHERS_INFO others;
        GetOthers(&others);
        return others.Value[6];
    }
    std::string DefaultFile() const { return FileOpertor::DataFolder() + "/kavlo.cfg"; }

    // The counter is static because the test framework makes a new fixture object for each test.
    static inline int s_count = 0;
    std::string m_folder;
    std::unique_ptr<CKavloApp> m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(SettingsCommands, TheSettingsPopupHoldsBothCommands)
{
    QMenu* settings = nullptr;
    for (QAction* action : m_frame->menuBar()->actions()) {
        if (action->menu() && action->text() == QString::fromUtf8("设置(&O)")) {
            settings = action->menu();
        }
    }
    ASSERT_NE(settings, nullptr);
    QStringList texts;
    for (QAction* action : settings->actions())
        texts << action->text();
    // indexOf() gives -1 when the text is absent. Both assertions come before the list is indexed
    // at exportAt + 1, and the first prints the menu texts on failure.
    const qsizetype exportAt = texts.indexOf(QString::fromUtf8("导出系统参数"));
    ASSERT_GE(exportAt, 0) << texts.join('|').toStdString();
    ASSERT_LT(exportAt + 1, texts.size());
    EXPECT_EQ(texts[exportAt + 1], QString::fromUtf8("导入系统参数"));
    // String resources are held in GBK, so the text is converted before it is compared with a
    // UTF-8 literal.
    EXPECT_TRUE(platform::GbkToQString(platform::LoadString(44)).contains(QString::fromUtf8("设置")));
}

TEST_F(SettingsCommands, ExportWritesARecordFileThatImportsBack)
{
    platform::MessageBoxScript boxes;
    int restores = Restores();
    // The name has no extension, and the file appears as backup.CFG.
    RunWithFile(32823, m_folder + "/backup", "exportSettingsDialog");
    std::string written = m_folder + "/backup.CFG";
    ASSERT_TRUE(std::filesystem::exists(written)) << "the default extension is added";
    OTHERS_INFO others{};
    // The live value is changed after the export, so a 5 after the import can only have come from
    // the file.
    others.Value[6] = 9;
    SetOthers(&others);

    RunWithFile(32824, written, "importSettingsDialog");
    EXPECT_EQ(ScreenPages(), 5) << "the CFG import restored the exported settings";
    EXPECT_EQ(Restores(), restores + 1);
    EXPECT_TRUE(boxes.Shown().empty());

    // The folder does not exist, so the export cannot create its file. It must report this in a
    // single box.
    RunWithFile(32823, m_folder + "/no/such/folder/x.cfg", "exportSettingsDialog");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Export File Error!");
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
}

TEST_F(SettingsCommands, ImportTakesEachKindOfNameItsOwnRoad)
{
    platform::MessageBoxScript boxes;
    // Two answers are made ready for the two refusals in this test, the broken EBK and the empty
    // CFG.
    boxes.Answer({platform::IDOK, platform::IDOK});
    std::string image = m_folder + "/settings.ebk";   // lower case takes the EBK road
    // The image is written while the setting is still 5, before it is changed to 9 below.
    ASSERT_EQ(ExportInfoToFile(image.c_str()), 1);
    OTHERS_INFO others{};
    others.Value[6] = 9;
    SetOthers(&others);
    // The default file is removed so that its presence after the import proves the command wrote
    // it.
    std::filesystem::remove(DefaultFile());
    int restores = Restores();

    RunWithFile(32824, image, "importSettingsDialog");
    EXPECT_EQ(ScreenPages(), 5);
    EXPECT_TRUE(std::filesystem::exists(DefaultFile())) << "the loaded settings go into kavlo.cfg";
    EXPECT_EQ(Restores(), restores + 1);

    WriteFile(m_folder + "/broken.EBK", "no image");
    RunWithFile(32824, m_folder + "/broken.EBK", "importSettingsDialog");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Import File Error!");
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(Restores(), restores + 1) << "a refused EBK stops before the accounts";

    WriteFile(m_folder + "/notes.txt", "x");
    // The EBK import put the setting back to 5, so it is changed to 9 again. Otherwise an import
    // that loads nothing could not be told from one that restores 5.
    others.Value[6] = 9;
    SetOthers(&others);
    RunWithFile(32824, m_folder + "/notes.txt", "importSettingsDialog");
    EXPECT_EQ(ScreenPages(), 9) << "a txt file loads nothing";
    EXPECT_EQ(Restores(), restores + 2) << "but the accounts are rebuilt";

    WriteFile(m_folder + "/empty.cfg", "");
    // A refused CFG differs from a refused EBK: it shows the same box, but the accounts are still
    // rebuilt. The count therefore goes from 2 to 3 here, while the broken EBK left it at 1.
    RunWithFile(32824, m_folder + "/empty.cfg", "importSettingsDialog");
    ASSERT_EQ(boxes.Shown().size(), 2u) << "a refused CFG is told once";
    EXPECT_EQ(boxes.Shown()[1].text, "Import File Error!");
    EXPECT_EQ(Restores(), restores + 3);
}

TEST_F(SettingsCommands, CancelInEitherDialogChangesNothing)
{
    platform::MessageBoxScript boxes;
    int restores = Restores();
    // A missing default file is recorded as empty text, so the comparison at the end works whether
    // or not the file exists.
    auto before = std::filesystem::exists(DefaultFile()) ? ReadFile(DefaultFile()) : "";
    RunWithFile(32823, "", "exportSettingsDialog");
    RunWithFile(32824, "", "importSettingsDialog");
    EXPECT_EQ(Restores(), restores);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    EXPECT_EQ(std::filesystem::exists(DefaultFile()) ? ReadFile(DefaultFile()) : "", before);
}

} // namespace
