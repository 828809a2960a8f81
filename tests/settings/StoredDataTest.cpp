// What the settings library stores comes back whole: every password byte, texts that end
// within their fields, and temporary files nobody else can steer.
#include "settings/SetupStore.h"

#include "StoreTestSupport.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using platform::Hive;

namespace {

constexpr const char* kSettings = "Software\\Brimquell\\Kavlo3\\Settings";

// A password field filled to its last text byte with 'p', holding `value` at the first, a
// middle and the last text position.
void FillPassword(char* field, size_t size, uint8_t value)
{
    std::memset(field, 'p', size - 1);
    field[size - 1] = '\0';
    field[0] = static_cast<char>(value);
    field[(size - 1) / 2] = static_cast<char>(value);
    field[size - 2] = static_cast<char>(value);
}

std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string Expected(size_t size, uint8_t value)
{
    std::vector<char> field(size);
    FillPassword(field.data(), size, value);
    return Text(field.data(), size);
}

#define FILL(record, field, value) FillPassword(record.field, sizeof record.field, value)
#define SAME(record, field, value) EXPECT_EQ(Text(record.field, sizeof record.field), Expected(sizeof record.field, value)) \
    << #field << " byte " << int(value)

void FillAll(EXTERNAL_USER_INFO& u, uint8_t value)
{
    FILL(u.KavloInfo, Password, value);
    FILL(u.MailInfo, Password, value);
    FILL(u.DBInfo, Password, value);
    FILL(u.DBInfo, DBPWD, value);
    FILL(u.ProxyInfo, Password, value);
}

// Further user i holds byte i + 1 in every password field.
std::vector<EXTERNAL_USER_INFO> UsersOfEveryByte()
{
    std::vector<EXTERNAL_USER_INFO> users(255);
    for (int i = 0; i < 255; ++i) {
        SetDefaultMulKavloInfo(&users[i].KavloInfo);
        SetDefaultMailInfo(&users[i].MailInfo);
        SetDefaultDBInfo(&users[i].DBInfo);
        SetDefaultProxyInfo(&users[i].ProxyInfo);
        FillAll(users[i], static_cast<uint8_t>(i + 1));
    }
    return users;
}

class StoredPasswordBytes : public storetest::StoreTest {};

TEST_F(StoredPasswordBytes, EveryByteAtEveryPlaceOfEveryFieldComesBack)
{
    ASSERT_TRUE(setExternalUserInfo(UsersOfEveryByte()));
    std::vector<EXTERNAL_USER_INFO> back;
    ASSERT_TRUE(getExternalUserInfo(back));
    ASSERT_EQ(back.size(), 255u);
    for (int i = 0; i < 255; ++i) {
        const auto value = static_cast<uint8_t>(i + 1);
        SAME(back[i].KavloInfo, Password, value);
        SAME(back[i].MailInfo, Password, value);
        SAME(back[i].DBInfo, Password, value);
        SAME(back[i].DBInfo, DBPWD, value);
        SAME(back[i].ProxyInfo, Password, value);
    }

    // Through an export and an import, which keeps every password but the login's.
    const std::string image = testsupport::MakeTempFolder("image") + "/settings.img";
    ASSERT_EQ(ExportInfoToFile(image.c_str()), 1);
    ASSERT_TRUE(setExternalUserInfo({}));
    ASSERT_EQ(ImportInfoFromFile(image.c_str()), 1);
    ASSERT_TRUE(getExternalUserInfo(back));
    ASSERT_EQ(back.size(), 255u);
    for (int i = 0; i < 255; ++i) {
        const auto value = static_cast<uint8_t>(i + 1);
        EXPECT_STREQ(back[i].KavloInfo.Password, "");
        SAME(back[i].MailInfo, Password, value);
        SAME(back[i].DBInfo, Password, value);
        SAME(back[i].DBInfo, DBPWD, value);
        SAME(back[i].ProxyInfo, Password, value);
    }
}

TEST_F(StoredPasswordBytes, SelectedUserRecordsKeepTheBytesThatMeetAMask)
{
    for (int index : {0, 3}) {
        if (index == 3) {
            ASSERT_EQ(allocateUser(), 3);
        }
        setUserIndex(index);
        for (uint8_t value : {0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF}) {
            MUL_KAVLO_INFO login;
            GetMulKavloInfo(&login);
            FILL(login, Password, value);
            SetKavloInfo(&login);
            MAIL_INFO mail;
            GetMailInfo(&mail);
            FILL(mail, Password, value);
            SetMailInfo(&mail);
            DB_INFO db;
            GetDBInfo(&db);
            FILL(db, Password, value);
            FILL(db, DBPWD, value);
            SetDBInfo(&db);
            PROXY_INFO proxy;
            GetProxyInfo(&proxy);
            FILL(proxy, Password, value);
            SetProxyInfo(&proxy);

            GetMulKavloInfo(&login);
            SAME(login, Password, value);
            KAVLO_INFO terminal;
            GetKavloInfo(&terminal);
            SAME(terminal, Password, value);
            GetMailInfo(&mail);
            SAME(mail, Password, value);
            GetDBInfo(&db);
            SAME(db, Password, value);
            SAME(db, DBPWD, value);
            GetProxyInfo(&proxy);
            SAME(proxy, Password, value);
        }
    }
    // "pa€ss" and a mail password "€€", as they were met.
    setUserIndex(0);
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    std::strcpy(login.Password, "pa\x80ss");
    SetKavloInfo(&login);
    MAIL_INFO mail;
    GetMailInfo(&mail);
    std::strcpy(mail.Password, "\x80\x80");
    SetMailInfo(&mail);
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.Password, "pa\x80ss");
    GetMailInfo(&mail);
    EXPECT_STREQ(mail.Password, "\x80\x80");
}

