// Several users on one terminal and the frame's own timers and commands: accounts restored
// from real record files, the settings library's user messages, the account switch against
// the host simulator, scheduled command files and the countdown button under the test clock.
#include "HostLinkFixture.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/assistants/DlgPassportInput.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/PelvoraDelivery.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "settings/SetupStore.h"
#include "settings/qt/SetupSheet.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/session/TimerButton.h"
#include "terminal/shell/DesktopPrograms.h"
#include "terminal/shell/PrintStatus.h"
#include "terminal/shell/UserListDlg.h"
#include "terminal/shell/controls/ButtonST.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace hostlinktest;

std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// RunningTimers gives pairs with the timer's id first; the second part does not matter here. Tests
// use this to see what was started or stopped without waiting for a timer to fire.
bool TimerRuns(const CMainFrame& frame, int id)
{
    const auto timers = frame.RunningTimers();
    return std::any_of(timers.begin(), timers.end(), [&](auto t) { return t.first == id; });
}

// Makes a login that can be used as it stands; port 0 or an empty user makes it incomplete. The
// copies are unchecked, so the texts must fit the record's fields.
void SetLogin(MUL_KAVLO_INFO& record, const char* user, const char* password, int port, const char* remark = "")
{
    std::strcpy(record.ServerName[0], "127.0.0.1");
    std::strcpy(record.UserName, user);
    std::strcpy(record.Password, password);
    std::strcpy(record.UserMrak, remark);
    record.ServerPort = port;
    record.SavePassword = 1;
}

// Adds a record file and settings sheets to the host-link fixture. A test prepares the library and
// the record file first and then calls Create, because the accounts are restored while the frame
// is being made. Timers are mostly run by calling OnTimer directly, so steps that would take
// seconds happen at once and in a fixed order.
class UserFrame : public HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        // The program's version, which the record file is written with and read for.
        testsupport::WriteFile(shelltest::ProgramFolder() + "/UpdateCache.ini",
                               "[Version]\nClientVersion=3.9.8.10\nBuildDate=20240101\n");
        // FileOpertor needs a host before the frame is created, since tests write the record file
        // first.
        m_records = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        FileOpertor::SetConfigHost(m_records.get());
    }
    void TearDown() override
    {
        // The base fixture goes first, so that the config host is still there while the frame is
        // taken down. The pointer is cleared before m_records is destroyed.
        HostLinkFrame::TearDown();
        FileOpertor::SetConfigHost(nullptr);
    }

    // The record file as a version wrote it: its built-in users and further users.
    void WriteRecordFile(const char* version, const MULTI_USER_INFOS& users,
                         const std::vector<EXTERNAL_USER_INFO>& further = {})
    {
        // The writer takes a pointer to non-const data, so it gets a copy and the caller's users
        // stay as they are.
        MULTI_USER_INFOS copy = users;
        FileOpertor& file = *FileOpertor::GetInstance();
        ASSERT_TRUE(file.WriteMultiUserInfos(&copy, nullptr));
        if (!further.empty())
            ASSERT_TRUE(file.WriteExternalUsers(further, nullptr));
        // Comes last, so the file ends up with the version the test asks for. An older one makes
        // the frame treat the file as written by an earlier program.
        ASSERT_TRUE(file.ReplaceRecord("VERSION", version));
    }

    // Answers the next settings sheet: OK after `edit`, or Cancel.
    void AnswerSheet(bool ok, std::function<void(CSetupSheet&)> edit = {})
    {
        // Must be set up before the command that opens the sheet, as that command returns only
        // after the answer. The edit runs while the sheet is open and before the button, so with
        // Cancel it shows what is taken back.
        shelltest::WhenModal<CSetupSheet>([this, ok, edit](CSetupSheet& sheet) {
            ++m_sheets;
            if (edit)
                edit(sheet);
            if (ok)
                sheet.findChild<QPushButton*>("sheet.ok")->click();
            else
                sheet.reject();
        });
    }

    // Signs the current account in against the simulator; the host grants three sessions.
    CMainFrame& SignedIn()
    {
        // The session line has three groups, one for each document the wait below expects.
        StartHost("user AGENT1 secret\nsessions 00 00 00 21 05 00 00 00 21 06 00 00 00 21 07\n");
        CMainFrame& frame = Create();
        GiveAccount(frame);
        // Timer 118 starts the sign-in, as it does after a real start.
        frame.SetTimer(118, 400);
        // The link can be up before the windows exist, so both are waited for. A timeout is
        // reported with the log but does not end the test, because a frame has to be returned.
        EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 3; }))
            << frame.ConnectionLog();
        return frame;
    }

    std::unique_ptr<CKavloApp> m_records;  // the version the record file is written with
    int m_sheets = 0;
};

// --- accounts from the record file ---

