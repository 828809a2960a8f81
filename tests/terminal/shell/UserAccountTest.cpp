// A user account's records, flags and work logs on real files in a temporary program folder,
// and the remembered current user index in Kavlo3.ini or an old record file.
#include "terminal/shell/UserAccount.h"

#include "platform/Paths.h"
#include "platform/qt/QtDispatcher.h"
#include "settings/qt/SetupSheet.h"
#include "support/TestSupport.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/session/core/SessionText.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The work-log scrambler (the settings library's byte scrambler shares its name).
std::string Encode(std::string_view text) { return ScrambleText(text, true); }
// Undoes Encode, so the tests can compare lines of a log file with plain text.
std::string Decode(std::string_view text) { return ScrambleText(text, false); }

// Splits at CR LF and drops the line ends. Blank lines are kept, so "A\r\n\r\nB\r\n" gives "A", ""
// and "B", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    // After the last line end the start must be at the end of the text. For "A\r\nB" it stops at 3
    // while the size is 4, which fails the test, and the loose "B" isn't returned.
    EXPECT_EQ(start, text.size()) << "a line without CR LF at the end";
    return lines;
}

std::string Today()
{
    char date[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    // The mask drops the file type and keeps the nine permission bits. A path that can't be read
    // gives 0, so a missing file also fails a comparison with 0600.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class UserAccountTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that the version record and the logs of this test go to a fresh folder.
        testsupport::UseTempProgramFolder();
        ASSERT_TRUE(FileOpertor::GetInstance()->ReplaceRecord("VERSION", "3.9.8.10"));
        SetUser("agent", "secret");
    }

    void SetUser(const char* name, const char* password)
    {
        // The other fields and records are zeroed, so the name and password are all the account
        // knows. Both are copied without a length check and must fit their fields.
        MUL_KAVLO_INFO login {};
        std::strcpy(login.UserName, name);
        std::strcpy(login.Password, password);
        m_account.AssignRecords(login, PROXY_INFO {}, MAIL_INFO {}, DB_INFO {});
    }

    std::string Header() const { return "HISTORYLOG:3.9.8.10|" + Today(); }

    CUserAccount m_account;
};

TEST_F(UserAccountTest, CredentialsAndSignInFollowTheRecordsAndTheSwitchFlag)
{
    EXPECT_TRUE(m_account.HasCredentials());
    EXPECT_EQ(m_account.CredentialsComplete(), 1);
    EXPECT_FALSE(m_account.IsSignedIn());
    SetUser("agent", "");
    EXPECT_FALSE(m_account.HasCredentials());
    EXPECT_EQ(m_account.CredentialsComplete(), 0);
    // The password is still empty here: a switch in progress alone makes the account count as
    // having credentials and as signed in.
    m_account.SetSwitchInProgress(1);
    EXPECT_TRUE(m_account.HasCredentials());
    EXPECT_TRUE(m_account.IsSignedIn());
    m_account.SetSwitchInProgress(0);
    // With the switch flag cleared first, this shows that the sign-in flag is enough by itself.
    m_account.SetSignedIn(1);
    EXPECT_TRUE(m_account.IsSignedIn());

    CUserAccount fresh;
    // An account without any records starts with -1 in this flag word and with its first showing
    // still pending.
    EXPECT_EQ(fresh.FlagWord(31), -1);
    EXPECT_EQ(fresh.FirstShowPending(), 1);
}

