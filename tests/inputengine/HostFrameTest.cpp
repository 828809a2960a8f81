#include "ScreenDump.h"

#include "inputengine/FunctionCodes.h"
#include "inputengine/Kavlo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

using namespace inputengine;
using enginetest::RunKeys;
using enginetest::ScreenSetHolder;
using enginetest::ToString;

namespace {

const std::string kFixtures = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/inputengine";

// An annotated hex fixture: hex pairs, "quoted ASCII", "# comments", "@keys <script>" run
// before the frame.
struct Fixture {
    std::string keys;
    std::string frame;
};

Fixture ParseFixture(const std::string& text)
{
    Fixture f;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("@keys ", 0) == 0) {
            f.keys += line.substr(6);
            continue;
        }
        std::string hex;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#')
                break;
            if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                f.frame += testsupport::Hex(hex);
                hex.clear();
                f.frame += line.substr(i + 1, close - i - 1);
                i = close;
            } else {
                hex += line[i];
            }
        }
        f.frame += testsupport::Hex(hex);
    }
    return f;
}

std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
        if (entry.path().extension() == ".hex")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

int Paint(ScreenSet& set, const std::string& frame)
{
    return CtrlInputFrameFunc(&set, reinterpret_cast<const unsigned char*>(frame.data()),
                              int(frame.size()));
}

std::string Screen(const ScreenSet& set)
{
    return ToString(set) + "\nhistory " + std::to_string(set.state.historyCount) + "\n";
}

class HostFrameFixture : public testing::TestWithParam<std::string> {};

TEST_P(HostFrameFixture, PaintsTheExpectedScreen)
{
    const Fixture f = ParseFixture(testsupport::ReadFile(kFixtures + "/" + GetParam() + ".hex"));
    ScreenSetHolder set;
    auto frame = std::make_unique<TransmitFrame>();
    if (!f.keys.empty()) {
        ASSERT_EQ(RunKeys(*set, f.keys, frame.get(), EngineTables{}), 1);
    }
    ASSERT_EQ(Paint(*set, f.frame), 1);
    EXPECT_EQ(Screen(*set), testsupport::ReadFile(kFixtures + "/" + GetParam() + ".screen"));
}