TEST_F(UserFrame, AnOldSingleUserFileGivesItsTerminalUserToUserZeroAndIsWrittenBack)
{
    // The terminal record in its single-user form. Copied over the start of a zeroed multi-user
    // record, it leaves what lies behind it, such as the remark, empty.
    KAVLO_INFO terminal{};
    std::strcpy(terminal.ServerName[0], "10.0.0.9");
    std::strcpy(terminal.UserName, "OLDUSER");
    std::strcpy(terminal.Password, "old-pw");
    terminal.ServerPort = 350;
    MUL_KAVLO_INFO asRecord{};
    std::memcpy(&asRecord, &terminal, sizeof terminal);
    SetKavloInfo(&asRecord);
    auto users = std::make_unique<MULTI_USER_INFOS>();
    // This user is to be replaced completely: neither its name nor REMARK0 may survive in account
    // 0.
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350, "REMARK0");
    SetLogin(users->KavloInfo[1], "U1", "pw1", 0);
    WriteRecordFile("3.9.3.0", *users);

    CMainFrame& frame = Create();
    CUserAccount* first = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(0, &first));
    EXPECT_STREQ(first->Records().KavloInfo.UserName, "OLDUSER");
    EXPECT_STREQ(first->Records().KavloInfo.ServerName[0], "10.0.0.9");
    EXPECT_STREQ(first->Records().KavloInfo.UserMrak, "");
    EXPECT_EQ(first->CredentialsComplete(), 1);
    // A user with port 0 cannot sign in as it stands.
    CUserAccount* second = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(1, &second));
    EXPECT_STREQ(second->Records().KavloInfo.UserName, "U1");
    EXPECT_EQ(second->CredentialsComplete(), 0);

    FileOpertor& file = *FileOpertor::GetInstance();
    EXPECT_GE(FileOpertor::CompareVersions(file.ReadVersion(), "3.9.4.0"), 0) << file.ReadVersion();
    auto stored = std::make_unique<MULTI_USER_INFOS>();
    // The takeover has to reach the file and the frame's own copy, not just the account.
    ASSERT_TRUE(file.ReadMultiUserInfos(stored.get()));
    EXPECT_STREQ(stored->KavloInfo[0].UserName, "OLDUSER");
    EXPECT_STREQ(frame.MultiUserCopy().KavloInfo[0].UserName, "OLDUSER");
}

TEST_F(UserFrame, AnOldFileWhoseTerminalUserIsABuiltInUserTakesNothingOver)
{
    MUL_KAVLO_INFO terminal{};
    SetLogin(terminal, "SAMEUSER", "pw", 350);
    SetKavloInfo(&terminal);
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    // Password and port differ from the terminal record's, so the match rests on the user name.
    SetLogin(users->KavloInfo[2], "SAMEUSER", "pw2", 351);
    WriteRecordFile("3.9.3.0", *users);

    CMainFrame& frame = Create();
    CUserAccount* first = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(0, &first));
    // User 0 keeps its own login although the file is as old as in the test before.
    EXPECT_STREQ(first->Records().KavloInfo.UserName, "U0");
    EXPECT_EQ(first->Records().KavloInfo.ServerPort, 350);
}

TEST_F(UserFrame, AFirstStartGivesTheTerminalRecordsServerToUserZero)
{
    // As the run command prepares a new user: a server, no user yet, no record file.
    MUL_KAVLO_INFO terminal{};
    // Server and port are set but user and password are empty. The port is not the usual 350, so
    // finding 3350 in account 0 proves where it came from.
    SetLogin(terminal, "", "", 3350);
    SetKavloInfo(&terminal);
    CMainFrame& frame = Create();
    CUserAccount* first = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(0, &first));
    EXPECT_STREQ(first->Records().KavloInfo.ServerName[0], "127.0.0.1");
    EXPECT_EQ(first->Records().KavloInfo.ServerPort, 3350);
    // The server alone is not enough to sign in with.
    EXPECT_EQ(first->CredentialsComplete(), 0);
}