TEST_F(UserAccountTest, SelectedUserIsLookedUpAmongBuiltInAndFurtherUsers)
{
    MULTI_USER_INFOS users {};
    std::strcpy(users.KavloInfo[1].UserName, "one");
    std::strcpy(users.KavloInfo[1].Password, "pw");
    std::vector<EXTERNAL_USER_INFO> further(2);
    std::memset(further.data(), 0, further.size() * sizeof(EXTERNAL_USER_INFO));
    std::strcpy(further[1].KavloInfo.UserName, "four");
    std::strcpy(further[1].KavloInfo.Password, "pw");
    // One index runs over both lists, and the further users start at 3: index 3 is further[0],
    // which is empty, and index 4 is further[1], named "four". Index 5 lies past the end and gives
    // false instead of reading beyond the list.
    const struct { int index; bool expected; } cases[] = {
        {0, false}, {1, true}, {3, false}, {4, true}, {5, false},
    };
    for (const auto& c : cases) {
        // The lookup is static and isn't given the index; it uses the one stored here.
        setUserIndex(c.index);
        EXPECT_EQ(CUserAccount::SelectedUserHasCredentials(users, further), c.expected) << c.index;
    }
}

TEST_F(UserAccountTest, WrittenLinesAreTrimmedMaskedCutAndScrambled)
{
    const std::string path = m_account.SessionLogPath(3);
    // Nothing is written for statement replies or a lost path.
    m_account.WriteSessionLog("<Response><StatementName>X</StatementName>", 3);
    // The text has an ordinary line before the lost-path notice, and still none of it is written.
    m_account.WriteSessionLog("LINE\r\nSESSION PATH DOWN\r\n", 3);
    std::string nothing;
    EXPECT_FALSE(platform::ReadWholeFile(path, nothing)) << "file made for nothing";

    // One call can bring several lines. The blanks around FIRST go, the blank line is dropped, the
    // leading \x10 is stored as ">", and the password after the slash becomes stars.
    m_account.WriteSessionLog("  FIRST  \r\n\r\n\x10SI:agent/secret\r\n", 3);
    // A line of 200 characters is cut to 160 in the file.
    m_account.WriteSessionLog(std::string(200, 'Z'), 3);
    const std::vector<std::string> lines = Lines(ReadFile(path));
    // The header, FIRST, the sign-in line and the cut line. The header stands once although there
    // were two writes.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Header());
    EXPECT_EQ(Decode(lines[1]), "FIRST");
    EXPECT_EQ(Decode(lines[2]), ">SI:agent/******");
    EXPECT_EQ(Decode(lines[3]), std::string(160, 'Z'));
    EXPECT_EQ(ReadFile(path).find("secret"), std::string::npos);
    // Log and folder are open to their owner alone.
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(platform::ProgramFile("HistoryLog")), 0700u);

    std::string text;
    ASSERT_TRUE(m_account.ReadSessionLog(text, 3));
    // Reading gives the header as it stands in the file and the other lines unscrambled.
    EXPECT_EQ(text, Header() + "\r\nFIRST\r\n>SI:agent/******\r\n" + std::string(160, 'Z') + "\r\n");
    // This test has written a log for neither session 32 nor session 4, and both reads report
    // failure.
    EXPECT_FALSE(m_account.ReadSessionLog(text, 32));
    EXPECT_FALSE(m_account.ReadSessionLog(text, 4));
}

TEST_F(UserAccountTest, AUserNameCannotLeaveTheLogFolder)
{
    SetUser("../up/\x01x\\y", "pw");
    const std::string folder = platform::ProgramFile("HistoryLog");
    // Each dot, slash, backslash and control character of the name becomes one underscore: "../"
    // gives "___", "/\x01" gives "__" and "\" gives "_". The file therefore stays directly in the
    // log folder.
    EXPECT_EQ(m_account.SessionLogPath(0), folder + "/___up__x_y_Session0Log.txt");
    m_account.WriteSessionLog("ENTRY", 0);
    EXPECT_EQ(ModeOf(m_account.SessionLogPath(0)), 0600u);
}

