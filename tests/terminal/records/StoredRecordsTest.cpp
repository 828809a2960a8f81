// The record file holds up against bad and concurrent input: headers and item lists read
// only as written, names compared whole, a bounded number of further users, imports taken
// whole or not at all, one writer at a time, and no planted temporary name followed.
#include "terminal/records/FileOpertor.h"

#include "ConfigHostStandIn.h"
#include "RecordFixtures.h"
#include "WriteSteps.h"
#include "terminal/records/RecordWalk.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "settings/SetupStore.h"
#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace recordtest;
using platform::Hive;
using testsupport::ReadFile;
using testsupport::WriteFile;

class StoredRecords : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = testsupport::UseTempProgramFolder();
        m_files = FileOpertor::GetInstance();
        m_cfg = m_files->GetFilePath();
        FileOpertor::SetConfigHost(&m_host);
        SetAppVersion("3.9.8.10");
        SetCfgVersion("3.9.8.10");
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { m_notices.emplace_back(text); });
    }
    void TearDown() override
    {
        platform::SetNoticeSink({});
        FileOpertor::SetConfigHost(nullptr);
    }

    std::string m_program;
    FileOpertor* m_files = nullptr;
    std::string m_cfg;
    ConfigHostStandIn m_host;
    std::vector<std::string> m_notices;
};

// --- record headers and item lists ---

struct HeaderEndCase {
    const char* name;
    std::string file;
};

class HeaderEndTest : public StoredRecords, public testing::WithParamInterface<HeaderEndCase> {};

// A header that does not end in "}}" CR LF is damage: no value is read from it, shifted or not.
TEST_P(HeaderEndTest, IsDamageNotAShiftedValue)
{
    WriteFile(m_cfg, GetParam().file + Record("GOAL", "g"));
    std::string value;
    EXPECT_FALSE(m_files->ReadRecord("A", value)) << "read \"" << value << "\"";
    EXPECT_EQ(m_files->ReadRecordText("GOAL"), "");
    records::MemorySource source(GetParam().file);
    EXPECT_EQ(records::WalkRecords(source, false, [](const records::RecordHeader&, records::ByteSource& s) {
                  s.Read(1, nullptr);
                  return records::Visit::Consumed;
              }),
              0u);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderEndTest,
    testing::Values(HeaderEndCase{"LfOnly", "{{A,2}}\nab"},
                    HeaderEndCase{"CrOnly", "{{A,2}}\rabc"},
                    HeaderEndCase{"NoLineEnd", "{{A,2}}abcd"},
                    HeaderEndCase{"OneClosingBrace", "{{A,2}\r\nabc"},
                    HeaderEndCase{"JunkBeforeLineEnd", "{{A,2}}x\r\nab"},
                    HeaderEndCase{"LfCr", "{{A,2}}\n\rab"}),
    [](const testing::TestParamInfo<HeaderEndCase>& info) { return std::string(info.param.name); });

TEST_F(StoredRecords, ItemListsReadOnlyAsWritten)
{
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"as written", "[a,1]\nx\n[b,0]\n[c,2]\nyz\n", {"x", "", "yz"}},
        {"header without its LF", "[a,1]x\n[b,1]\ny\n", {}},
        {"value without its LF", "[a,1]\nx[b,1]\ny\n", {}},
        {"a later item damaged", "[a,1]\nx\n[b,1]\ny[c,1]\nz\n", {"x"}},
        {"junk in front of an item", "[a,1]\nx\nj[b,1]\ny\n", {"x"}},
        {"CR LF behind the header", "[a,1]\r\nx\n", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(records::ReadItems(row.text, 9), row.items) << row.what;
    }
}

// --- names compared whole ---

TEST_F(StoredRecords, NamesCompareEveryByte)
{
    using namespace std::string_literals;
    EXPECT_TRUE(records::SameName("Version", "VERSION"));
    EXPECT_FALSE(records::SameName("A\0x"s, "A\0y"s));
    EXPECT_FALSE(records::SameName("\0a"s, "\0b"s));
    EXPECT_TRUE(records::SameName("a\0B"s, "A\0b"s));
    EXPECT_FALSE(records::SameName("A\0"s, "A"s));

    const std::string file = Record("A\0x"s, "first") + Record("A\0y"s, "second");
    std::string value;
    ASSERT_TRUE(records::FindRecord(file, "A\0y"s, value));
    EXPECT_EQ(value, "second");
}

// --- further users ---

