#include "terminal/records/FileOpertor.h"

#include "ConfigHostStandIn.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/records/RecordWalk.h"
#include "terminal/ciphers/StoredPassword.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "settings/SetupStore.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

std::string Record(const std::string& name, const std::string& value)
{
    return "{{" + name + "," + std::to_string(value.size()) + "}}\r\n" + value;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

class GroupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = testsupport::UseTempProgramFolder();
        // The library keeps link colours only for a configuration of 3.9.8.6 on.
        SetAppVersion("3.9.8.10");
        SetCfgVersion("3.9.8.10");
        m_files = FileOpertor::GetInstance();
        m_cfg = m_files->GetFilePath();
        FileOpertor::SetConfigHost(&m_host);
    }
    void TearDown() override { FileOpertor::SetConfigHost(nullptr); }

    std::vector<std::string> Items(const char* record, size_t count)
    {
        std::string value;
        m_files->ReadRecord(record, value);
        return records::ReadItems(value, count);
    }

    std::string m_program;
    FileOpertor* m_files = nullptr;
    std::string m_cfg;
    ConfigHostStandIn m_host;
};

// --- link colours ---

class FontLinksTest : public GroupsTest, public testing::WithParamInterface<int> {};

TEST_P(FontLinksTest, StoredNumbersOverDefaults)
{
    const int count = GetParam();
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i ? " | " : "") + std::to_string(1000 + i);
    }
    ASSERT_TRUE(m_files->ReplaceRecord("LINKCOLOR", text + "\n"));
    ASSERT_TRUE(m_files->LoadFontLinks());
    COLORREF defaults[kFontLinkCount];
    SetFontLinkDefault(defaults);
    COLORREF table[kFontLinkCount];
    GetFontLink(table);
    std::string expected;
    for (int i = 0; i < kFontLinkCount; ++i) {
        EXPECT_EQ(table[i], i < count ? COLORREF(1000 + i) : defaults[i]) << "entry " << i;
        expected += (i ? "|" : "") + std::to_string(table[i]);
    }
    const std::string out = testsupport::MakeTempFolder("out") + "/links.cfg";
    ASSERT_TRUE(m_files->WriteFontLinks(out.c_str()));
    EXPECT_EQ(ReadFile(out), Record("LINKCOLOR", expected + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Counts, FontLinksTest, testing::Values(5, 40),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Numbers" + std::to_string(info.param);
                         });

TEST_F(GroupsTest, MissingLinkColoursStoreTheDefaults)
{
    COLORREF table[kFontLinkCount] = {7, 7, 7};
    SetFontLink(table);
    ASSERT_TRUE(m_files->LoadFontLinks());
    COLORREF defaults[kFontLinkCount];
    SetFontLinkDefault(defaults);
    GetFontLink(table);
    EXPECT_EQ(std::memcmp(table, defaults, sizeof table), 0);
}

// --- language ---

TEST_F(GroupsTest, LanguageRecord)
{
    EXPECT_FALSE(m_files->HasLangInfo());
    EXPECT_EQ(m_files->ReadLangInfo(), 0);
    ASSERT_TRUE(m_files->ReplaceRecord("LANGINFO", "2"));
    EXPECT_TRUE(m_files->HasLangInfo());
    EXPECT_EQ(m_files->ReadLangInfo(), 2);
    ASSERT_TRUE(m_files->ReplaceRecord("LANGINFO", "zh"));
    EXPECT_EQ(m_files->ReadLangInfo(), 0);
}

// --- web settings ---