TEST_F(UserAccountTest, ALongLogReadAtStartIsRewrittenWithTheNewestLinesOnce)
{
    std::string file = "HISTORYLOG:3.9.8.9|2024-01-02\r\n";
    for (int i = 1; i <= 149; ++i) {
        // With the header this makes 150 lines, more than are kept. The last one is also longer
        // than the shown text allows.
        file += Encode(">L" + std::to_string(i) + std::string(i == 149 ? 120 : 0, 'x')) +
                "\r\n";
    }
    // No account has written yet, so the folder must be made before the file can be placed in it.
    platform::MakeFolders(platform::ProgramFile("HistoryLog"), 0700);
    WriteFile(m_account.SessionLogPath(0), file);

    // Reads the stored log into the cache; the texts for showing are made in the next step and
    // have tighter limits than the cached lines.
    m_account.LoadSessionLogs();
    ASSERT_TRUE(m_account.HasCachedLog(0));
    m_account.LoadSessionTexts();
    const std::vector<std::string> shown = Lines(m_account.SessionText(0));
    ASSERT_EQ(shown.size(), 100u);
    // Entries 51 to 149 are 99 lines and fill places 1 to 99 of the 100. The stored ">" is turned
    // back into \x10 for showing.
    EXPECT_EQ(shown[1], "\x10L51");
    // The mark and "L149" are 5 characters, which leaves room for 75 of the 120 x.
    EXPECT_EQ(shown[99], "\x10L149" + std::string(75, 'x'));  // 80 characters
    EXPECT_EQ(m_account.SessionText(0).find('>'), std::string::npos);

    m_account.WriteSessionLog("NEW", 0);
    std::vector<std::string> lines = Lines(ReadFile(m_account.SessionLogPath(0)));
    // A new header, the old header kept as an ordinary line, the 99 newest entries and NEW make
    // 102 lines. The first write after loading replaces the file with these.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], Header());
    EXPECT_EQ(lines[1], "HISTORYLOG:3.9.8.9|2024-01-02");
    EXPECT_EQ(Decode(lines[2]), ">L51");
    // The cut to 80 characters is for showing only; the rewritten file keeps all 120 x.
    EXPECT_EQ(Decode(lines[100]), ">L149" + std::string(120, 'x'));
    EXPECT_EQ(Decode(lines[101]), "NEW");

    // The cache is gone: the next write appends.
    m_account.WriteSessionLog("NEXT", 0);
    lines = Lines(ReadFile(m_account.SessionLogPath(0)));
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(Decode(lines[102]), "NEXT");

    // Clears the shown text and leaves no cached log behind.
    m_account.ClearSessionTexts();
    EXPECT_TRUE(m_account.SessionText(0).empty());
    EXPECT_FALSE(m_account.HasCachedLog(0));
}

TEST_F(UserAccountTest, AnOldDateOnlyHeaderIsReplacedAndItsLinesStayReadable)
{
    const std::string stored = Encode(">OLD ENTRY");
    platform::MakeFolders(platform::ProgramFile("HistoryLog"), 0700);
    WriteFile(m_account.SessionLogPath(1), "2023-11-05\r\n" + stored + "\r\n");
    std::string text;
    // A header with a date alone makes the read report failure, but the raw file is handed back,
    // still scrambled.
    EXPECT_FALSE(m_account.ReadSessionLog(text, 1));
    EXPECT_EQ(text, "2023-11-05\r\n" + stored + "\r\n");

    m_account.LoadSessionLogs();
    m_account.WriteSessionLog("NEW", 1);
    // Unlike a HISTORYLOG header, the bare date isn't kept as a line: the new header takes its
    // place. The stored line is carried over as it was, without being scrambled a second time.
    EXPECT_EQ(Lines(ReadFile(m_account.SessionLogPath(1))),
              (std::vector<std::string>{Header(), stored, Encode("NEW")}));
    ASSERT_TRUE(m_account.ReadSessionLog(text, 1));
    EXPECT_EQ(text, Header() + "\r\n>OLD ENTRY\r\nNEW\r\n");
}

