// The settings sheet offscreen: opened through ShowGlobalProp, driven by object names, its
// records read back through the store's Get calls and its files byte by byte.
#include "settings/qt/SetupSheet.h"

#include "settings/qt/SetupPages.h"

#include "../StoreTestSupport.h"
#include "codetables/CityCode.h"
#include "codetables/KavloGlyph.h"
#include "inputengine/FunctionCodes.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace setupsheet;
using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class Sheet : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        storetest::StoreTest::SetUp();
        m_folder = testsupport::MakeTempFolder("program-" + std::to_string(++s_count));
        setenv("KAVLO_HOME", m_folder.c_str(), 1);
        m_target = platform::RegisterTarget("SetupSheetTestOwner", [this](uint32_t m, platform::WParam, platform::LParam) {
            m_messages.push_back(m);
            return platform::LResult(0);
        }, m_dispatcher);
    }
    void TearDown() override
    {
        platform::UnregisterTarget(m_target);
        storetest::StoreTest::TearDown();
    }

    // Opens the sheet as the frame does and runs `drive` on it once it is shown; a sheet
    // still open afterwards is cancelled.
    bool Run(const std::function<void(CSetupSheet&)>& drive, int sessions = 4, int active = 0,
             bool page10 = false, bool font = false)
    {
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CSetupSheet*>(QApplication::activeModalWidget());
            if (!sheet) {
                ADD_FAILURE() << "no modal sheet";
                return;
            }
            drive(*sheet);
            if (sheet->isVisible()) {
                sheet->reject();
            }
        });
        return ShowGlobalProp(sessions, m_target, active, page10, font);
    }

    template <typename W>
    static W* Find(CSetupSheet& sheet, const char* name)
    {
        W* w = sheet.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Edit(CSetupSheet& s, const char* name, const QString& text)
    {
        Find<QLineEdit>(s, name)->setText(text);
    }
    static void Tick(CSetupSheet& s, const char* name, bool on)
    {
        Find<QCheckBox>(s, name)->setChecked(on);
    }
    static void Cell(CSetupSheet& s, const char* table, int row, int column, const QString& text)
    {
        Find<QTableWidget>(s, table)->setItem(row, column, new QTableWidgetItem(text));
    }
    static void Ok(CSetupSheet& s) { Find<QPushButton>(s, "sheet.ok")->click(); }

    // Every file under the program folder and both hives, by name.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_folder)) {
            if (e.is_regular_file()) {
                files[e.path().string()] = ReadFile(e.path().string());
            }
        }
        for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
            std::string path = platform::RegHivePath(hive);
            files[path] = std::filesystem::exists(path) ? ReadFile(path) : "(none)";
        }
        return files;
    }

    // The names of the files that differ from a snapshot.
    std::string Changed(const std::map<std::string, std::string>& before) const
    {
        std::string names;
        auto now = Snapshot();
        for (const auto& [name, bytes] : now) {
            auto it = before.find(name);
            if (it == before.end() || it->second != bytes) {
                names += name + " ";
            }
        }
        for (const auto& [name, bytes] : before) {
            if (!now.count(name)) {
                names += name + "(gone) ";
            }
        }
        return names;
    }

    static inline int s_count = 0;
    std::string m_folder;
    platform::QtDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<uint32_t> m_messages;
};

std::string Gbk(const QString& text)
{
    return platform::QStringToGbk(text);
}

