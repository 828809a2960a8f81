// The application's settings-side services in the real main frame: the global work log and
// its database target, the web settings of a real Kavlo3.ini, the passport history file, the
// printer selection file and the About box.
#include "ShellTestSupport.h"

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/assistants/DlgPassportInput.h"
#include "terminal/common/Deployment.h"
#include "terminal/shell/AboutDlg.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/UserAccount.h"
#include "terminal/shell/controls/HyperLink.h"
#include "terminal/web/LoginMidBack.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace shelltest;

namespace {

// Fills a fixed-size character field. Clearing it first leaves no tail of a longer old value, and
// copying at most capacity - 1 bytes keeps a terminating zero, so longer text is cut. The capacity
// must be at least 1, or the subtraction wraps.
void Put(char* field, size_t capacity, const std::string& text)
{
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

// Builds an application with its real main frame for each test, plus a temporary folder for log
// files. The message box script collects what the application would show, and BoxTexts turns that
// into a list that can be compared whole, order and count included.
class AppServices : public testing::Test {
protected:
    void SetUp() override
    {
        // Loaded for each test because an application unloads the language module when it goes.
        ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        auto frame = std::make_unique<CMainFrame>(*m_app);
        ASSERT_TRUE(frame->LoadFrame());
        // The application owns the frame from here on; tests reach it through MainFrame().
        m_app->SetMainFrame(std::move(frame));
        m_folder = testsupport::MakeTempFolder("worklog");
    }

    // Returns the live record of the current account, so a change made through it is what the
    // application sees next.
    MUL_KAVLO_INFO& User() { return m_app->MainFrame()->CurrentAccount()->Records().KavloInfo; }

    void SetUser(const std::string& server, int port, const std::string& name)
    {
        MUL_KAVLO_INFO& user = User();
        // ServerNo picks the entry of ServerName in use, so it has to match the index filled on
        // the next line.
        user.ServerNo = 1;
        Put(user.ServerName[1], sizeof user.ServerName[1], server);
        user.ServerPort = port;
        Put(user.UserName, sizeof user.UserName, name);
    }

    // The global log switched on for file `name` in `folder`.
    WORK_LOG_INFO& FileLog(const std::string& folder, const std::string& name, bool overwrite = false)
    {
        // A reference to the live settings, not a copy: tests keep it to watch the application
        // clear Enable. Zeroing the record also turns off PerSession and ToDatabase, which leaves
        // the plain file as the target.
        WORK_LOG_INFO& log = m_app->Settings().workLog;
        std::memset(&log, 0, sizeof log);
        log.Enable = 1;
        log.Overwrite = overwrite ? 1 : 0;
        Put(log.Folder, sizeof log.Folder, folder);
        Put(log.FileName, sizeof log.FileName, name);
        return log;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }

    std::unique_ptr<CKavloApp> m_app;
    platform::MessageBoxScript m_boxes;
    std::string m_folder;
};

TEST(AppBanner, NameCentredInEightyColumns)
{
    const struct {
        size_t nameLength;
        size_t dashes;
    } cases[] = {{10, 32}, {0, 37}, {73, 0}, {74, 0}, {75, 0}, {200, 0}, {9, 32}};
    // "User: " takes 6 of the 80 columns and the rest is halved, rounding down. Ten characters
    // leave 64, so 32 dashes a side; nine leave 65 and still give 32, one column short. From 73
    // characters on there is no room for a dash on both sides, and longer names are not cut.
    for (const auto& c : cases) {
        const std::string name(c.nameLength, 'n');
        const std::string dashes(c.dashes, '-');
        EXPECT_EQ(CKavloApp::UserBannerLine(name), dashes + "User: " + name + dashes + "\n") << c.nameLength;
    }
}

TEST_F(AppServices, GlobalLogLeadsWithTheUsersBannerAfterASignIn)
{
    SetUser("host.test", 350, "AGENT01234");
    const std::string path = m_folder + "/work.log";
    testsupport::WriteFile(path, "older\n");
    FileLog(m_folder, "work.log");
    // Stands in for a finished sign-in. The first write puts the banner ahead of its line and
    // clears the mark, so the second write adds its line alone.
    m_app->SetBannerPending(true);
    m_app->WriteGlobalLog(">AV PEKSHA\n");
    m_app->WriteGlobalLog(">RT ABC123\n");
    EXPECT_TRUE(m_app->IsGlobalLogOpen());
    const std::string banner = std::string(32, '-') + "User: AGENT01234" + std::string(32, '-') + "\n";
    // The older line survives because the file is opened for appending while Overwrite is 0.
    EXPECT_EQ(testsupport::ReadFile(path), "older\n" + banner + ">AV PEKSHA\n>RT ABC123\n");
    EXPECT_FALSE(m_app->BannerPending());

    // A changed work-log record writes the banner once more; the overwrite option empties
    // the file when it is opened again.
    m_app->CloseGlobalLog();
    // Overwrite acts when the file is opened, so the log had to be closed first; on a file still
    // open the old lines would remain.
    FileLog(m_folder, "work.log", true);
    m_app->SetWorkLogChanged(true);
    m_app->WriteGlobalLog("next\n");
    EXPECT_FALSE(m_app->WorkLogChanged());
    EXPECT_EQ(testsupport::ReadFile(path), banner + "next\n");
    EXPECT_TRUE(BoxTexts().empty());

    // Logs kept per session or only in the database take no banner here.
    m_app->Settings().workLog.PerSession = 1;
    m_app->SetWorkLogChanged(true);
    m_app->WriteLogUserBanner();
    // The mark stays set because the banner was not written, and the file check at the end of the
    // test confirms it.
    EXPECT_TRUE(m_app->WorkLogChanged());
    m_app->ExitInstance();
    EXPECT_FALSE(m_app->IsGlobalLogOpen());
    EXPECT_EQ(testsupport::ReadFile(path), banner + "next\n");
}

TEST_F(AppServices, AGlobalLogThatCannotOpenIsToldOnceAndSwitchedOff)
{
    // The folder does not exist and is not created, so the open fails. The first write shows the
    // box and clears Enable; the second finds the log off and stays silent.
    WORK_LOG_INFO& log = FileLog(m_folder + "/missing", "work.log");
    m_app->WriteGlobalLog("a\n");
    m_app->WriteGlobalLog("b\n");
    EXPECT_EQ(log.Enable, 0);
    EXPECT_FALSE(m_app->IsGlobalLogOpen());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{platform::LoadString(29)}));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/missing"));
}