TEST_F(UserAccountTest, TheCurrentUserIndexComesFromTheIniOrAnOldRecordFile)
{
    const std::string recordFile = testsupport::MakeTempFolder("records") + "/old.cfg";
    const auto makeFile = [&](const char* version, const std::string& index) {
        std::string file;
        ASSERT_TRUE(FileOpertor::AppendRecord("VERSION", version, file));
        // An empty index leaves the record out altogether, which is a different case from a record
        // that can't be read.
        if (!index.empty()) {
            ASSERT_TRUE(FileOpertor::AppendRecord("CurUserIndex", index, file));
        }
        WriteFile(recordFile, file);
    };

    int index = 7;
    // With this version the ini decides: the 2 in the record file is passed over, and a missing
    // key gives 0 instead of leaving the 7.
    makeFile("3.9.8.10", "[CurUserIndex,1]\n2");
    LoadCurrentUserIndex(index, recordFile.c_str());
    EXPECT_EQ(index, 0) << "no CurIndex key";
    SaveCurrentUserIndex(4);
    EXPECT_NE(ReadFile(MainIniFilePath()).find("CurIndex=4"), std::string::npos);
    LoadCurrentUserIndex(index, recordFile.c_str());
    EXPECT_EQ(index, 4);

    // The number in the brackets is the length of the value after the line break: 1 takes "2" and
    // 2 takes "12". A length of 9 with one character left is rejected and the caller's index stays
    // at 7.
    const struct { const char* record; int expected; } oldFiles[] = {
        {"[CurUserIndex,1]\n2", 2},
        {"[CurUserIndex,2]\n12", 12},
        {"[CurUserIndex,9]\n2", 7},   // a length beyond the record
        {"", 7},                      // no record
    };
    for (const auto& c : oldFiles) {
        index = 7;
        // The older version makes the record file count, even though the ini still holds
        // CurIndex=4 from above.
        makeFile("3.9.8.6", c.record);
        LoadCurrentUserIndex(index, recordFile.c_str());
        EXPECT_EQ(index, c.expected) << c.record;
    }
}

// The settings sheet as the user answers it: `drive` runs on it once shown, and the sheets
// that were opened are counted.
class CredentialsTest : public UserAccountTest {
protected:
    void SetUp() override
    {
        UserAccountTest::SetUp();
        // The owner just notes which messages reach it, in order of arrival, so a test can wait
        // for one.
        m_owner = platform::RegisterTarget("CredentialsTestOwner", [this](uint32_t m, platform::WParam, platform::LParam) {
            m_messages.push_back(m);
            return platform::LResult(0);
        }, m_dispatcher);
    }
    // The handler holds a pointer to this fixture, so it is taken out before the members go away.
    void TearDown() override { platform::UnregisterTarget(m_owner); }

    bool Ensure(int& index, bool& accepted, bool& cancelled, std::function<void(CSetupSheet&)> drive)
    {
        QTimer answer;
        answer.setInterval(10);
        // EnsureCredentials doesn't return while the sheet is open, so the answer must come from a
        // timer that ticks meanwhile. Until the active modal widget is the sheet, a tick does
        // nothing.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<CSetupSheet*>(QApplication::activeModalWidget());
            if (!sheet)
                return;
            // Stopped before the sheet is driven, so a tick during the answer can't drive or count
            // the same sheet again.
            answer.stop();
            ++m_sheets;
            drive(*sheet);
        });
        answer.start();
        return m_account.EnsureCredentials(index, accepted, {m_owner, 2, 1}, cancelled);
    }

    // The built-in user 0 in the settings library and in the record file.
    void SaveUser(const char* name, const char* password, int savePassword)
    {
        auto users = std::make_unique<MULTI_USER_INFOS>();
        // The users are read first and changed in one place, so the others keep their values when
        // the whole set is written back.
        GetMultiUserInfos(users.get());
        std::strcpy(users->KavloInfo[0].UserName, name);
        std::strcpy(users->KavloInfo[0].Password, password);
        users->KavloInfo[0].SavePassword = savePassword;
        SetMultiUserInfos(users.get());
        // Library and record file agree after this; the cancel test then changes the library alone
        // to tell the two apart.
        ASSERT_TRUE(FileOpertor::GetInstance()->WriteMultiUserInfos(users.get(), nullptr));
    }
    static std::string LibraryUser()
    {
        auto users = std::make_unique<MULTI_USER_INFOS>();
        GetMultiUserInfos(users.get());
        return users->KavloInfo[0].UserName;
    }

    platform::QtDispatcher m_dispatcher;
    platform::TargetId m_owner = platform::kNoTarget;
    std::vector<uint32_t> m_messages;
    int m_sheets = 0;
};