TEST_F(Sheet, OkSendsTheOwnerMessagesAndCancelChangesNoFile)
{
    WriteFile(m_folder + "/Batch/batchlist.ebl", "Check==>Ctrl+F1\r\n");
    WriteFile(m_folder + "/Batch/Ctrl+F1.e3b", "Session:1;Days:1111100;Time:08:00\r\nQT\r\n");
    // No key map file yet: reading the batch files would write one with the shortcut bound.
    SetOthers(nullptr);
    OTHERS_INFO others{};
    SetOthers(&others);

    auto before = Snapshot();
    EXPECT_FALSE(Run([](CSetupSheet& s) {
        for (int page = 0; page < kPageCount; ++page) {
            s.SetActivePage(page);
        }
        Edit(s, "login.user", "CHANGED");
        Tick(s, "others.splash", true);
        Find<QPushButton>(s, "sheet.cancel")->click();
    }));
    EXPECT_EQ(m_messages, (std::vector<uint32_t>{kMsgLoadVersions, kMsgLoadUsers}));
    EXPECT_EQ(Changed(before), "") << "Cancel writes nothing";

    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Keymap.umk"));

    m_messages.clear();
    EXPECT_TRUE(Run([](CSetupSheet& s) { Ok(s); }));
    EXPECT_EQ(m_messages, (std::vector<uint32_t>{kMsgLoadVersions, kMsgLoadUsers, kMsgSaveUsers}));
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    EXPECT_EQ(keys[4].ActionKind, kActionText) << "OK writes the shortcut binding";
    EXPECT_STREQ(keys[4].Text, "Check");
}

TEST_F(Sheet, OpensOnTheBatchPageOrOnTheFontPageOfTheActiveSession)
{
    Run([](CSetupSheet& s) {
        EXPECT_EQ(s.ActivePage(), kBatchPage);
        EXPECT_TRUE(Find<QTableWidget>(s, "batch.table")->isVisible());
    }, 4, 0, true, false);
    Run([](CSetupSheet& s) {
        EXPECT_EQ(s.ActivePage(), kSessionFontPage);
        EXPECT_TRUE(Find<QLineEdit>(s, "font.size")->isVisible());
        EXPECT_EQ(Find<QComboBox>(s, "font.session")->currentIndex(), 3);
        EXPECT_EQ(Find<QComboBox>(s, "font.session")->count(), 6);
    }, 6, 3, false, true);
    Run([](CSetupSheet& s) {
        EXPECT_EQ(s.ActivePage(), 0);
        EXPECT_EQ(Find<QComboBox>(s, "font.session")->count(), 32) << "0 sessions offers all";
    }, 0);
}

TEST_F(Sheet, UsersAreAddedAndDeletedUnlessHidden)
{
    setCurUsingIndex(0);
    Run([](CSetupSheet& s) {
        auto* list = Find<QListWidget>(s, "users.list");
        EXPECT_EQ(list->count(), 3);
        Find<QPushButton>(s, "users.add")->click();
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(list->currentRow(), 3);
        Find<QPushButton>(s, "users.delete")->click();
        EXPECT_EQ(list->count(), 3);
        Find<QPushButton>(s, "sheet.cancel")->click();
    });
    EXPECT_EQ(getExternalUserCount(), 0);

    // A user shown on the login page and then deleted leaves no edit behind for another.
    EXPECT_TRUE(Run([](CSetupSheet& s) {
        Find<QPushButton>(s, "users.add")->click();
        s.SetActivePage(1);
        Edit(s, "login.user", "GONE");
        s.SetActivePage(0);
        Find<QPushButton>(s, "users.delete")->click();
        EXPECT_EQ(Find<QLineEdit>(s, "login.user")->text(), "");
        Ok(s);
    }));
    EXPECT_EQ(getExternalUserCount(), 0);
    MULTI_USER_INFOS users;
    GetMultiUserInfos(&users);
    for (const auto& login : users.KavloInfo) {
        EXPECT_STREQ(login.UserName, "");
    }
    enableAddDel(1);
    Run([](CSetupSheet& s) {
        EXPECT_TRUE(Find<QPushButton>(s, "users.add")->isHidden());
        EXPECT_TRUE(Find<QPushButton>(s, "users.delete")->isHidden());
    });
    enableAddDel(0);
}

