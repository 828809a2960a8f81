#include "terminal/records/PassportHistory.h"

#include "terminal/ciphers/StoredPassword.h"
#include "RecordFixtures.h"
#include "WriteSteps.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace recordtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

void SetEntry(PASSPORT_HISTORY& entry, const char* server, int port, const char* user,
              std::vector<std::string> rows)
{
    std::memset(entry.serverName, 0, sizeof entry.serverName);
    std::memset(entry.userName, 0, sizeof entry.userName);
    std::strcpy(entry.serverName, server);
    std::strcpy(entry.userName, user);
    entry.serverPort = port;
    entry.rows = std::move(rows);
}

std::string Protected(const std::string& row)
{
    std::string hex;
    EXPECT_TRUE(EncryptPasswordToHex(row, hex));
    return hex;
}

class PassportHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::UseTempProgramFolder();
        m_history = CPassportHistory::Instance();
        for (PASSPORT_HISTORY& entry : m_table) {
            SetEntry(entry, "", 0, "", {});
        }
    }

    CPassportHistory* m_history = nullptr;
    PASSPORT_HISTORY m_table[kPassportEntries];
};

TEST_F(PassportHistoryTest, OnlyEntriesWithRowsAreStored)
{
    SetEntry(m_table[1], "host.test", 350, "nobody", {});
    SetEntry(m_table[3], "host.test", 350, "agent", {"ZHANG/SAN", "P|E12345678|CN"});
    ASSERT_TRUE(m_history->Save(m_table));
    const std::string file = ReadFile(m_history->FilePath());
    EXPECT_EQ(file, Record("MUSER_PASSPORTS3",
                           Items({{"ServerName", "host.test"}, {"ServerPort", "350"},
                                  {"UserName", "agent"},
                                  {"UserPassportHis", Protected("ZHANG/SAN") + "\n" +
                                                          Protected("P|E12345678|CN") + "\n"}})));
    EXPECT_EQ(file.find("ZHANG"), std::string::npos);
    EXPECT_EQ(ModeOf(m_history->FilePath()), 0600u);
    EXPECT_EQ(ModeOf(m_history->FolderPath()), 0700u);

    PASSPORT_HISTORY loaded[kPassportEntries];
    for (PASSPORT_HISTORY& entry : loaded) {
        SetEntry(entry, "kept", 1, "kept", {"row"});
    }
    m_history->Load(loaded);
    EXPECT_STREQ(loaded[3].userName, "agent");
    EXPECT_EQ(loaded[3].serverPort, 350);
    EXPECT_EQ(loaded[3].rows, (std::vector<std::string>{"ZHANG/SAN", "P|E12345678|CN"}));
    EXPECT_STREQ(loaded[1].userName, "kept");
    EXPECT_EQ(loaded[1].rows, std::vector<std::string>{"row"});
}

TEST_F(PassportHistoryTest, RowsAreCutAtEighteenAndLongRecordsLoadWhole)
{
    std::string rows;
    for (int i = 0; i < 19; ++i) {
        rows += Protected("ROW" + std::to_string(i)) + "\n";
    }
    rows += Protected("NO-LF-AT-END");
    std::vector<std::string> longRows;
    for (int i = 0; i < 18; ++i) {
        longRows.push_back(std::string(120, static_cast<char>('A' + i)));
    }
    SetEntry(m_table[5], "h.test", 1, "long", longRows);
    ASSERT_TRUE(m_history->Save(m_table));
    const std::string saved = ReadFile(m_history->FilePath());
    ASSERT_GT(saved.size(), 2000u);
    WriteFile(m_history->FilePath(),
              Record("MUSER_PASSPORTS0", Items({{"ServerName", "s"}, {"ServerPort", "2"},
                                                {"UserName", ""}, {"UserPassportHis", rows}})) +
                  saved);

    PASSPORT_HISTORY loaded[kPassportEntries];
    for (PASSPORT_HISTORY& entry : loaded) {
        SetEntry(entry, "", 0, "", {});
    }
    m_history->Load(loaded);
    ASSERT_EQ(loaded[0].rows.size(), 18u);
    EXPECT_EQ(loaded[0].rows[17], "ROW17");
    EXPECT_STREQ(loaded[0].userName, "");
    EXPECT_EQ(loaded[0].serverPort, 2);
    EXPECT_EQ(loaded[5].rows, longRows);
}

TEST_F(PassportHistoryTest, FailedSaveKeepsTheFile)
{
    SetEntry(m_table[0], "old.test", 1, "old", {"OLD"});
    ASSERT_TRUE(m_history->Save(m_table));
    const std::string old = ReadFile(m_history->FilePath());
    SetEntry(m_table[0], "new.test", 2, "new", {"NEW"});
    {
        recordtest::FailingWrites failing(platform::AtomicStep::Written);
        EXPECT_FALSE(m_history->Save(m_table));
    }
    EXPECT_EQ(ReadFile(m_history->FilePath()), old);
    EXPECT_TRUE(recordtest::TemporariesOf(m_history->FilePath()).empty());
}

TEST_F(PassportHistoryTest, KilledSaveLeavesTheOldOrTheNewFile)
{
    SetEntry(m_table[0], "old.test", 1, "old", {"OLD"});
    ASSERT_TRUE(m_history->Save(m_table));
    const std::string path = m_history->FilePath();
    const std::string old = ReadFile(path);
    SetEntry(m_table[0], "new.test", 2, "new", {"NEW"});
    auto save = [&] { CPassportHistory::Instance()->Save(m_table); };
    for (auto step : recordtest::kStepsBeforeRename) {
        ASSERT_TRUE(recordtest::KilledAt(step, path, save)) << static_cast<int>(step);
        ASSERT_TRUE(std::filesystem::exists(path)) << "killed at step " << static_cast<int>(step);
        EXPECT_EQ(ReadFile(path), old) << "killed at step " << static_cast<int>(step);
    }
    ASSERT_TRUE(recordtest::KilledAt(platform::AtomicStep::Renamed, path, save));
    const std::string killedAfterRename = ReadFile(path);
    EXPECT_NE(killedAfterRename, old);
    ASSERT_TRUE(m_history->Save(m_table));
    EXPECT_EQ(ReadFile(path), killedAfterRename);
    EXPECT_TRUE(recordtest::TemporariesOf(path).empty());
}

} // namespace