TEST_F(UserFrame, FurtherUsersShareTheFourthSlotAndTheButtonNamesTheCurrentUser)
{
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350, "  Desk two ");
    // Together with the three built-in users these are indexes 3 and 4, so 4 is the last valid
    // index and 5 the first one refused.
    std::vector<EXTERNAL_USER_INFO> further(2);
    SetLogin(further[0].KavloInfo, "F3", "pw3", 350);
    SetLogin(further[1].KavloInfo, "F4", "pw4", 350);
    WriteRecordFile("3.9.8.10", *users, further);
    // Saved before the frame exists, so that it starts with the second of the further users.
    SaveCurrentUserIndex(4);

    CMainFrame& frame = Create();
    EXPECT_EQ(frame.CurrentUserIndex(), 4);
    // A marker value that is compared but not dereferenced. It shows that a refused index leaves
    // the caller's pointer alone.
    CUserAccount *three = nullptr, *four = nullptr, *untouched = reinterpret_cast<CUserAccount*>(1);
    ASSERT_TRUE(frame.GetUserAccount(3, &three));
    ASSERT_TRUE(frame.GetUserAccount(4, &four));
    // One account object serves the further users. It holds the login of the current one, hence F4
    // and not F3.
    EXPECT_EQ(three, four);
    EXPECT_FALSE(frame.GetUserAccount(5, &untouched));
    EXPECT_FALSE(frame.GetUserAccount(-1, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<CUserAccount*>(1));
    EXPECT_STREQ(four->Records().KavloInfo.UserName, "F4");
    // The button names the user; a remark wins over the name.
    CButtonST* button = frame.UserButton(0);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().contains("F4")) << button->toolTip().toStdString();
    // F4 has no remark, so the title is the general word with the session number counted from one.
    EXPECT_EQ(frame.GetSessionTitleWord(0), "SESSION 1");
    frame.SetCurrentUserIndex(1);
    // Moving the index does not by itself stand for a new tip; the refresh is asked for
    // separately.
    frame.RefreshUserButtonTip();
    // The remark was stored with blanks around it. The angle brackets in the expected text belong
    // to the tip's markup and prove that the blanks were trimmed.
    EXPECT_TRUE(button->toolTip().contains(">Desk two<")) << button->toolTip().toStdString();
    EXPECT_EQ(frame.GetSessionTitleWord(2), "Desk two 3");

    // Marks: one signed in, the others cleared from another index; the current one clears nothing.
    frame.MarkUserSignedIn(1);
    // Index 3 marks the slot shared by the further users, through which three is looked at below.
    frame.MarkUserSignedIn(3);
    EXPECT_TRUE(frame.IsUserSignedIn());
    // User 1 is current here, so this call must leave both marks; the later one with 0 removes
    // both.
    frame.ClearOtherSignedIn(1);
    CUserAccount* one = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(1, &one));
    EXPECT_TRUE(one->IsSignedIn());
    EXPECT_TRUE(three->IsSignedIn());
    frame.ClearOtherSignedIn(0);
    EXPECT_FALSE(one->IsSignedIn());
    EXPECT_FALSE(three->IsSignedIn());
}

TEST_F(UserFrame, TheSettingsLibrarysUserMessagesLoadAndSaveTheFramesUsers)
{
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350);
    WriteRecordFile("3.9.8.10", *users);
    CMainFrame& frame = Create();
    CButtonST* button = frame.UserButton(0);
    ASSERT_NE(button, nullptr);

    // 1404 gives the library the frame's users back after the library changed.
    auto changed = std::make_unique<MULTI_USER_INFOS>();
    // Starts from what the library holds and changes one name, so the OTHER seen by the library
    // differs from the frame's U0 in a known place.
    GetMultiUserInfos(changed.get());
    std::strcpy(changed->KavloInfo[0].UserName, "OTHER");
    SetMultiUserInfos(changed.get());
    platform::SendMessage(frame.Target(), kMsgLoadUsers, 0, 0);
    // Read back into the same buffer, which from here on holds the frame's users again and serves
    // as the base for the next change.
    GetMultiUserInfos(changed.get());
    EXPECT_STREQ(changed->KavloInfo[0].UserName, "U0");

    // 1405 takes the library's users; only a changed remark or name refreshes the tip.
    button->setToolTip("stale");
    platform::SendMessage(frame.Target(), kMsgSaveUsers, 0, 0);
    EXPECT_EQ(button->toolTip(), "stale");
    // The remark of user 1 changes while user 0 is current. The tip is rebuilt all the same and
    // names U0.
    std::strcpy(changed->KavloInfo[1].UserMrak, "Desk");
    SetMultiUserInfos(changed.get());
    platform::SendMessage(frame.Target(), kMsgSaveUsers, 0, 0);
    EXPECT_TRUE(button->toolTip().contains("U0")) << button->toolTip().toStdString();
    CUserAccount* one = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(1, &one));
    // The change arrives in the account as well as in the frame's copy of the users.
    EXPECT_STREQ(one->Records().KavloInfo.UserMrak, "Desk");
    EXPECT_STREQ(frame.MultiUserCopy().KavloInfo[1].UserMrak, "Desk");

    // 1406 the versions, 1408 the current index.
    platform::SendMessage(frame.Target(), kMsgLoadVersions, 0, 0);
    EXPECT_STREQ(GetCfgVersion(), "3.9.8.10");
    platform::SendMessage(frame.Target(), kMsgUserIndex, 2, 0);
    EXPECT_EQ(frame.CurrentUserIndex(), 2);

    // The button drops down the frame's user list; 1408 hands the index to it and selects it.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    button->ShowDropDown(1);
    auto* popup = qobject_cast<CUserListDlg*>(button->GetDropDown());
    ASSERT_NE(popup, nullptr);
    CUserListBox* list = popup->List();
    // A list opened after the index changed starts with the new one. User 2 has no name, so its
    // label asks for a click.
    EXPECT_EQ(list->CurrentUserIndex(), 2);
    EXPECT_EQ(platform::GbkToQString(list->Label(2)).toStdString(), "当前用户：点击设置");
    EXPECT_FALSE(list->IsPreset());
    // The same message with the list open goes on to the list, which marks the index as preset and
    // selects its row.
    platform::SendMessage(frame.Target(), kMsgUserIndex, 1, 0);
    EXPECT_EQ(list->CurrentUserIndex(), 1);
    EXPECT_TRUE(list->IsPreset());
    EXPECT_EQ(list->GetCurSel(), 1);
    popup->close();
}