// Every page's fields, changed and read back through the store after OK.
TEST_F(Sheet, ChangedFieldsReadBackAfterOk)
{
    std::string folder = testsupport::MakeTempFolder("logs");
    ASSERT_TRUE(Run([&](CSetupSheet& s) {
        s.SetActivePage(1);
        Cell(s, "login.servers", 1, 0, "10.0.0.2");
        Find<QComboBox>(s, "login.serverNo")->setCurrentIndex(1);
        Edit(s, "login.port", "3350");
        Edit(s, "login.user", "AGENT7");
        Edit(s, "login.password", "s3cret");
        Tick(s, "login.savePassword", true);
        Find<QComboBox>(s, "login.certiMode")->setCurrentIndex(1);
        Tick(s, "login.useProxy", true);
        Tick(s, "login.encrypted", true);
        Edit(s, "login.userMark", "M1");
        Edit(s, "login.salesmanName", QString::fromUtf8("张三"));
        Edit(s, "login.salesmanPhone", "010-1234");
        s.SetActivePage(2);
        Edit(s, "proxy.server", "proxy.local");
        Edit(s, "proxy.socksPort", "1081");
        Edit(s, "proxy.httpPort", "8081");
        Find<QComboBox>(s, "proxy.type")->setCurrentIndex(1);
        Tick(s, "proxy.needCerti", true);
        Edit(s, "proxy.user", "pu");
        Edit(s, "proxy.password", "pp");
        s.SetActivePage(3);
        Tick(s, "mail.useSystem", false);
        Edit(s, "mail.server", "smtp.local");
        Edit(s, "mail.port", "587");
        Edit(s, "mail.user", "mu");
        Edit(s, "mail.password", "mp");
        s.SetActivePage(4);
        Edit(s, "db.dataSource", "ds");
        Edit(s, "db.password", "dp");
        Find<QComboBox>(s, "db.handlePI")->setCurrentText("YES");
        Edit(s, "db.pwd", "dbpwd");
        s.SetActivePage(5);
        Tick(s, "others.serverTexts", false);
        Tick(s, "others.splash", false);
        Tick(s, "others.appFlag", true);
        Edit(s, "others.screenPages", "12");
        Tick(s, "others.sealRecall", true);
        s.SetActivePage(6);
        Tick(s, "glog.enable", true);
        Edit(s, "glog.fileName", "work.log");
        Edit(s, "glog.folder", QString::fromStdString(folder));
        Tick(s, "glog.overwrite", true);
        s.SetActivePage(7);
        Find<QComboBox>(s, "font.session")->setCurrentIndex(2);
        Find<QFontComboBox>(s, "font.face")->setCurrentText("DejaVu Sans Mono");
        Edit(s, "font.size", "15");
        Tick(s, "font.bold", true);
        Edit(s, "font.background", "#102030");
        Edit(s, "font.text", "#FFEE00");
        s.SetActivePage(8);
        Find<QComboBox>(s, "print.session")->setCurrentIndex(1);
        Edit(s, "print.type", "4");
        Find<QComboBox>(s, "print.port")->setCurrentIndex(5);
        s.SetActivePage(9);
        Find<QComboBox>(s, "slog.session")->setCurrentIndex(3);
        Tick(s, "slog.enable", true);
        Edit(s, "slog.fileName", "s4.log");
        Edit(s, "slog.folder", QString::fromStdString(folder));
        for (const char* name : {"login.password", "proxy.password", "mail.password",
                                 "db.password", "db.pwd"}) {
            EXPECT_EQ(Find<QLineEdit>(s, name)->echoMode(), QLineEdit::Password) << name;
        }
        Ok(s);
    }));

    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.ServerName[1], "10.0.0.2");
    EXPECT_EQ(login.ServerNo, 1);
    EXPECT_EQ(login.ServerPort, 3350);
    EXPECT_STREQ(login.UserName, "AGENT7");
    EXPECT_STREQ(login.Password, "s3cret");
    EXPECT_EQ(login.SavePassword, 1);
    EXPECT_EQ(login.CertiMode, 1);
    EXPECT_EQ(login.UseProxy, 1);
    EXPECT_EQ(login.Encrypted, 1);
    EXPECT_STREQ(login.UserMrak, "M1");
    EXPECT_EQ(std::string(login.SalesmanName), Hex("D5C5C8FD"));
    EXPECT_STREQ(login.SalesmanPhone, "010-1234");
    KAVLO_INFO terminal;
    GetKavloInfo(&terminal);
    EXPECT_STREQ(terminal.UserName, "AGENT7");
    PROXY_INFO proxy;
    GetProxyInfo(&proxy);
    EXPECT_STREQ(proxy.ProxyName, "proxy.local");
    EXPECT_EQ(proxy.ServerPort[0], 1081);
    EXPECT_EQ(proxy.ServerPort[1], 8081);
    EXPECT_EQ(proxy.Type, 1);
    EXPECT_EQ(proxy.NeedCerti, 1);
    EXPECT_STREQ(proxy.UserName, "pu");
    EXPECT_STREQ(proxy.Password, "pp");
    MAIL_INFO mail;
    GetMailInfo(&mail);
    EXPECT_EQ(mail.UseSystemDfault, 0);
    EXPECT_STREQ(mail.ServerName, "smtp.local");
    EXPECT_EQ(mail.ServerPort, 587);
    EXPECT_STREQ(mail.Password, "mp");
    DB_INFO db;
    GetDBInfo(&db);
    EXPECT_STREQ(db.DataSourceName, "ds");
    EXPECT_STREQ(db.Password, "dp");
    EXPECT_STREQ(db.HandlePI, "YES");
    EXPECT_STREQ(db.DBPWD, "dbpwd");
    OTHERS_INFO others;
    GetOthers(&others);
    EXPECT_EQ(others.Value[0], 0);
    EXPECT_EQ(others.Value[2], 0);
    EXPECT_EQ(others.Value[5], 1);
    EXPECT_EQ(others.Value[6], 12);
    EXPECT_EQ(others.Value[7], 1);
    WORK_LOG_INFO glog;
    GetGWorkLog(&glog);
    EXPECT_EQ(glog.Enable, 1);
    EXPECT_STREQ(glog.FileName, "work.log");
    EXPECT_EQ(std::string(glog.Folder), folder);
    EXPECT_EQ(glog.Overwrite, 1);
    FONT_COLOR font;
    GetFont_Color(2, &font);
    EXPECT_STREQ(font.Font.lfFaceName, "DejaVu Sans Mono");
    EXPECT_EQ(font.Font.lfHeight, -20);
    EXPECT_EQ(font.Font.lfWeight, 700);
    EXPECT_EQ(font.Background, 0x302010u);
    EXPECT_EQ(font.Text, 0x00EEFFu);
    SESSION_PRINT_INFO print;
    GetSessionPrint(1, &print);
    EXPECT_EQ(print.PrintType, 4);
    EXPECT_EQ(print.Port, 5);
    SESSION_LOG_INFO slog;
    GetSWorkLog(3, &slog);
    EXPECT_EQ(slog.Enabled, 1);
    EXPECT_STREQ(slog.FileName, "s4.log");
}

