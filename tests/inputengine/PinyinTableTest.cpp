/*
 * Checks the pinyin table that maps two-byte GBK codes to syllable slots. The data is tested from
 * several sides: entries fixed by name, slot texts in order, a sweep over all 16-bit codes and the
 * code blocks that feed the map. Further tests cover the runs of GB 2312 level 1, lookup by code
 * and a second build. The list of named entries serves twice, as single test cases and as the full
 * list of codes allowed in the slots from 401 up, so a change there affects both. The tests read
 * the table as it stands and do not fill it first.
 */
#include "inputengine/PinyinTable.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One code with the text its lookup must yield; "uu" is the text of the slot for characters
// without pinyin.
struct Entry {
  uint16_t code;
  const char* text;
};

// Every entry the table's rules fix by name.
const Entry kGivenEntries[] = {
    // GBK/3 without pinyin.
    {0x8CCB, "uu"}, {0x95E9, "uu"}, {0x9647, "uu"}, {0x9AB5, "uu"}, {0x9AB6, "uu"},
    {0x9AC4, "uu"}, {0x9F48, "uu"}, {0x9F65, "uu"}, {0xA048, "uu"},
    // GBK/3 further readings.
    {0x8143, "moyeon"}, {0x8159, "ho"}, {0x8161, "hari"}, {0x8162, "holo"}, {0x8166, "gari"},
    {0x8167, "geri"}, {0x8168, "daori"}, {0x8169, "mori"}, {0x816A, "olo"}, {0x816B, "calo"},
    {0x816E, "pori"}, {0x8172, "saori"}, {0x8174, "zuri"}, {0x8175, "zari"}, {0x8198, "eo"},
    {0x83CD, "bun"}, {0x8581, "aes"}, {0x859E, "kewumu"}, {0x85B6, "duge"}, {0x8652, "popuni"},
    {0x8678, "masi"}, {0x867B, "gexi"}, {0x86D4, "paoxi"}, {0x878F, "hanaxi"}, {0x87C3, "dimi"},
    {0x87DD, "ramo"}, {0x89F1, "yixi"}, {0x8CBB, "shong"}, {0x8E7C, "gexi"}, {0x8E87, "paxi"},
    {0x8F57, "kaox"}, {0x905D, "gi"}, {0x924F, "den"}, {0x9259, "den"}, {0x94F1, "eosi"},
    {0x9659, "tewule"}, {0x96D3, "saying"}, {0x96FE, "kasei"}, {0x97D2, "mieng"},
    {0x9A48, "chua"}, {0x9A5F, "chua"}, {0x9BB9, "peole"}, {0x9F88, "nemu"},
    // GBK/3 syllables.
    {0x8140, "yu"}, {0xA0FE, "po"}, {0x88FE, "gang"}, {0x8940, "chuan"}, {0x8CCA, "xi"},
    {0x8CCC, "man"}, {0x95E8, "die"}, {0x95EA, "yan"}, {0x9AB4, "chan"}, {0x9AB7, "pi"},
    {0x827A, "lia"}, {0x82F7, "chuan"}, {0x85A2, "can"}, {0x86CE, "dan"}, {0x8798, "he"},
    {0x8CD9, "shu"}, {0x8F42, "sha"}, {0x8F97, "dan"}, {0x94B5, "shu"}, {0x95FE, "hui"},
    {0x98B7, "le"}, {0x9AA4, "ke"}, {0x91F2, "xi"}, {0x9B5D, "mei"}, {0x87F8, "guo"},
    {0x8C57, "xue"}, {0x8CA2, "jiang"}, {0x967C, "dong"}, {0x9F6F, "wu"}, {0x9991, "kan"},
    {0x9480, "cuan"}, {0x9C75, "guo"}, {0xA096, "e"}, {0x9E45, "lian"}, {0x85CE, "lv"},
    {0x8CD2, "lv"}, {0x9648, "nv"}, {0x9E56, "lv"}, {0x945E, "lue"}, {0x8DDF, "cen"},
    {0x8DFB, "cen"}, {0x868E, "nou"},
    // GBK/4 without pinyin (row FE is listed whole below).
    {0xB069, "uu"}, {0xB745, "uu"}, {0xC271, "uu"}, {0xC586, "uu"}, {0xC949, "uu"},
    {0xCD43, "uu"}, {0xCE5F, "uu"}, {0xD143, "uu"}, {0xE577, "uu"}, {0xE794, "uu"},
    {0xEA5B, "uu"}, {0xEC54, "uu"},
    // GBK/4 further readings.
    {0xAA65, "ceon"}, {0xAE46, "liwa"}, {0xAE4D, "liwa"}, {0xAE7A, "dabo"}, {0xB380, "ceoke"},
    {0xB392, "zexi"}, {0xB769, "keweok"}, {0xBE42, "kasei"}, {0xBF4C, "seone"}, {0xC140, "ra"},
    {0xC782, "nuxi"}, {0xCC83, "sari"}, {0xD26B, "tae"}, {0xD285, "fiao"}, {0xD54F, "ei"},
    {0xE447, "ngai"}, {0xEA43, "paiyin"}, {0xED45, "eng"}, {0xFC51, "nun"},
    // Row FE with a syllable; FE90, FE91 and FEA0 without.
    {0xFE80, "xin"}, {0xFE81, "yan"}, {0xFE82, "qing"}, {0xFE83, "qing"}, {0xFE84, "zu"},
    {0xFE85, "shan"}, {0xFE86, "ye"}, {0xFE87, "po"}, {0xFE88, "shan"}, {0xFE89, "zhuo"},
    {0xFE8A, "shan"}, {0xFE8B, "jue"}, {0xFE8C, "chuai"}, {0xFE8D, "zheng"},
    {0xFE8E, "chuai"}, {0xFE8F, "zheng"}, {0xFE90, "uu"}, {0xFE91, "uu"}, {0xFE92, "yu"},
    {0xFE93, "yin"}, {0xFE94, "chun"}, {0xFE95, "qiu"}, {0xFE96, "yu"}, {0xFE97, "teng"},
    {0xFE98, "shi"}, {0xFE99, "jiao"}, {0xFE9A, "lie"}, {0xFE9B, "jing"}, {0xFE9C, "ju"},
    {0xFE9D, "ti"}, {0xFE9E, "pi"}, {0xFE9F, "yan"}, {0xFEA0, "uu"},
    // Compatibility ideographs at the end of row FD.
    {0xFD9C, "lang"}, {0xFD9D, "liang"}, {0xFD9E, "nian"}, {0xFD9F, "li"}, {0xFDA0, "lin"},
    // GBK/4 syllables.
    {0xAA40, "ku"}, {0xFD9B, "yu"}, {0xB068, "bo"}, {0xB06A, "po"}, {0xC270, "zhi"},
    {0xC272, "zhen"}, {0xE576, "xian"}, {0xE578, "huo"}, {0xE548, "a"}, {0xB74E, "chong"},
    {0xB751, "chen"}, {0xBE5D, "guan"}, {0xBF8A, "miao"}, {0xBC52, "shen"}, {0xBD6F, "gei"},
    {0xDF80, "hai"}, {0xDC87, "ju"}, {0xD358, "jiao"}, {0xDC88, "ga"}, {0xD95A, "gu"},
    {0xCC4F, "pin"}, {0xB152, "lv"}, {0xB86F, "neng"}, {0xFD88, "long"}, {0xBC5F, "ji"},
    {0xBC46, "zong"}, {0xCF81, "ji"}, {0xAC46, "xian"}, {0xAE94, "dang"}, {0xC841, "hua"},
    {0xC866, "wan"}, {0xD566, "shuo"}, {0xD56C, "shui"}, {0xE94C, "chang"}, {0xE954, "men"},
    {0xEA50, "guan"}, {0xEA91, "lu"}, {0xEB8A, "dian"}, {0xF154, "feng"}, {0xFD52, "qi"},
    {0xFD94, "gui"}, {0xBE47, "lv"}, {0xD240, "lv"}, {0xBB73, "nv"}, {0xD05A, "nv"},
    {0xAE88, "lue"}, {0xAF91, "nue"},
    // GB 2312 whose simplified form's syllable the traditional form need not share.
    {0xBCF7, "jian"}, {0xD4DC, "zan"}, {0xCED0, "wo"}, {0xBBB9, "huan"}, {0xB3B5, "che"},
    {0xBEF5, "jue"}, {0xD4FE, "zha"}, {0xBCD6, "jia"}, {0xC6BB, "ping"},
    // GB 2312 level 1.
    {0xB0A1, "a"}, {0xB0A2, "a"}, {0xB0A3, "ai"}, {0xBFF7, "kui"}, {0xC0A1, "kui"},
    {0xC3FE, "mo"}, {0xC4B0, "mo"}, {0xB3A4, "chang"}, {0xC0D6, "le"}, {0xC1CB, "liao"},
    {0xC2CA, "lv"}, {0xD0D0, "xing"}, {0xD6D8, "zhong"}, {0xD7C5, "zhuo"}, {0xD7F9, "zuo"},
    // GB 2312 level 2.
    {0xD8A1, "chu"}, {0xF7FE, "zha"}, {0xD9DC, "she"}, {0xD9FE, "xian"}, {0xDAF7, "kuang"},
    {0xE1AF, "cen"}, {0xE0C7, "dia"}, {0xF1F1, "nou"}, {0xEBE7, "a"}, {0xDFB9, "a"},
    // Choices where the readings data gives no syllable of the list.
    {0x87DE, "luo"}, {0xDAC0, "e"}, {0xE0C5, "en"}, {0x83BE, "shi"}, {0x83C4, "bai"},
    {0x86ED, "jia"}, {0xAD97, "shi"}, {0xAD9E, "fen"}, {0xAD9F, "mao"},
};