// --- the switch ---

TEST_F(UserFrame, ASwitchWithoutWindowsSignsInLaterAndASecondSwitchWithinFourSecondsIsIgnored)
{
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350);
    SetLogin(users->KavloInfo[2], "U2", "pw2", 350);
    WriteRecordFile("3.9.8.10", *users);
    CMainFrame& frame = Create();
    // Both timers are stopped so that finding them running later proves that the switch started
    // them.
    frame.KillTimer(118);
    frame.KillTimer(119);

    // Timer 121 has not run yet: no switch.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgSwitchUser, 1, 0);
    EXPECT_EQ(frame.CurrentUserIndex(), 0);
    // Running timer 121 by hand lifts the block on switching without a real wait.
    frame.OnTimer(121);
    // The switch closes the reminder popup as its close box does: hidden and empty.
    CDlgReminder* popup = frame.ReminderPopup();
    ASSERT_NE(popup, nullptr);
    // The popup needs an entry, or an empty list after the switch would prove nothing.
    popup->SetReminders({NoticeMessage{"notice", "", "HX1", ""}});
    popup->ShowPopup();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgSwitchUser, 1, 0);
    EXPECT_EQ(frame.CurrentUserIndex(), 1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->List().GetItemCount(), 0);
    EXPECT_TRUE(frame.UsersChanged());
    // PreviousAccount already holds the user switched to, so that a later change can be compared
    // with the login in use.
    EXPECT_STREQ(frame.PreviousAccount().Records().KavloInfo.UserName, "U1");
    EXPECT_TRUE(TimerRuns(frame, 118));
    EXPECT_TRUE(TimerRuns(frame, 119));
    // The switch has started the block again, and that is why the next message for user 2 is
    // ignored.
    EXPECT_TRUE(TimerRuns(frame, 121));
    EXPECT_FALSE(frame.AccountSwitchAllowed());
    // Starts with a value that is no user index, so a failed load cannot pass for a saved 1.
    int saved = -1;
    LoadCurrentUserIndex(saved);
    EXPECT_EQ(saved, 1);

    platform::SendMessage(frame.Target(), CMainFrame::kMsgSwitchUser, 2, 0);
    EXPECT_EQ(frame.CurrentUserIndex(), 1);

    // Timer 119 ends the pending state.
    frame.SetUserSwitchPending(true);
    frame.OnTimer(119);
    EXPECT_FALSE(frame.IsUserSwitchPending());
    EXPECT_FALSE(TimerRuns(frame, 119));
}

TEST_F(UserFrame, ASwitchKeepsThePassportRowsOfTheLoginAndTheNextUserStartsEmpty)
{
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350);
    WriteRecordFile("3.9.8.10", *users);
    CMainFrame& frame = Create();
    frame.KillTimer(118);
    frame.KillTimer(119);
    frame.OnTimer(121);

    // One passenger takes two strings, and the leading 2 puts it in the second grid row. Its
    // strings are therefore kept at (2 - 1) * 2 = 2 and at 3.
    const std::vector<std::string> rows = {"2;li/si;M;CHN;19900505;", "CHN;P123456789;20200808"};
    CDlgPassportInput* dialog = CDlgPassportInput::Create(&frame);
    dialog->LoadRows(rows);
    dialog->ShowRows();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgSwitchUser, 1, 0);
    ASSERT_EQ(frame.CurrentUserIndex(), 1);
    const PASSPORT_HISTORY* table = frame.App().PassportTable();
    const PASSPORT_HISTORY* kept = nullptr;
    // The table is searched by user name: the rows must be stored under U0, who typed them,
    // although U1 is current by now.
    for (int i = 0; i < kPassportEntries; ++i)
        if (std::string(table[i].userName) == "U0")
            kept = &table[i];
    ASSERT_NE(kept, nullptr);
    // All nine grid rows, the one typed among them.
    ASSERT_EQ(kept->rows.size(), 18u);
    EXPECT_EQ(kept->rows[2], rows[0]);
    EXPECT_EQ(kept->rows[3], rows[1]);

    // Closing the windows also removes the passport dialog, so the next user gets a new one
    // without these rows.
    frame.CloseAllUserWindows();
    EXPECT_EQ(CDlgPassportInput::Existing(), nullptr);
}

