#include "settings/SetupStore.h"

#include "StoreTestSupport.h"
#include "platform/MessageTarget.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using platform::Hive;
using storetest::InChild;
using storetest::SameBytes;

namespace {

constexpr const char* kSettings = "Software\\Brimquell\\Kavlo3\\Settings";

std::string HiveBytes()
{
    return testsupport::ReadFile(platform::RegHivePath(Hive::CurrentUser));
}

// A secret as it would stand in a text hive written as hex, either case, with or
// without separators.
bool HiveHolds(const std::string& hive, const std::string& secret)
{
    std::string spaced = testsupport::ToHex(secret);
    std::string compact;
    for (char c : spaced) {
        if (c != ' ') {
            compact.push_back(c);
        }
    }
    std::string lowered = compact;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hive.find(secret) != std::string::npos || hive.find(spaced) != std::string::npos ||
           hive.find(compact) != std::string::npos || hive.find(lowered) != std::string::npos;
}

class SetupStoreDefaults : public storetest::StoreTest {};
class SetupStoreRecords : public storetest::StoreTest {};
class SetupStoreScrambler : public storetest::StoreTest {};
class SetupStoreUsers : public storetest::StoreTest {};
class SetupStorePlugIns : public storetest::StoreTest {};

TEST_F(SetupStoreDefaults, FreshStoreAnswersDefaults)
{
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_EQ(login.ServerPort, 350);
    EXPECT_EQ(login.SavePassword, 1);
    EXPECT_STREQ(login.ServerName[0], "127.0.0.1");
    EXPECT_STREQ(login.UserName, "");

    MAIL_INFO mail;
    GetMailInfo(&mail);
    EXPECT_EQ(mail.ServerPort, 25);
    EXPECT_EQ(mail.UseSystemDfault, 1);

    DB_INFO db;
    GetDBInfo(&db);
    EXPECT_STREQ(db.HandlePI, "NO");
    EXPECT_EQ(db.SavePassword, 0);

    PROXY_INFO proxy;
    GetProxyInfo(&proxy);
    EXPECT_EQ(proxy.ServerPort[0], 1080);
    EXPECT_EQ(proxy.ServerPort[1], 8080);

    COLORREF links[kFontLinkCount];
    GetFontLink(links);
    for (COLORREF c : links) {
        EXPECT_EQ(c, 0xFF0000u);
    }

    FONT_COLOR font;
    GetFont_Color(2, &font);
    EXPECT_STREQ(font.Font.lfFaceName, "Noto Sans Mono CJK SC");
    EXPECT_EQ(font.Text, 0x00FF00u);
    EXPECT_EQ(font.Background, 0u);
}

TEST_F(SetupStoreDefaults, NewSessionWorkLogIsWritten)
{
    EXPECT_FALSE(platform::RegQueryValue(Hive::CurrentUser, std::string(kSettings) + "\\Session05", "Log"));
    SESSION_LOG_INFO log;
    std::memset(&log, 0x5A, sizeof log);
    GetSWorkLog(5, &log);
    EXPECT_EQ(log.Enabled, 0);
    auto stored = platform::RegGetBinary(Hive::CurrentUser, std::string(kSettings) + "\\Session05", "Log");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), sizeof(SESSION_LOG_INFO));
}

// Each (record, field, value) set for one user is read back by a fresh process, for
// that user only.
struct UserFieldCase {
    const char* name;
    int user;
};

class PerUserRecords : public storetest::StoreTest, public testing::WithParamInterface<UserFieldCase> {};

