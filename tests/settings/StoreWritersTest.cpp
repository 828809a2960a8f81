// The writers the settings pages use: key map, batch files, plug-ins, backup import, the
// function map over the key map, and the airline and city code files.
#include "settings/SetupStore.h"

#include "StoreTestSupport.h"
#include "codetables/CityCode.h"
#include "codetables/KavloGlyph.h"
#include "inputengine/FunctionCodes.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class Writers : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        storetest::StoreTest::SetUp();
        m_folder = testsupport::MakeTempFolder("writers-" + std::to_string(++s_count));
        setenv("KAVLO_HOME", m_folder.c_str(), 1);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    static inline int s_count = 0;
    std::string m_folder;
};

struct Records {
    BATCH_INFO r[kBatchCount];
    Records() { std::memset(r, 0, sizeof r); }
    ~Records()
    {
        for (auto& b : r) {
            std::free(b.Command);
            std::free(b.Time);
            std::free(b.Session);
        }
    }
};

TEST_F(Writers, KeyMapWrittenWholeReadsBackByteExact)
{
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    keys[6].FunctionCode = inputengine::kXmit;             // F2
    keys[7].ActionKind = kActionText;                      // Ctrl+F2 types a text
    keys[7].HasText = 1;
    std::strcpy(keys[7].Text, "AV:PEKSHA");
    ASSERT_TRUE(SetKeyMap(keys));
    std::string file = ReadFile(Path("Keymap.umk"));
    ASSERT_EQ(file.size(), kKeyMapFileRecord * kKeyMapCount);
    for (int i = 0; i < kKeyMapCount; ++i) {
        ASSERT_EQ(std::memcmp(file.data() + i * kKeyMapFileRecord, &keys[i], kKeyMapFileRecord), 0) << i;
    }
    KEY_MAP_ITEM back[kKeyMapCount];
    GetKeyMap(back);
    for (int i = 0; i < kKeyMapCount; ++i) {
        EXPECT_EQ(std::memcmp(&back[i], &keys[i], kKeyMapFileRecord), 0) << i;
    }
}

// The function map names the keys the key map binds to each function's code, not the
// default bindings.
TEST_F(Writers, FunctionMapFollowsTheKeyMap)
{
    KEY_MAP_ITEM keys[kKeyMapCount];
    GetKeyMap(keys);
    keys[1].FunctionCode = 0;                                // Esc no longer SET_SOE
    keys[3].FunctionCode = inputengine::kSetSoe;             // F1
    keys[9].FunctionCode = inputengine::kSetSoe;             // F3
    keys[12].FunctionCode = inputengine::kSetSoe;            // F4
    keys[15].FunctionCode = inputengine::kSetSoe;            // F5: a fourth key is not named
    keys[18].FunctionCode = inputengine::kSetSoe;            // F6 types a text: not a function key
    keys[18].ActionKind = kActionText;
    keys[18].HasText = 1;
    ASSERT_TRUE(SetKeyMap(keys));
    FUNCTION_MAP_ITEM items[kFunctionMapCount];
    GetFunctionMap(items);
    int soe = -1;
    for (int i = 1; i < kFunctionMapCount; ++i) {
        if (std::strcmp(items[i].Name, "SET_SOE") == 0) {
            soe = i;
        }
        if (items[i].Name[0]) {
            EXPECT_TRUE(inputengine::FunctionCodeByName(items[i].Name)) << items[i].Name;
        }
    }
    ASSERT_GT(soe, 0);
    EXPECT_EQ(items[soe].Keys[0], 3);
    EXPECT_EQ(items[soe].Keys[1], 9);
    EXPECT_EQ(items[soe].Keys[2], 12);
}

TEST_F(Writers, BatchFilesWrittenAndReadBack)
{
    char session1[] = "2", time1[] = "08:30:00", cmd1[] = "QT\r\nQS:C1\r\n";
    char session2[] = "5", time2[] = "", cmd2[] = "AV:PEKSHA/20MAR\r\n";
    BATCH_INFO in[kBatchCount];
    std::memset(in, 0, sizeof in);
    std::strcpy(in[0].Name, "Queue check");
    std::strcpy(in[0].Shortcut, "Ctrl+F3");
    in[0].Session = session1;
    in[0].Time = time1;
    in[0].Command = cmd1;
    for (int d : {0, 2, 4}) {
        in[0].WeekDays[d] = 1;
    }
    std::strcpy(in[1].Name, "Morning");
    in[1].Session = session2;
    in[1].Time = time2;
    in[1].Command = cmd2;
    in[1].WeekDays[6] = 1;
    WriteFile(Path("Batch/Ctrl+F3.e3b"), "Session:1;Days:0000000;Time:\r\nOLD\r\n");
    ASSERT_TRUE(SetBatchInfo(in));

    EXPECT_EQ(ReadFile(Path("Batch/batchlist.ebl")), "Queue check==>Ctrl+F3\r\nMorning==>\r\n");
    EXPECT_EQ(ReadFile(Path("Batch/Ctrl+F1.e3b")),
              "Session:2;Days:1010100;Time:08:30:00\r\nQT\r\nQS:C1\r\n");
    EXPECT_EQ(ReadFile(Path("Batch/Ctrl+F2.e3b")),
              "Session:5;Days:0000001;Time:\r\nAV:PEKSHA/20MAR\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("Batch/Ctrl+F3.e3b"))) << "a slot left empty";

    Records back;
    GetBatchInfo(back.r);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(back.r[i].Name, in[i].Name);
        EXPECT_STREQ(back.r[i].Shortcut, in[i].Shortcut);
        EXPECT_STREQ(back.r[i].Session, in[i].Session);
        EXPECT_STREQ(back.r[i].Time, in[i].Time);
        EXPECT_STREQ(back.r[i].Command, in[i].Command);
        EXPECT_EQ(std::memcmp(back.r[i].WeekDays, in[i].WeekDays, sizeof in[i].WeekDays), 0);
    }
    EXPECT_EQ(back.r[2].Name[0], '\0');
}