TEST_F(UserFrame, ASwitchWhileThePrintingProgramIsShownIsRefused)
{
    // The test plays the printing program by taking its name on the session bus. A connection of
    // its own keeps that name apart from the program's connection.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "combrel-plays");
    ASSERT_TRUE(bus.isConnected());
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350);
    WriteRecordFile("3.9.8.10", *users);
    CMainFrame& frame = Create();
    // Lifts the block on switching first, so the refusal below can come from the printing program
    // alone.
    frame.OnTimer(121);
    ASSERT_TRUE(bus.registerService(CMainFrame::kCombrelBusName));
    EXPECT_TRUE(WaitUntil([] { return CMainFrame::IsCombrelShown(); }));
    // Queued beforehand because the notice appears inside SwitchUser.
    m_boxes.Answer({platform::IDOK});
    // The command number carries the user index: the first command plus 1 is user 1.
    frame.SwitchUser(CMainFrame::kCmdUsersFirst + 1);
    EXPECT_EQ(frame.CurrentUserIndex(), 0);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, CMainFrame::kCombrelOpenText);
    bus.unregisterService(CMainFrame::kCombrelBusName);
    EXPECT_TRUE(WaitUntil([] { return !CMainFrame::IsCombrelShown(); }));
    // The very same command works once the name has left the bus.
    frame.SwitchUser(CMainFrame::kCmdUsersFirst + 1);
    EXPECT_EQ(frame.CurrentUserIndex(), 1);
    QDBusConnection::disconnectFromBus("combrel-plays");
}

TEST_F(UserFrame, ASwitchWithWindowsClosesThemAndTheLastOneStartsTheSignIn)
{
    CMainFrame& frame = SignedIn();
    CUserAccount* account = frame.CurrentAccount();
    ASSERT_TRUE(account->IsSignedIn());
    EXPECT_TRUE(frame.IsUserSignedIn());
    // The views' histories go with the user and come back to the views.
    Documents()[1]->CurrentHistory().entries = {"AV PEKSHA"};
    Documents()[1]->CurrentHistory().flags = 7;
    frame.SaveViewHistories();
    EXPECT_EQ(account->CommandHistory(1), (std::vector<std::string>{"AV PEKSHA"}));
    // The view is emptied before the restore, or the old content would hide a restore that did
    // nothing.
    Documents()[1]->CurrentHistory() = CommandHistory{};
    frame.RestoreViewHistories();
    EXPECT_EQ(Documents()[1]->CurrentHistory().entries, (std::vector<std::string>{"AV PEKSHA"}));
    EXPECT_EQ(Documents()[1]->CurrentHistory().flags, 7);

    // The right bar shows a tab of the user's choosing; the switch gives it its default one.
    CMyTab* tabs = frame.FunctionBar()->Tabs();
    // With a single tab the default could not be told from the chosen one.
    ASSERT_GT(tabs->GetItemCount(), 1);
    frame.FunctionBar()->ShowTab(1);
    ASSERT_EQ(tabs->GetCurSel(), 1);

    frame.KillTimer(118);
    frame.KillTimer(119);
    // Runs the switch without changing the index; here the signed-in user with open windows is
    // what matters.
    frame.ActivateCurrentUser();
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(Documents().empty());
    EXPECT_FALSE(frame.IsLinkUp());
    EXPECT_FALSE(frame.IsUserSignedIn());
    EXPECT_FALSE(account->IsSignedIn());
    // The switch remains pending after the windows have closed, until the link is up again and
    // timer 119 has run.
    EXPECT_TRUE(frame.IsUserSwitchPending());
    // The last closing window started the sign-in; timer 119 waits for the next link-up.
    EXPECT_TRUE(TimerRuns(frame, 118));
    EXPECT_FALSE(TimerRuns(frame, 119));
    // A window closing without a pending switch starts nothing.
    frame.KillTimer(118);
    // Same call as a closing window makes, now without a pending switch, so timer 118 must stay
    // off.
    frame.SetUserSwitchPending(false);
    frame.RestartLoginTimer();
    EXPECT_FALSE(TimerRuns(frame, 118));
}

// --- timers ---