TEST_P(PerUserRecords, RoundTripAcrossRestartAndStayPrivate)
{
    const int user = GetParam().user;
    ASSERT_TRUE(InChild([user] {
        if (user >= 3) {
            while (getExternalUserCount() < user - 2) {
                allocateUser();
            }
        }
        setUserIndex(user);
        MUL_KAVLO_INFO login;
        GetMulKavloInfo(&login);
        std::strcpy(login.UserName, ("agent" + std::to_string(user)).c_str());
        std::strcpy(login.Password, "s3cret-Pw");
        std::strcpy(login.SalesmanPhone, "13800000000");
        login.ServerNo = user;
        SetKavloInfo(&login);
        MAIL_INFO mail;
        GetMailInfo(&mail);
        std::strcpy(mail.ServerName, "smtp.example.test");
        std::strcpy(mail.Password, "mailpw-Q");
        SetMailInfo(&mail);
        DB_INFO db;
        GetDBInfo(&db);
        std::strcpy(db.DBPWD, "dbpw-Z");
        std::strcpy(db.HandlePI, "YES");
        SetDBInfo(&db);
        PROXY_INFO proxy;
        GetProxyInfo(&proxy);
        proxy.ServerPort[0] = 1081 + user;
        std::strcpy(proxy.Password, "proxypw-K");
        SetProxyInfo(&proxy);
    }));

    setUserIndex(user);
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, ("agent" + std::to_string(user)).c_str());
    EXPECT_STREQ(login.Password, "s3cret-Pw");
    EXPECT_STREQ(login.SalesmanPhone, "13800000000");
    EXPECT_EQ(login.ServerNo, user);
    MAIL_INFO mail;
    GetMailInfo(&mail);
    EXPECT_STREQ(mail.ServerName, "smtp.example.test");
    EXPECT_STREQ(mail.Password, "mailpw-Q");
    DB_INFO db;
    GetDBInfo(&db);
    EXPECT_STREQ(db.DBPWD, "dbpw-Z");
    EXPECT_STREQ(db.HandlePI, "YES");
    PROXY_INFO proxy;
    GetProxyInfo(&proxy);
    EXPECT_EQ(proxy.ServerPort[0], 1081 + user);
    EXPECT_STREQ(proxy.Password, "proxypw-K");

    // Another user sees its own defaults.
    setUserIndex(user == 0 ? 1 : 0);
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "");
    GetProxyInfo(&proxy);
    EXPECT_EQ(proxy.ServerPort[0], 1080);

    std::string hive = HiveBytes();
    for (const char* secret : {"s3cret-Pw", "mailpw-Q", "dbpw-Z", "proxypw-K"}) {
        EXPECT_FALSE(HiveHolds(hive, secret)) << secret << " stored in plain";
    }
}

INSTANTIATE_TEST_SUITE_P(SetupStore, PerUserRecords,
    testing::Values(UserFieldCase{"BuiltInFirst", 0}, UserFieldCase{"BuiltInLast", 2},
                    UserFieldCase{"FurtherUser", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupStoreRecords, ProgramAndSessionRecordsSurviveRestart)
{
    ASSERT_TRUE(InChild([] {
        OTHERS_INFO others{};
        others.Value[7] = 1;
        others.Value[6] = 9;
        SetOthers(&others);
        WORK_LOG_INFO global{};
        global.Enable = 1;
        std::strcpy(global.Folder, "/var/log/kavlo");
        SetGWorkLog(&global);
        DIRECT_PRINT_INFO print{};
        print.Mode = 2;
        print.Port = 8;
        std::strcpy(print.RelayServer, "10.1.1.9");
        print.IER.PrintMode = 7;
        SetDirectPrint(&print);
        IERSettings ier{};
        ier.Reserved0[0] = 2;
        SetIERInfo(&ier);
        FONT_COLOR font;
        GetFont_Color(3, &font);
        font.Text = 0x123456;
        SetFont_Color(3, &font);
        SESSION_PRINT_INFO sp{};
        sp.PrintType = 4;
        sp.Port = 5;
        SetSessionPrint(3, &sp);
        SESSION_LOG_INFO sl{};
        sl.ToDatabase = 1;
        SetSWorkLog(3, &sl);
    }));
    OTHERS_INFO others;
    GetOthers(&others);
    EXPECT_EQ(others.Value[7], 1);
    EXPECT_EQ(others.Value[6], 9);
    WORK_LOG_INFO global;
    GetGWorkLog(&global);
    EXPECT_STREQ(global.Folder, "/var/log/kavlo");
    DIRECT_PRINT_INFO print;
    GetDirectPrint(&print);
    EXPECT_EQ(print.Mode, 2);
    EXPECT_STREQ(print.RelayServer, "10.1.1.9");
    EXPECT_EQ(print.IER.PrintMode, 7);
    IERSettings ier;
    GetIERInfo(&ier);
    EXPECT_EQ(ier.Reserved0[0], 2);
    FONT_COLOR font;
    GetFont_Color(3, &font);
    EXPECT_EQ(font.Text, 0x123456u);
    GetFont_Color(4, &font);
    EXPECT_EQ(font.Text, 0x00FF00u) << "sessions keep their own records";
    SESSION_PRINT_INFO sp;
    GetSessionPrint(3, &sp);
    EXPECT_EQ(sp.Port, 5);
    SESSION_LOG_INFO sl;
    GetSWorkLog(3, &sl);
    EXPECT_EQ(sl.ToDatabase, 1);
}

TEST_F(SetupStoreRecords, OthersKeepValuesOfOtherProgramsInTheBranch)
{
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path", "/opt/k"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\version", "shortVer", "3.9.8.10"));
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, std::string(kSettings) + "\\UKey", "enable", 1));
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    SetKavloInfo(&login);
    OTHERS_INFO others{};
    SetOthers(&others);
    allocateUser();
    MULTI_USER_INFOS users;
    GetMultiUserInfos(&users);
    SetMultiUserInfos(&users);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path"), "/opt/k");
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\version", "shortVer"), "3.9.8.10");
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, std::string(kSettings) + "\\UKey", "enable"), 1u);
}

