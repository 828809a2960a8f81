// The city-file reader over real bytes: records, letter index and bounds. Loading from the
// install folder uses the registry and files of the test's own home.
#include "codetables/CityCode.h"
#include "codetables/KavloGlyph.h"

#include "platform/Notice.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Hex;
using testsupport::ToHex;

const std::string kBeijing = Hex("B1 B1 BE A9");     // GBK
const std::string kShanghai = Hex("C9 CF BA A3");
const std::string kCannotOpenKey = Hex("CE DE B7 A8 B4 F2 BF AA CF E0 B9 D8 B5 C4 BC FC A3 A1");
const char kInstallKey[] = "Software\\Brimquell\\Kavlo3\\PWD";

std::unique_ptr<CityCodeBlock> ReadText(const std::string& text, bool toBig5 = false)
{
    auto block = std::make_unique<CityCodeBlock>();
    std::memset(block.get(), 0xAB, sizeof *block);   // the reader must not rely on a clean block
    kavloglyph::ReadCityText(text, *block, toBig5);
    return block;
}

// Index entry n (the 27th lies over record 0).
int Entry(const CityCodeBlock& block, int n)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    return bytes[2 * n] | bytes[2 * n + 1] << 8;
}

// A record as text up to its name's NUL.
std::string Record(const CityCodeBlock& block, int k)
{
    return std::string(block.Records[k], strnlen(block.Records[k], kavloglyph::kRecordSize));
}

// The lookup the screen input engine does: the run of the code's letter, last match wins.
std::string FindName(const CityCodeBlock& block, const std::string& code)
{
    const int letter = code[0] - 'A';
    std::string name;
    for (int k = Entry(block, letter); k < Entry(block, letter + 1) && k < 5000; ++k)
        if (std::memcmp(block.Records[k], code.data(), 3) == 0)
            name = Record(block, k).substr(4);
    return name;
}

std::string Line(const std::string& pinyin, const std::string& name, const std::string& code,
                 const std::string& end = "\r\n")
{
    return pinyin + " " + name + "(" + code + ")" + end;
}

TEST(CityFile, LineGivesCodeSpaceNameNul)
{
    auto block = ReadText(Line("beijing", kBeijing, "PEK"));
    EXPECT_EQ(ToHex(std::string(block->Records[1], 9)), ToHex("PEK " + kBeijing + std::string(1, '\0')));
    EXPECT_EQ(Record(*block, 0), "1");
    // The rest of the block is cleared.
    EXPECT_EQ(block->Records[2][0], '\0');
    EXPECT_EQ(block->Records[4999][49], '\0');
}

TEST(CityFile, TraditionalSystemHoldsNamesInBig5)
{
    auto block = ReadText(Line("beijing", kBeijing, "PEK"), true);
    EXPECT_EQ(ToHex(std::string(block->Records[1], 9)), "50 45 4B 20 A5 5F A8 CA 00");
    // Single-byte characters stay and do not shift the pairs after them.
    block = ReadText(Line("x", "T" + kBeijing + "2", "TSN"), true);
    EXPECT_EQ(ToHex(Record(*block, 1)), "54 53 4E 20 54 A5 5F A8 CA 32");
}

TEST(CityFile, BareLineFeedDropsAPinyinByte)
{
    auto block = ReadText(Line("anqing", Hex("B0 B2 C7 EC"), "AQG", "\n") + Line("beijing", kBeijing, "PEK", "\n"));
    EXPECT_EQ(Record(*block, 1), "AQG " + Hex("B0 B2 C7 EC"));
    EXPECT_EQ(Record(*block, 2), "PEK " + kBeijing);
}

TEST(CityFile, MissingLettersTakeTheNextLettersStart)
{
    auto block = ReadText(Line("a1", "x", "AAA") + Line("a2", "y", "ABC") + Line("b", "z", "BBB") +
                          Line("d1", kBeijing, "DDD") + Line("d2", kShanghai, "DLC"));
    EXPECT_EQ(Entry(*block, 0), 1);   // A
    EXPECT_EQ(Entry(*block, 1), 3);   // B
    EXPECT_EQ(Entry(*block, 2), 4);   // C: empty run
    EXPECT_EQ(Entry(*block, 3), 4);   // D
    EXPECT_EQ(Entry(*block, 4), 6);   // E: the end mark
    EXPECT_EQ(Entry(*block, 5), 0);   // nothing after it
    EXPECT_EQ(FindName(*block, "DLC"), kShanghai);
    EXPECT_EQ(FindName(*block, "CCC"), "");
}

TEST(CityFile, EndMarkOfLetterZLiesOverRecordZero)
{
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += Line("p", "n", std::string("A") + char('A' + i) + "A");
    text += Line("zz", kShanghai, "ZHA");
    auto block = ReadText(text);
    for (int letter = 1; letter < 25; ++letter)
        EXPECT_EQ(Entry(*block, letter), 10) << char('A' + letter);
    EXPECT_EQ(Entry(*block, 25), 10);   // Z
    EXPECT_EQ(Entry(*block, 26), 11);   // the end mark
    EXPECT_EQ(FindName(*block, "ZHA"), kShanghai);
    EXPECT_EQ(FindName(*block, "AEA"), "n");
}