TEST_F(StoredRecords, ACountPastWhatAConfigurationHoldsIsDamage)
{
    WriteFile(m_cfg, Record("VERSION", "3.9.8.10") + FurtherUsers(1001));
    std::vector<EXTERNAL_USER_INFO> users;
    EXPECT_FALSE(m_files->ReadExternalUsers(users));
    EXPECT_TRUE(users.empty());

    WriteFile(m_cfg, Record("VERSION", "3.9.8.10") + FurtherUsers(1000));
    ASSERT_TRUE(m_files->ReadExternalUsers(users));
    ASSERT_EQ(users.size(), 1000u);
    EXPECT_STREQ(users[999].KavloInfo.UserName, "xuser1002");
    EXPECT_STREQ(users[999].ProxyInfo.ProxyName, "xproxy1002");
}

// --- imports taken whole ---

TEST_F(StoredRecords, ACutOrDamagedImportChangesNothing)
{
    // A real export: a named user 0, a further user, a PI section and the data files.
    MULTI_USER_INFOS users;
    GetMultiUserInfos(&users);
    std::strcpy(users.KavloInfo[0].UserName, "agent0");
    SetMultiUserInfos(&users);
    ASSERT_EQ(allocateUser(), 3);
    const std::string ini = m_program + "/Kavlo3.ini";
    platform::WritePrivateProfileString("PI", "DB_Server", "pi.example.test", ini.c_str());
    WriteFile(m_program + "/AirLine.txt", "CA AIR CHINA\r\n");
    WriteFile(m_program + "/Keymap.umk", std::string(kKeyMapFileRecord * kKeyMapCount, '\0'));
    const std::string exported = testsupport::MakeTempFolder("cut") + "/backup.CFG";
    ASSERT_TRUE(m_files->SaveAllToFile(exported.c_str()));
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    const std::string whole = ReadFile(exported);

    // Every record boundary of the export, and cuts inside records.
    std::vector<size_t> cuts = {60, whole.size() - 1, whole.size() / 2};
    records::MemorySource source(whole);
    records::WalkRecords(source, false, [&](const records::RecordHeader& h, records::ByteSource& s) {
        s.Read(h.length, nullptr);
        if (s.Position() < whole.size()) {
            cuts.push_back(s.Position());
        }
        return records::Visit::Consumed;
    });
    ASSERT_GE(cuts.size(), 12u);
    const std::string cfgBefore = ReadFile(m_cfg);
    const std::string hiveBefore = ReadFile(platform::RegHivePath(Hive::CurrentUser));
    const std::string iniBefore = ReadFile(ini);
    const std::string cut = exported + ".cut.CFG";
    for (size_t at : cuts) {
        WriteFile(cut, whole.substr(0, at));
        m_notices.clear();
        EXPECT_FALSE(m_files->ImportConfigFile(cut.c_str())) << "cut at " << at;
        EXPECT_EQ(m_notices, std::vector<std::string>{"Import File Error!"}) << "cut at " << at;
        EXPECT_EQ(ReadFile(m_cfg), cfgBefore) << "cut at " << at;
        EXPECT_EQ(ReadFile(platform::RegHivePath(Hive::CurrentUser)), hiveBefore) << "cut at " << at;
        EXPECT_EQ(ReadFile(ini), iniBefore) << "cut at " << at;
    }
    // A damaged registry image inside a whole file is refused too.
    std::string damaged = whole;
    const size_t image = damaged.find("kavlo-registry-branch");
    ASSERT_NE(image, std::string::npos);
    damaged[image + 30] ^= 1;
    WriteFile(cut, damaged);
    EXPECT_FALSE(m_files->ImportConfigFile(cut.c_str()));
    EXPECT_EQ(ReadFile(m_cfg), cfgBefore);
    EXPECT_EQ(ReadFile(platform::RegHivePath(Hive::CurrentUser)), hiveBefore);

    // The whole export still imports.
    m_notices.clear();
    EXPECT_TRUE(m_files->ImportConfigFile(exported.c_str()));
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(ReadFile(m_cfg), whole);
    EXPECT_EQ(getExternalUserCount(), 1);
}

// --- one writer at a time ---

TEST_F(StoredRecords, TwoProcessesAppendingLoseNothing)
{
    constexpr int kEach = 200;
    WriteFile(m_cfg, Record("VERSION", "3.9.8.10"));
    auto appender = [](char prefix) {
        pid_t pid = fork();
        if (pid == 0) {
            FileOpertor* files = FileOpertor::GetInstance();
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::string(1, prefix) + std::to_string(i);
                if (!files->ReplaceRecord(name.c_str(), "value-" + name)) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        return pid;
    };
    const pid_t first = appender('a');
    const pid_t second = appender('b');
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string file = ReadFile(m_cfg);
    int count = 0;
    records::MemorySource source(file);
    EXPECT_EQ(records::WalkRecords(source, false, [&](const records::RecordHeader& h, records::ByteSource& s) {
                  ++count;
                  return s.Read(h.length, nullptr) ? records::Visit::Consumed : records::Visit::Stop;
              }),
              file.size());
    EXPECT_EQ(count, 1 + 2 * kEach);
    for (char prefix : {'a', 'b'}) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::string(1, prefix) + std::to_string(i);
            EXPECT_EQ(m_files->ReadRecordText(name.c_str()), "value-" + name);
        }
    }
    EXPECT_TRUE(TemporariesOf(m_cfg).empty());
}