TEST_F(Writers, BatchTextsTheFilesCannotKeepAreRefused)
{
    WriteFile(Path("Batch/batchlist.ebl"), "Kept==>\r\n");
    char ok[] = "1", semicolon[] = "1;2", commands[] = "QT;\r\n", plain[] = "QT\r\n", line[] = "1\r\n";
    struct Case {
        const char* name;
        char* session;
        char* command;
        int day;
        const char* field;
    } cases[] = {
        {"A;B", ok, plain, 1, "name"},
        {"A==>B", ok, plain, 1, "name"},
        {"Fine", semicolon, plain, 1, "session"},
        {"Fine", line, plain, 1, "session"},
        {"Fine", ok, commands, 1, "command"},
        {"Fine", ok, plain, 2, "days"},
    };
    for (const Case& c : cases) {
        BATCH_INFO in[kBatchCount];
        std::memset(in, 0, sizeof in);
        std::strcpy(in[0].Name, c.name);
        in[0].Session = c.session;
        in[0].Time = ok;
        in[0].Command = c.command;
        in[0].WeekDays[0] = c.day;
        ASSERT_NE(BatchFieldError(in[0]), nullptr) << c.name;
        EXPECT_STREQ(BatchFieldError(in[0]), c.field);
        EXPECT_FALSE(SetBatchInfo(in));
        EXPECT_EQ(ReadFile(Path("Batch/batchlist.ebl")), "Kept==>\r\n") << "nothing written";
    }
}

