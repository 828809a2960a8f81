#include "terminal/records/FileOpertor.h"

#include "ConfigHostStandIn.h"
#include "WriteSteps.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/MainIniFile.h"
#include "RecordFixtures.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "settings/SetupStore.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace recordtest;
using platform::Hive;
using testsupport::ReadFile;
using testsupport::WriteFile;

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string RecordNames(const std::string& content)
{
    std::string names;
    records::MemorySource source(content);
    records::WalkRecords(source, false, [&](const records::RecordHeader& h, records::ByteSource& s) {
        names += (names.empty() ? "" : " ") + h.name;
        s.Read(h.length, nullptr);
        return records::Visit::Consumed;
    });
    return names;
}

std::vector<std::string> TempFiles(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) {
            found.push_back(entry.path().filename());
        }
    }
    return found;
}

void FillUser(EXTERNAL_USER_INFO& u, const std::string& tag)
{
    std::memset(&u, 0, sizeof u);
    std::snprintf(u.KavloInfo.ServerName[0], kTextLen, "a-%s.example.test", tag.c_str());
    std::snprintf(u.KavloInfo.ServerName[1], kTextLen, "b-%s.example.test", tag.c_str());
    u.KavloInfo.ServerPort = 350;
    std::snprintf(u.KavloInfo.UserName, kTextLen, "agent-%s", tag.c_str());
    std::snprintf(u.KavloInfo.Password, kPasswordLen, "LoginPw-%s", tag.c_str());
    u.KavloInfo.SavePassword = 1;
    u.KavloInfo.CertiMode = 0;
    u.KavloInfo.UseProxy = 1;
    u.KavloInfo.Encrypted = 1;
    u.KavloInfo.ServerNo = 1;
    std::snprintf(u.KavloInfo.UserMrak, kTextLen, "remark %s", tag.c_str());
    std::snprintf(u.KavloInfo.SalesmanName, kTextLen, "Sales %s", tag.c_str());
    std::snprintf(u.KavloInfo.SalesmanPhone, kTextLen, "555-%s", tag.c_str());
    std::snprintf(u.MailInfo.ServerName, 256, "smtp-%s.test", tag.c_str());
    u.MailInfo.ServerPort = 25;
    std::snprintf(u.MailInfo.UserName, kTextLen, "mail-%s", tag.c_str());
    std::snprintf(u.MailInfo.Password, kPasswordLen, "MailPw-%s", tag.c_str());
    u.MailInfo.SavePassword = 1;
    u.MailInfo.NeedCerti = 1;
    std::snprintf(u.DBInfo.DataSourceName, kTextLen, "dsn-%s", tag.c_str());
    std::snprintf(u.DBInfo.TableName, kTextLen, "log-%s", tag.c_str());
    std::snprintf(u.DBInfo.UserName, kTextLen, "db-%s", tag.c_str());
    std::snprintf(u.DBInfo.Password, kTextLen, "DbPw-%s", tag.c_str());
    std::snprintf(u.DBInfo.HandlePI, kTextLen, "NO");
    std::snprintf(u.DBInfo.DBServer, kTextLen, "dbs-%s", tag.c_str());
    std::snprintf(u.DBInfo.DBDatabase, kTextLen, "pass-%s", tag.c_str());
    std::snprintf(u.DBInfo.DBUID, kTextLen, "uid-%s", tag.c_str());
    std::snprintf(u.DBInfo.DBPWD, 256, "DbPwd2-%s", tag.c_str());
    std::snprintf(u.ProxyInfo.ProxyName, 256, "proxy-%s", tag.c_str());
    u.ProxyInfo.ServerPort[0] = 1080;
    u.ProxyInfo.ServerPort[1] = 3128;
    std::snprintf(u.ProxyInfo.UserName, kTextLen, "px-%s", tag.c_str());
    std::snprintf(u.ProxyInfo.Password, kPasswordLen, "ProxyPw-%s", tag.c_str());
    u.ProxyInfo.SavePassword = 1;
    u.ProxyInfo.Type = 2;
}

class ConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = testsupport::UseTempProgramFolder();
        m_files = FileOpertor::GetInstance();
        m_cfg = m_files->GetFilePath();
        FileOpertor::SetConfigHost(&m_host);
        SetAppVersion("3.9.8.10");
        SetCfgVersion("3.9.8.10");
    }
    void TearDown() override
    {
        FileOpertor::SetConfigHost(nullptr);
        SetInterfaceLanguage(0);
    }

    int OthersValue()
    {
        OTHERS_INFO others {};
        GetOthers(&others);
        return others.Value[6];
    }
    void SetOthersValue(int value)
    {
        OTHERS_INFO others {};
        GetOthers(&others);
        others.Value[6] = value;
        SetOthers(&others);
    }

    std::string m_program;
    FileOpertor* m_files = nullptr;
    std::string m_cfg;
    ConfigHostStandIn m_host;
};