TEST_F(GroupsTest, WebSettingsRoundTripWithProtectedPassword)
{
    m_host.web = {"agent", "s3cret", " bo.example.test ", 8080, "/post", "uid", "pwd",
                  "center.test", "disp.test"};
    m_host.servers = {{"bo.example.test", 80}, {"a.test", 1}};
    ASSERT_TRUE(m_files->SaveZiviRozSettings(nullptr));

    std::string hex;
    ASSERT_TRUE(EncryptPasswordToHex("s3cret", hex));
    EXPECT_EQ(Items("Ziviroz", 9),
              (std::vector<std::string>{"agent", hex, "bo.example.test:8080",
                                        "a.test:1,bo.example.test:8080", "/post", "uid", "pwd",
                                        "center.test", "disp.test"}));
    EXPECT_EQ(ReadFile(m_cfg).find("s3cret"), std::string::npos);

    ConfigHostStandIn fresh;
    FileOpertor::SetConfigHost(&fresh);
    ASSERT_TRUE(m_files->LoadZiviRozSettings());
    EXPECT_EQ(fresh.web.userName, "agent");
    EXPECT_EQ(fresh.web.password, "s3cret");
    EXPECT_EQ(fresh.web.host, "bo.example.test");
    EXPECT_EQ(fresh.web.port, 8080);
    EXPECT_EQ(fresh.GetServerListText(), "a.test:1,bo.example.test:8080");
    EXPECT_EQ(fresh.web.postUrl, "/post");
    EXPECT_EQ(fresh.web.centerUrl, "center.test");
    EXPECT_EQ(fresh.web.dispUrl, "disp.test");
}

TEST_F(GroupsTest, EmptyWebFieldsKeepOrDefault)
{
    m_host.web = {"", "", "   ", 8080, "", "", "", "", ""};
    ASSERT_TRUE(m_files->SaveZiviRozSettings(nullptr));
    std::vector<std::string> items = Items("Ziviroz", 9);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1], "");
    EXPECT_EQ(items[2], "");

    ConfigHostStandIn fresh;
    fresh.web.host = "kept.test";
    fresh.web.port = 99;
    fresh.web.password = "kept";
    FileOpertor::SetConfigHost(&fresh);
    ASSERT_TRUE(m_files->LoadZiviRozSettings());
    EXPECT_EQ(fresh.web.host, "kept.test");
    EXPECT_EQ(fresh.web.port, 99);
    EXPECT_EQ(fresh.web.password, "kept");
    EXPECT_EQ(fresh.web.postUrl, "/cgishell/mosswood/login_auth.pl");
    EXPECT_EQ(fresh.web.userParam, "User_ID");
    EXPECT_EQ(fresh.web.pswParam, "Password");
    EXPECT_EQ(fresh.web.centerUrl, fresh.orderHost);
    EXPECT_EQ(fresh.GetServerListText(), fresh.orderHost + ":80");
}

TEST_F(GroupsTest, WebGroupsNeedTheApplication)
{
    FileOpertor::SetConfigHost(nullptr);
    EXPECT_FALSE(m_files->SaveZiviRozSettings(nullptr));
    EXPECT_FALSE(m_files->WriteVersion(nullptr));
    EXPECT_FALSE(Exists(m_cfg));
}

// --- [PI] ---

struct PiCase {
    const char* name;
    const char* handlePI;
    const char* stored;
};

class PiTest : public GroupsTest, public testing::WithParamInterface<PiCase> {};

TEST_P(PiTest, SectionRoundTrip)
{
    const std::string ini = MainIniFilePath();
    const std::string longServer(300, 's');
    platform::WritePrivateProfileString("PI", "HandlePI", GetParam().handlePI, ini.c_str());
    platform::WritePrivateProfileString("PI", "DB_Server", "db.test", ini.c_str());
    platform::WritePrivateProfileString("PI", "DB_Database", "pass", ini.c_str());
    platform::WritePrivateProfileString("PI", "DB_UID", "sa", ini.c_str());
    platform::WritePrivateProfileString("PI", "DB_PWD", "pw;1", ini.c_str());
    ASSERT_TRUE(m_files->SavePiSettings(nullptr));
    EXPECT_EQ(Items("PI", 5), (std::vector<std::string>{GetParam().stored, "db.test", "pass", "sa",
                                                          "pw;1"}));

    platform::WritePrivateProfileString("PI", nullptr, nullptr, ini.c_str());
    ASSERT_TRUE(m_files->RestorePiSettings());
    EXPECT_EQ(platform::ReadProfileString("PI", "HandlePI", "", ini), GetParam().stored);
    EXPECT_EQ(platform::ReadProfileString("PI", "DB_Server", "", ini), "db.test");
    EXPECT_EQ(platform::ReadProfileString("PI", "DB_PWD", "", ini), "pw;1");
    bool handlePI = false;
    std::string server, database, uid, pwd;
    ASSERT_TRUE(m_files->ReadPiSettings(handlePI, server, database, uid, pwd));
    EXPECT_EQ(handlePI, std::string(GetParam().stored) == "YES");
    EXPECT_EQ(database, "pass");
}

