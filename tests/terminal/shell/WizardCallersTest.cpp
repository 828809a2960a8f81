// The terminal's two roads into the first-run wizard: the offer after the maximised main
// window and command 32838 of the frame, with the application's wizard-running flag.
#include "ShellTestSupport.h"

#include "companions/wizard/WizardDriver.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace wizardtest;

namespace {

class WizardCallers : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }

    CKavloApp& Create(std::vector<std::string> args = {"-KavloStartOuter"})
    {
        m_app = std::make_unique<CKavloApp>(std::move(args));
        m_app->TakeProgramFolder();
        auto frame = std::make_unique<CMainFrame>(*m_app);
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app;
    }

    // What the driven wizard saw, as a line; it ticks 15001 when asked and cancels.
    std::function<void(QWizard&)> Look(std::string& seen, bool tick)
    {
        return [this, &seen, tick](QWizard& wizard) {
            auto* box = qobject_cast<QCheckBox*>(platform::GetDlgItem(wizard.currentPage(), 15001));
            seen = std::string("over frame ") + (wizard.parentWidget() == m_app->MainFrame() ? "yes" : "no") +
                   ", maximised " + (m_app->MainFrame()->isMaximized() ? "yes" : "no") + ", flag " +
                   (m_app->IsWizardRunning() ? "set" : "clear") + ", ticked " +
                   (box && box->isChecked() ? "yes" : "no");
            if (tick && box) {
                box->click();
            }
            wizard.button(QWizard::CancelButton)->click();
        };
    }

    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(WizardCallers, StartOffersItOverTheMaximisedFrameUntilTicked)
{
    CKavloApp& app = Create();
    std::string seen;
    EXPECT_TRUE(DriveWizard([&] { app.ShowMainWindow(); }, Look(seen, true)));
    EXPECT_EQ(seen, "over frame yes, maximised yes, flag set, ticked no");
    EXPECT_FALSE(app.IsWizardRunning());
    EXPECT_EQ(StoredChoice(), 1);

    seen.clear();
    EXPECT_FALSE(DriveWizard([&] { app.ShowMainWindow(); }, Look(seen, false)));
    EXPECT_EQ(seen, "");
    EXPECT_TRUE(app.MainFrame()->isVisible());
}

TEST_F(WizardCallers, HiddenStartOffersNothing)
{
    CKavloApp& app = Create({"-KavloStartOuter", "-Hide"});
    std::string seen;
    EXPECT_FALSE(DriveWizard([&] { app.ShowMainWindow(); }, Look(seen, false)));
    EXPECT_EQ(seen, "");
    EXPECT_FALSE(app.MainFrame()->isVisible());
    EXPECT_EQ(StoredChoice(), -1);
}

TEST_F(WizardCallers, Command32838OpensItWhateverTheStoredChoice)
{
    platform::RegSetDWord(platform::Hive::CurrentUser, "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard",
                          "DontshowWizard", 1);
    CKavloApp& app = Create();
    app.MainFrame()->showMaximized();
    QAction* command = platform::FindCommandAction(app.MainFrame()->menuBar(), 32838);
    ASSERT_NE(command, nullptr);
    std::string seen;
    EXPECT_TRUE(DriveWizard([&] { command->trigger(); }, Look(seen, false)));
    EXPECT_EQ(seen, "over frame yes, maximised yes, flag set, ticked yes");
    EXPECT_FALSE(app.IsWizardRunning());
    EXPECT_EQ(StoredChoice(), 1);
    // The command is the frame's own: it reaches no later work.
    for (const std::string& call : app.MainFrame()->LaterCalls()) {
        EXPECT_NE(call, "Command 32838");
    }
}

} // namespace