TEST_F(SetupStoreRecords, SetKavloInfoWritesTheTerminalRecordScrambled)
{
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    std::strcpy(login.Password, "ab");
    SetKavloInfo(&login);
    auto stored = platform::RegGetBinary(Hive::CurrentUser, kSettings, "KavloInfo");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), sizeof(KAVLO_INFO));
    const auto* record = reinterpret_cast<const KAVLO_INFO*>(stored->data());
    // The whole field is scrambled: the NULs behind the text too, the field's last byte
    // with the second mask.
    EXPECT_EQ(static_cast<uint8_t>(record->Password[0]), 'a' ^ kScrambleMask);
    EXPECT_EQ(static_cast<uint8_t>(record->Password[1]), 'b' ^ kScrambleMask);
    EXPECT_EQ(static_cast<uint8_t>(record->Password[2]), kScrambleMask);
    EXPECT_EQ(static_cast<uint8_t>(record->Password[kPasswordLen - 1]), kScrambleLastMask);
}

// A shorter password typed over a longer one leaves the old tail behind its NUL; none of it
// may reach the hive in plain, for any record that holds a password.
TEST_F(SetupStoreRecords, OldPasswordTailNeverStoredInPlain)
{
    const char* longer = "TailSecretXYZ-longer";
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    std::strcpy(login.Password, longer);
    std::strcpy(login.Password, "ab");
    SetKavloInfo(&login);
    MAIL_INFO mail;
    GetMailInfo(&mail);
    std::strcpy(mail.Password, longer);
    std::strcpy(mail.Password, "ab");
    SetMailInfo(&mail);
    DB_INFO db;
    GetDBInfo(&db);
    std::strcpy(db.Password, longer);
    std::strcpy(db.Password, "ab");
    std::strcpy(db.DBPWD, longer);
    std::strcpy(db.DBPWD, "ab");
    SetDBInfo(&db);
    PROXY_INFO proxy;
    GetProxyInfo(&proxy);
    std::strcpy(proxy.Password, longer);
    std::strcpy(proxy.Password, "ab");
    SetProxyInfo(&proxy);
    allocateUser();
    std::vector<EXTERNAL_USER_INFO> external;
    ASSERT_TRUE(getExternalUserInfo(external));
    std::strcpy(external[0].ProxyInfo.Password, longer);
    std::strcpy(external[0].ProxyInfo.Password, "ab");
    ASSERT_TRUE(setExternalUserInfo(external));

    EXPECT_FALSE(HiveHolds(HiveBytes(), "SecretXYZ")) << "an old password tail stored in plain";
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.Password, "ab");
    GetDBInfo(&db);
    EXPECT_STREQ(db.DBPWD, "ab");

    struct stat st {};
    ASSERT_EQ(stat(platform::RegHivePath(Hive::CurrentUser).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the hive holds passwords";
}

TEST_F(SetupStoreScrambler, MasksAndInverse)
{
    char one[] = "x";
    ScrambleText(one, 1);
    EXPECT_EQ(static_cast<uint8_t>(one[0]), 'x' ^ kScrambleLastMask) << "one character: second mask only";
    std::string gbk = testsupport::Hex("C4 E3 BA C3") + "9";
    std::string copy = gbk;
    ScrambleText(copy.data(), copy.size());
    EXPECT_EQ(copy.find('\0'), std::string::npos);
    ScrambleText(copy.data(), copy.size());
    EXPECT_EQ(copy, gbk);
    char empty[] = "";
    ScrambleText(empty, 0);
    EXPECT_STREQ(empty, "");
}

struct VersionGateCase {
    const char* name;
    const char* app;
    const char* cfg;
    bool stored;
};

class FontLinkGate : public storetest::StoreTest, public testing::WithParamInterface<VersionGateCase> {};

TEST_P(FontLinkGate, DefaultsForOldConfigurations)
{
    COLORREF mine[kFontLinkCount];
    for (int i = 0; i < kFontLinkCount; ++i) {
        mine[i] = 0x000100u * i;
    }
    SetFontLink(mine);
    SetAppVersion(GetParam().app);
    SetCfgVersion(GetParam().cfg);
    COLORREF out[kFontLinkCount];
    GetFontLink(out);
    EXPECT_EQ(out[5], GetParam().stored ? 0x000500u : 0xFF0000u);
    SetAppVersion("");
    SetCfgVersion("");
}

INSTANTIATE_TEST_SUITE_P(SetupStore, FontLinkGate,
    testing::Values(VersionGateCase{"Equal", "3.9.8.10", "3.9.8.10", true},
                    VersionGateCase{"OlderThanProgram", "3.9.8.6", "3.9.8.5", false},
                    VersionGateCase{"NewerThanProgram", "3.9.8.7", "3.9.8.10", true},
                    VersionGateCase{"EqualButBeforeTable", "3.9.8.5", "3.9.8.5", false},
                    VersionGateCase{"AtTableVersion", "3.9.8.6", "3.9.8.6", true},
                    VersionGateCase{"Empty", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int expected;
};

class VersionCompare : public testing::TestWithParam<CompareCase> {};

TEST_P(VersionCompare, Orders)
{
    EXPECT_EQ(CompareVersionTexts(GetParam().a, GetParam().b), GetParam().expected);
    EXPECT_EQ(CompareVersionTexts(GetParam().b, GetParam().a), -GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SetupStore, VersionCompare,
    testing::Values(CompareCase{"NumericNotText", "3.9.8.10", "3.9.8.7", 1},
                    CompareCase{"LeadingZero", "3.9.8.7", "3.9.8.07", 0},
                    CompareCase{"EmptyIsOldest", "", "3.9.8.0", -1},
                    CompareCase{"BothEmpty", "", "", 0},
                    CompareCase{"MissingPartsAreZero", "3.9", "3.9.0.0", 0},
                    CompareCase{"FirstPartDecides", "4.0.0.0", "3.99.99.99", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupStoreUsers, AllocateAndDelete)
{
    EXPECT_EQ(allocateUser(), 3);
    EXPECT_EQ(allocateUser(), 4);
    EXPECT_EQ(allocateUser(), 5);
    EXPECT_EQ(getExternalUserCount(), 3);
    std::vector<EXTERNAL_USER_INFO> users;
    ASSERT_TRUE(getExternalUserInfo(users));
    EXPECT_EQ(users[1].KavloInfo.ServerPort, 350);
    EXPECT_EQ(users[1].MailInfo.UseSystemDfault, 1);

    for (int builtIn : {0, 1, 2}) {
        EXPECT_FALSE(deleteUser(builtIn));
    }
    setCurUsingIndex(5);
    EXPECT_FALSE(deleteUser(5)) << "the user in use";
    EXPECT_FALSE(deleteUser(6)) << "past the users";

    // A receiver on this thread: the message arrives synchronously.
    platform::QueueDispatcher dispatcher;
    std::vector<std::pair<uint32_t, uintptr_t>> received;
    auto target = platform::RegisterTarget("SettingsOwnerTest",
        [&](uint32_t msg, platform::WParam w, platform::LParam) {
            received.emplace_back(msg, w);
            return platform::LResult{0};
        }, dispatcher);
    SetSettingsOwner(target);
    EXPECT_TRUE(deleteUser(3));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, kMsgUserIndex);
    EXPECT_EQ(received[0].second, 4u);
    EXPECT_EQ(getCurUsingIndex(), 4);
    EXPECT_EQ(getExternalUserCount(), 2);
    SetSettingsOwner(0);
    platform::UnregisterTarget(target);

    EXPECT_TRUE(setExternalUserInfo({}));
    EXPECT_FALSE(getExternalUserInfo(users));
    EXPECT_EQ(getExternalUserCount(), 0);
}

TEST_F(SetupStoreUsers, IndexPastTheUsersActsOnUserZero)
{
    MUL_KAVLO_INFO login;
    setUserIndex(0);
    GetMulKavloInfo(&login);
    std::strcpy(login.UserName, "zero");
    SetKavloInfo(&login);
    setUserIndex(9);
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "zero");
    std::strcpy(login.UserName, "zero2");
    SetKavloInfo(&login);
    setUserIndex(0);
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "zero2");
}

TEST_F(SetupStorePlugIns, StoredOrderAndCap)
{
    const std::string base = "Software\\Brimquell\\Kavlo3\\PlugIn";
    for (int i = 0; i < 34; ++i) {
        std::string key = base + "\\Tool" + std::to_string(i);
        platform::RegSetString(Hive::LocalMachine, key, "ExePath", "/opt/tool" + std::to_string(i));
        platform::RegSetString(Hive::LocalMachine, key, "Type", i == 1 ? "AGENT" : "TOOL");
    }
    PLUGIN_INFO list[kMaxPlugIns];
    int count = -1;
    GetPlugIn(list, &count);
    EXPECT_EQ(count, 32);
    EXPECT_STREQ(list[0].KeyName, "Tool0");
    EXPECT_STREQ(list[31].ExePath, "/opt/tool31");
    EXPECT_STREQ(list[1].Type, "AGENT");
}

} // namespace
