// The mail hand-off of the real frame: the desktop's mail client through a recording
// xdg-email on the test's PATH, or the mail component registered under its class id.
#include "ShellTestSupport.h"

#include "mail/IMail.h"
#include "platform/Component.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace shelltest;

namespace {

// Tests run a real frame with PATH reduced to one new folder. A mailer is therefore found if a
// test has installed one there, and the mail client of the machine cannot be started by accident.
class MailFrame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        // Only the test's own programs are found.
        m_bin = testsupport::MakeTempFolder("bin");
        setenv("PATH", m_bin.c_str(), 1);
    }

    // Builds the app and its frame. The mail setting is written before the frame is constructed: 1
    // chooses the desktop's client, 0 the registered component. The app owns the frame, so the
    // returned reference lives as long as m_app keeps it.
    CMainFrame& Create(bool systemClient)
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        m_app->Settings().mail.UseSystemDfault = systemClient ? 1 : 0;
        auto frame = std::make_unique<CMainFrame>(*m_app);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }

    // xdg-email writing each of its arguments on a line of "xdg-email.args", a run after a
    // line "--".
    void InstallRecordingMailer()
    {
        const std::string path = m_bin + "/xdg-email";
        // Quoting "$@" keeps an argument with spaces or line breaks in one piece, and >> collects
        // several runs in one file. The interpreter has an absolute path and printf and echo are
        // shell builtins, so the script works with the reduced PATH.
        testsupport::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + Args() +
                                         "\"\necho -- >> \"" + Args() + "\"\n");
        // Without the execute bit the search through PATH would pass over the file.
        chmod(path.c_str(), 0755);
    }
    std::string Args() const { return testsupport::TempRoot() + "/xdg-email.args"; }

    std::string m_bin;
    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(MailFrame, TheDesktopClientGetsTheSubjectAndTheTextInUtf8)
{
    InstallRecordingMailer();
    CMainFrame& frame = Create(true);
    platform::MessageBoxScript boxes;
    // The text goes in as GBK and must come out as UTF-8, with its CR LF unchanged inside the
    // single body argument.
    frame.SendMail(platform::QStringToGbk("屏幕 SCREEN\r\n第二行"));
    // The command carries no text, so the second run has no --body at all instead of an empty one.
    // The file is read right after this call, without waiting.
    frame.OnCommand(CMainFrame::kCmdSendMail);
    EXPECT_EQ(testsupport::ReadFile(Args()),
              "--utf8\n--subject\nKavlo3 MAPI-Mail\n--body\n屏幕 SCREEN\r\n第二行\n--\n"
              "--utf8\n--subject\nKavlo3 MAPI-Mail\n--\n");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(MailFrame, WithoutADesktopClientNothingShows)
{
    // The desktop client is chosen but the bin folder is empty. Both ways of sending, by command
    // and with a text, must end quietly.
    CMainFrame& frame = Create(true);
    platform::MessageBoxScript boxes;
    frame.OnCommand(CMainFrame::kCmdSendMail);
    frame.SendMail("TEXT");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(MailFrame, TheComponentGetsTheTextAndNoAttachments)
{
    PlaceModule(KAVLO_TEST_MAIL, "KavloTestMail");
    ASSERT_TRUE(platform::RegisterComponent(mail::kMailClsid, "KavloTestMail", "CreateTestMailObject"));
    // A mailer is installed here as well, so that its missing argument file at the end really
    // proves that the component was used in its place.
    InstallRecordingMailer();
    CMainFrame& frame = Create(false);
    platform::MessageBoxScript boxes;
    frame.SendMail("SCREEN TEXT");
    frame.OnCommand(CMainFrame::kCmdSendMail);
    // One line per call: the text, then two zeros and null in the places for attachments. The
    // command sends an empty text, so the second line starts with a space.
    EXPECT_EQ(testsupport::ReadFile(ProgramFolder() + "/mail.calls"), "SCREEN TEXT 0 0 null\n 0 0 null\n");
    EXPECT_TRUE(boxes.Shown().empty());
    struct stat info {};
    EXPECT_NE(stat(Args().c_str(), &info), 0);  // the desktop client was not asked
}

// `registered` decides whether the component can be found at all, and `box` is the part of the
// message that must appear in the error box.
struct ComFailure {
    const char* name;
    bool registered;
    const char* box;
};

class MailFailure : public MailFrame, public testing::WithParamInterface<ComFailure> {};

TEST_P(MailFailure, ShowsTheComponentError)
{
    if (GetParam().registered) {
        PlaceModule(KAVLO_TEST_MAIL, "KavloTestMail");
        ASSERT_TRUE(platform::RegisterComponent(mail::kMailClsid, "KavloTestMail", "CreateTestMailObject"));
        // Makes the test component return this code, which is then expected as a number in the box
        // text. The variable has to be set before the mail is sent.
        setenv("TEST_MAIL_RESULT", "0x80004005", 1);
    }
    CMainFrame& frame = Create(false);
    platform::MessageBoxScript boxes;
    // The answer is queued before sending, since the box is raised inside SendMail.
    boxes.Answer({platform::IDOK});
    frame.SendMail("TEXT");
    // An ASSERT, because the lines below index the first box. The text is searched for a part,
    // while caption and icon must match exactly.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find(GetParam().box), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(boxes.Shown()[0].Icon(), platform::MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(Frame, MailFailure,
                         testing::Values(ComFailure{"NotRegistered", false, "0x80040154"},
                                         ComFailure{"CallFails", true, "IMail::SendMail failed\n0x80004005"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
