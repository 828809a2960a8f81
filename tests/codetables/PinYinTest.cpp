// The pinyin block through the library's exports, read the way the screen input engine reads it.
#include "codetables/KavloGlyph.h"
#include "codetables/PinYin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kavloglyph::kSyllableCount;

const char kSyllableList[] =
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can "
    "cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan "
    "chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dia dian "
    "diao die ding diu dong dou du duan dui dun duo e en er fa fan fang fei fen feng fo fou fu ga "
    "gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo ha hai han hang "
    "hao he hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin "
    "jing jiong jiu ju juan jue jun jv ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan "
    "kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu long "
    "lou lu lv luan lue lun luo ma mai man mang mao me mei men meng mi mian miao mie min ming miu "
    "mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou nu "
    "nv nuan nue nuo o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu qi "
    "qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong "
    "rou ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen "
    "sheng shi shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta "
    "tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang "
    "wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang "
    "yao ye yi yin ying yo yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai "
    "zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi "
    "zong zou zu zuan zui zun zuo";

std::vector<std::string> SyllableList()
{
    std::istringstream in(kSyllableList);
    std::vector<std::string> list;
    for (std::string s; in >> s;)
        list.push_back(s);
    return list;
}

int Number(const std::string& syllable)
{
    const auto list = SyllableList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == syllable)
            return static_cast<int>(i) + 1;
    ADD_FAILURE() << syllable;
    return 0;
}

const PinYinBlock& Block()
{
    static const auto block = [] {
        auto b = std::make_unique<PinYinBlock>();
        std::memset(b.get(), 0, sizeof *b);
        vGetPinYin(b.get());
        return b;
    }();
    return *block;
}

// The reader's steps: level 1 by the first syllable whose LastCode reaches the code, level 2 by
// its entry; nothing for any other code.
std::optional<std::string> PinyinOf(const PinYinBlock& block, uint16_t gbCode)
{
    const int r = gbCode - 0xA0A0;
    const int row = r >> 8;
    const int position = r & 0xFF;
    if (position < 1 || position > 94)
        return std::nullopt;
    if (row >= 16 && row <= 55 && r <= 0x3759) {
        for (int i = 0; i < kSyllableCount; ++i)
            if (block.LastCode[i] >= r)
                return std::string(block.Syllables[i]);
        return std::nullopt;
    }
    if (row >= 56 && row <= 87) {
        const int n = block.Level2Syllable[(row - 56) * 94 + position - 1];
        return std::string(block.Syllables[n - 1]);
    }
    return std::nullopt;
}

// Number of codes from one row-position code to another, across row ends.
int CodesBetween(int first, int last)
{
    return ((last >> 8) - (first >> 8)) * 94 + (last & 0xFF) - (first & 0xFF) + 1;
}

struct PinyinCase {
    const char* name;
    uint16_t code;
    const char* pinyin;   // nullptr: none
};

class PinyinOfCode : public testing::TestWithParam<PinyinCase> {};