INSTANTIATE_TEST_SUITE_P(Peers, HostFrameFixture, testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

std::string Frame(std::string_view text)
{
    return "\x02" + std::string(text) + "\x03";
}

// Fixtures that paint a host form (a screen with protected cells).
std::vector<std::string> FormFixtureNames()
{
    std::vector<std::string> forms;
    for (const std::string& name : FixtureNames()) {
        const Fixture f = ParseFixture(testsupport::ReadFile(kFixtures + "/" + name + ".hex"));
        ScreenSetHolder set;
        if (!f.keys.empty() || Paint(*set, f.frame) != 1)
            continue;
        if (std::any_of(std::begin(set->state.cellFlags), std::end(set->state.cellFlags),
                        [](uint16_t flags) { return flags & kCellProtected; }))
            forms.push_back(name);
    }
    return forms;
}

struct LineKey {
    const char* name;
    int32_t code;
};

void PrintTo(const LineKey& key, std::ostream* out) { *out << key.name; }

const LineKey kLineKeys[] = {
    {"DeleteLine", kDeleteLine},
    {"InsertLine", kInsertLine},
    {"DuplicateLine", kDuplicateLine},
    {"DuplicateLineInsert", kDuplicateLineInsert},
};

class FormLineKey : public testing::TestWithParam<std::tuple<std::string, LineKey>> {};

// On every row of a form, a line key refuses and leaves each protected cell's text and flag,
// and every other cell, as they were.
TEST_P(FormLineKey, KeepsEveryProtectedCell)
{
    const auto& [name, key] = GetParam();
    const Fixture f = ParseFixture(testsupport::ReadFile(kFixtures + "/" + name + ".hex"));
    ScreenSetHolder painted;
    ASSERT_EQ(Paint(*painted, f.frame), 1);
    for (int row = 0; row < kRows; ++row) {
        for (int column : {0, kColumns - 1}) {
            ScreenSetHolder set;
            std::memcpy(set.set, painted.set, sizeof(ScreenSet));
            set->state.cursor = row * kColumns + column;
            const std::string before = ToString(*set);
            KeyEvent event{};
            event.action = key.code;
            EXPECT_EQ(CtrlKeyFunc(set.set, &event, nullptr), 0) << "row " << row;
            for (int i = 0; i < kCells; ++i) {
                if (painted->state.cellFlags[i] & kCellProtected) {
                    ASSERT_EQ(set->text.cells[i], painted->text.cells[i])
                        << "row " << row << ": protected cell " << i / kColumns << ","
                        << i % kColumns << " changed";
                }
                ASSERT_EQ(set->state.cellFlags[i], painted->state.cellFlags[i])
                    << "row " << row << ": flag of cell " << i / kColumns << "," << i % kColumns;
            }
            EXPECT_EQ(ToString(*set), before) << "row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, FormLineKey,
                         testing::Combine(testing::ValuesIn(FormFixtureNames()),
                                          testing::ValuesIn(kLineKeys)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

TEST(HostFrame, LineKeysStillWorkBesideAFormsRows)
{
    // A reply painted over the top of a form leaves the form's protection below it; rows
    // above the first protected one keep their line keys.
    ScreenSetHolder set;
    ASSERT_EQ(Paint(*set, Frame("\x1b" "FA:__\r\n\r\n\r\nB:_")), 1);
    ASSERT_EQ(Paint(*set, Frame("ONE\r\nTWO")), 1);
    set->state.cursor = 0;
    EXPECT_EQ(RunKeys(*set, "{301}", nullptr, EngineTables{}), 0); // no row above
    set->state.cursor = kColumns;
    EXPECT_EQ(RunKeys(*set, "{301}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(std::string(set->text.cells + kColumns, 3), "ONE");
    EXPECT_EQ(RunKeys(*set, "{386}", nullptr, EngineTables{}), 0); // rows below are protected
}

TEST(HostFrame, FormFieldsTakeTypingAndProtectedCellsRefuseIt)
{
    ScreenSetHolder set;
    ASSERT_EQ(Paint(*set, Frame("\x1b" "FNAME:__ X")), 1);
    EXPECT_EQ(RunKeys(*set, "AB", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 7);
    EXPECT_EQ(RunKeys(*set, "C", nullptr, EngineTables{}), 0); // cell 7 is protected
    EXPECT_EQ(RunKeys(*set, "{309}{326}", nullptr, EngineTables{}), 0);
    EXPECT_EQ(RunKeys(*set, "{309}{325}", nullptr, EngineTables{}), 0);
    EXPECT_EQ(std::string(set->text.cells, 9), "NAME:AB X");
    // Erasing leaves the protected text alone.
    EXPECT_EQ(RunKeys(*set, "{309}{385}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(std::string(set->text.cells, 9), "NAME:   X");
}

TEST(HostFrame, TabOnAFormGoesFromFieldToField)
{
    ScreenSetHolder set;
    ASSERT_EQ(Paint(*set, Frame("\x1b" "FA:__ B:___\r\nC:_")), 1);
    EXPECT_EQ(set->state.cursor, 2);
    EXPECT_EQ(RunKeys(*set, "{321}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 7);
    EXPECT_EQ(RunKeys(*set, "{321}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 82);
    EXPECT_EQ(RunKeys(*set, "{321}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 2); // round to the first field
    EXPECT_EQ(RunKeys(*set, "{329}{322}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 2);
    EXPECT_EQ(RunKeys(*set, "{322}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->state.cursor, 82);
}

TEST(HostFrame, EraseAllKeepsAttributesAndClearScreenDropsThem)
{
    ScreenSetHolder set;
    ASSERT_EQ(Paint(*set, Frame("\x1c" "HOT\x1d")), 1);
    ASSERT_EQ(RunKeys(*set, "{382}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(ToString(*set), "00|\n00^ hhh\ncursor 0,0 overwrite lock 0");
    ASSERT_EQ(RunKeys(*set, "{383}", nullptr, EngineTables{}), 1);
    EXPECT_EQ(ToString(*set), "cursor 0,0 overwrite lock 0");
}

TEST(HostFrame, ClearedScreenPaintsFromRowZero)
{
    ScreenSetHolder set;
    auto frame = std::make_unique<TransmitFrame>();
    ASSERT_EQ(RunKeys(*set, "{372}{372}{331}PN{381}{390}{383}", frame.get(), EngineTables{}), 1);
    ASSERT_EQ(Paint(*set, Frame("PAGE 2")), 1);
    EXPECT_EQ(ToString(*set), "00|PAGE 2\ncursor 0,6 overwrite lock 0");
    // A second block goes on below the first.
    ASSERT_EQ(Paint(*set, Frame("MORE")), 1);
    EXPECT_EQ(ToString(*set), "00|PAGE 2\n01|MORE\ncursor 1,4 overwrite lock 0");
}

TEST(HostFrame, HistoryIsARingOf264Screens)
{
    ScreenSetHolder set;
    std::string page;
    for (int r = 0; r < kRows; ++r)
        page += "\r\n";
    for (int i = 0; i < kHistoryScreens + 2; ++i)
        ASSERT_EQ(Paint(*set, Frame("S" + std::to_string(i) + page)), 1);
    EXPECT_EQ(set->state.historyCount, kHistoryScreens);
    // Screen i went to slot i - 1 once screen i + 1 began; the oldest slots were reused.
    EXPECT_EQ(std::string(set->history.screens[0], 4), "S264");
    EXPECT_EQ(std::string(set->history.screens[1], 4), "S1  ");
    EXPECT_EQ(set->state.historyNext, 1);
    ASSERT_EQ(RunKeys(*set, "{303}", nullptr, EngineTables{}), 1); // CLEAR_ALL
    EXPECT_EQ(set->state.historyCount, 0);
}

TEST(HostFrame, MissingFrameIsRefusedAndEmptyOneUnlocks)
{
    ScreenSetHolder set;
    set->state.lockReasons = kLockAwaitingReply;
    EXPECT_EQ(CtrlInputFrameFunc(nullptr, reinterpret_cast<const unsigned char*>("\x02"), 1), 0);
    EXPECT_EQ(CtrlInputFrameFunc(set.set, nullptr, 1), 0);
    EXPECT_EQ(CtrlInputFrameFunc(set.set, reinterpret_cast<const unsigned char*>("\x02"), -1), 0);
    EXPECT_EQ(set->state.lockReasons, uint32_t(kLockAwaitingReply));
    EXPECT_EQ(CtrlInputFrameFunc(set.set, reinterpret_cast<const unsigned char*>(""), 0), 1);
    EXPECT_EQ(set->state.lockReasons, 0u);
}

TEST(HostFrame, WritesStayInsideTheScreenForAnyPaintRow)
{
    ScreenSetHolder set;
    set->state.paintRow = 60000; // whatever the document left there
    set->state.historyNext = -7;
    ASSERT_EQ(Paint(*set, Frame("X")), 1);
    EXPECT_EQ(ToString(*set), "00|X\ncursor 0,1 overwrite lock 0");
    EXPECT_EQ(set->state.historyCount, 1);
}

} // namespace