// The 459 slot texts in slot order.
const char kSlotTexts[] =
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo "
    "bu ca cai can cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou "
    "chu chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao "
    "de deng di dia dian diao die ding diu dong dou du duan dui dun duo e en er fa "
    "fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong gou gu "
    "gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua "
    "huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun "
    "jv ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la "
    "lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu long lou lu lv "
    "luan lue lun luo ma mai man mang mao me mei men meng mi mian miao mie min ming miu "
    "mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu "
    "nong nou nu nv nuan nue nuo o ou pa pai pan pang pao pei pen peng pi pian piao "
    "pie pin ping po pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun "
    "ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san sang sao se "
    "sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai shuan shuang "
    "shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng ti tian tiao "
    "tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang "
    "xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong "
    "you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe "
    "zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan "
    "zui zun zuo uu moyeon ho hari holo gari geri daori mori olo calo pori saori zuri zari eo "
    "bun aes kewumu duge popuni masi gexi paoxi hanaxi dimi ramo yixi shong paxi kaox gi den "
    "eosi tewule saying kasei mieng chua peole nemu ceon liwa dabo ceoke zexi keweok seone ra "
    "nuxi sari tae fiao ei ngai paiyin eng nun";

// Splits the list at white space, so a text's position in the vector is its slot number: "a" is 0,
// "uu" 401 and "nun" 458. The pieces of the literal need the blank at their ends, or the last text
// of one line would merge with the first of the next.
std::vector<std::string> SlotTexts() {
  std::istringstream in(kSlotTexts);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Works only for a pointer into PinyinSyllables. The slots lie one after another at a fixed width,
// so the distance from the first one divided by that width is the slot number.
int SlotOf(const char* text) { return static_cast<int>((text - PinyinSyllables[0]) / kPinyinSlotWidth); }

// Gives four digits for codes up to FFFF, zero-filled, so 0x41 reads "0041". The buffer has room
// for that and the NUL.
std::string Hex4(unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", code);
  return buf;
}

enum class Region { None, Gb2312, Gbk3, Gbk4 };

// Restates the code ranges independently of the table. GB 2312 has 72 rows of 94 less the five
// codes D7FA to D7FE, which makes 6763; GBK/3 has 32 rows of 190, or 6080; GBK/4 has 85 rows of
// 96, or 8160. The regions do not overlap: GBK/4 shares lead bytes with GB 2312, but its trail
// bytes stop at A0 where those of GB 2312 start at A1.
Region RegionOf(unsigned code) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
    return code >= 0xD7FA && code <= 0xD7FE ? Region::None : Region::Gb2312;
  }
  // 7F lies inside both trail ranges tested below but is never a trail byte. That makes 190 and 96
  // codes a row instead of 191 and 97.
  if (trail == 0x7F) return Region::None;
  if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE) return Region::Gbk3;
  if (lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0) return Region::Gbk4;
  return Region::None;
}

