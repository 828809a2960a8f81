#include "terminal/records/FileOpertor.h"

#include "ConfigHostStandIn.h"
#include "terminal/common/InterfaceLanguage.h"
#include "RecordFixtures.h"
#include "WriteSteps.h"
#include "platform/Notice.h"
#include "platform/Registry.h"
#include "settings/SetupStore.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace recordtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

class UsersTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::UseTempProgramFolder();
        m_files = FileOpertor::GetInstance();
        m_cfg = m_files->GetFilePath();
        FileOpertor::SetConfigHost(&m_host);
        std::memset(&m_users, 0, sizeof m_users);
    }
    void TearDown() override
    {
        FileOpertor::SetConfigHost(nullptr);
        SetInterfaceLanguage(0);
    }

    FileOpertor* m_files = nullptr;
    std::string m_cfg;
    ConfigHostStandIn m_host;
    MULTI_USER_INFOS m_users;
};

TEST_F(UsersTest, ScramblerIsTheLibrarys)
{
    EXPECT_EQ(FileOpertor::ScrambleText("a"), std::string(1, char('a' ^ kScrambleLastMask)));
    const std::string two = {char('a' ^ kScrambleMask), char('b' ^ kScrambleLastMask)};
    EXPECT_EQ(FileOpertor::ScrambleText("ab"), two);
    EXPECT_EQ(FileOpertor::ScrambleText(FileOpertor::ScrambleText("secret")), "secret");
    EXPECT_EQ(FileOpertor::ScrambleText(""), "");
}

struct ServerNameCase {
    const char* name;
    int language;
    std::vector<std::string> servers;
    std::string storedItem;
};

class ServerNamesTest : public UsersTest, public testing::WithParamInterface<ServerNameCase> {};