INSTANTIATE_TEST_SUITE_P(HandlePI, PiTest,
                         testing::Values(PiCase{"LowerYes", "yes", "NO"},
                                         PiCase{"Yes", "YES", "YES"}, PiCase{"Empty", "", "NO"}),
                         [](const testing::TestParamInfo<PiCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GroupsTest, PiTextsAreCutToTheirField)
{
    const std::string ini = MainIniFilePath();
    ASSERT_TRUE(m_files->ReplaceRecord("PI", records::MakeItem("HandlePI", "YES") +
                                                 records::MakeItem("DB_Server", std::string(300, 's'))));
    ASSERT_TRUE(m_files->RestorePiSettings());
    EXPECT_EQ(platform::ReadProfileString("PI", "DB_Server", "", ini), std::string(254, 's'));
    EXPECT_EQ(platform::ReadProfileString("PI", "HandlePI", "", ini), "YES");
}

// --- customer codes ---

TEST_F(GroupsTest, CustomerCodes)
{
    std::string text = "caller's";
    m_files->ReadCustCode(text);
    EXPECT_EQ(text, "caller's");
    ASSERT_TRUE(m_files->WriteCustCode("A1;B2"));
    EXPECT_EQ(ReadFile(m_cfg), Record("CustCode", "[CacheValue,5]\nA1;B2\n"));
    m_files->ReadCustCode(text);
    EXPECT_EQ(text, "A1;B2");
}

// --- batch slots ---

class BatchTest : public GroupsTest {
protected:
    // Slots given as name, shortcut and command file content; the rest of the 20 empty.
    void WriteBatch(const std::vector<std::tuple<int, std::string, std::string, std::string>>& slots)
    {
        std::vector<std::string> lines(kBatchCount, "==>");
        for (const auto& [slot, name, shortcut, content] : slots) {
            lines[slot] = name + "==>" + shortcut;
            const std::string file = slot < 10 ? "Ctrl+F" + std::to_string(slot + 1)
                                               : "Ctrl+" + std::to_string(slot - 10);
            WriteFile(m_program + "/Batch/" + file + ".e3b", content);
        }
        std::string list;
        for (const std::string& line : lines) {
            list += line + "\r\n";
        }
        WriteFile(m_program + "/Batch/batchlist.ebl", list);
    }
};

TEST_F(BatchTest, EmptyTableWritesNoRecordAndRestoreTouchesNothing)
{
    ASSERT_TRUE(m_files->SaveBatchSettings(nullptr));
    std::string value;
    EXPECT_FALSE(m_files->ReadRecord("Batch", value));
    ASSERT_TRUE(m_files->RestoreBatchFiles());
    EXPECT_FALSE(Exists(m_program + "/Batch"));
}

TEST_F(BatchTest, SlotItems)
{
    WriteBatch({{0, "Morning", "Ctrl+F1", "Session:2;Days:1010109;Time:08:00\r\nRT ABC\r\n"}});
    ASSERT_TRUE(m_files->SaveBatchSettings(nullptr));
    std::vector<std::string> items = Items("Batch", kBatchCount);
    ASSERT_EQ(items.size(), size_t(kBatchCount));
    EXPECT_EQ(items[0], "Morning;RT ABC\r\n;Ctrl+F1;1010100;2;08:00;");
    std::string value;
    ASSERT_TRUE(m_files->ReadRecord("Batch", value));
    const std::string empty = "[,40]\n;undefined;;0000000;undefined;undefined;\n";
    EXPECT_EQ(value.substr(value.size() - empty.size()), empty);
    EXPECT_EQ(items[19], ";undefined;;0000000;undefined;undefined;");
}

TEST_F(BatchTest, RestoreWritesTheFilesTheLibraryReads)
{
    WriteBatch({{9, "Ten", "Ctrl+F10", "Session:3;Days:0000011;Time:09:30\r\nAV PEKSHA;X\r\n"},
                {10, "Zero", "Ctrl+0", "Session:1;Days:1111111;Time:\r\nDS\r\n"}});
    ASSERT_TRUE(m_files->SaveBatchSettings(nullptr));
    std::filesystem::remove_all(m_program + "/Batch");

    ASSERT_TRUE(m_files->RestoreBatchFiles());
    EXPECT_TRUE(Exists(m_program + "/Batch/Ctrl+F10.e3b"));
    EXPECT_TRUE(Exists(m_program + "/Batch/Ctrl+0.e3b"));
    EXPECT_EQ(ReadFile(m_program + "/Batch/Ctrl+F10.e3b"),
              "Session:3;Days:0000011;Time:09:30\r\nAV PEKSHA;X\r\n");
    EXPECT_EQ(ReadFile(m_program + "/Batch/Ctrl+F1.e3b"), "Session:;Days:0000000;Time:\r\n");

    BATCH_INFO table[kBatchCount];
    std::memset(table, 0, sizeof table);
    GetBatchInfo(table);
    EXPECT_STREQ(table[9].Name, "Ten");
    EXPECT_STREQ(table[9].Shortcut, "Ctrl+F10");
    EXPECT_STREQ(table[9].Command, "AV PEKSHA;X\r\n");
    EXPECT_STREQ(table[9].Session, "3");
    EXPECT_STREQ(table[9].Time, "09:30");
    EXPECT_EQ(table[9].WeekDays[5], 1);
    EXPECT_EQ(table[9].WeekDays[0], 0);
    EXPECT_STREQ(table[10].Name, "Zero");
    EXPECT_STREQ(table[10].Shortcut, "Ctrl+0");
    EXPECT_STREQ(table[10].Command, "DS\r\n");
    for (BATCH_INFO& slot : table) {
        std::free(slot.Command);
        std::free(slot.Time);
        std::free(slot.Session);
    }
}

TEST_F(BatchTest, LongNameAndShortcutAreCutToTheirFields)
{
    const std::string name(600, 'n');
    const std::string shortcut(40, 's');
    ASSERT_TRUE(m_files->ReplaceRecord(
        "Batch", records::MakeItem(shortcut, name + ";RT;X\r\n;" + shortcut + ";1000000;1;08:00;")));
    ASSERT_TRUE(m_files->RestoreBatchFiles());
    const std::string list = ReadFile(m_program + "/Batch/batchlist.ebl");
    EXPECT_EQ(list.substr(0, list.find("\r\n")),
              std::string(sizeof(BATCH_INFO::Name) - 1, 'n') + "==>" +
                  std::string(sizeof(BATCH_INFO::Shortcut) - 1, 's'));
    EXPECT_EQ(ReadFile(m_program + "/Batch/Ctrl+F1.e3b"), "Session:1;Days:1000000;Time:08:00\r\nRT;X\r\n");
}

// --- registry image and data files ---

TEST_F(GroupsTest, RegistryImageRestoresTheOldSettings)
{
    OTHERS_INFO others {};
    GetOthers(&others);
    others.Value[6] = 5;
    SetOthers(&others);
    ASSERT_TRUE(m_files->SaveRegistrySettings(nullptr));
    const std::string temp = FileOpertor::DataFolder() + "/tempRegfile";
    EXPECT_FALSE(Exists(temp));

    others.Value[6] = 9;
    SetOthers(&others);
    ASSERT_TRUE(m_files->RestoreRegistrySettings());
    GetOthers(&others);
    EXPECT_EQ(others.Value[6], 5);
    EXPECT_FALSE(Exists(temp));
}

TEST_F(GroupsTest, DataFileCopies)
{
    const std::string keyMap = platform::ProgramFile(kKeyMapFileName);
    const std::string bytes("\x00\x01umk\xff", 6);
    ASSERT_TRUE(m_files->SaveFileAsRecord("UMKINFO", keyMap, nullptr));
    std::string value;
    EXPECT_FALSE(m_files->ReadRecord("UMKINFO", value));

    WriteFile(keyMap, bytes);
    ASSERT_TRUE(m_files->SaveFileAsRecord("UMKINFO", keyMap, nullptr));
    WriteFile(keyMap, "changed");
    ASSERT_TRUE(m_files->RestoreFileFromRecord("UMKINFO", keyMap));
    EXPECT_EQ(ReadFile(keyMap), bytes);

    const std::string airLine = platform::ProgramFile(kAirLineFileName);
    WriteFile(airLine, "kept");
    ASSERT_TRUE(m_files->RestoreFileFromRecord("AIRCODE", airLine));
    EXPECT_EQ(ReadFile(airLine), "kept");
}

} // namespace