TEST_F(ConfigTest, WholeConfigurationComesBackIntoAFreshProfile)
{
    MULTI_USER_INFOS users;
    std::memset(&users, 0, sizeof users);
    for (int i = 0; i < kBuiltInUsers; ++i) {
        EXTERNAL_USER_INFO u;
        FillUser(u, std::to_string(i));
        users.KavloInfo[i] = u.KavloInfo;
        users.MailInfo[i] = u.MailInfo;
        users.DBInfo[i] = u.DBInfo;
        users.ProxyInfo[i] = u.ProxyInfo;
    }
    std::memset(users.KavloInfo[2].Password, 0, kPasswordLen);
    users.KavloInfo[2].Password[0] = 'Q';
    SetMultiUserInfos(&users);
    std::vector<EXTERNAL_USER_INFO> further(2);
    FillUser(further[0], "x3");
    FillUser(further[1], "x4");
    ASSERT_TRUE(setExternalUserInfo(further));
    SetOthersValue(5);
    WriteFile(platform::ProgramFile("Keymap.umk"), std::string(558, '\x01'));
    WriteFile(platform::ProgramFile("AirLine.txt"), "CA,Air China\r\n");
    m_host.web.host = "bo.test";
    m_host.web.port = 81;

    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    const std::string saved = ReadFile(m_cfg);
    EXPECT_EQ(RecordNames(saved), "VERSION REGINFO UMKINFO AIRCODE PI MUSERINFO MUSEREXINFO "
                                  "LANGINFO Ziviroz LINKCOLOR");
    for (const char* plain : {"LoginPw-", "MailPw-", "DbPw-", "DbPwd2-", "ProxyPw-"}) {
        EXPECT_EQ(saved.find(plain), std::string::npos) << plain;
    }
    std::string nested;
    std::string login;
    ASSERT_TRUE(m_files->ReadRecord("MUSERINFO", nested));
    ASSERT_TRUE(records::FindRecord(nested, "MUSER_KAVLO2", login));
    EXPECT_EQ(records::ReadItems(login, 4).at(3), std::string(1, char('Q' ^ kScrambleLastMask)));
    EXPECT_EQ(TempFiles(FileOpertor::DataFolder()), std::vector<std::string>{});

    // A fresh profile: no registry settings and no data files.
    platform::RegDeleteTree(Hive::CurrentUser, "Software\\Brimquell");
    std::filesystem::remove(platform::ProgramFile("Keymap.umk"));
    std::filesystem::remove(platform::ProgramFile("AirLine.txt"));
    m_host.web = {};
    ASSERT_TRUE(m_files->LoadAllFromFile(nullptr));

    MULTI_USER_INFOS back;
    GetMultiUserInfos(&back);
    for (int i = 0; i < kBuiltInUsers; ++i) {
        EXPECT_EQ(std::memcmp(&back.KavloInfo[i], &users.KavloInfo[i], sizeof users.KavloInfo[i]), 0) << i;
        EXPECT_EQ(std::memcmp(&back.MailInfo[i], &users.MailInfo[i], sizeof users.MailInfo[i]), 0) << i;
        EXPECT_EQ(std::memcmp(&back.DBInfo[i], &users.DBInfo[i], sizeof users.DBInfo[i]), 0) << i;
        EXPECT_EQ(std::memcmp(&back.ProxyInfo[i], &users.ProxyInfo[i], sizeof users.ProxyInfo[i]), 0) << i;
    }
    std::vector<EXTERNAL_USER_INFO> furtherBack;
    ASSERT_TRUE(getExternalUserInfo(furtherBack));
    ASSERT_EQ(furtherBack.size(), 2u);
    EXPECT_EQ(std::memcmp(furtherBack.data(), further.data(), 2 * sizeof further[0]), 0);
    EXPECT_EQ(OthersValue(), 5);
    EXPECT_EQ(ReadFile(platform::ProgramFile("Keymap.umk")), std::string(558, '\x01'));
    EXPECT_EQ(ReadFile(platform::ProgramFile("AirLine.txt")), "CA,Air China\r\n");
    EXPECT_EQ(m_host.web.host, "bo.test");
    EXPECT_EQ(m_host.web.port, 81);
    EXPECT_EQ(TempFiles(FileOpertor::DataFolder()), std::vector<std::string>{});
}