// A wrong value is named on its page; the sheet stays open until it is mended.
TEST_F(Sheet, WrongValuesAreNamedOnTheirPage)
{
    struct Case {
        int page;
        std::function<void(CSetupSheet&)> spoil;
        uint32_t label;
        uint32_t reason;
    };
    std::vector<Case> cases = {
        {1, [](CSetupSheet& s) { Edit(s, "login.port", "70000"); }, kPort, kNotNumber},
        {2, [](CSetupSheet& s) { Edit(s, "proxy.httpPort", "x"); }, kHttpPort, kNotNumber},
        {3, [](CSetupSheet& s) { Tick(s, "mail.useSystem", false); Edit(s, "mail.server", ""); }, kMailServer, kEmpty},
        {5, [](CSetupSheet& s) { Edit(s, "others.screenPages", "-1"); }, kScreenPages, kNotNumber},
        {6, [](CSetupSheet& s) { Tick(s, "glog.enable", true); Edit(s, "glog.fileName", "a.log"); Edit(s, "glog.folder", "/no/such/folder"); }, kFolder, kNotFolder},
        {7, [](CSetupSheet& s) { Edit(s, "font.text", "green"); }, kTextColour, kNotColour},
        {10, [](CSetupSheet& s) { Cell(s, "batch.table", 0, 0, "A;B"); }, kBatchName, kSemicolon},
        {10, [](CSetupSheet& s) { Cell(s, "batch.table", 0, 0, "Q"); Cell(s, "batch.table", 0, 3, "12"); }, kDays, kNotDays},
        {14, [](CSetupSheet& s) { Find<QPushButton>(s, "airline.add")->click(); Cell(s, "airline.table", 0, 0, "C"); Cell(s, "airline.table", 0, 1, "x"); }, kCode, kNotValid},
        {15, [](CSetupSheet& s) { Find<QPushButton>(s, "city.add")->click(); Cell(s, "city.table", 0, 0, "PEK"); Cell(s, "city.table", 0, 1, "bei jing"); Cell(s, "city.table", 0, 2, "x"); }, kPinyin, kNotValid},
    };
    for (const Case& c : cases) {
        platform::MessageBoxScript boxes;
        boxes.Answer({platform::IDOK});
        auto before = Snapshot();
        bool result = Run([&](CSetupSheet& s) {
            s.SetActivePage(c.page);
            c.spoil(s);
            Ok(s);
            EXPECT_TRUE(s.isVisible()) << c.page;
            EXPECT_EQ(s.ActivePage(), c.page);
        });
        EXPECT_FALSE(result);
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.page;
        std::string text = boxes.Shown()[0].text;
        EXPECT_NE(text.find(Gbk(T(kPageTitle + c.page))), std::string::npos) << c.page;
        EXPECT_NE(text.find(Gbk(T(c.label))), std::string::npos) << c.page;
        QString reason = T(c.reason);
        reason.truncate(reason.indexOf('%') > 0 ? reason.indexOf('%') : reason.size());
        EXPECT_NE(text.find(Gbk(reason)), std::string::npos) << c.page;
        EXPECT_EQ(Changed(before), "") << "nothing written for page " << c.page;
    }
}