TEST_P(PinyinOfCode, ReadsFromTheBlock)
{
    const auto found = PinyinOf(Block(), GetParam().code);
    if (GetParam().pinyin)
        EXPECT_EQ(found.value_or("(none)"), GetParam().pinyin);
    else
        EXPECT_FALSE(found.has_value()) << *found;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PinyinOfCode,
    testing::Values(
        PinyinCase{"FirstA", 0xB0A1, "a"}, PinyinCase{"SecondA", 0xB0A2, "a"},
        PinyinCase{"Ai", 0xB0A3, "ai"}, PinyinCase{"KuiAtRowEnd", 0xBFF7, "kui"},
        PinyinCase{"KuiAfterRowEnd", 0xC0A1, "kui"}, PinyinCase{"MoAtRowEnd", 0xC3FE, "mo"},
        PinyinCase{"MoAfterRowEnd", 0xC4B0, "mo"}, PinyinCase{"ChangOfItsRun", 0xB3A4, "chang"},
        PinyinCase{"HuanOfItsRun", 0xBBB9, "huan"}, PinyinCase{"LeOfItsRun", 0xC0D6, "le"},
        PinyinCase{"LiaoOfItsRun", 0xC1CB, "liao"}, PinyinCase{"LvOfItsRun", 0xC2CA, "lv"},
        PinyinCase{"XingOfItsRun", 0xD0D0, "xing"}, PinyinCase{"ZhongOfItsRun", 0xD6D8, "zhong"},
        PinyinCase{"ZhuoOfItsRun", 0xD7C5, "zhuo"}, PinyinCase{"PouKept", 0xC6CA, "pou"},
        PinyinCase{"LastLevel1", 0xD7F9, "zuo"}, PinyinCase{"FirstLevel2", 0xD8A1, "chu"},
        PinyinCase{"She", 0xD9DC, "she"}, PinyinCase{"Xian", 0xD9FE, "xian"},
        PinyinCase{"Kuang", 0xDAF7, "kuang"}, PinyinCase{"Cen", 0xE1AF, "cen"},
        PinyinCase{"Dia", 0xE0C7, "dia"}, PinyinCase{"Nou", 0xF1F1, "nou"},
        PinyinCase{"APickled", 0xEBE7, "a"}, PinyinCase{"AInterjection", 0xDFB9, "a"},
        PinyinCase{"EOutsideList", 0xDAC0, "e"}, PinyinCase{"EnOutsideList", 0xE0C5, "en"},
        PinyinCase{"LastCode", 0xF7FE, "zha"}, PinyinCase{"EmptyD7FA", 0xD7FA, nullptr},
        PinyinCase{"EmptyD7FE", 0xD7FE, nullptr}, PinyinCase{"IdeographicSpace", 0xA1A1, nullptr},
        PinyinCase{"Row15", 0xAFFE, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinYinBlockContent, SyllableTextsInListOrder)
{
    const auto list = SyllableList();
    ASSERT_EQ(list.size(), 401u);
    for (int i = 0; i < kSyllableCount; ++i)
        EXPECT_EQ(Block().Syllables[i], list[i]) << i + 1;
}

struct RunCase {
    const char* syllable;
    uint16_t first;
    uint16_t last;
};

class Level1Run : public testing::TestWithParam<RunCase> {};

TEST_P(Level1Run, HasItsCodes)
{
    const int slot = Number(GetParam().syllable) - 1;
    EXPECT_EQ(Block().FirstCode[slot], GetParam().first);
    EXPECT_EQ(Block().LastCode[slot], GetParam().last);
}

// Row-position codes; GB2312 codes are these plus A0A0.
INSTANTIATE_TEST_SUITE_P(
    Runs, Level1Run,
    testing::Values(RunCase{"a", 0x1001, 0x1002}, RunCase{"ai", 0x1003, 0x100F},
                    RunCase{"an", 0x1010, 0x1018}, RunCase{"ang", 0x1019, 0x101B},
                    RunCase{"ao", 0x101C, 0x1024}, RunCase{"ba", 0x1025, 0x1036},
                    RunCase{"bai", 0x1037, 0x103E}, RunCase{"ban", 0x103F, 0x104D},
                    RunCase{"jun", 0x1E59, 0x1F05}, RunCase{"jv", 0, 0},
                    RunCase{"ka", 0x1F06, 0x1F09}, RunCase{"me", 0x2314, 0x2314},
                    RunCase{"ji", 0x1B57, 0x1C2D}, RunCase{"yi", 0x321B, 0x324F},
                    RunCase{"zuo", 0x3752, 0x3759}),
    [](const auto& info) { return std::string(info.param.syllable); });

TEST(PinYinBlockContent, Level1RunsFollowTheListWithoutGap)
{
    const auto& block = Block();
    int runs = 0;
    int previousLast = 0;
    std::vector<std::string> withoutRun;
    int longest = 0;
    for (int i = 0; i < kSyllableCount; ++i) {
        const int first = block.FirstCode[i];
        const int last = block.LastCode[i];
        if (first == 0 || last == 0) {
            EXPECT_EQ(first, last) << block.Syllables[i];
            withoutRun.push_back(block.Syllables[i]);
            continue;
        }
        ++runs;
        EXPECT_LE(first, last) << block.Syllables[i];
        if (previousLast == 0) {
            EXPECT_EQ(first, 0x1001);
        } else {
            const int expected = (previousLast & 0xFF) == 94 ? ((previousLast >> 8) + 1) << 8 | 1
                                                               : previousLast + 1;
            EXPECT_EQ(first, expected) << block.Syllables[i];
        }
        longest = std::max(longest, CodesBetween(first, last));
        previousLast = last;
    }
    EXPECT_EQ(previousLast, 0x3759);
    EXPECT_EQ(runs, 397);
    EXPECT_EQ(withoutRun, (std::vector<std::string>{"cen", "dia", "jv", "nou"}));
    EXPECT_EQ(longest, 53);   // ji and yi
    EXPECT_EQ(CodesBetween(block.FirstCode[Number("ji") - 1], block.LastCode[Number("ji") - 1]), 53);
    EXPECT_EQ(CodesBetween(block.FirstCode[Number("yi") - 1], block.LastCode[Number("yi") - 1]), 53);
}

TEST(PinYinBlockContent, Level2EntriesAreSyllableNumbers)
{
    const auto& block = Block();
    struct Row {
        uint16_t code;
        const char* syllable;
    };
    for (const Row& row : {Row{0xD8A1, "chu"}, Row{0xD8A2, "ji"}, Row{0xD8A3, "wu"},
                           Row{0xD8FE, "gou"}, Row{0xD9A1, "tong"}, Row{0xF7FE, "zha"}}) {
        const int index = ((row.code >> 8) - 0xD8) * 94 + (row.code & 0xFF) - 0xA1;
        EXPECT_EQ(block.Level2Syllable[index], Number(row.syllable)) << std::hex << row.code;
    }
    bool usesJv = false;
    for (int n : block.Level2Syllable) {
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kSyllableCount);
        usesJv = usesJv || n == Number("jv");
    }
    // jv has no level-1 run; one level-2 hanzi carries it.
    EXPECT_TRUE(usesJv);
}

TEST(PinYinBlockFill, OverOtherDataEqualsOverZerosButForUndefinedBytes)
{
    auto dirty = std::make_unique<PinYinBlock>();
    std::memset(dirty.get(), 0xAB, sizeof *dirty);
    vCtrlPinYin(dirty.get());
    const auto* clean = reinterpret_cast<const unsigned char*>(&Block());
    const auto* other = reinterpret_cast<const unsigned char*>(dirty.get());
    std::vector<bool> undefined(sizeof(PinYinBlock), false);
    undefined[10427] = true;
    for (int i = 0; i < kSyllableCount; ++i) {
        const size_t start = offsetof(PinYinBlock, Syllables) + i * kavloglyph::kSyllableSlot;
        for (size_t k = std::strlen(Block().Syllables[i]) + 1; k < kavloglyph::kSyllableSlot; ++k)
            undefined[start + k] = true;
    }
    size_t differing = 0;
    for (size_t i = 0; i < sizeof(PinYinBlock); ++i) {
        if (undefined[i])
            differing += other[i] != clean[i];
        else
            ASSERT_EQ(other[i], clean[i]) << "byte " << i;
    }
    // The fill left the undefined bytes alone, so they differ from the zero fill.
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(other[10427], 0xAB);
}

} // namespace