TEST_F(AppServices, AFullDiskIsToldByNameAndStopsTheLog)
{
    // /dev/full takes the open and refuses every write with ENOSPC.
    WORK_LOG_INFO& log = FileLog("/dev", "full");
    m_app->WriteGlobalLog("line\n");
    EXPECT_EQ(log.Enable, 0);
    EXPECT_FALSE(m_app->IsGlobalLogOpen());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The disk is full! /dev/full is disable! "}));
    // Enable is already 0, so this write is dropped before it can fail again and the box count
    // stays at one.
    m_app->WriteGlobalLog("more\n");
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

TEST_F(AppServices, FileErrorCausesPickTheirText)
{
    // Cause 13 gets the disk text and the other nonzero causes here share the open-error text.
    // Cause 0 shows no box, yet the switch is cleared for it too.
    const struct {
        int error;
        int cause;
        const char* text;  // null: no box
    } cases[] = {
        {ENOSPC, 13, "The disk is full! f.log is disable! "},
        {EDQUOT, 13, "The disk is full! f.log is disable! "},
        {EACCES, 5, "The file open error! f.log is disable! "},
        {ENOENT, 2, "The file open error! f.log is disable! "},
        {EIO, 10, "The file open error! f.log is disable! "},
        {EPROTO, 1, "The file open error! f.log is disable! "},
        {0, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKavloApp::FileErrorCause(c.error), c.cause) << c.error;
        // A new script for each case, so the count covers the boxes of that case alone.
        platform::MessageBoxScript boxes;
        int32_t enable = 1;
        m_app->ReportLogFileError(enable, "f.log", CKavloApp::FileErrorCause(c.error));
        EXPECT_EQ(enable, 0);
        // Must stop the test on a mismatch, since the next step reads the first box.
        ASSERT_EQ(boxes.Shown().size(), c.text ? 1u : 0u) << c.error;
        if (c.text) {
            EXPECT_EQ(boxes.Shown()[0].text, c.text);
        }
    }
    // Causes without a text: nothing is shown, but the log is switched off as for the known ones.
    for (int cause : {15, -1, 100}) {
        platform::MessageBoxScript boxes;
        int32_t enable = 1;
        m_app->ReportLogFileError(enable, "f.log", cause);
        EXPECT_EQ(enable, 0);
        EXPECT_TRUE(boxes.Shown().empty()) << cause;
    }
}

TEST_F(AppServices, TheHistoryDatabaseIsNotAvailable)
{
    WORK_LOG_INFO& log = FileLog(m_folder, "work.log");
    // Sends the log to the database, so no work.log may appear in the folder, not even after the
    // connection fails.
    log.ToDatabase = 1;
    DB_INFO& db = m_app->Settings().db;
    std::memset(&db, 0, sizeof db);
    EXPECT_FALSE(m_app->ConnectHistoryDb());
    Put(db.DataSourceName, sizeof db.DataSourceName, "agents");
    // The table name is still empty, so this gives the same box a second time. Both names are
    // needed before a connection is tried.
    EXPECT_FALSE(m_app->ConnectHistoryDb());
    EXPECT_EQ(log.Enable, 1);  // a missing name alone does not switch the log off
    Put(db.TableName, sizeof db.TableName, "work");
    // With both names set the failure is of another kind: it shows text 41446 and clears Enable.
    // The second write then does nothing, which makes three boxes in all.
    m_app->WriteGlobalLog("line\n");
    m_app->WriteGlobalLog("line\n");
    EXPECT_FALSE(m_app->IsHistoryDbConnected());
    EXPECT_EQ(log.Enable, 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"DSN or Table Name is empty!", "DSN or Table Name is empty!",
                                                     platform::LoadString(41446)}));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/work.log"));

    // With logs kept per session, the sessions decide: the global switch stays.
    log.Enable = 1;
    log.PerSession = 1;
    EXPECT_FALSE(m_app->ConnectHistoryDb());
    EXPECT_EQ(log.Enable, 1);
}