TEST_F(ConfigTest, DefaultFileKeepsOtherRecordsAndExportsHoldOnlyTheGroups)
{
    WriteFile(m_cfg, Record("CustCode", "[CacheValue,2]\nA1\n") + Record("User1:kavloInfo", "legacy") +
                         Record("VERSION", "3.9.0.0"));
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    EXPECT_EQ(RecordNames(ReadFile(m_cfg)), "VERSION REGINFO PI MUSERINFO MUSEREXINFO LANGINFO "
                                            "Ziviroz LINKCOLOR CustCode User1:kavloInfo");
    std::string codes;
    m_files->ReadCustCode(codes);
    EXPECT_EQ(codes, "A1");

    const std::string exported = testsupport::MakeTempFolder("export") + "/backup.CFG";
    ASSERT_TRUE(m_files->SaveAllToFile(exported.c_str()));
    EXPECT_EQ(RecordNames(ReadFile(exported)), "VERSION REGINFO PI MUSERINFO MUSEREXINFO LANGINFO "
                                               "Ziviroz LINKCOLOR");
    EXPECT_EQ(m_files->GetFilePath(), m_cfg);
}

TEST_F(ConfigTest, FailedSaveIsFalseAndKeepsTheFile)
{
    const std::string old = Record("VERSION", "3.9.0.0") + Record("CustCode", "[CacheValue,1]\nX\n");
    WriteFile(m_cfg, old);
    {
        // The registry image goes through an atomic write as well: only the last one fails.
        recordtest::FailingWrites failing(platform::AtomicStep::Synced);
        EXPECT_FALSE(m_files->SaveAllToFile(nullptr));
    }
    EXPECT_EQ(ReadFile(m_cfg), old);

    const std::string missingFolder = testsupport::TempRoot() + "/no-such-folder/backup.CFG";
    EXPECT_FALSE(m_files->SaveAllToFile(missingFolder.c_str()));
    EXPECT_FALSE(Exists(missingFolder));
    EXPECT_EQ(ReadFile(m_cfg), old);
}

struct GateCase {
    const char* name;
    std::string version;
    std::string langInfo;   // "" for no record
    int language;
    bool open;
};

class LanguageGateTest : public ConfigTest, public testing::WithParamInterface<GateCase> {};