TEST_F(Sheet, BatchPageWritesTheListAndCommandFiles)
{
    ASSERT_TRUE(Run([](CSetupSheet& s) {
        s.SetActivePage(kBatchPage);
        auto* table = Find<QTableWidget>(s, "batch.table");
        Cell(s, "batch.table", 0, 0, "Queue");
        // The shortcut is picked from the batch keys.
        table->setItem(0, 1, new QTableWidgetItem(""));
        table->openPersistentEditor(table->item(0, 1));
        auto* keys = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(0, 1)));
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->count(), 21);
        keys->setCurrentText("Ctrl+F2");
        table->itemDelegateForColumn(1)->setModelData(keys, table->model(), table->model()->index(0, 1));
        table->closePersistentEditor(table->item(0, 1));
        Cell(s, "batch.table", 0, 2, "3");
        Cell(s, "batch.table", 0, 3, "1000001");
        Cell(s, "batch.table", 0, 4, "07:45");
        table->setCurrentCell(0, 0);
        Find<QPlainTextEdit>(s, "batch.commands")->setPlainText("QT\n\nQS:C1");
        table->setCurrentCell(1, 0);
        Cell(s, "batch.table", 1, 0, "Avail");
        Find<QPlainTextEdit>(s, "batch.commands")->setPlainText("AV:PEKSHA");
        Ok(s);
    }));
    EXPECT_EQ(ReadFile(m_folder + "/Batch/batchlist.ebl"), "Queue==>Ctrl+F2\r\nAvail==>\r\n");
    EXPECT_EQ(ReadFile(m_folder + "/Batch/Ctrl+F1.e3b"),
              "Session:3;Days:1000001;Time:07:45\r\nQT\r\nQS:C1\r\n");
    EXPECT_EQ(ReadFile(m_folder + "/Batch/Ctrl+F2.e3b"), "Session:1;Days:0000000;Time:\r\nAV:PEKSHA\r\n");
    BATCH_INFO back[kBatchCount] = {};
    GetBatchInfo(back);
    EXPECT_STREQ(back[0].Name, "Queue");
    EXPECT_STREQ(back[0].Shortcut, "Ctrl+F2");
    EXPECT_STREQ(back[0].Session, "3");
    EXPECT_STREQ(back[0].Time, "07:45");
    EXPECT_STREQ(back[0].Command, "QT\r\nQS:C1\r\n");
    EXPECT_EQ(back[0].WeekDays[0], 1);
    EXPECT_EQ(back[0].WeekDays[6], 1);
    EXPECT_STREQ(back[1].Command, "AV:PEKSHA\r\n");
    for (auto& b : back) {
        std::free(b.Command), std::free(b.Time), std::free(b.Session);
    }
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    EXPECT_EQ(keys[7].ActionKind, kActionText) << "Ctrl+F2 starts the batch";
    EXPECT_STREQ(keys[7].Text, "Queue");
}