TEST_F(CredentialsTest, AKeptPasswordSignsInWithoutTheSheet)
{
    SaveUser("AGENT1", "secret", 1);
    // Drops the agent/secret that SetUp assigned, so AGENT1 below can only come from the saved
    // users.
    m_account = CUserAccount();
    int index = 0;
    bool accepted = false, cancelled = false;
    // Should the sheet open after all, it is rejected at once, so the test fails instead of
    // hanging.
    EXPECT_TRUE(Ensure(index, accepted, cancelled, [](CSetupSheet& s) { s.reject(); }));
    EXPECT_EQ(m_sheets, 0);
    EXPECT_STREQ(m_account.Records().KavloInfo.UserName, "AGENT1");
    EXPECT_FALSE(cancelled);
}

TEST_F(CredentialsTest, WithoutAKeptPasswordTheSheetAsksForIt)
{
    // The account itself still has a password from SetUp, yet the sheet opens: what counts here is
    // the saved user, who has none.
    SaveUser("AGENT1", "", 0);
    int index = 0;
    bool accepted = false, cancelled = false;
    EXPECT_TRUE(Ensure(index, accepted, cancelled, [](CSetupSheet& s) {
        // The page with the password field is chosen first, then the field and the OK button are
        // found by their object names, which the sheet must keep.
        s.SetActivePage(1);
        s.findChild<QLineEdit*>("login.password")->setText("typed");
        s.findChild<QPushButton*>("sheet.ok")->click();
    }));
    EXPECT_EQ(m_sheets, 1);
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(m_account.Records().KavloInfo.Password, "typed");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(getUserIndex(), 0);
}

TEST_F(CredentialsTest, CancelGivesTheLibraryTheSavedUsersBack)
{
    SaveUser("AGENT1", "", 0);
    // Changed in the library since the record file was written.
    auto users = std::make_unique<MULTI_USER_INFOS>();
    GetMultiUserInfos(users.get());
    std::strcpy(users->KavloInfo[0].UserName, "CHANGED");
    // Not written to the record file, which therefore still has AGENT1; that difference shows
    // where the restored users come from.
    SetMultiUserInfos(users.get());
    int index = 0;
    // Starts as true to show that cancelling clears it.
    bool accepted = true, cancelled = false;
    EXPECT_FALSE(Ensure(index, accepted, cancelled, [](CSetupSheet& s) { s.reject(); }));
    EXPECT_EQ(m_sheets, 1);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(LibraryUser(), "AGENT1");
    // The owner is also told to save the users; the message may arrive after the call has
    // returned, so it is waited for.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !m_messages.empty() && m_messages.back() == kMsgSaveUsers; }));

    // A signed-in account opens the sheet even with everything known.
    SaveUser("AGENT1", "secret", 1);
    m_account.SetSignedIn(1);
    EXPECT_FALSE(Ensure(index, accepted, cancelled, [](CSetupSheet& s) { s.reject(); }));
    // The count goes on from the first part of the test: one sheet there and one here, although
    // AGENT1 has a kept password by now.
    EXPECT_EQ(m_sheets, 2);
}

} // namespace