#undef FILL
#undef SAME

// Every fixed text handed out ends within its field, whatever the hive or file holds.
class StoredTexts : public storetest::StoreTest {};

template <typename Record>
void StoreAllA(const std::string& key, const char* name, size_t count = 1)
{
    ASSERT_TRUE(platform::RegSetBinary(Hive::CurrentUser, key, name, std::string(sizeof(Record) * count, 'A')));
}

#define ENDS(record, field) EXPECT_LT(strnlen(record.field, sizeof record.field), sizeof record.field) << #record "." #field

TEST_F(StoredTexts, AHiveOfAllAEndsEveryText)
{
    StoreAllA<MULTI_USER_INFOS>(kSettings, "MultiUser");
    StoreAllA<EXTERNAL_USER_INFO>(kSettings, "ExternalUsers", 2);
    StoreAllA<WORK_LOG_INFO>(kSettings, "GWorkLog");
    StoreAllA<DIRECT_PRINT_INFO>(kSettings, "DirectPrint");
    StoreAllA<FONT_COLOR>(std::string(kSettings) + "\\Session01", "Font");
    StoreAllA<SESSION_LOG_INFO>(std::string(kSettings) + "\\Session01", "Log");

    for (int index : {0, 4}) {
        setUserIndex(index);
        MUL_KAVLO_INFO login;
        GetMulKavloInfo(&login);
        for (const auto& server : login.ServerName) {
            EXPECT_LT(strnlen(server, sizeof server), sizeof server);
        }
        ENDS(login, UserName);
        ENDS(login, Password);
        ENDS(login, UserMrak);
        ENDS(login, SalesmanName);
        ENDS(login, SalesmanPhone);
        EXPECT_EQ(std::strlen(login.UserName), sizeof login.UserName - 1);
        MAIL_INFO mail;
        GetMailInfo(&mail);
        ENDS(mail, ServerName);
        ENDS(mail, UserName);
        ENDS(mail, Password);
        DB_INFO db;
        GetDBInfo(&db);
        ENDS(db, DataSourceName);
        ENDS(db, TableName);
        ENDS(db, UserName);
        ENDS(db, Password);
        ENDS(db, HandlePI);
        ENDS(db, DBServer);
        ENDS(db, DBDatabase);
        ENDS(db, DBUID);
        ENDS(db, DBPWD);
        PROXY_INFO proxy;
        GetProxyInfo(&proxy);
        ENDS(proxy, ProxyName);
        ENDS(proxy, UserName);
        ENDS(proxy, Password);
    }
    WORK_LOG_INFO log;
    GetGWorkLog(&log);
    ENDS(log, FileName);
    ENDS(log, Folder);
    DIRECT_PRINT_INFO print;
    GetDirectPrint(&print);
    ENDS(print, RelayServer);
    FONT_COLOR font;
    GetFont_Color(1, &font);
    ENDS(font, Font.lfFaceName);
    SESSION_LOG_INFO session;
    GetSWorkLog(1, &session);
    ENDS(session, FileName);
    ENDS(session, Folder);
}

TEST_F(StoredTexts, AKeyMapFileOfAllAEndsNamesAndTexts)
{
    const std::string program = testsupport::UseTempProgramFolder();
    testsupport::WriteFile(program + "/Keymap.umk", std::string(kKeyMapFileRecord * kKeyMapCount, 'A'));
    static KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    for (const KEY_MAP_ITEM& key : keys) {
        EXPECT_EQ(std::strlen(key.Name), sizeof key.Name - 1);
        EXPECT_EQ(std::strlen(key.Text), sizeof key.Text - 1);
    }
}

#undef ENDS

// A link and a file planted where a writer's temporary file was, or might be, are left alone.
TEST_F(StoredPasswordBytes, ExportFollowsNoPlantedLink)
{
    const std::string folder = testsupport::MakeTempFolder("planted");
    const std::string image = folder + "/settings.img";
    const std::string victim = folder + "/victim";
    testsupport::WriteFile(victim, "victim");
    const std::string oldName = image + ".tmp." + std::to_string(getpid());
    const std::string guessed = image + ".tmp~AAAAAA";
    ASSERT_EQ(symlink(victim.c_str(), oldName.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), guessed.c_str()), 0);
    ASSERT_EQ(ExportInfoToFile(image.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(victim), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(oldName));
    EXPECT_TRUE(std::filesystem::is_symlink(guessed));
    EXPECT_FALSE(std::filesystem::is_symlink(image));
    EXPECT_EQ(std::filesystem::status(image).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