TEST(CityFile, ReadsAtMost4999Lines)
{
    auto codeOf = [](int i) {
        return std::string{char('A' + i / 676 % 26), char('A' + i / 26 % 26), char('A' + i % 26)};
    };
    std::string text;
    for (int i = 0; i < 5001; ++i)
        text += Line("p", "n" + std::to_string(i), codeOf(i));
    auto block = ReadText(text);
    EXPECT_EQ(Record(*block, 4999), codeOf(4998) + " n4998");
    // Letter H starts at line 7 * 676; no record follows the last line, so no end mark.
    EXPECT_EQ(Entry(*block, 7), 7 * 676 + 1);
    EXPECT_EQ(Entry(*block, 8), 0);
    EXPECT_EQ(FindName(*block, "AAB"), "n1");
}

struct BoundCase {
    const char* name;
    std::string text;
    std::string record1;
};

class CityFileBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(CityFileBounds, StaysInsideItsRecord)
{
    auto block = ReadText(GetParam().text + Line("next", kShanghai, "SHA"));
    EXPECT_EQ(ToHex(Record(*block, 1)), ToHex(GetParam().record1));
    for (int k = 1; k < kavloglyph::kRecordCount; ++k)
        ASSERT_EQ(block->Records[k][kavloglyph::kNameEnd], '\0') << k;
    // The next line is read whole, into the next record.
    EXPECT_EQ(ToHex(Record(*block, 2)), ToHex("SHA " + kShanghai));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CityFileBounds,
    testing::Values(
        BoundCase{"NameOf45Bytes", Line("p", std::string(45, 'n'), "PEK"), "PEK " + std::string(45, 'n')},
        BoundCase{"OverlongNameIsCut", Line("p", std::string(300, 'n'), "PEK"), "PEK " + std::string(45, 'n')},
        BoundCase{"OverlongCodeIsCut", Line("p", "x", "PEKING"), "PEK x"},
        BoundCase{"NoParentheses", "beijing " + std::string(80, 'n') + "\r\n", ""},
        BoundCase{"EmptyParentheses", "p ()()\r\n", " "},
        BoundCase{"TextAfterCodeIsDropped", "p x(PEK) tail)\r\n", "PEK x"},
        BoundCase{"CloseWithoutOpen", "p " + std::string(60, 'n') + ")\r\n", ""},
        BoundCase{"ShortCode", "p x(PE)\r\n", "PE "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CityFile, UnsortedLettersNeverPassTheIndex)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += Line("p", "n", i % 2 ? "ZZZ" : "AAA");
    auto block = ReadText(text);
    // At most 27 entries: record 0 keeps all but its first two bytes, record 1 is whole.
    EXPECT_EQ(Record(*block, 1), "AAA n");
    EXPECT_EQ(std::string(block->Records[0] + 2, 48), std::string(48, '\0'));
}

TEST(CityFile, LastLineWithoutLineEnd)
{
    auto block = ReadText(Line("a", "x", "AAA") + "b y(BBB)");
    EXPECT_EQ(Record(*block, 2), "BBB y");
    EXPECT_EQ(Entry(*block, 2), 3);   // end mark after B
}

// Loading through the registry and the install folder.
class CityLoad : public testing::Test {
protected:
    void SetUp() override
    {
        // Tests may share one process: start without the key.
        platform::RegDeleteTree(platform::Hive::CurrentUser, kInstallKey);
        platform::SetNoticeSink([this](std::string_view text, std::string_view) {
            m_notices.emplace_back(text);
        });
        m_block = std::make_unique<CityCodeBlock>();
        std::memset(m_block.get(), 0xAB, sizeof *m_block);
    }
    void TearDown() override { platform::SetNoticeSink({}); }

    // A folder of this test's own, also when tests share one process.
    static std::string InstallFolderName()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        return name;
    }

    bool Untouched() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_block.get());
        for (size_t i = 0; i < sizeof(CityCodeBlock); ++i)
            if (bytes[i] != 0xAB)
                return false;
        return true;
    }

    std::vector<std::string> m_notices;
    std::unique_ptr<CityCodeBlock> m_block;
};

TEST_F(CityLoad, ReadsTheInstallFoldersFile)
{
    const std::string folder = testsupport::MakeTempFolder(InstallFolderName());
    testsupport::WriteFile(folder + "/city-pinyin.txt",
                           Line("anqing", "x", "AQG") + Line("beijing", kBeijing, "PEK"));
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path", folder));
    EXPECT_EQ(bGetPrtCityCode(m_block.get()), 1);
    EXPECT_EQ(FindName(*m_block, "PEK"), kBeijing);
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(bCtrlCityCode(m_block.get()), 1);
}