TEST_F(Sheet, KeyAndFunctionMapPagesBindKeys)
{
    ASSERT_TRUE(Run([](CSetupSheet& s) {
        s.SetActivePage(11);
        auto* keys = Find<QListWidget>(s, "keymap.keys");
        auto select = [&](const char* key) {
            keys->setCurrentItem(keys->findItems(key, Qt::MatchExactly).value(0));
        };
        select("F2");
        Find<QComboBox>(s, "keymap.kind")->setCurrentIndex(1);
        Find<QComboBox>(s, "keymap.function")->setCurrentText("XMIT");
        select("Shift+F3");
        Find<QComboBox>(s, "keymap.kind")->setCurrentIndex(2);
        Edit(s, "keymap.text", "Morning");
        select("Esc");
        Find<QComboBox>(s, "keymap.kind")->setCurrentIndex(0);   // no longer SET_SOE
        s.SetActivePage(12);
        auto* functions = Find<QListWidget>(s, "funcmap.functions");
        functions->setCurrentItem(functions->findItems("UNDO", Qt::MatchExactly).value(0));
        Find<QComboBox>(s, "funcmap.key0")->setCurrentText("Ctrl+F5");
        Find<QComboBox>(s, "funcmap.key1")->setCurrentText("F9");
        functions->setCurrentItem(functions->findItems("XMIT", Qt::MatchExactly).value(0));
        EXPECT_EQ(Find<QComboBox>(s, "funcmap.key0")->currentText(), "F2") << "key map page edits show";
        EXPECT_EQ(Find<QComboBox>(s, "funcmap.key1")->currentText(), "F12");
        Ok(s);
    }));
    std::string written = ReadFile(m_folder + "/Keymap.umk");
    FUNCTION_MAP_ITEM map[kFunctionMapCount];
    GetFunctionMap(map);
    for (const auto& item : map) {
        if (std::string(item.Name) == "UNDO") {
            EXPECT_EQ(item.Keys[0], 16);   // Ctrl+F5
            EXPECT_EQ(item.Keys[1], 27);   // F9
            EXPECT_EQ(item.Keys[2], kNoKey);
        }
        if (std::string(item.Name) == "SET_SOE") {
            EXPECT_EQ(item.Keys[0], kNoKey);
        }
    }
    std::filesystem::remove(m_folder + "/Keymap.umk");
    KEY_MAP_ITEM expected[kKeyMapCount];
    GetKeyMap(expected);   // the defaults, changed as above
    expected[1].FunctionCode = 0;
    expected[6].FunctionCode = inputengine::kXmit;
    expected[11].ActionKind = kActionText;
    expected[11].HasText = 1;
    std::strcpy(expected[11].Text, "Morning");
    auto undo = *inputengine::FunctionCodeByName("UNDO");
    expected[16].FunctionCode = undo;
    expected[27].FunctionCode = undo;
    std::string file;
    for (const auto& k : expected) {
        file.append(reinterpret_cast<const char*>(&k), kKeyMapFileRecord);
    }
    ASSERT_EQ(written.size(), file.size());
    for (int i = 0; i < kKeyMapCount; ++i) {
        EXPECT_EQ(written.substr(i * kKeyMapFileRecord, kKeyMapFileRecord),
                  file.substr(i * kKeyMapFileRecord, kKeyMapFileRecord)) << "entry " << i;
    }
}

