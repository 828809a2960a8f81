/*
 * Checks how the key map, the function map and the batch list are read from real files in a
 * temporary program folder. The tests write the files, call the reading functions on arrays of
 * their own and compare the records. GetBatchInfo does more than read: it takes names and
 * shortcuts from the list file, the rest from one command file per slot, and then binds the
 * shortcuts in the key map file. GetKeyMap therefore shows those bindings only when called after
 * it. The strings that GetBatchInfo allocates belong to the caller.
 */
#include "settings/SetupStore.h"

#include "StoreTestSupport.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class ProgramFolderTest : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        storetest::StoreTest::SetUp();
        // The running number gives each test its own folder, so a key map written by one test is
        // not found by the next.
        m_folder = testsupport::MakeTempFolder("program-" + std::to_string(++s_count));
        setenv("KAVLO_HOME", m_folder.c_str(), 1);
    }
    static inline int s_count = 0;
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // The caller's 20 cleared records, with one more behind them that must stay untouched.
    struct Batch {
        BATCH_INFO records[kBatchCount];
        BATCH_INFO guard;
        Batch()
        {
            // Clearing is part of the contract: slots that are not filled keep an empty name and
            // null pointers, which the destructor can pass to free.
            std::memset(records, 0, sizeof records);
            std::memset(&guard, 0, sizeof guard);
        }
        ~Batch()
        {
            for (auto& r : records) {
                std::free(r.Command);
                std::free(r.Time);
                std::free(r.Session);
            }
        }
        bool GuardUntouched() const
        {
            BATCH_INFO cleared;
            // Both records are cleared by memset, padding included, so comparing the raw bytes is
            // reliable.
            std::memset(&cleared, 0, sizeof cleared);
            return std::memcmp(&guard, &cleared, sizeof guard) == 0;
        }
    };

    std::string m_folder;
};

TEST_F(ProgramFolderTest, DefaultKeyMapWithoutFileOrWithMisSizedFile)
{
    for (bool misSized : {false, true}) {
        if (misSized) {
            // One record short of the 120 that a full file holds. The filler is not zero, so
            // contents taken over from this file would show in the names and codes below.
            WriteFile(Path("Keymap.umk"), std::string(558 * 119, '\x01'));
        }
        KEY_MAP_ITEM keys[kKeyMapCount];
        GetKeyMap(keys);
        EXPECT_STREQ(keys[1].Name, "Esc");
        EXPECT_EQ(keys[1].FunctionCode, 331);
        EXPECT_STREQ(keys[3].Name, "F1");
        EXPECT_STREQ(keys[4].Name, "Ctrl+F1");
        // Function keys come in threes, plain, Ctrl and Shift, with Fn at 3 x n: F12 is 36 and
        // Ctrl+F10 is 31. Ctrl with a digit d is at 78 + d.
        EXPECT_STREQ(keys[5].Name, "Shift+F1");
        EXPECT_STREQ(keys[31].Name, "Ctrl+F10");
        EXPECT_STREQ(keys[36].Name, "F12");
        EXPECT_EQ(keys[36].FunctionCode, 381);
        EXPECT_STREQ(keys[37].Name, "Ctrl+F12");
        EXPECT_EQ(keys[37].FunctionCode, 390);
        EXPECT_STREQ(keys[38].Name, "Shift+F12");
        EXPECT_STREQ(keys[78].Name, "Ctrl+0");
        EXPECT_STREQ(keys[87].Name, "Ctrl+9");
        int defined = 0;
        for (const auto& k : keys) {
            defined += k.FunctionCode != 0;
        }
        // These are keys 1, 36 and 37, checked above.
        EXPECT_EQ(defined, 3);
    }
}

TEST_F(ProgramFolderTest, FunctionMapNamesAndDefaultKeys)
{
    FUNCTION_MAP_ITEM items[kFunctionMapCount];
    GetFunctionMap(items);
    EXPECT_STREQ(items[0].Name, "");
    EXPECT_STREQ(items[1].Name, "DUPLICATE_LINE");
    EXPECT_STREQ(items[3].Name, "ERASE_ALL_EXCEPTATTRIB");
    EXPECT_STREQ(items[4].Name, "ERASE_ALL_INCLUDEATTRIB");
    EXPECT_STREQ(items[11].Name, "SCREEN_END");
    EXPECT_STREQ(items[12].Name, "SCREEN_HOME");
    EXPECT_STREQ(items[44].Name, "REDO");
    EXPECT_STREQ(items[13].Name, "SET_SOE");
    EXPECT_EQ(items[13].Keys[0], 1);
    // The values are positions in the key map: 36 is F12, 37 is Ctrl+F12 and 1 is Esc. Places
    // without a key hold kNoKey.
    EXPECT_EQ(items[15].Keys[0], 36);
    EXPECT_EQ(items[16].Keys[0], 37);
    EXPECT_EQ(items[16].Keys[1], kNoKey);
    EXPECT_EQ(items[2].Keys[0], kNoKey);
}