TEST_F(Writers, PlugInsReplaceTheMachineKeysInOrder)
{
    PLUGIN_INFO list[3];
    std::memset(list, 0, sizeof list);
    const char* names[] = {"Zeta", "Alpha", "Mid"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(list[i].KeyName, names[i]);
        std::snprintf(list[i].ExePath, sizeof list[i].ExePath, "/opt/%s/run", names[i]);
        std::strcpy(list[i].Tips, "tip");
    }
    std::strcpy(list[1].ParaList, "-x 1");
    ASSERT_TRUE(SetPlugIn(list, 3));
    ASSERT_TRUE(SetPlugIn(list, 2)) << "a shorter list drops the rest";
    PLUGIN_INFO back[kMaxPlugIns];
    int count = 0;
    GetPlugIn(back, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(back[0].KeyName, "Zeta");
    EXPECT_STREQ(back[1].KeyName, "Alpha");
    EXPECT_STREQ(back[1].ExePath, "/opt/Alpha/run");
    EXPECT_STREQ(back[1].ParaList, "-x 1");

    std::strcpy(list[1].KeyName, "zeta");
    EXPECT_FALSE(SetPlugIn(list, 2)) << "names differing in case only";
    std::strcpy(list[1].KeyName, "a\\b");
    EXPECT_FALSE(SetPlugIn(list, 2));
    GetPlugIn(back, &count);
    EXPECT_EQ(count, 2) << "a refused list changes nothing";
}

TEST_F(Writers, BackupImportTakesOnlyASettingsImageAndShowsNoBox)
{
    OTHERS_INFO others{};
    others.Value[6] = 42;
    SetOthers(&others);
    std::string image = Path("backup.ebk");
    ASSERT_EQ(ExportInfoToFile(image.c_str()), 1);
    others.Value[6] = 7;
    SetOthers(&others);

    platform::MessageBoxScript boxes;
    WriteFile(Path("other.ebk"), "not an image\r\n");
    EXPECT_EQ(LoadAllConfFromFile(Path("other.ebk").c_str()), 0);
    EXPECT_EQ(LoadAllConfFromFile(Path("missing.ebk").c_str()), 0);
    EXPECT_EQ(LoadAllConfFromFile(nullptr), 0);
    GetOthers(&others);
    EXPECT_EQ(others.Value[6], 7) << "refused files change nothing";
    EXPECT_EQ(LoadAllConfFromFile(image.c_str()), 1);
    GetOthers(&others);
    EXPECT_EQ(others.Value[6], 42);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(Writers, AirlineFileLinesInGbk)
{
    std::vector<AirlineCode> codes{
        {"CA", Hex("D6D0B9FABABDBFD5"), "Air China"},   // 中国航空
        {"MU", Hex("B6ABBABD"), ""},                     // 东航
    };
    ASSERT_TRUE(WriteAirLineFile(codes));
    EXPECT_EQ(ReadFile(Path("AirLine.txt")),
              "CA," + Hex("D6D0B9FABABDBFD5") + ",Air China\r\nMU," + Hex("B6ABBABD") + ",\r\n");
    auto back = ReadAirLineFile();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, codes[0].name);
    EXPECT_EQ(back[0].secondName, "Air China");
    EXPECT_EQ(back[1].secondName, "");

    for (AirlineCode bad : {AirlineCode{"C", "x", ""}, AirlineCode{"ca", "x", ""},
                            AirlineCode{"CA", "a,b", ""}, AirlineCode{"CA", "", ""},
                            AirlineCode{"CA", "x", "y\r\n"}}) {
        EXPECT_NE(AirlineCodeError(bad), nullptr) << bad.code << "/" << bad.name;
        EXPECT_FALSE(WriteAirLineFile({bad}));
    }
    EXPECT_EQ(ReadAirLineFile().size(), 2u) << "a refused list keeps the file";
}

TEST_F(Writers, CityFileSortedByCodeReadsBackThroughTheCodeTableLibrary)
{
    platform::RegSetString(platform::Hive::CurrentUser, "SOFTWARE\\Brimquell\\Kavlo3\\PWD", "path",
                           m_folder);
    std::vector<CityCode> codes{
        {"shanghai", Hex("C9CFBAA3"), "SHA"},   // 上海
        {"beijing", Hex("B1B1BEA9"), "PEK"},    // 北京
        {"guangzhou", Hex("B9E3D6DD"), "CAN"},  // 广州
    };
    ASSERT_TRUE(WriteCityPinyinFile(codes));
    EXPECT_EQ(ReadFile(Path("city-pinyin.txt")),
              "guangzhou " + Hex("B9E3D6DD") + "(CAN)\r\nbeijing " + Hex("B1B1BEA9") +
                  "(PEK)\r\nshanghai " + Hex("C9CFBAA3") + "(SHA)\r\n");
    auto block = std::make_unique<CityCodeBlock>();
    ASSERT_EQ(bGetPrtCityCode(block.get()), 1);
    EXPECT_STREQ(block->Records[1], ("CAN " + Hex("B9E3D6DD")).c_str());
    EXPECT_STREQ(block->Records[2], ("PEK " + Hex("B1B1BEA9")).c_str());
    EXPECT_STREQ(block->Records[3], ("SHA " + Hex("C9CFBAA3")).c_str());
    EXPECT_EQ(block->LetterStart[0], 1) << "C opens at record 1";
    auto back = ReadCityPinyinFile();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].code, "CAN");
    EXPECT_EQ(back[0].pinyin, "guangzhou");
    EXPECT_EQ(back[0].name, Hex("B9E3D6DD"));

    std::vector<CityCode> many(kMaxCityCodes + 1, CityCode{"a", "b", "AAA"});
    EXPECT_FALSE(WriteCityPinyinFile(many)) << "more lines than the reader keeps";
    for (CityCode bad : {CityCode{"a", "b", "AA"}, CityCode{"a", "b", "aaa"}, CityCode{"a1", "b", "AAA"},
                         CityCode{"a", "b(c", "AAA"}, CityCode{"a", "", "AAA"}}) {
        EXPECT_NE(CityCodeError(bad), nullptr) << bad.pinyin << "/" << bad.name << "/" << bad.code;
    }
}

} // namespace

namespace {

TEST_F(Writers, PeekingTheBatchFilesBindsShortcutsWithoutWriting)
{
    WriteFile(Path("Batch/batchlist.ebl"), "Morning==>Ctrl+0\r\n");
    WriteFile(Path("Batch/Ctrl+F1.e3b"), "Session:2;Days:1000000;Time:\r\nQT\r\n");
    Records records;
    KEY_MAP_ITEM keys[kKeyMapCount];
    PeekBatchInfo(records.r, keys);
    EXPECT_STREQ(records.r[0].Name, "Morning");
    EXPECT_STREQ(records.r[0].Command, "QT\r\n");
    EXPECT_EQ(keys[78].ActionKind, kActionText);
    EXPECT_STREQ(keys[78].Text, "Morning");
    EXPECT_EQ(keys[36].FunctionCode, inputengine::kXmit) << "the rest as the key map holds it";
    EXPECT_FALSE(std::filesystem::exists(Path("Keymap.umk")));
}

} // namespace