TEST_F(Sheet, AirlineAndCityPagesWriteTheirFiles)
{
    platform::RegSetString(platform::Hive::CurrentUser, "SOFTWARE\\Brimquell\\Kavlo3\\PWD", "path",
                           m_folder);
    WriteFile(m_folder + "/AirLine.txt", "CA,Air China,\r\n");
    WriteFile(m_folder + "/city-pinyin.txt", "shanghai " + Hex("C9CFBAA3") + "(SHA)\r\n");
    ASSERT_TRUE(Run([](CSetupSheet& s) {
        s.SetActivePage(14);
        auto* airlines = Find<QTableWidget>(s, "airline.table");
        EXPECT_EQ(airlines->rowCount(), 1);
        Find<QPushButton>(s, "airline.add")->click();
        Cell(s, "airline.table", 1, 0, "MU");
        Cell(s, "airline.table", 1, 1, QString::fromUtf8("东方航空"));
        Cell(s, "airline.table", 1, 2, "China Eastern");
        s.SetActivePage(15);
        Find<QPushButton>(s, "city.add")->click();
        Cell(s, "city.table", 1, 0, "PEK");
        Cell(s, "city.table", 1, 1, "beijing");
        Cell(s, "city.table", 1, 2, QString::fromUtf8("北京"));
        Ok(s);
    }));
    EXPECT_EQ(ReadFile(m_folder + "/AirLine.txt"),
              "CA,Air China,\r\nMU," + Hex("B6ABB7BDBABDBFD5") + ",China Eastern\r\n");
    EXPECT_EQ(ReadFile(m_folder + "/city-pinyin.txt"),
              "beijing " + Hex("B1B1BEA9") + "(PEK)\r\nshanghai " + Hex("C9CFBAA3") + "(SHA)\r\n");
    auto block = std::make_unique<CityCodeBlock>();
    ASSERT_EQ(bGetPrtCityCode(block.get()), 1);
    EXPECT_EQ(std::string(block->Records[1]), "PEK " + Hex("B1B1BEA9"));
    EXPECT_EQ(std::string(block->Records[2]), "SHA " + Hex("C9CFBAA3"));
}

TEST_F(Sheet, PlugInPageWritesTheMachineKeys)
{
    ASSERT_TRUE(Run([](CSetupSheet& s) {
        s.SetActivePage(13);
        for (int row = 0; row < 2; ++row) {
            Find<QPushButton>(s, "plugins.add")->click();
        }
        const char* rows[2][6] = {{"Combrel", "/opt/combrel/run", "-p", "c.bmp", "Print", "1"},
                                  {"Notes", "/usr/bin/notes", "", "", "Notes", "0"}};
        for (int row = 0; row < 2; ++row) {
            for (int c = 0; c < 6; ++c) {
                Cell(s, "plugins.table", row, c, rows[row][c]);
            }
        }
        Ok(s);
    }));
    PLUGIN_INFO list[kMaxPlugIns];
    int count = 0;
    GetPlugIn(list, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].KeyName, "Combrel") << "the first stays first";
    EXPECT_STREQ(list[0].ExePath, "/opt/combrel/run");
    EXPECT_STREQ(list[0].ParaList, "-p");
    EXPECT_STREQ(list[0].BmpPath, "c.bmp");
    EXPECT_STREQ(list[0].Tips, "Print");
    EXPECT_STREQ(list[0].Type, "1");
    EXPECT_STREQ(list[1].KeyName, "Notes");

    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    EXPECT_FALSE(Run([](CSetupSheet& s) {
        s.SetActivePage(13);
        Cell(s, "plugins.table", 1, 0, "combrel");
        Ok(s);
    }));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find(Gbk(T(kTwice))), std::string::npos);
}