TEST_F(UserFrame, ScheduledCommandsRunOnTheirDayInTheSecondsSinceTheLastTickOnce)
{
    // The records take pointers to writable text, so the texts are arrays that live as long as the
    // test.
    char one[] = "1", five[] = "5", nine[] = "09:00:00", later[] = "09:00:05", cmd[] = "QT<XMIT>";
    BATCH_INFO in[kBatchCount];
    // Entries that are not filled in keep null texts and no days.
    std::memset(in, 0, sizeof in);
    std::strcpy(in[0].Name, "Sunday");
    in[0].Session = one, in[0].Time = nine, in[0].Command = cmd;
    // The days count from Monday as 0, so 6 is Sunday.
    in[0].WeekDays[6] = 1;
    std::strcpy(in[1].Name, "Fifth");
    in[1].Session = five, in[1].Time = nine, in[1].Command = cmd;
    for (int& day : in[1].WeekDays)
        day = 1;
    std::strcpy(in[2].Name, "Busy");
    in[2].Session = one, in[2].Time = later, in[2].Command = cmd;
    in[2].WeekDays[6] = 1;
    ASSERT_TRUE(SetBatchInfo(in));

    CMainFrame& frame = SignedIn();
    m_app->LoadSettings();
    ASSERT_GE(frame.BatchList().size(), 3u);
    // The session is entered counting from one and held counting from zero, so 5 becomes 4.
    EXPECT_EQ(frame.BatchList()[1].session, 4);
    frame.SetTerminalSessionCount(3);
    CKavloDoc* first = Documents()[0];
    ASSERT_EQ(first->SessionNumber(), 0);
    QDateTime now;
    // The frame reads the time from this variable, which lets the test jump between days and
    // seconds.
    frame.SetClock([&] { return now; });
    // Sets the time and runs the schedule timer once. What matters to the frame is the span since
    // the tick before, so the order of these calls is part of the test.
    const auto tick = [&](QDate day, QTime time) {
        now = QDateTime(day, time);
        frame.OnTimer(110);
    };
    const QDate monday(2026, 3, 2), sunday(2026, 3, 1);
    // Sets the starting point: the next tick then covers the second 09:00:00. Monday is not a day
    // of the Sunday entry.
    tick(monday, QTime(8, 59, 59));
    tick(monday, QTime(9, 0, 0));
    EXPECT_FALSE(first->IsRunningBatch());
    // A late tick still runs what its second skipped.
    tick(sunday, QTime(8, 59, 59));
    // No tick falls on 09:00:00 itself, but it lies between 08:59:59 and 09:00:01 and so must
    // still run.
    tick(sunday, QTime(9, 0, 1));
    ASSERT_TRUE(first->IsRunningBatch());
    EXPECT_EQ(first->Batch().name, "Sunday");
    first->OnStopBatch();
    // Once a day, even when the clock goes back over it.
    tick(sunday, QTime(9, 0, 2));
    // Going back to 08:00:00 brings 09:00:00 into the next span again. The entry has already run
    // on this day and must stay quiet.
    tick(sunday, QTime(8, 0, 0));
    tick(sunday, QTime(9, 0, 0));
    EXPECT_FALSE(first->IsRunningBatch());
    // A document running a command file keeps it.
    first->StartBatch(frame.BatchList()[0]);
    tick(sunday, QTime(9, 0, 5));
    EXPECT_EQ(first->Batch().name, "Sunday");
    first->OnStopBatch();
    // Session 5 of three terminal sessions: no document of that number takes it.
    for (CKavloDoc* doc : Documents())
        EXPECT_NE(doc->Batch().name, "Fifth");
    // Without a signed-in user the TDE documents are looked at, not these.
    frame.CurrentAccount()->SetSignedIn(0);
    // A week later, so the rule of once a day does not hold the entry back; the missing sign-in
    // does.
    tick(sunday.addDays(7), QTime(9, 0, 0));
    EXPECT_FALSE(first->IsRunningBatch());
}

TEST_F(UserFrame, TheCountdownButtonCountsToZeroAndGoesAndGoesAtOnceWithTheLinkDown)
{
    CMainFrame& frame = SignedIn();
    TimerButton* button = TimerButton::Instance();
    ASSERT_NE(button, nullptr);
    // The number may come wrapped in the tag, as here, or bare, as in the second part. Showing it
    // starts timer 124.
    button->ShowText("<TIMER>3</TIMER>");
    EXPECT_TRUE(TimerRuns(frame, 124));
    // The tick counts first and shows afterwards, so 3 is followed by 2, 1 and 0. The button is
    // still there at 0, and the fourth tick removes it.
    for (const char* shown : {"2", "1", "0"}) {
        frame.OnTimer(124);
        // Existing looks without creating, unlike Instance, which would make a new button and hide
        // that the old one had gone.
        ASSERT_EQ(TimerButton::Existing(), button);
        EXPECT_EQ(button->text().toStdString(), shown);
    }
    frame.OnTimer(124);
    EXPECT_EQ(TimerButton::Existing(), nullptr);
    EXPECT_FALSE(TimerRuns(frame, 124));

    // A new button with nine ticks to go. With the link down a single tick has to remove it.
    TimerButton::Instance()->ShowText("9");
    frame.OnDisconnectCommand();
    frame.OnTimer(124);
    EXPECT_EQ(TimerButton::Existing(), nullptr);
}