TEST_P(LanguageGateTest, WhatARestoreTouches)
{
    const GateCase& c = GetParam();
    SetOthersValue(5);
    const std::string image = testsupport::TempRoot() + "/image";
    ASSERT_EQ(ExportInfoToFile(image.c_str()), 1);
    SetOthersValue(9);
    std::string file = Record("VERSION", c.version) + Record("REGINFO", ReadFile(image)) +
                       Record("UMKINFO", "keys") + Record("AIRCODE", "air") +
                       Record("PI", Items({{"HandlePI", "YES"}, {"DB_Server", "dbs"}})) +
                       BuiltInUsers(true) +
                       Record("Ziviroz", Items({{"Username", "u"}, {"Password", ""}, {"Server", "bo.test:82"}})) +
                       Record("LINKCOLOR", "7|8\n");
    if (!c.langInfo.empty()) {
        file += Record("LANGINFO", c.langInfo);
    }
    const std::string path = testsupport::MakeTempFolder("fixture") + "/fixture.cfg";
    WriteFile(path, file);
    SetInterfaceLanguage(c.language);
    SetCfgVersion("3.9.8.10");

    m_files->LoadAllFromFile(path.c_str());
    EXPECT_EQ(OthersValue(), 5);
    EXPECT_EQ(ReadFile(platform::ProgramFile("Keymap.umk")), "keys");
    EXPECT_EQ(platform::ReadProfileString("PI", "DB_Server", "", MainIniFilePath()), "dbs");
    EXPECT_EQ(m_host.web.host, "bo.test");
    COLORREF links[kFontLinkCount];
    GetFontLink(links);
    EXPECT_EQ(links[1], 8u);
    EXPECT_EQ(Exists(platform::ProgramFile("AirLine.txt")), c.open);
    MULTI_USER_INFOS users;
    GetMultiUserInfos(&users);
    EXPECT_EQ(std::string(users.KavloInfo[0].UserName) == "user0", c.open);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LanguageGateTest,
    testing::Values(GateCase{"NoLangInfoUnderTraditional", "3.9.8.10", "", 1, false},
                    GateCase{"OtherLangInfo3980", "3.9.8.0", "2", 0, false},
                    GateCase{"SameLangInfo3980", "3.9.8.0", "1", 1, true},
                    GateCase{"Old3930UnderSimplified", "3.9.3.0", "", 0, true},
                    GateCase{"Old3930UnderEnglish", "3.9.3.0", "2", 2, false}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, ImportRefusesAFileWithoutRecords)
{
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    const std::string before = ReadFile(m_cfg);
    SetOthersValue(9);
    const std::string folder = testsupport::MakeTempFolder("import");
    WriteFile(folder + "/wrong.CFG", "this is not a record file");
    EXPECT_FALSE(m_files->ImportConfigFile((folder + "/wrong.CFG").c_str()));
    // The same record format, but none of the groups: a passport history picked by mistake.
    WriteFile(folder + "/paspt.CFG", Record("MUSER_PASSPORTS0", Items({{"ServerName", "h"}})) +
                                         Record("CustCode", "[CacheValue,1]\nX\n"));
    EXPECT_FALSE(m_files->ImportConfigFile((folder + "/paspt.CFG").c_str()));
    // Every refusal of a file is told once, by the import itself.
    std::vector<std::string> notices;
    platform::SetNoticeSink([&](std::string_view text, std::string_view) { notices.emplace_back(text); });
    EXPECT_FALSE(m_files->ImportConfigFile((folder + "/missing.CFG").c_str()));
    EXPECT_FALSE(m_files->ImportConfigFile((folder + "/wrong.CFG").c_str()));
    platform::SetNoticeSink({});
    EXPECT_EQ(notices, (std::vector<std::string>{"Import File Error!", "Import File Error!"}));
    EXPECT_FALSE(m_files->ImportConfigFile(nullptr));
    EXPECT_EQ(ReadFile(m_cfg), before);
    EXPECT_EQ(OthersValue(), 9);
}

TEST_F(ConfigTest, ImportLoadsThenBecomesTheDefaultFile)
{
    SetOthersValue(5);
    const std::string exported = testsupport::MakeTempFolder("import") + "/backup.CFG";
    ASSERT_TRUE(m_files->SaveAllToFile(exported.c_str()));
    const std::string bytes = ReadFile(exported);
    SetOthersValue(9);
    ASSERT_TRUE(m_files->ImportConfigFile(exported.c_str()));
    EXPECT_EQ(OthersValue(), 5);
    EXPECT_EQ(ReadFile(m_cfg), bytes);

    SetOthersValue(6);
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    EXPECT_EQ(ReadFile(exported), bytes);
    EXPECT_NE(ReadFile(m_cfg), bytes);
    EXPECT_EQ(TempFiles(FileOpertor::DataFolder()), std::vector<std::string>{});
}

TEST_F(ConfigTest, VersionKeyFirstStart)
{
    platform::RegSetString(Hive::CurrentUser, kInstallKey, "path", "/opt/Kavlo");
    m_files->CheckVersionKey();
    EXPECT_TRUE(m_files->HasLangInfo());
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, kVersionKey, "shortVer").value_or(""), "3.9.8.10");

    // With the marker nothing happens; without it the file is restored and the path kept.
    std::filesystem::remove(m_cfg);
    m_files->CheckVersionKey();
    EXPECT_FALSE(Exists(m_cfg));

    SetOthersValue(5);
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    SetOthersValue(9);
    platform::RegDeleteValue(Hive::CurrentUser, kVersionKey, "shortVer");
    m_files->CheckVersionKey();
    EXPECT_EQ(OthersValue(), 5);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, kInstallKey, "path").value_or(""), "/opt/Kavlo");
    EXPECT_TRUE(platform::RegGetString(Hive::CurrentUser, kVersionKey, "shortVer").has_value());
}

TEST_F(ConfigTest, RestoreKeepsALongInstallPathWhole)
{
    const std::string path = "/opt/" + std::string(300, 'k') + "/Kavlo";
    platform::RegSetString(Hive::CurrentUser, kInstallKey, "path", path);
    SetOthersValue(5);
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    SetOthersValue(9);
    ASSERT_TRUE(m_files->RestoreOrCreateConfig());
    EXPECT_EQ(OthersValue(), 5);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, kInstallKey, "path").value_or(""), path);
}

