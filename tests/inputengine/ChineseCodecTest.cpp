#include "ScreenDump.h"

#include "codetables/CityCode.h"
#include "codetables/KavloGlyph.h"
#include "codetables/PinYin.h"
#include "inputengine/FunctionCodes.h"
#include "inputengine/Kavlo.h"
#include "inputengine/PinyinTable.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <memory>

using namespace inputengine;
using enginetest::RunKeys;
using enginetest::ScreenSetHolder;
using enginetest::ToString;
using testsupport::Hex;
using testsupport::ToHex;

namespace {

// The real tables: the code-table library's block and the GBK table.
const PinYinBlock& RealBlock()
{
    static const auto block = [] {
        auto b = std::make_unique<PinYinBlock>();
        vGetPinYin(b.get());
        return b;
    }();
    return *block;
}

EngineTables RealTables()
{
    EngineTables tables;
    tables.pinyin.block = &RealBlock();
    tables.pinyin.ofCode = PinyinOfCode;
    return tables;
}

struct ChineseFrameCase {
    const char* name;
    const char* keys;
    const char* frame;
};

class ChineseFrame : public testing::TestWithParam<ChineseFrameCase> {};

TEST_P(ChineseFrame, PinyinThenShiftedCharacter)
{
    ScreenSetHolder set;
    auto frame = std::make_unique<TransmitFrame>();
    ASSERT_EQ(RunKeys(*set, GetParam().keys, frame.get(), RealTables()), 1);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(frame->frame), frame->length)),
              ToHex(Hex(GetParam().frame)));
}