TEST_F(UserFrame, ThePrintWatchOpensTheStatusDialogOnItsThirteenthTick)
{
    CMainFrame& frame = Create();
    // The real interval is far longer than the test takes, so the ticks counted are those made by
    // hand below.
    frame.SetTimer(CMainFrame::kTimerPrintWatch, 5000);
    for (int i = 0; i < 12; ++i)
        frame.OnTimer(CMainFrame::kTimerPrintWatch);
    EXPECT_TRUE(TimerRuns(frame, CMainFrame::kTimerPrintWatch));
    int shown = 0;
    // Starts as true, so the check further down also fails if the dialog did not appear.
    bool runningMeanwhile = true;
    // Queued before the tick that opens the dialog. It runs in the dialog's own event loop, the
    // one moment when the timer can be looked at while the dialog is open, and then closes it.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = dynamic_cast<CPrintStatus*>(QApplication::activeModalWidget())) {
            ++shown;
            runningMeanwhile = TimerRuns(frame, CMainFrame::kTimerPrintWatch);
            dialog->accept();
        }
    });
    frame.OnTimer(CMainFrame::kTimerPrintWatch);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(runningMeanwhile);
    EXPECT_FALSE(TimerRuns(frame, CMainFrame::kTimerPrintWatch));
}

// --- commands ---

TEST_F(UserFrame, CalculatorAndEditorStartTheFirstProgramFoundOnPath)
{
    const std::string folder = testsupport::MakeTempFolder("programs");
    const std::string marks = folder + "/started";
    for (const char* name : {"kcalc", "xcalc", "mousepad"}) {
        const std::string path = folder + "/" + name;
        // Each script writes its name and the number of its arguments, so the line "kcalc 0"
        // proves that it was started without any.
        testsupport::WriteFile(path, "#!/bin/sh\necho " + std::string(name) + " \"$#\" >> '" + marks + "'\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    testsupport::WriteFile(folder + "/gedit", "not a program\n");  // not executable: passed over
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder goes in front, so the test's programs are found before any installed on the
    // machine.
    setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
    // kcalc and xcalc are both there; the first in the order of preference wins.
    EXPECT_EQ(FindCalculator(), folder + "/kcalc");
    EXPECT_EQ(FindTextEditor(), folder + "/mousepad");

    CMainFrame& frame = Create();
    frame.OnCommand(CMainFrame::kCmdCalculator);
    frame.OnCommand(CMainFrame::kCmdNotepad);
    // The programs run as processes of their own, so their marks appear some time after the
    // commands have returned.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string text = testsupport::ReadFile(marks);
        return text.find("kcalc 0") != std::string::npos && text.find("mousepad 0") != std::string::npos;
    }));

    // None installed: the user is told.
    setenv("PATH", testsupport::MakeTempFolder("empty").c_str(), 1);
    m_boxes.Answer({platform::IDOK});
    frame.OnCommand(CMainFrame::kCmdCalculator);
    // Put back before the checks, because a failing ASSERT leaves the test and would hand the
    // empty path on to later tests.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_NE(m_boxes.Shown()[0].text.find("No calculator"), std::string::npos);
}

TEST_F(UserFrame, ConnectAndSessionEntriesFollowTheLinkAndTheSlots)
{
    CMainFrame& frame = SignedIn();
    // The first sign-in's timer finds the link up: no second sign-in.
    frame.SetTimer(118, 400);
    const std::string log = frame.ConnectionLog();
    frame.OnTimer(118);
    EXPECT_EQ(frame.ConnectionLog(), log);
    EXPECT_TRUE(frame.CanSendToHost());
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdConnect).enabled);
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdDisconnect).enabled);
    // Three sessions were granted, so entries 0 to 2 are enabled and the one at 3 is not.
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdSessionFirst + 2).enabled);
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdSessionFirst + 3).enabled);
    // The check mark follows the active slot, which counts from zero as the commands do.
    m_app->SessionSlots().SetActiveSession(1);
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdSessionFirst + 1).checked);
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdSessionFirst).checked);
    frame.OnCommand(CMainFrame::kCmdDisconnect);
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdConnect).enabled);
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdDisconnect).enabled);
    // The state worked out for a command is carried over to the menu actions here; the two actions
    // are then checked in the real menu bar.
    frame.UpdateCommandActions();
    QAction* connect = platform::FindCommandAction(frame.menuBar(), CMainFrame::kCmdConnect);
    QAction* disconnect = platform::FindCommandAction(frame.menuBar(), CMainFrame::kCmdDisconnect);
    ASSERT_TRUE(connect && disconnect);
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(disconnect->isEnabled());
}