TEST(AppSystemError, TextOfTheSystemOrTheFallback)
{
    // The system text is converted because the application keeps its texts in GBK.
    EXPECT_EQ(CKavloApp::FormatSystemError(ENOENT), platform::Utf8ToGbk(std::strerror(ENOENT)));
    // Zero, a negative number and a number unknown to the system all end in the fixed fallback
    // text, spelled here exactly as the application returns it.
    for (int code : {0, -5, 99999})
        EXPECT_EQ(CKavloApp::FormatSystemError(code), "FormatMessage Netive Error") << code;
}

// One settings file and what should be read from it. The section is input; the other fields after
// the name are the expected server list, host, port and remarks switch.
struct WebCase {
    const char* name;
    const char* section;  // the body of [Ziviroz]
    const char* serverList;
    const char* host;
    int port;
    bool remarks;
};

class WebSettingsFile : public testing::TestWithParam<WebCase> {};

TEST_P(WebSettingsFile, ReadAndWrittenBack)
{
    const std::string ini = ProgramFolder() + "/Kavlo3.ini";
    testsupport::WriteFile(ini, std::string("[Ziviroz]\r\n") + GetParam().section);
    CKavloApp app({});
    app.TakeProgramFolder();
    // Host and port get known values before loading, so a case can tell a value left alone from a
    // default. "Server=plainhost" has no colon and keeps kept.test:8080, while a missing Server
    // key gives the default host and port 80.
    WebSettings before = app.GetWebSettings();
    before.host = "kept.test";
    before.port = 8080;
    app.SetWebSettings(before);
    app.LoadWebSettings();
    const WebSettings web = app.GetWebSettings();
    EXPECT_EQ(app.GetServerListText(), GetParam().serverList);
    EXPECT_EQ(web.host, GetParam().host);
    EXPECT_EQ(web.port, GetParam().port);
    EXPECT_EQ(app.ShowRemarks(), GetParam().remarks);

    // Second half of the round trip: another application reads the saved file and must agree with
    // the first, including on fields the case did not set.
    app.SaveWebSettings();
    CKavloApp again({});
    again.TakeProgramFolder();
    again.LoadWebSettings();
    const WebSettings read = again.GetWebSettings();
    EXPECT_EQ(again.GetServerListText(), GetParam().serverList);
    EXPECT_EQ(read.host, web.host);
    EXPECT_EQ(read.port, web.port);
    EXPECT_EQ(read.userName, web.userName);
    EXPECT_EQ(read.postUrl, web.postUrl);
    EXPECT_EQ(read.userParam, web.userParam);
    EXPECT_EQ(read.pswParam, web.pswParam);
    EXPECT_EQ(read.centerUrl, web.centerUrl);
    EXPECT_EQ(read.dispUrl, web.dispUrl);
    EXPECT_EQ(again.ShowRemarks(), app.ShowRemarks());
    // The program folder is shared by the tests, so a file left here would reach the next one.
    std::filesystem::remove(ini);
}