TEST_P(ServerNamesTest, StoredAndReadBack)
{
    SetInterfaceLanguage(GetParam().language);
    for (size_t i = 0; i < GetParam().servers.size(); ++i) {
        std::strcpy(m_users.KavloInfo[0].ServerName[i], GetParam().servers[i].c_str());
    }
    ASSERT_TRUE(m_files->WriteMultiUserInfos(&m_users, nullptr));
    std::string nested;
    ASSERT_TRUE(m_files->ReadRecord("MUSERINFO", nested));
    std::string login;
    ASSERT_TRUE(records::FindRecord(nested, "MUSER_KAVLO0", login));
    EXPECT_EQ(records::ReadItems(login, 1).at(0), GetParam().storedItem);

    MULTI_USER_INFOS back;
    std::memset(&back, 0, sizeof back);
    ASSERT_TRUE(m_files->ReadMultiUserInfos(&back));
    std::string names;
    for (const auto& name : back.KavloInfo[0].ServerName) {
        names += name[0] ? std::string(name) + "\n" : "";
    }
    EXPECT_EQ(names, GetParam().storedItem);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ServerNamesTest,
    testing::Values(
        ServerNameCase{"EmptyFirst", 0, {"", "a.cn"}, ""},
        ServerNameCase{"EndsAtTheFirstRefused", 0, {"a.cn", "x", "b.cn"}, "a.cn\n"},
        ServerNameCase{"AutoSearchInEnglish", 2, {"\xD7\xD4\xB6\xAF\xCB\xD1\xCB\xF7", "h.cn"},
                       "Auto search\nh.cn\n"},
        ServerNameCase{"AutoSearchInChinese", 0, {"\xD7\xD4\xB6\xAF\xCB\xD1\xCB\xF7", "h.cn"},
                       "\xD7\xD4\xB6\xAF\xCB\xD1\xCB\xF7\nh.cn\n"}),
    [](const testing::TestParamInfo<ServerNameCase>& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* name;
    std::string version;
    bool salesman;
};

class LoginVersionTest : public UsersTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(LoginVersionTest, SalesmanFieldsByFileVersion)
{
    WriteFile(m_cfg, Record("VERSION", GetParam().version) + BuiltInUsers(GetParam().salesman));
    std::strcpy(m_users.KavloInfo[1].SalesmanName, "kept");
    ASSERT_TRUE(m_files->ReadMultiUserInfos(&m_users));
    const MUL_KAVLO_INFO& login = m_users.KavloInfo[1];
    EXPECT_STREQ(login.UserName, "user1");
    EXPECT_STREQ(login.Password, "pw-user1");
    EXPECT_STREQ(login.ServerName[1], "h2.example.test");
    EXPECT_STREQ(login.UserMrak, "remark");
    EXPECT_EQ(login.ServerPort, 350);
    EXPECT_EQ(login.UseProxy, 1);
    EXPECT_STREQ(login.SalesmanName, GetParam().salesman ? "Li" : "kept");
    EXPECT_STREQ(m_users.ProxyInfo[2].ProxyName, "proxy2");
    EXPECT_EQ(m_users.ProxyInfo[2].ServerPort[1], 8080);
    EXPECT_STREQ(m_users.MailInfo[0].Password, "mp");
    EXPECT_STREQ(m_users.DBInfo[2].DBPWD, "x");
}

INSTANTIATE_TEST_SUITE_P(Files, LoginVersionTest,
                         testing::Values(VersionCase{"V3970", "3.9.7.0", false},
                                         VersionCase{"V3980", "3.9.8.0", true},
                                         VersionCase{"V39810", "3.9.8.10", true}),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UsersTest, MissingProxySubRecordDefaultsAllThreeProxies)
{
    WriteFile(m_cfg, Record("VERSION", "3.9.8.0") + BuiltInUsers(true, "MUSER_PROXY2"));
    ASSERT_TRUE(m_files->ReadMultiUserInfos(&m_users));
    PROXY_INFO defaults;
    SetDefaultProxyInfo(&defaults);
    for (const PROXY_INFO& proxy : m_users.ProxyInfo) {
        EXPECT_EQ(std::memcmp(&proxy, &defaults, sizeof defaults), 0);
    }
    EXPECT_STREQ(m_users.KavloInfo[2].UserName, "user2");
    EXPECT_STREQ(m_users.MailInfo[2].ServerName, "mail2");
    EXPECT_STREQ(m_users.DBInfo[2].DataSourceName, "dsn2");
}

TEST_F(UsersTest, FurtherUsersRecord)
{
    std::vector<EXTERNAL_USER_INFO> users(2);
    std::memset(users.data(), 0, users.size() * sizeof users[0]);
    std::strcpy(users[0].KavloInfo.UserName, "third");
    std::strcpy(users[1].KavloInfo.UserName, "fourth");
    std::strcpy(users[1].KavloInfo.Password, "p4");
    ASSERT_TRUE(m_host.version == "3.9.8.10");
    ASSERT_TRUE(m_files->WriteVersion(nullptr));
    ASSERT_TRUE(m_files->WriteExternalUsers(users, nullptr));

    std::string nested;
    ASSERT_TRUE(m_files->ReadRecord("MUSEREXINFO", nested));
    std::string names;
    records::MemorySource source(nested);
    records::WalkRecords(source, false, [&](const records::RecordHeader& h, records::ByteSource& s) {
        names += h.name + " ";
        s.Read(h.length, nullptr);
        return records::Visit::Consumed;
    });
    EXPECT_EQ(names, "MUSEREXCOUNT MUSER_PROXY3 MUSER_KAVLO3 MUSER_MAIL3 MUSER_DB3 "
                     "MUSER_PROXY4 MUSER_KAVLO4 MUSER_MAIL4 MUSER_DB4 ");
    std::string count;
    ASSERT_TRUE(records::FindRecord(nested, "MUSEREXCOUNT", count));
    EXPECT_EQ(count, "[2,3]\n");

    std::vector<EXTERNAL_USER_INFO> back(5);
    ASSERT_TRUE(m_files->ReadExternalUsers(back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].KavloInfo.UserName, "fourth");
    EXPECT_STREQ(back[1].KavloInfo.Password, "p4");
}

struct GateCase {
    const char* name;
    std::string fileVersion;
    std::string programVersion;
};

class FurtherUsersGateTest : public UsersTest, public testing::WithParamInterface<GateCase> {};

TEST_P(FurtherUsersGateTest, OlderVersionsReadNone)
{
    m_host.version = GetParam().programVersion;
    WriteFile(m_cfg, Record("VERSION", GetParam().fileVersion) + FurtherUsers(2));
    std::vector<EXTERNAL_USER_INFO> users(1);
    std::strcpy(users[0].KavloInfo.UserName, "untouched");
    EXPECT_FALSE(m_files->ReadExternalUsers(users));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_STREQ(users[0].KavloInfo.UserName, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Versions, FurtherUsersGateTest,
                         testing::Values(GateCase{"OldFile", "3.9.8.7", "3.9.8.10"},
                                         GateCase{"OldProgram", "3.9.8.10", "3.9.8.0"},
                                         GateCase{"NoVersion", "", "3.9.8.10"}),
                         [](const testing::TestParamInfo<GateCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UsersTest, FurtherUsersFromAHandWrittenFile)
{
    WriteFile(m_cfg, Record("VERSION", "3.9.8.10") + FurtherUsers(2));
    std::vector<EXTERNAL_USER_INFO> users(1);
    std::strcpy(users[0].KavloInfo.UserName, "replaced");
    ASSERT_TRUE(m_files->ReadExternalUsers(users));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_STREQ(users[0].KavloInfo.UserName, "xuser3");
    const EXTERNAL_USER_INFO& fourth = users[1];
    EXPECT_STREQ(fourth.KavloInfo.UserName, "xuser4");
    EXPECT_STREQ(fourth.KavloInfo.Password, "pw-xuser4");
    EXPECT_STREQ(fourth.KavloInfo.SalesmanName, "Li");
    EXPECT_STREQ(fourth.ProxyInfo.ProxyName, "xproxy4");
    EXPECT_EQ(fourth.ProxyInfo.ServerPort[1], 8080);
    EXPECT_STREQ(fourth.MailInfo.ServerName, "xmail4");
    EXPECT_STREQ(fourth.DBInfo.DataSourceName, "xdsn4");
    EXPECT_STREQ(fourth.DBInfo.DBPWD, "x");
}

TEST_F(UsersTest, ImpossibleCountReadsNone)
{
    std::string nested = Record("MUSEREXCOUNT", "[99999999,11]\n");
    WriteFile(m_cfg, Record("VERSION", "3.9.8.10") + Record("MUSEREXINFO", nested));
    std::vector<EXTERNAL_USER_INFO> users;
    EXPECT_FALSE(m_files->ReadExternalUsers(users));
    EXPECT_TRUE(users.empty());
}

TEST_F(UsersTest, FailedStoreIsReported)
{
    recordtest::FailingWrites failing(platform::AtomicStep::Written);
    std::vector<std::string> notices;
    platform::SetNoticeSink([&](std::string_view text, std::string_view) { notices.emplace_back(text); });
    EXPECT_FALSE(m_files->WriteMultiUserInfos(&m_users, nullptr));
    EXPECT_FALSE(m_files->WriteExternalUsers({}, nullptr));
    platform::SetNoticeSink({});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].rfind("CFileException cause ", 0), 0u);
    EXPECT_EQ(notices[0].back(), ' ');
    EXPECT_NE(notices[1].back(), ' ');
}

} // namespace