// Number of characters glibc's GB18030 converter makes of one two-byte code; -1 if it refuses.
int Gb18030CharCount(iconv_t cd, unsigned code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  char out[16];
  char* inp = in;
  char* outp = out;
  size_t inLeft = 2, outLeft = sizeof out;
  // Puts the converter back in its initial state. The sweep uses one descriptor for thousands of
  // codes, and a refused one must not affect the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Input left over counts as a refusal too, since the code was then not taken as a whole two-byte
  // character.
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return -1;
  int chars = 0;
  for (const char* p = out; p < outp; ++p) {
    // Counts the bytes that begin a UTF-8 character, as continuation bytes have the top bits 10.
    // B0A1 becomes E5 95 8A, of which only E5 counts, so the result is 1.
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

// ---- The entries fixed by name ----

class GivenEntry : public testing::TestWithParam<Entry> {};

TEST_P(GivenEntry, YieldsItsText) {
  const Entry& e = GetParam();
  // Needed ahead of the text comparison: the lookup answers "a" for an unknown code, so a missing
  // B0A1, whose text is "a", would pass unnoticed.
  ASSERT_EQ(PinyinCodeMap.count(e.code), 1u) << Hex4(e.code) << " is not in the map";
  EXPECT_STREQ(PinyinOfCode(e.code), e.text);
}

INSTANTIATE_TEST_SUITE_P(Pinyin, GivenEntry, testing::ValuesIn(kGivenEntries),
                         [](const testing::TestParamInfo<Entry>& info) {
                           // Gives names such as x8CCB_uu. The code keeps them distinct, since
                           // many entries share a text and gtest wants each name once.
                           return "x" + Hex4(info.param.code) + "_" + info.param.text;
                         });

// These 63 codes are not in the list of named entries. The slot is checked as well as the text,
// and at() throws if a code is missing from the map.
TEST(PinyinTable, RowFeFromFe40ToFe7eHasNoPinyin) {
  for (unsigned code = 0xFE40; code <= 0xFE7E; ++code) {
    EXPECT_STREQ(PinyinOfCode(code), "uu") << Hex4(code);
    EXPECT_EQ(PinyinCodeMap.at(code), kPinyinNoPinyinSlot) << Hex4(code);
  }
}

// ---- Slots ----

TEST(PinyinTable, SlotTextsInOrderNulEndedWithinTheirField) {
  const std::vector<std::string> expected = SlotTexts();
  ASSERT_EQ(expected.size(), static_cast<size_t>(kPinyinSlotCount));
  for (int slot = 0; slot < kPinyinSlotCount; ++slot) {
    const char* field = PinyinSyllables[slot];
    // strnlen stops at the field width, so a field without a NUL cannot lead the read into the
    // next slot. The longest texts, such as "zhuang", have six letters.
    const size_t len = strnlen(field, kPinyinSlotWidth);
    ASSERT_LT(len, 7u) << "slot " << slot;
    EXPECT_EQ(std::string(field, len), expected[slot]) << "slot " << slot;
    EXPECT_TRUE(std::all_of(field, field + len, [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_TRUE(std::all_of(field + len, field + kPinyinSlotWidth, [](char c) { return c == 0; }))
        << "slot " << slot << " has bytes after its NUL";
  }
  // The tests below find a slot by its text or use the text as a map key, which works only while
  // no text occurs twice.
  EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), expected.size());
}

TEST(PinyinTable, EverySlotUsedAndFurtherReadingsExactlyAsListed) {
  std::map<int, std::set<unsigned>> codesOfSlot;
  for (const auto& [code, slot] : PinyinCodeMap) codesOfSlot[slot].insert(code);
  for (int slot = 0; slot < kPinyinSlotCount; ++slot) {
    // Indexing with [] creates an empty set for a slot that no code uses, so such a slot is
    // reported instead of raising an error.
    EXPECT_FALSE(codesOfSlot[slot].empty()) << "slot " << slot << " is unused";
  }

  // Slots 401 and above: exactly the codes named above.
  std::map<int, std::set<unsigned>> listed;
  for (unsigned code = 0xFE40; code <= 0xFE7E; ++code) listed[kPinyinNoPinyinSlot].insert(code);
  const std::vector<std::string> texts = SlotTexts();
  for (const Entry& e : kGivenEntries) {
    const int slot = static_cast<int>(std::find(texts.begin(), texts.end(), e.text) - texts.begin());
    // Entries with an ordinary syllable are only samples and are left out. From slot 401 up the
    // named entries must be complete, because the sets are compared for equality: one extra code
    // in the map fails just like a missing one.
    if (slot >= kPinyinNoPinyinSlot) listed[slot].insert(e.code);
  }
  for (int slot = kPinyinNoPinyinSlot; slot < kPinyinSlotCount; ++slot) {
    EXPECT_EQ(codesOfSlot[slot], listed[slot]) << "slot " << slot << " " << texts[slot];
  }
  // 63 codes from FE40 to FE7E, 9 in GBK/3, 12 named ones in GBK/4 and FE90, FE91 and FEA0 make
  // 87.
  EXPECT_EQ(codesOfSlot[kPinyinNoPinyinSlot].size(), 87u);
  size_t gbk3 = 0;
  for (unsigned code : codesOfSlot[kPinyinNoPinyinSlot]) gbk3 += RegionOf(code) == Region::Gbk3;
  EXPECT_EQ(gbk3, 9u);
  for (int slot = 402; slot < kPinyinSlotCount; ++slot) {
    // The slots with two codes each: gexi, den, kasei, chua and liwa. The numbers are positions in
    // the slot list, so a text inserted before them shifts them all.
    const bool twice = slot == 423 || slot == 433 || slot == 437 || slot == 439 || slot == 443;
    EXPECT_EQ(codesOfSlot[slot].size(), twice ? 2u : 1u) << texts[slot];
  }
  for (const auto& [code, slot] : PinyinCodeMap) {
    // Every GB 2312 character has an ordinary syllable; neither "uu" nor a further reading may
    // appear there.
    if (RegionOf(code) == Region::Gb2312) {
      EXPECT_LT(slot, kPinyinNoPinyinSlot) << Hex4(code);
    }
  }
}

// ---- The map's codes ----

TEST(PinyinTable, SweepOfAllCodes) {
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::map<Region, size_t> counts;
  // The counter has to be wider than 16 bits, or it would wrap from FFFF to 0 and the loop would
  // not end.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const Region region = RegionOf(code);
    const bool held = PinyinCodeMap.count(static_cast<uint16_t>(code)) == 1;
    // Checks both directions at once: no code of a region is missing and no code outside the
    // regions is held. D7FA and 817F must therefore be absent.
    ASSERT_EQ(held, region != Region::None) << Hex4(code);
    if (!held) continue;
    ++counts[region];
    EXPECT_EQ(Gb18030CharCount(cd, code), 1) << Hex4(code) << " is not one character";
  }
  iconv_close(cd);
  EXPECT_EQ(counts[Region::Gb2312], 6763u);
  EXPECT_EQ(counts[Region::Gbk3], 6080u);
  EXPECT_EQ(counts[Region::Gbk4], 8160u);
  EXPECT_EQ(PinyinCodeMap.size(), kPinyinCodeCount);
}

TEST(PinyinTable, BlocksAscendingWithTheirCodeCounts) {
  // The first five counts add up to 6763, the next four to 6080 and the last six to 8160, the same
  // totals as in the sweep. The third is 1499, five less than the 1504 of a block of 16 full rows.
  const size_t expected[kPinyinBlockCount] = {1504, 1504, 1499, 1504, 752,  1520, 1330, 1710,
                                              1520, 576,  1536, 1536, 1536, 1536, 1440};
  std::set<unsigned> all;
  for (int b = 0; b < kPinyinBlockCount; ++b) {
    const PinyinCodeBlock& block = kPinyinCodeBlocks[b];
    EXPECT_EQ(block.count, expected[b]) << "block " << b + 1;
    for (size_t i = 0; i < block.count; ++i) {
      all.insert(block.entries[i].code);
      if (i) {
        // Strict order rules out a repeated code inside a block. A code present in two blocks
        // shows only in the size of the combined set after the loop.
        EXPECT_LT(block.entries[i - 1].code, block.entries[i].code) << "block " << b + 1;
      }
    }
  }
  EXPECT_EQ(all.size(), kPinyinCodeCount) << "a code is added twice";
  EXPECT_EQ(kPinyinCodeBlocks[kPinyinBlockCount - 1].entries[1439].code, 0xFEA0);
}

// ---- GB 2312 level 1 runs ----

TEST(PinyinTable, Level1IsRunsInSlotOrder) {
  struct Run {
    int slot;
    unsigned first, last;
  };
  std::vector<Run> runs;
  for (unsigned code = 0xB0A1; code <= 0xD7F9; ++code) {
    // Plain counting from B0A1 to D7F9 also passes trail bytes outside A1 to FE. Skipping them
    // lets a run continue from the end of one row to the start of the next.
    if (RegionOf(code) != Region::Gb2312) continue;
    const int slot = PinyinCodeMap.at(code);
    if (runs.empty() || runs.back().slot != slot) {
      runs.push_back({slot, code, code});
    } else {
      runs.back().last = code;
    }
  }
  // 401 ordinary syllables less the four without a level 1 character, which are named below.
  ASSERT_EQ(runs.size(), 397u);
  const std::vector<std::string> texts = SlotTexts();
  std::set<std::string> withoutRun(texts.begin(), texts.begin() + 401);
  size_t longest = 0;
  // Counts the codes in a run at 94 to a row, across row ends. For "ji", from BBF7 to BCCD, that
  // is 94 + CD - F7 + 1 = 94 + 205 - 247 + 1 = 53. A plain difference of the codes would also
  // count the unused trail bytes between the rows.
  auto length = [](const Run& r) {
    return static_cast<size_t>(((r.last >> 8) - (r.first >> 8)) * 94 + (r.last & 0xFF) - (r.first & 0xFF) + 1);
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) {
      // Slots must rise strictly from run to run. This also means no syllable has two separate
      // runs, so the map by text below loses none.
      EXPECT_LT(runs[i - 1].slot, runs[i].slot) << "run " << i;
    }
    withoutRun.erase(texts[runs[i].slot]);
    longest = std::max(longest, length(runs[i]));
  }
  EXPECT_EQ(withoutRun, (std::set<std::string>{"cen", "dia", "jv", "nou"}));

  std::map<std::string, Run> byText;
  for (const Run& r : runs) byText[texts[r.slot]] = r;
  const std::vector<std::pair<std::string, unsigned>> starts = {
      {"a", 0xB0A1},  {"ai", 0xB0A3},  {"an", 0xB0B0},  {"ang", 0xB0B9},
      {"ao", 0xB0BC}, {"ba", 0xB0C5},  {"bai", 0xB0D7}, {"ban", 0xB0DF}};
  // Each start fixes the length of the run before it: "a" begins at B0A1 and "ai" at B0A3, so "a"
  // has exactly two codes.
  for (const auto& [text, first] : starts) EXPECT_EQ(byText[text].first, first) << text;
  EXPECT_EQ(length(byText["ji"]), 53u);
  EXPECT_EQ(byText["ji"].first, 0xBBF7u);
  EXPECT_EQ(length(byText["yi"]), 53u);
  EXPECT_EQ(byText["yi"].first, 0xD2BBu);
  EXPECT_EQ(longest, 53u);
  EXPECT_EQ(byText["zuo"].first, 0xD7F2u);
  EXPECT_EQ(byText["zuo"].last, 0xD7F9u);
  EXPECT_EQ(byText["pou"].first, 0xC6CAu);
  EXPECT_EQ(byText["pou"].last, 0xC6CAu);
}

// ---- Lookup ----

struct LookupCase {
  const char* name;
  // Signed and 32 bits wide, which is why the cases with the top bit set need a cast. Only the low
  // 16 bits choose the character: 0x1234B0A3 is looked up as B0A3 and gives "ai".
  int32_t argument;
  const char* text;
};

const LookupCase kLookups[] = {
    {"AfterLastLevel1", 0xD7FA, "a"},
    {"TrailByte7F", 0x817F, "a"},
    {"SymbolRow", 0xA1A1, "a"},
    {"SingleByte", 0x41, "a"},
    {"Zero", 0, "a"},
    {"UserDefinedArea", 0xAAA1, "a"},
    {"UpperBitsIgnored", 0x1234B0A3, "ai"},
    {"AllUpperBitsSet", static_cast<int32_t>(0xFFFFB0A3u), "ai"},
    {"UpperBitsOnOutsideCode", static_cast<int32_t>(0x8000D7FAu), "a"},
    {"HighestCode", static_cast<int32_t>(0xFFFFFEA0u), "uu"},
    {"FirstFurtherReading", 0x8143, "moyeon"},
    {"LastSlot", 0x0001FC51, "nun"},
};

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, YieldsText) {
  const LookupCase& c = GetParam();
  const char* text = PinyinOfCode(c.argument);
  EXPECT_STREQ(text, c.text);
  const auto found = PinyinCodeMap.find(static_cast<uint16_t>(c.argument & 0xFFFF));
  // Compares addresses, not letters: the result must point at the slot itself, and a code outside
  // the map must give slot 0. The expected slot is found from the masked code, independently of
  // the lookup.
  EXPECT_EQ(text, PinyinSyllables[found == PinyinCodeMap.end() ? 0 : found->second]);
}