INSTANTIATE_TEST_SUITE_P(Transmit, ChineseFrame, testing::Values(
    // 张 D5C5 (level 1) and 三 C8FD from the code-table library's block.
    ChineseFrameCase{"Gb2312Level1", "{331}NM1张三{381}",
                     "01 00 00 00 02 20 28 4E 4D 31 7A 68 61 6E 67 1B 0E D5 C5 1B 0F "
                     "73 61 6E 1B 0E C8 FD 1B 0F 03"},
    // 亍 D8A1, the first level-2 hanzi: chu.
    ChineseFrameCase{"Gb2312Level2", "{331}亍{381}", "01 00 00 00 02 20 23 63 68 75 1B 0E D8 A1 1B 0F 03"},
    // 丂 8140 (GBK/3, trail byte "@") and 國 87F8 from the GBK table.
    ChineseFrameCase{"Gbk3", "{331}丂國{381}",
                     "01 00 00 00 02 20 25 79 75 1B 0E 81 40 1B 0F 67 75 6F 1B 0E 87 F8 1B 0F 03"},
    // 黁 FC51 (GBK/4) carries the table's last slot.
    ChineseFrameCase{"Gbk4", "{331}[FC 51]{381}", "01 00 00 00 02 20 23 6E 75 6E 1B 0E FC 51 1B 0F 03"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* keys;
    int result;
};

class KeyedCode : public testing::TestWithParam<RefusedCase> {};

TEST_P(KeyedCode, TakenOrRefusedWhole)
{
    ScreenSetHolder set;
    EXPECT_EQ(RunKeys(*set, GetParam().keys, nullptr, RealTables()), GetParam().result);
    if (!GetParam().result) {
        EXPECT_EQ(ToString(*set), "cursor 0,0 overwrite lock 0");
    }
}

INSTANTIATE_TEST_SUITE_P(Validity, KeyedCode, testing::Values(
    RefusedCase{"Gbk3Uu", "A[8C CB]", 0},
    RefusedCase{"Gbk3NeighbourTaken", "A[8C CA]", 1},
    RefusedCase{"Gbk4Uu", "[B0 69]", 0},
    RefusedCase{"RowFeCompatibilityUu", "[FE 40]", 0},
    RefusedCase{"RowFeWithSyllableTaken", "[FE 80]", 1},
    RefusedCase{"UserDefinedArea", "[AA A1]", 0},
    RefusedCase{"Gbk5Symbol", "[A8 40]", 0},
    RefusedCase{"TrailByte7F", "[81 7F]", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChineseCodec, EncodedEntriesPaintBackAsTheirGbkBytes)
{
    const EngineTables tables = RealTables();
    // Every code the engine takes survives the trip without pinyin.
    std::string all;
    int accepted = 0;
    for (int code = 0; code < 0x10000; ++code) {
        if (!IsAcceptedGbkCode(uint16_t(code), tables.pinyin))
            continue;
        ++accepted;
        all.push_back(char(code >> 8));
        all.push_back(char(code & 0xFF));
    }
    ASSERT_EQ(accepted, 72 * 94 + 6080 - 9 + 8160 - 78);
    ScreenSetHolder set;
    for (size_t at = 0; at < all.size(); at += 1920) {
        const std::string page = all.substr(at, 1920);
        std::string coded = "\x02";
        EncodeHostText(page, tables.pinyin, false, coded);
        coded += "\x03";
        set->state.paintRow = 0;
        ASSERT_EQ(PaintHostFrame(*set, reinterpret_cast<const unsigned char*>(coded.data()),
                                 int(coded.size()), tables), 1);
        ASSERT_EQ(std::string(set->text.cells, page.size()), page) << "from pair " << at / 2;
    }
}

TEST(ChineseCodec, WithPinyinTheReplyShowsPinyinBeforeEachCharacter)
{
    const EngineTables tables = RealTables();
    std::string coded = "\x02";
    EncodeHostText(platform::Utf8ToGbk("张三"), tables.pinyin, true, coded);
    ScreenSetHolder set;
    ASSERT_EQ(PaintHostFrame(*set, reinterpret_cast<const unsigned char*>(coded.data()),
                             int(coded.size()), tables), 1);
    EXPECT_EQ(ToString(*set), "00|zhang张san三\ncursor 0,12 overwrite lock 0");
}

TEST(ChineseCodec, ValidityAgreesWithIconvGb18030)
{
    const EngineTables tables = RealTables();
    iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int acceptedButNotDecoded = 0;
    int decodedHanziRefused = 0;
    for (int code = 0; code < 0x10000; ++code) {
        char in[2] = {char(code >> 8), char(code & 0xFF)};
        uint32_t out[2] = {0, 0};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool decoded = code >= 0x8100 && iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) &&
                             inLeft == 0 && outLeft == sizeof out - 4;
        const bool accepted = IsAcceptedGbkCode(uint16_t(code), tables.pinyin);
        if (accepted && !decoded)
            ++acceptedButNotDecoded;
        const bool hanziArea = IsGb2312HanziCode(uint16_t(code)) || IsGbk3Code(uint16_t(code)) ||
                               IsGbk4Code(uint16_t(code));
        if (hanziArea && decoded && !accepted) {
            ++decodedHanziRefused;
            EXPECT_STREQ(PinyinOfCode(code), "uu") << std::hex << code;
        }
        // Symbol rows, user-defined areas and GBK/5 decode but are not taken.
        if (!hanziArea) {
            EXPECT_FALSE(accepted) << std::hex << code;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(acceptedButNotDecoded, 0);
    EXPECT_EQ(decodedHanziRefused, 87);
}

TEST(ChineseCodec, TraditionalSystemKeysBig5)
{
    EngineTables tables = RealTables();
    tables.traditional = true;
    ScreenSetHolder set;
    ASSERT_EQ(RunKeys(*set, "[A4 A4]", nullptr, tables), 1); // Big5 中
    EXPECT_EQ(ToString(*set), "00|中\ncursor 0,2 overwrite lock 0");
    EXPECT_EQ(RunKeys(*set, "[FA 40]", nullptr, tables), 0); // user-defined Big5: no GB2312
}

TEST(ChineseCodec, TraditionalSystemIsTakenFromTheLocaleAtEachCall)
{
    ScreenSetHolder set;
    auto key = std::make_unique<KeyEvent>();
    key->action = kActionText;
    key->length = 2;
    key->text[0] = char(0xA4);
    key->text[1] = char(0xA4);
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(CtrlKeyFunc(set.set, key.get(), nullptr), 1);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(CtrlKeyFunc(set.set, key.get(), nullptr), 0); // A4A4 is no GBK hanzi code
    unsetenv("LC_ALL");
    EXPECT_EQ(ToString(*set), "00|中\ncursor 0,2 overwrite lock 0");
}

struct CityCase {
    const char* name;
    std::string keys;
    std::string screen;
    int result;
};

class CityName : public testing::TestWithParam<CityCase> {};

TEST_P(CityName, CodeBeforeTheCursorBecomesTheName)
{
    auto block = std::make_unique<CityCodeBlock>();
    // Sorted by code and opening with an "A" code, as the settings' city page writes it.
    kavloglyph::ReadCityText(platform::Utf8ToGbk("anqing 安庆(AQG)\r\nbeijing 北京(PEK)\r\nshanghai 上海(SHA)\r\n"
                                                 "wulumuqi 乌鲁木齐(URC)\r\n"), *block, false);
    EngineTables tables = RealTables();
    tables.cities = block.get();
    ScreenSetHolder set;
    EXPECT_EQ(RunKeys(*set, GetParam().keys, nullptr, tables), GetParam().result);
    EXPECT_EQ(ToString(*set), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Engine, CityName, testing::Values(
    CityCase{"Pek", "PEK{340}", "00|北京\ncursor 0,4 overwrite lock 0", 1},
    CityCase{"LowerCase", "sha{340}", "00|上海\ncursor 0,4 overwrite lock 0", 1},
    CityCase{"LongerNameMovesTheRest", "URC/PEK{328}{328}{328}{328}{340}",
             "00|乌鲁木齐/PEK\ncursor 0,8 overwrite lock 0", 1},
    CityCase{"UnknownCodeRefused", "XYZ{340}", "00|XYZ\ncursor 0,3 overwrite lock 0", 0},
    CityCase{"NotLettersRefused", "P1K{340}", "00|P1K\ncursor 0,3 overwrite lock 0", 0},
    CityCase{"NoRoomRefused", std::string(76, 'x') + "PEK" + "y{328}{340}",
             "00|" + std::string(76, 'x') + "PEKy\ncursor 0,79 overwrite lock 0", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CityNameTraditional, BlockHoldsBig5AndTheScreenGetsGbk)
{
    auto block = std::make_unique<CityCodeBlock>();
    kavloglyph::ReadCityText(platform::Utf8ToGbk("anqing 安庆(AQG)\r\nbeijing 北京(PEK)\r\n"), *block, true);
    ASSERT_EQ(ToHex(std::string(block->Records[2] + 4, 4)), "A5 5F A8 CA"); // Big5 in the block
    EngineTables tables = RealTables();
    tables.cities = block.get();
    tables.traditional = true;
    ScreenSetHolder set;
    EXPECT_EQ(RunKeys(*set, "PEK{340}", nullptr, tables), 1);
    EXPECT_EQ(ToString(*set), "00|北京\ncursor 0,4 overwrite lock 0");
}

} // namespace