// Lives at namespace scope because the table stores its c_str() pointer, which has to stay valid
// while the cases run.
const std::string kDefault = std::string(deployment::OrderServiceHost()) + ":80";

// The list keeps one port per host, the later one, so "a:1,a:2" becomes "a:2". Pieces without a
// port are dropped and the rest is sorted: "c:3,b,a:1" becomes "a:1,c:3". An empty or missing list
// falls back to the default entry. The remarks switch wants YES in capitals.
INSTANTIATE_TEST_SUITE_P(AppServices, WebSettingsFile,
    testing::Values(
        WebCase{"TwiceTheSameHost", "Serverlist=a:1,a:2\r\nServer=h.test:90\r\n", "a:2", "h.test", 90, false},
        WebCase{"EmptyList", "Serverlist=\r\nShowRmkBo=YES\r\n", kDefault.c_str(), "order.kavlo.example", 80, true},
        WebCase{"NoKeys", "", kDefault.c_str(), "order.kavlo.example", 80, false},
        WebCase{"PiecesWithoutPort", "Serverlist=c:3,b,a:1\r\nShowRmkBo=yes\r\n", "a:1,c:3", "order.kavlo.example", 80, false},
        WebCase{"ServerWithoutColon", "Server=plainhost\r\nServerlist=a:1\r\n", "a:1", "kept.test", 8080, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppWebSettings, TrimmedDefaultsAndTheCentreAddress)
{
    const std::string ini = ProgramFolder() + "/Kavlo3.ini";
    // Values are trimmed before they are judged: the blanks in Posturl count as empty and bring in
    // the default path, and " uid " becomes "uid". The password parameter is missing altogether
    // and takes its default name.
    testsupport::WriteFile(ini, "[Ziviroz]\r\nUsername=agent\r\nPosturl=  \r\nUserparam= uid \r\nDispurl=d.test\r\n");
    CKavloApp app({});
    app.TakeProgramFolder();
    app.LoadWebSettings();
    WebSettings web = app.GetWebSettings();
    EXPECT_EQ(web.userName, "agent");
    EXPECT_EQ(web.postUrl, "/cgishell/mosswood/login_auth.pl");
    EXPECT_EQ(web.userParam, "uid");
    EXPECT_EQ(web.pswParam, "Password");
    EXPECT_EQ(web.centerUrl, "order.kavlo.example");  // no second login text
    EXPECT_EQ(web.dispUrl, "d.test");
    // An empty host writes an empty Server.
    web.host = " ";
    app.SetWebSettings(web);
    app.SaveWebSettings();
    // The buffer starts as "x" and the fallback is "unset", so an empty result proves that the key
    // was written with an empty value and is not simply missing.
    char server[64] = "x";
    platform::GetPrivateProfileString("Ziviroz", "Server", "unset", server, sizeof server, ini.c_str());
    EXPECT_STREQ(server, "");
    std::filesystem::remove(ini);
}

TEST(AppWebSettings, BackOfficeAddressComesFromTheLoginObject)
{
    CKavloApp app({});
    WebSettings web;
    web.centerUrl = "center.test";
    app.SetWebSettings(web);
    // The centre address in the settings does not count here; the answer follows the base address
    // held by the login object.
    EXPECT_FALSE(app.HasBackOfficeUrl());
    CLoginMidBack::GetInstance()->SetBaseUrl("https://bo.test/");
    EXPECT_TRUE(app.HasBackOfficeUrl());
    // The login object is shared by the whole process, so clearing the address also restores it
    // for later tests.
    CLoginMidBack::GetInstance()->SetBaseUrl("");
    EXPECT_FALSE(app.HasBackOfficeUrl());
}

TEST_F(AppServices, PassportRowsKeptPerLogin)
{
    // With no old file, whatever is loaded back further down was written by this test.
    std::filesystem::remove(CPassportHistory::Instance()->FilePath());
    SetUser("host.test", 350, "agent");
    PASSPORT_HISTORY* table = m_app->PassportTable();
    // Same port and user name but another server, so this entry belongs to a different login. The
    // save has to leave it alone and take the next free entry, index 1.
    Put(table[0].serverName, sizeof table[0].serverName, "other.test");
    table[0].serverPort = 350;
    Put(table[0].userName, sizeof table[0].userName, "agent");
    table[0].rows = {"P1"};

    EXPECT_EQ(m_app->FillPassportDialog(), 0);  // no dialog window
    m_app->SavePassportHistory({"R1", "R2"});
    EXPECT_STREQ(table[1].serverName, "host.test");
    EXPECT_STREQ(table[1].userName, "agent");
    EXPECT_EQ(table[1].serverPort, 350);
    EXPECT_EQ(table[1].rows, (std::vector<std::string>{"R1", "R2"}));
    // The same login saves again: its entry is found and its rows are replaced, not added to, and
    // entry 2 stays free.
    m_app->SavePassportHistory({"R3"});
    EXPECT_EQ(table[1].rows, (std::vector<std::string>{"R3"}));
    EXPECT_EQ(table[2].serverName[0], 0);
    EXPECT_EQ(table[0].rows, (std::vector<std::string>{"P1"}));

    // The file holds what the table holds.
    std::array<PASSPORT_HISTORY, kPassportEntries> read{};
    CPassportHistory::Instance()->Load(read.data());
    EXPECT_EQ(read[1].rows, (std::vector<std::string>{"R3"}));
    EXPECT_EQ(read[0].rows, (std::vector<std::string>{"P1"}));

    const std::vector<std::string> row = {"2;li/si;M;CHN;19900505;", "CHN;P123456789;20200808"};
    m_app->SavePassportHistory(row);
    CDlgPassportInput* dialog = CDlgPassportInput::Create(m_app->MainFrame());
    // The dialog is found without being passed in; the earlier call returned 0 because none
    // existed yet.
    EXPECT_EQ(m_app->FillPassportDialog(), 1);
    EXPECT_EQ(dialog->SaveRows(), row);
    // A login is matched by server, port and user name together, so the changed port finds no rows
    // for the dialog.
    SetUser("host.test", 351, "agent");  // another port is another login
    dialog->ClearRows();
    EXPECT_EQ(m_app->FillPassportDialog(), 0);
    delete dialog;
}

TEST_F(AppServices, APassportSaveWithoutRoomChangesNothing)
{
    std::filesystem::remove(CPassportHistory::Instance()->FilePath());
    SetUser("host.test", 350, "agent");
    PASSPORT_HISTORY* table = m_app->PassportTable();
    // Takes up the whole table with other logins, so the next save finds neither its own entry nor
    // a free one.
    for (int i = 0; i < kPassportEntries; ++i) {
        Put(table[i].serverName, sizeof table[i].serverName, "s" + std::to_string(i));
        table[i].serverPort = 350;
        Put(table[i].userName, sizeof table[i].userName, "agent");
        table[i].rows = {"row" + std::to_string(i)};
    }
    m_app->SavePassportHistory({"NEW"});
    std::array<PASSPORT_HISTORY, kPassportEntries> read{};
    CPassportHistory::Instance()->Load(read.data());
    for (int i = 0; i < kPassportEntries; ++i) {
        EXPECT_EQ(table[i].serverName, "s" + std::to_string(i));
        EXPECT_EQ(table[i].rows, (std::vector<std::string>{"row" + std::to_string(i)})) << i;
        // The table was filled in memory alone after the file was removed, so these rows show that
        // the save still wrote the file, with the new rows left out.
        EXPECT_EQ(read[i].rows, table[i].rows) << i;
    }
}

TEST(AppPrinter, SelectionRoundTripsThroughItsFile)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));
    CKavloApp app({});
    app.TakeProgramFolder();
    QPrinter chosen;
    // Landscape and three copies differ from a new printer's portrait and single copy, so a
    // setting lost on the way would show.
    chosen.setPageOrientation(QPageLayout::Landscape);
    chosen.setCopyCount(3);
    chosen.setPageSize(QPageSize(QPageSize::A5));
    app.SetPrinterSelection(chosen);
    ASSERT_TRUE(app.SavePrinterSelection());

    CKavloApp again({});
    again.TakeProgramFolder();
    again.LoadPrinterSelection();
    ASSERT_TRUE(again.HasPrinterSelection());
    EXPECT_EQ(again.DeviceNames(), app.DeviceNames());
    EXPECT_EQ(again.DeviceMode(), app.DeviceMode());
    // A new printer that knows nothing of the choice; the settings checked below can come from the
    // loaded selection alone.
    QPrinter printer;
    ASSERT_TRUE(again.GetPrinterDeviceDefaults(printer));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.copyCount(), 3);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    std::filesystem::remove(ProgramFolder() + "/prt.sav");
}