// The program folder's own city file names every city of its airport list, as that list
// names it.
TEST_F(CityLoad, ShippedFileNamesEveryCityOfTheShippedAirports)
{
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path", testsupport::BinDir()));
    ASSERT_EQ(bGetPrtCityCode(m_block.get()), 1);
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(FindName(*m_block, "SHA"), kShanghai);
    const std::string airports = testsupport::ReadFile(testsupport::BinDir() + "/airports.txt");
    size_t lines = 0;
    for (size_t at = 0; at < airports.size();) {
        size_t end = airports.find("\r\n", at);
        if (end == std::string::npos) {
            end = airports.size();
        }
        std::vector<std::string> columns;
        for (size_t c = at; c <= end;) {
            const size_t comma = std::min(airports.find(',', c), end);
            columns.push_back(airports.substr(c, comma - c));
            c = comma + 1;
        }
        ASSERT_EQ(columns.size(), 12u) << airports.substr(at, end - at);
        EXPECT_EQ(FindName(*m_block, columns[1]), columns[7]) << columns[1];
        ++lines;
        at = end + 2;
    }
    EXPECT_GT(lines, 50u);
}

TEST_F(CityLoad, TraditionalLocaleGivesBig5)
{
    const std::string folder = testsupport::MakeTempFolder(InstallFolderName());
    testsupport::WriteFile(folder + "/city-pinyin.txt", Line("beijing", kBeijing, "PEK"));
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path", folder));
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    const int32_t result = bGetPrtCityCode(m_block.get());
    unsetenv("LC_ALL"); // tests may share one process
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ToHex(std::string(m_block->Records[1], 9)), "50 45 4B 20 A5 5F A8 CA 00");
}

TEST_F(CityLoad, LongRegistryValueIsCutAt255Bytes)
{
    const std::string folder = testsupport::MakeTempFolder(InstallFolderName());
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path",
                                       folder + "/" + std::string(400, 'x')));
    bool found = false;
    EXPECT_EQ(kavloglyph::GetInstallFolder(&found).size(), 255u);
    EXPECT_TRUE(found);
}

struct OpenFailureCase {
    const char* name;
    bool makeFolder;
    const char* cause;
    bool folderAsFile = false;
};

class CityOpenFailure : public CityLoad, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(CityOpenFailure, ShowsPathAndCauseAndLeavesTheBlock)
{
    std::string folder = testsupport::MakeTempFolder(InstallFolderName());
    if (!GetParam().makeFolder)
        folder += "/gone";
    if (GetParam().folderAsFile) {
        ASSERT_EQ(mkdir((folder + "/city-pinyin.txt").c_str(), 0755), 0);
    }
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path", folder));
    EXPECT_EQ(bGetPrtCityCode(m_block.get()), 0);
    EXPECT_EQ(m_notices, std::vector<std::string>{folder + "/city-pinyin.txt" + GetParam().cause});
    EXPECT_TRUE(Untouched());
}

INSTANTIATE_TEST_SUITE_P(Causes, CityOpenFailure,
                         testing::Values(OpenFailureCase{"MissingFile", true, " not found!"},
                                         OpenFailureCase{"MissingFolder", false, " has bad path!"},
                                         OpenFailureCase{"FolderInPlaceOfFile", true, " code=21", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CityLoad, MissingKeyOpensNothing)
{
    EXPECT_EQ(bGetPrtCityCode(m_block.get()), 0);
    EXPECT_EQ(m_notices, (std::vector<std::string>{kCannotOpenKey, kCannotOpenKey + "/city-pinyin.txt not found!"}));
    EXPECT_TRUE(Untouched());
}

TEST_F(CityLoad, MissingValueShowsQueryMessage)
{
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "other", "x"));
    EXPECT_EQ(bGetPrtCityCode(m_block.get()), 0);
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[0], Hex("CE DE B7 A8 B2 E9 D1 AF CF E0 B9 D8 D7 A2 B2 E1 B1 ED D0 C5 CF A2 A3 A1"));
    EXPECT_TRUE(Untouched());
}

TEST_F(CityLoad, AccessDeniedForAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to another user";
    const uid_t nobody = 65534;
    const std::string home = testsupport::MakeTempFolder("nobody");
    const std::string folder = testsupport::MakeTempFolder("locked");
    testsupport::WriteFile(folder + "/city-pinyin.txt", Line("beijing", kBeijing, "PEK"));
    ASSERT_EQ(chmod((folder + "/city-pinyin.txt").c_str(), 0600), 0);
    ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
    // The temporary root must be passable for the other user.
    for (std::string dir = folder; dir.size() >= testsupport::TempRoot().size();
         dir = dir.substr(0, dir.rfind('/')))
        chmod(dir.c_str(), 0755);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(10);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        if (!platform::RegSetString(platform::Hive::CurrentUser, kInstallKey, "path", folder))
            _exit(11);
        std::string seen;
        platform::SetNoticeSink([&](std::string_view text, std::string_view) { seen = text; });
        auto block = std::make_unique<CityCodeBlock>();
        const int result = bGetPrtCityCode(block.get());
        if (write(pipeFds[1], seen.data(), seen.size()) < 0)
            _exit(12);
        _exit(result == 0 ? 0 : 13);
    }
    close(pipeFds[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(seen, folder + "/city-pinyin.txt acess denied!");
}

} // namespace