TEST_F(ProgramFolderTest, BatchRecordsInFileOrderAndShortcutsInKeyMap)
{
    // Blank lines take up no slot, so "Morning" is record 1 although it stands on the fifth line.
    WriteFile(Path("Batch/batchlist.ebl"),
              "\r\nQueue check==>Ctrl+F3\r\n\r\nMorning==>Ctrl+0\r\nNo key==>\r\n");
    // Command files are named after the slot, not the shortcut: record 0 reads Ctrl+F1.e3b
    // although its own shortcut is Ctrl+F3.
    WriteFile(Path("Batch/Ctrl+F1.e3b"), "Session:;Days:1010101;Time:08:30\r\nQT\r\n\r\nQS:C1\r\n");
    WriteFile(Path("Batch/Ctrl+F2.e3b"), "Session:3;Days:0000011;Time:\r\nAV:PEKSHA\r\n");
    Batch batch;
    GetBatchInfo(batch.records);

    const BATCH_INFO& first = batch.records[0];
    EXPECT_STREQ(first.Name, "Queue check");
    EXPECT_STREQ(first.Shortcut, "Ctrl+F3");
    ASSERT_NE(first.Session, nullptr);
    EXPECT_STREQ(first.Session, "1") << "empty session text is taken as 1";
    EXPECT_STREQ(first.Time, "08:30");
    EXPECT_STREQ(first.Command, "QT\r\nQS:C1\r\n") << "empty lines dropped, line ends kept";
    // One digit per day from "1010101", in the same order.
    EXPECT_EQ(first.WeekDays[0], 1);
    EXPECT_EQ(first.WeekDays[1], 0);
    EXPECT_EQ(first.WeekDays[6], 1);

    const BATCH_INFO& second = batch.records[1];
    EXPECT_STREQ(second.Name, "Morning");
    EXPECT_STREQ(second.Session, "3");
    EXPECT_STREQ(second.Command, "AV:PEKSHA\r\n");

    const BATCH_INFO& third = batch.records[2];
    EXPECT_STREQ(third.Name, "No key");
    EXPECT_EQ(third.Command, nullptr) << "its command file is missing";
    EXPECT_EQ(batch.records[3].Name[0], '\0');

    // The shortcuts are bound in the key map file, which reads back byte for byte.
    std::string file = ReadFile(Path("Keymap.umk"));
    ASSERT_EQ(file.size(), 558u * 120);
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    // Ctrl+F3 is at 3 x 3 + 1 = 10.
    EXPECT_EQ(keys[10].ActionKind, 403);   // Ctrl+F3
    EXPECT_EQ(keys[10].HasText, 1);
    EXPECT_STREQ(keys[10].Text, "Queue check");
    EXPECT_EQ(keys[78].ActionKind, 403);   // Ctrl+0
    EXPECT_STREQ(keys[78].Text, "Morning");
    EXPECT_EQ(keys[36].FunctionCode, 381) << "other bindings kept";
    std::string again;
    for (const auto& k : keys) {
        // Puts the records together as raw bytes, 558 each, so the comparison also covers fields
        // not checked by name.
        again.append(reinterpret_cast<const char*>(&k), 558);
    }
    EXPECT_EQ(again, file);
}

TEST_F(ProgramFolderTest, BatchListKeepsTwentyAndSlotFileNames)
{
    std::string list;
    for (int i = 0; i < 21; ++i) {
        list += "job" + std::to_string(i) + "==>\r\n";
    }
    WriteFile(Path("Batch/batchlist.ebl"), list);
    // Slots 0 to 9 use Ctrl+F1 to Ctrl+F10 and slots 10 to 19 use Ctrl+0 to Ctrl+9. The three
    // files sit at both sides of that change and at the last slot.
    WriteFile(Path("Batch/Ctrl+F10.e3b"), "Session:2;Days:1111111;Time:\r\nslot9\r\n");
    WriteFile(Path("Batch/Ctrl+0.e3b"), "Session:2;Days:1111111;Time:\r\nslot10\r\n");
    WriteFile(Path("Batch/Ctrl+9.e3b"), "Session:2;Days:1111111;Time:\r\nslot19\r\n");
    Batch batch;
    GetBatchInfo(batch.records);
    EXPECT_STREQ(batch.records[19].Name, "job19");
    EXPECT_TRUE(batch.GuardUntouched()) << "the 21st line must not be written";
    EXPECT_STREQ(batch.records[9].Command, "slot9\r\n");
    EXPECT_STREQ(batch.records[10].Command, "slot10\r\n");
    EXPECT_STREQ(batch.records[19].Command, "slot19\r\n");
}

TEST_F(ProgramFolderTest, NoBatchListLeavesRecordsCleared)
{
    Batch batch;
    GetBatchInfo(batch.records);
    for (const auto& r : batch.records) {
        EXPECT_EQ(r.Name[0], '\0');
        EXPECT_EQ(r.Command, nullptr);
    }
}

} // namespace