// The printer-frame page edits the block through the printer library's dialog; OK keeps it
// in the IER record and in the direct printing record.
TEST_F(Sheet, PrinterFramePageUsesTheProtocolDialog)
{
    auto change = [](CSetupSheet& s, bool ok) {
        s.SetActivePage(16);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(qobject_cast<CSetupSheet*>(dialog), dialog) << "the protocol dialog is over the sheet";
            qobject_cast<QLineEdit*>(platform::GetDlgItem(dialog, 11007))->setText("300");
            qobject_cast<QComboBox*>(platform::GetDlgItem(dialog, 11008))->setCurrentIndex(2);
            qobject_cast<QPushButton*>(platform::GetDlgItem(dialog, 1))->click();
        });
        Find<QPushButton>(s, "ier.setup")->click();
        EXPECT_EQ(Find<QLabel>(s, "ier.delay")->text(), "300");
        EXPECT_EQ(Find<QLabel>(s, "ier.mode")->text(), "2");
        if (ok) {
            Ok(s);
        } else {
            Find<QPushButton>(s, "sheet.cancel")->click();
        }
    };
    EXPECT_FALSE(Run([&](CSetupSheet& s) { change(s, false); }));
    IERSettings block;
    GetIERInfo(&block);
    EXPECT_EQ(block.PrintDelay, 0) << "Cancel keeps the block";
    EXPECT_TRUE(Run([&](CSetupSheet& s) { change(s, true); }));
    GetIERInfo(&block);
    EXPECT_EQ(block.PrintDelay, 300);
    EXPECT_EQ(block.PrintMode, 2);
    DIRECT_PRINT_INFO print;
    GetDirectPrint(&print);
    EXPECT_EQ(std::memcmp(&print.IER, &block, sizeof block), 0);
}

} // namespace

namespace {

// The three text modules hold the same texts, chosen by CurLang.
TEST(SetupTexts, EveryLanguageHoldsEveryText)
{
    EXPECT_STREQ(TextModuleFor(0), "SetupLangChs");
    EXPECT_STREQ(TextModuleFor(1), "SetupLangCht");
    EXPECT_STREQ(TextModuleFor(2), "SetupLangEn");
    EXPECT_STREQ(TextModuleFor(7), "SetupLangChs");
    platform::ModuleStrings chs, cht, en;
    ASSERT_TRUE(chs.Load("SetupLangChs")) << chs.Error();
    ASSERT_TRUE(cht.Load("SetupLangCht")) << cht.Error();
    ASSERT_TRUE(en.Load("SetupLangEn")) << en.Error();
    int texts = 0;
    for (uint32_t id = 0; id < 1000; ++id) {
        bool inChs = false, inCht = false, inEn = false;
        chs.String(id, &inChs);
        cht.String(id, &inCht);
        en.String(id, &inEn);
        EXPECT_EQ(inChs, inEn) << id;
        EXPECT_EQ(inCht, inEn) << id;
        texts += inEn;
    }
    EXPECT_GT(texts, 100);
    for (uint32_t id : std::initializer_list<uint32_t>{kCaption, kOk, kPageTitle + 16, kSemicolon, kPinyin}) {
        bool found = false;
        en.String(id, &found);
        EXPECT_TRUE(found) << id;
    }
    EXPECT_EQ(en.String(kPageTitle + 10), "Batch");
    EXPECT_EQ(chs.String(kPageTitle + 10), Hex("C5FAB4A6C0ED"));   // 批处理
    EXPECT_EQ(cht.String(kPageTitle + 10), Hex("C5FACC8EC0ED"));   // 批處理
}

} // namespace