TEST(AppPrinter, SizesPastTheEndOfTheFileAreRefused)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));
    const std::string path = ProgramFolder() + "/prt.sav";
    // The file holds a four-byte size, low byte first, then the device names, then a second size
    // and the mode text. "Whole" is 4 + 2 + 4 + 3 = 13 bytes. The refused files claim more than is
    // left, as with a mode size of 4 before 3 bytes, or end inside a size. The strings give their
    // length because they contain zero bytes.
    const struct {
        const char* name;
        std::string file;
        bool kept;
        const char* names;
    } cases[] = {
        {"Whole", std::string("\x02\0\0\0ab\x03\0\0\0x=1", 13), true, "ab"},
        {"EmptyBlocks", std::string(8, '\0'), true, ""},
        {"NamesTooLong", std::string("\x64\0\0\0ab\x03\0\0\0x=1", 13), false, ""},
        {"ModeTooLong", std::string("\x02\0\0\0ab\x04\0\0\0x=1", 13), false, ""},
        {"HugeSize", std::string("\xff\xff\xff\xff", 4), false, ""},
        {"NoSecondSize", std::string("\x02\0\0\0ab\x03\0", 8), false, ""},
        {"Short", std::string("\x02\0", 2), false, ""},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(path, c.file);
        ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));  // each application unloads it
        CKavloApp app({});
        app.TakeProgramFolder();
        app.LoadPrinterSelection();
        // Two zero sizes are a valid file and count as a selection. A refused file leaves the
        // names empty as well, even when its names block could be read and the mode was at fault.
        EXPECT_EQ(app.HasPrinterSelection(), c.kept) << c.name;
        EXPECT_EQ(app.DeviceNames(), c.names) << c.name;
    }
    std::filesystem::remove(path);
    // With the file gone, loading gives no selection and no error.
    CKavloApp app({});
    app.TakeProgramFolder();
    app.LoadPrinterSelection();
    EXPECT_FALSE(app.HasPrinterSelection());
}