TEST_F(UserFrame, SettingsCancelKeepsTheUserAndOkWithAChangedUserStartsTheSwitch)
{
    auto users = std::make_unique<MULTI_USER_INFOS>();
    SetLogin(users->KavloInfo[0], "U0", "pw0", 350);
    SetLogin(users->KavloInfo[1], "U1", "pw1", 350);
    WriteRecordFile("3.9.8.10", *users);
    CMainFrame& frame = Create();
    CPelvoraOrderDelivery::CreateForTests();
    // Stopped so that timer 118 can later show whether the settings command started a switch.
    frame.KillTimer(118);
    frame.KillTimer(119);

    // Cancel: the index the sheet may have moved comes back; nothing is saved.
    AnswerSheet(false, [&](CSetupSheet&) { frame.SetCurrentUserIndex(2); });
    frame.OnCommand(CMainFrame::kCmdSettings);
    EXPECT_EQ(m_sheets, 1);
    EXPECT_EQ(frame.CurrentUserIndex(), 0);
    EXPECT_FALSE(frame.UsersChanged());
    EXPECT_FALSE(TimerRuns(frame, 118));
    EXPECT_EQ(CPelvoraOrderDelivery::Existing()->LoginClears(), 0);

    // OK with the same user: saved, no switch.
    AnswerSheet(true);
    frame.OnCommand(CMainFrame::kCmdSettings);
    // The sheets are counted over the whole test, which shows that each command opened exactly
    // one.
    EXPECT_EQ(m_sheets, 2);
    EXPECT_TRUE(frame.UsersChanged());
    EXPECT_FALSE(TimerRuns(frame, 118));
    // The order delivery signs in again with the saved settings.
    EXPECT_EQ(CPelvoraOrderDelivery::Existing()->LoginClears(), 1);

    // OK with a new password of the current user: the switch signs the user in again.
    AnswerSheet(true, [](CSetupSheet& sheet) {
        // The login page is brought up before its password field is looked for.
        sheet.SetActivePage(1);
        sheet.findChild<QLineEdit*>("login.password")->setText("new-pw");
    });
    frame.OnCommand(CMainFrame::kCmdSettings);
    EXPECT_EQ(m_sheets, 3);
    EXPECT_TRUE(TimerRuns(frame, 118));
    // The login kept for comparing has been renewed, so the same password would not count as a
    // change next time.
    EXPECT_STREQ(frame.PreviousAccount().Records().KavloInfo.Password, "new-pw");
    EXPECT_FALSE(frame.CurrentAccount()->IsSwitchInProgress());
}

// The sheet is cancelled in every case and the edits go straight into the settings library. So the
// reload depends on comparing the settings before and after the sheet, not on the button pressed.
TEST_F(UserFrame, AChangedFontOrWorkLogReloadsEverySessionElseNone)
{
    CMainFrame& frame = SignedIn();
    int reloads = 0;
    // Counts the change signals of the documents; with three sessions a full reload gives 3.
    for (CKavloDoc* doc : Documents())
        QObject::connect(doc, &CKavloDoc::changed, [&] { ++reloads; });
    // The edits are not undone between cases. That is no matter, since each case is measured
    // against the settings at the start of its own command.
    const struct {
        const char* what;
        std::function<void()> edit;
        bool reload;
    } cases[] = {
        {"nothing", [] {}, false},
        {"font of session 2",
         [] {
             FONT_COLOR font{};
             GetFont_Color(1, &font);
             // Flipping bits gives a colour other than the stored one whatever that was; setting a
             // fixed colour might change nothing.
             font.Text ^= 0x00FF00;
             SetFont_Color(1, &font);
         },
         true},
        {"link colours",
         [] {
             FONT_LINK_TABLE links{};
             GetFontLink(links);
             links[4] ^= 0x0000FF;
             SetFontLink(links);
         },
         true},
        {"screen pages",
         [] {
             OTHERS_INFO others{};
             GetOthers(&others);
             others.Value[6] += 1;
             SetOthers(&others);
         },
         true},
        {"work log",
         [] {
             WORK_LOG_INFO log{};
             GetGWorkLog(&log);
             log.Overwrite = !log.Overwrite;
             SetGWorkLog(&log);
         },
         true},
    };
    for (const auto& c : cases) {
        // The counter is shared by all connections and starts again for each case, so signals from
        // one do not count in the next.
        reloads = 0;
        AnswerSheet(false, [&](CSetupSheet&) { c.edit(); });
        frame.OnCommand(CMainFrame::kCmdSettings);
        EXPECT_EQ(reloads, c.reload ? 3 : 0) << c.what;
    }
}

} // namespace