TEST_F(ConfigTest, LanguageChangeDeletesTheFile)
{
    const std::string ini = MainIniFilePath();
    platform::WritePrivateProfileString("MultiLanguage", "CurLang", "1", ini.c_str());
    ASSERT_TRUE(m_files->ReplaceRecord("LANGINFO", "1"));
    EXPECT_FALSE(m_files->ResetIfLanguageChanged());
    EXPECT_TRUE(Exists(m_cfg));
    platform::WritePrivateProfileString("MultiLanguage", "CurLang", "2", ini.c_str());
    EXPECT_TRUE(m_files->ResetIfLanguageChanged());
    EXPECT_FALSE(Exists(m_cfg));
}

struct LanguageCase {
    const char* name;
    const char* curLang;    // nullptr: no CurLang in the ini
    const char* langInfo;   // nullptr: no LANGINFO record
    bool deleted;
};

class LanguageChangeTest : public ConfigTest, public testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChangeTest, FileDeletedOnlyForAnotherLanguage)
{
    const LanguageCase& c = GetParam();
    const std::string ini = MainIniFilePath();
    platform::WritePrivateProfileString("MultiLanguage", "CurLang", c.curLang, ini.c_str());
    const std::string file = c.langInfo ? Record("LANGINFO", c.langInfo) : Record("VERSION", "3.9.8.10");
    WriteFile(m_cfg, file);
    EXPECT_EQ(m_files->ResetIfLanguageChanged(), c.deleted);
    EXPECT_EQ(Exists(m_cfg), !c.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LanguageChangeTest,
    testing::Values(LanguageCase{"Same", "2", "2", false},
                    LanguageCase{"Other", "0", "2", true},
                    LanguageCase{"NoIniValueIsSimplified", nullptr, "0", false},
                    LanguageCase{"NoRecordIsSimplified", "1", nullptr, true},
                    LanguageCase{"OutOfRangeIsSimplified", "7", "0", false},
                    LanguageCase{"NegativeIsSimplified", "-1", nullptr, false}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

struct CompareCase {
    const char* name;
    std::string a;
    std::string b;
    int result;
};

class CompareVersionsTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionsTest, Result)
{
    EXPECT_EQ(FileOpertor::CompareVersions(GetParam().a, GetParam().b), GetParam().result);
    EXPECT_EQ(FileOpertor::CompareVersions(GetParam().b, GetParam().a), -GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompareVersionsTest,
    testing::Values(CompareCase{"NumbersNotText", "3.9.8.10", "3.9.8.7", 1},
                    CompareCase{"LeadingZero", "3.9.8.7", "3.9.8.07", 0},
                    CompareCase{"EmptyIsOldest", "", "3.9.8.0", -1},
                    CompareCase{"BothEmpty", "", "", 0},
                    CompareCase{"MissingNumbersAreZero", "3.9", "3.9.0.0", 0},
                    CompareCase{"FirstNumberDecides", "4.0.0.0", "3.9.9.99", 1}),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(ParseVersionTest, FourNumbers)
{
    EXPECT_EQ(FileOpertor::ParseVersion("3.9.8.10"), (std::array<int, 4>{3, 9, 8, 10}));
    EXPECT_EQ(FileOpertor::ParseVersion("3.9"), (std::array<int, 4>{3, 9, 0, 0}));
    EXPECT_EQ(FileOpertor::ParseVersion(""), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(ConfigTest, KilledSaveLeavesTheOldOrTheNewFile)
{
    const std::string old = Record("VERSION", "3.9.0.0") + Record("User1:kavloInfo", std::string(1024, 'u'));
    auto save = [] { FileOpertor::GetInstance()->SaveAllToFile(nullptr); };
    for (auto step : recordtest::kStepsBeforeRename) {
        WriteFile(m_cfg, old);
        ASSERT_TRUE(recordtest::KilledAt(step, m_cfg, save)) << static_cast<int>(step);
        ASSERT_TRUE(std::filesystem::exists(m_cfg)) << "killed at step " << static_cast<int>(step);
        EXPECT_EQ(ReadFile(m_cfg), old) << "killed at step " << static_cast<int>(step);
    }
    WriteFile(m_cfg, old);
    ASSERT_TRUE(recordtest::KilledAt(platform::AtomicStep::Renamed, m_cfg, save));
    const std::string killedAfterRename = ReadFile(m_cfg);
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    EXPECT_EQ(killedAfterRename, ReadFile(m_cfg));
    EXPECT_NE(killedAfterRename, old);
    EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());
}

} // namespace