// Ends the next printer dialog with OK or Cancel once it shows; `poll` stops then.
void EndNextPrintDialog(QTimer& poll, bool ok)
{
    // The command blocks in the dialog's own event loop, so a timer has to end the dialog from
    // inside it. The timer is captured by reference and must outlive the dialog; ok is copied
    // because this function returns before the first tick.
    QObject::connect(&poll, &QTimer::timeout, [&poll, ok] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up yet, or another modal window may be in front; the next tick, 10
        // ms later, looks again.
        if (!dialog)
            return;
        poll.stop();
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
    poll.start(10);
}

TEST_F(AppServices, PrintSetupKeepsTheChoiceOnlyAfterOk)
{
    const std::string path = ProgramFolder() + "/prt.sav";
    std::filesystem::remove(path);
    {
        QTimer poll;
        EndNextPrintDialog(poll, false);
        m_app->MainFrame()->OnCommand(CMainFrame::kCmdPrintSetup);
        // The timer stops once it has found a dialog, so this proves that one was shown and
        // cancelled.
        EXPECT_FALSE(poll.isActive());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(m_app->PrinterSettingsSaved());
    {
        // A second timer in its own block; the first is already destroyed and cannot answer this
        // dialog.
        QTimer poll;
        EndNextPrintDialog(poll, true);
        m_app->MainFrame()->OnCommand(CMainFrame::kCmdPrintSetup);
        EXPECT_FALSE(poll.isActive());
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(m_app->PrinterSettingsSaved());
    CKavloApp again({});
    again.TakeProgramFolder();
    again.LoadPrinterSelection();
    EXPECT_TRUE(again.HasPrinterSelection());
    EXPECT_EQ(again.DeviceMode(), m_app->DeviceMode());
    // The mode is kept as text with one key=value line per setting, and the untouched dialog
    // leaves one copy.
    EXPECT_NE(m_app->DeviceMode().find("copies=1\n"), std::string::npos);
}

TEST_F(AppServices, AboutBoxShowsTheVersionAndLinksToTheMakersSites)
{
    // Takes the http and https requests to open an address, so the test can read what the click
    // asked for.
    testsupport::UrlOpenerRecorder opener({"http", "https"});
    // Set inside the timer's function. Without it a box that never appeared would skip the checks
    // below unnoticed.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about)
            return;
        poll.stop();
        seen = true;
        auto* version = qobject_cast<QLabel*>(platform::GetDlgItem(about, CAboutDlg::kVersionId));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(platform::QStringToGbk(version->text()), m_app->GetVersionText() + platform::LoadString(420));
        auto* address = qobject_cast<QLabel*>(platform::GetDlgItem(about, CAboutDlg::kAddressId));
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(platform::QStringToGbk(address->text()), m_app->MainFrame()->LocalAddress());
        ASSERT_NE(about->ServiceLink(), nullptr);
        ASSERT_NE(about->HomeLink(), nullptr);
        EXPECT_EQ(about->ServiceLink()->GetLinkTarget(), platform::LoadString(41480));
        EXPECT_EQ(about->HomeLink()->GetLinkTarget(), platform::LoadString(41479));
        // The release of the left button alone counts as the click, so no press is sent first.
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(about->HomeLink(), &click);
        // Ends the modal loop, which lets the command below return.
        about->accept();
    });
    poll.start(10);
    m_app->MainFrame()->OnCommand(CMainFrame::kCmdAbout);
    EXPECT_TRUE(seen);
    // One click must open one address, and the text compared next is the home link's, not the
    // service link's.
    ASSERT_EQ(opener.Opened().size(), 1u);
    EXPECT_EQ(opener.Opened()[0].toStdString(), platform::LoadString(41479));
}

} // namespace