// --- private temporary files ---

TEST_F(StoredRecords, WritesFollowNoPlantedTemporaryName)
{
    const std::string folder = FileOpertor::DataFolder();
    const std::string victim = folder + "/victim";
    WriteFile(victim, "victim");
    const std::string oldName = m_cfg + ".tmp";
    const std::string guessed = m_cfg + ".tmp~AAAAAA";
    ASSERT_EQ(symlink(victim.c_str(), guessed.c_str()), 0);

    WriteFile(m_cfg, Record("VERSION", "3.9.0.0"));
    ASSERT_EQ(symlink(victim.c_str(), oldName.c_str()), 0);
    ASSERT_TRUE(m_files->ReplaceRecord("VERSION", "3.9.8.10"));
    EXPECT_TRUE(std::filesystem::is_symlink(oldName));
    std::filesystem::remove(oldName);

    WriteFile(oldName, "planted");
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));
    EXPECT_EQ(ReadFile(oldName), "planted");

    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(guessed));
    EXPECT_FALSE(std::filesystem::is_symlink(m_cfg));
    EXPECT_EQ(m_files->ReadVersion(), "3.9.8.10");
    // The registry image passes through "tempRegfile" of the same folder, privately.
    EXPECT_FALSE(std::filesystem::exists(folder + "/tempRegfile"));
}

// --- every password byte through a save and a restore ---

void FillPassword(char* field, size_t size, uint8_t value)
{
    std::memset(field, 'p', size - 1);
    field[size - 1] = '\0';
    field[0] = static_cast<char>(value);
    field[(size - 1) / 2] = static_cast<char>(value);
    field[size - 2] = static_cast<char>(value);
}

std::string Expected(size_t size, uint8_t value)
{
    std::vector<char> field(size);
    FillPassword(field.data(), size, value);
    return std::string(field.data(), strnlen(field.data(), size));
}

#define FILL(record, field, value) FillPassword(record.field, sizeof record.field, value)
#define SAME(record, field, value) \
    EXPECT_EQ(std::string(record.field, strnlen(record.field, sizeof record.field)), \
              Expected(sizeof record.field, value)) << #field << " byte " << int(value)

TEST_F(StoredRecords, EveryPasswordByteComesBackFromTheRecordFile)
{
    std::vector<EXTERNAL_USER_INFO> users(255);
    for (int i = 0; i < 255; ++i) {
        EXTERNAL_USER_INFO& u = users[i];
        SetDefaultMulKavloInfo(&u.KavloInfo);
        SetDefaultMailInfo(&u.MailInfo);
        SetDefaultDBInfo(&u.DBInfo);
        SetDefaultProxyInfo(&u.ProxyInfo);
        const auto value = static_cast<uint8_t>(i + 1);
        FILL(u.KavloInfo, Password, value);
        FILL(u.MailInfo, Password, value);
        FILL(u.DBInfo, Password, value);
        FILL(u.DBInfo, DBPWD, value);
        FILL(u.ProxyInfo, Password, value);
    }
    ASSERT_TRUE(setExternalUserInfo(users));
    MULTI_USER_INFOS builtIn;
    GetMultiUserInfos(&builtIn);
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        FILL(builtIn.MailInfo[slot], Password, 0x80);
        FILL(builtIn.KavloInfo[slot], Password, 0xFF);
    }
    SetMultiUserInfos(&builtIn);
    ASSERT_TRUE(m_files->SaveAllToFile(nullptr));

    ASSERT_TRUE(setExternalUserInfo({}));
    MULTI_USER_INFOS cleared;
    GetMultiUserInfos(&cleared);
    std::memset(cleared.MailInfo[0].Password, 0, sizeof cleared.MailInfo[0].Password);
    SetMultiUserInfos(&cleared);
    ASSERT_TRUE(m_files->LoadAllFromFile(nullptr));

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
    GetMultiUserInfos(&builtIn);
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        SAME(builtIn.MailInfo[slot], Password, 0x80);
        SAME(builtIn.KavloInfo[slot], Password, 0xFF);
    }
}

#undef FILL
#undef SAME

} // namespace