INSTANTIATE_TEST_SUITE_P(Pinyin, Lookup, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

TEST(PinyinTable, LookupReturnsTheSameSlotPointerEveryTime) {
  for (const auto& [code, slot] : PinyinCodeMap) {
    const char* first = PinyinOfCode(code);
    ASSERT_EQ(first, PinyinSyllables[slot]) << Hex4(code);
    // Setting bits 16 to 30 must not change the result, not even the pointer. Bit 31 stays clear
    // here; the cases above cover it.
    ASSERT_EQ(PinyinOfCode(code | 0x7FFF0000), first) << Hex4(code);
    ASSERT_EQ(SlotOf(first), slot);
  }
}

TEST(PinyinTable, RebuildLeavesTheTableAsItWas) {
  const auto before = PinyinCodeMap;
  char slotsBefore[kPinyinSlotCount][kPinyinSlotWidth];
  // Copies the whole array, including the bytes after each NUL, so that a second build which
  // leaves stray bytes in a field or moves a text is noticed. The map is copied and compared
  // separately, which also shows codes added or lost.
  std::memcpy(slotsBefore, PinyinSyllables, sizeof slotsBefore);
  EXPECT_TRUE(BuildPinyinTable());
  EXPECT_EQ(PinyinCodeMap, before);
  EXPECT_EQ(std::memcmp(slotsBefore, PinyinSyllables, sizeof slotsBefore), 0);
}

}  // namespace
