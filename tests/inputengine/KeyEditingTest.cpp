/*
 * Checks how the input engine edits its screen, by playing key strings into a fresh screen set and
 * comparing a text dump of the result. The table cases go through RunKeys, which turns a string
 * into key events, and ToString, which writes cells, cursor, typing mode and keyboard lock as one
 * string. The single tests set up state by hand that typing alone would not produce, or call the
 * engine's functions directly. One test ties command names to the numeric codes that the key
 * strings use, so a renumbered command shows up there as well as in the table.
 */
#include "ScreenDump.h"

#include "inputengine/FunctionCodes.h"
#include "inputengine/Kavlo.h"

#include <gtest/gtest.h>

#include <set>

using namespace inputengine;
using enginetest::RunKeys;
using enginetest::ScreenSetHolder;
using enginetest::ToString;

namespace {

struct KeyCase {
    const char* name;
    // Plain characters are typed as text, {n} presses the function with code n, and [hex] gives
    // raw bytes, as in [81 40]. A run of text is taken or refused as a whole: "A[B0]" leaves even
    // the A untyped.
    std::string keys;
    // Rows come first as "row|text", then the cursor as row,column with mode and lock. Empty rows
    // below the last used one are left out, but one between used rows stays, as "01|" in
    // InsertLine. A Chinese character takes two columns, so 中文 leaves the cursor at 0,4.
    std::string screen;
    // Speaks for the last event only. In {331}AV{381}B it is 0 because the lock that {381} sets
    // refuses the B, while the cells still show what was typed before.
    int lastResult;
};

class KeyEditing : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEditing, ScreenAfterKeys)
{
    ScreenSetHolder set;
    // Some cases press the transmit key, so every case gets a frame. The later tests pass nullptr
    // because they never transmit.
    auto frame = std::make_unique<TransmitFrame>();
    // The empty tables are part of what is expected: [81 40] and {340} are refused here for want
    // of a table. A mismatch does not stop the test, so the dump is compared as well.
    EXPECT_EQ(RunKeys(*set, GetParam().keys, frame.get(), EngineTables{}), GetParam().lastResult);
    EXPECT_EQ(ToString(*set), GetParam().screen);
}

const std::string k80(80, 'x');

// Two cases traced. EraseToScreenEnd types AB, CD and EF on rows 0 to 2, which leaves the cursor
// at 2,2; {332} goes up to 1,2, {323} to 1,0 and {329} to 1,1, so {385} keeps only the C of row 1
// and clears row 2. NextTabStop has marks in columns 0 and 3; from home the first {321} lands on
// column 1 and the second on column 4, because a stop is the cell after its mark, not the mark
// itself.
INSTANTIATE_TEST_SUITE_P(Engine, KeyEditing, testing::Values(
    KeyCase{"TypedAscii", "AV PEK", "00|AV PEK\ncursor 0,6 overwrite lock 0", 1},
    KeyCase{"SoeMarkAndCursorToColumn1", "{331}", "00|<SOE>\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"TabStopMark", "AB{330}", "00|AB<TAB>\ncursor 0,3 overwrite lock 0", 1},
    KeyCase{"ReturnToNextRow", "AB{372}C", "00|AB\n01|C\ncursor 1,1 overwrite lock 0", 1},
    KeyCase{"ReturnOnLastRowWraps", "{332}{372}", "cursor 0,0 overwrite lock 0", 1},
    KeyCase{"CarriageReturnToColumn0", "ABC{371}X", "00|XBC\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"OverwriteReplaces", "ABC{323}X", "00|XBC\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"InsertShiftsRight", "ABC{323}{327}X", "00|XABC\ncursor 0,1 insert lock 0", 1},
    KeyCase{"InsertRefusedWhenRowFull", k80 + "{309}{327}A",
            ("00|" + k80 + "\ncursor 0,0 insert lock 0"), 0},
    KeyCase{"TypingPastRowEndGoesOn", k80 + "Y", ("00|" + k80 + "\n01|Y\ncursor 1,1 overwrite lock 0"), 1},
    KeyCase{"BackspaceBlanksInOverwrite", "ABC{328}{326}", "00|A C\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"BackspaceDeletesInInsert", "ABC{328}{327}{326}", "00|AC\ncursor 0,1 insert lock 0", 1},
    KeyCase{"BackspaceAtHomeRefused", "{326}", "cursor 0,0 overwrite lock 0", 0},
    KeyCase{"DeleteCharPullsLeft", "ABC{323}{325}", "00|BC\ncursor 0,0 overwrite lock 0", 1},
    KeyCase{"PairTypedWhole", "中文", "00|中文\ncursor 0,4 overwrite lock 0", 1},
    KeyCase{"LeftStepsOverPair", "中文{328}", "00|中文\ncursor 0,2 overwrite lock 0", 1},
    KeyCase{"BackspaceBlanksWholePair", "中文{328}{326}", "00|  文\ncursor 0,0 overwrite lock 0", 1},
    KeyCase{"DeleteRemovesWholePair", "中文{323}{325}", "00|文\ncursor 0,0 overwrite lock 0", 1},
    KeyCase{"OverwritingLeadBlanksTrail", "中{323}A", "00|A\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"OverwritingBlanksNextPairHalf", "A中{323}文", "00|文\ncursor 0,2 overwrite lock 0", 1},
    KeyCase{"PairDoesNotSplitAtRowEnd", std::string(79, 'x') + "中",
            ("00|" + std::string(79, 'x') + "\n01|中\ncursor 1,2 overwrite lock 0"), 1},
    KeyCase{"HalfPairRefused", "A[B0]", "cursor 0,0 overwrite lock 0", 0},
    KeyCase{"ControlByteRefused", "A[0D]B", "cursor 0,0 overwrite lock 0", 0},
    KeyCase{"SymbolRowRefused", "A，", "cursor 0,0 overwrite lock 0", 0},
    KeyCase{"Gbk3RefusedWithoutTable", "[81 40]", "cursor 0,0 overwrite lock 0", 0},
    KeyCase{"EraseToLineEnd", "ABCDEF{328}{328}{328}{304}", "00|ABC\ncursor 0,3 overwrite lock 0", 1},
    KeyCase{"EraseToScreenEnd", "AB{372}CD{372}EF{332}{323}{329}{385}",
            "00|AB\n01|C\ncursor 1,1 overwrite lock 0", 1},
    KeyCase{"EraseWholeLine", "AB{372}CD{305}", "00|AB\ncursor 1,0 overwrite lock 0", 1},
    KeyCase{"ClearScreen", "AB{372}CD{383}", "cursor 0,0 overwrite lock 0", 1},
    KeyCase{"EraseAllKeepingAttributes", "AB{382}", "cursor 0,0 overwrite lock 0", 1},
    KeyCase{"DeleteLineMovesRowsUp", "A{372}B{372}C{332}{386}", "00|A\n01|C\ncursor 1,0 overwrite lock 0", 1},
    KeyCase{"InsertLine", "A{372}B{306}", "00|A\n01|\n02|B\ncursor 1,0 overwrite lock 0", 1},
    KeyCase{"DuplicateLine", "AB{372}{301}", "00|AB\n01|AB\ncursor 1,0 overwrite lock 0", 1},
    KeyCase{"DuplicateLineInsert", "AB{372}C{332}{302}", "00|AB\n01|AB\n02|C\ncursor 1,1 overwrite lock 0", 1},
    KeyCase{"NextTabStop", "{330}AB{330}CD{309}{321}{321}", "00|<TAB>AB<TAB>CD\ncursor 0,4 overwrite lock 0", 1},
    KeyCase{"PriorTabStopToFieldStart", "{330}AB{330}CD{322}", "00|<TAB>AB<TAB>CD\ncursor 0,4 overwrite lock 0", 1},
    KeyCase{"PriorTabStopFromFieldStart", "{330}AB{330}CD{322}{322}", "00|<TAB>AB<TAB>CD\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"NextTabStopWrapsRound", "{330}AB{321}", "00|<TAB>AB\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"NoTabStopRefused", "AB{321}", "00|AB\ncursor 0,2 overwrite lock 0", 0},
    KeyCase{"LeftFromHomeWraps", "{328}", "cursor 23,79 overwrite lock 0", 1},
    KeyCase{"UpFromTopWraps", "{332}", "cursor 23,0 overwrite lock 0", 1},
    KeyCase{"DownLandsOnPairStart", "A中{372}XX{332}", "00|A中\n01|XX\ncursor 0,1 overwrite lock 0", 1},
    KeyCase{"LineEnd", "AB  C{323}{324}", "00|AB  C\ncursor 0,5 overwrite lock 0", 1},
    KeyCase{"ScreenEnd", "AB{372}{372}CD{309}{308}", "00|AB\n01|\n02|CD\ncursor 2,2 overwrite lock 0", 1},
    KeyCase{"TransmitLocksKeys", "{331}AV{381}B", "00|<SOE>AV\ncursor 0,3 overwrite lock 1", 0},
    KeyCase{"UnlockLetsKeysIn", "{331}AV{381}{390}B", "00|<SOE>AVB\ncursor 0,4 overwrite lock 0", 1},
    KeyCase{"ViewFunctionRefused", "A{334}", "00|A\ncursor 0,1 overwrite lock 0", 0},
    KeyCase{"UnknownCodeRefused", "A{999}", "00|A\ncursor 0,1 overwrite lock 0", 0},
    KeyCase{"CityNameWithoutTableRefused", "PEK{340}", "00|PEK\ncursor 0,3 overwrite lock 0", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyEditingState, CursorSetMidPairIsTakenToThePairStart)
{
    ScreenSetHolder set;
    RunKeys(*set, "中", nullptr, EngineTables{});
    set->state.cursor = 1; // the document may set any cell
    // The pair fills cells 0 and 1, so the cursor stands on its trail byte. The A has to replace
    // the pair from cell 0; written at cell 1 it would leave a lone lead byte and put the cursor
    // at 2.
    EXPECT_EQ(RunKeys(*set, "A", nullptr, EngineTables{}), 1);
    EXPECT_EQ(ToString(*set), "00|A\ncursor 0,1 overwrite lock 0");
}

TEST(KeyEditingState, ExportsRefuseMissingRecords)
{
    ScreenSetHolder set;
    KeyEvent key{};
    key.action = kGoRight;
    EXPECT_EQ(CtrlKeyFunc(nullptr, &key, nullptr), 0);
    EXPECT_EQ(CtrlKeyFunc(set.set, nullptr, nullptr), 0);
    // The frame may be null for a key that sends nothing. This is the one accepted call of the
    // test, and it moves the cursor from 0 to 1.
    EXPECT_EQ(CtrlKeyFunc(set.set, &key, nullptr), 1);
    key.action = kActionText;
    // Both lengths lie just outside what the text array can hold, one below zero and one past its
    // end. They must be refused before any byte of the text is used.
    key.length = -1;
    EXPECT_EQ(CtrlKeyFunc(set.set, &key, nullptr), 0);
    key.length = kKeyTextSize + 1;
    EXPECT_EQ(CtrlKeyFunc(set.set, &key, nullptr), 0);
    // Still 1, so none of the refused calls moved the cursor.
    EXPECT_EQ(set->state.cursor, 1);
}

TEST(FunctionCodeTable, NamesAndCodesAgree)
{
    // The function map's command list, in its order, takes the free codes from 301 up.
    const char* names[] = {"DUPLICATE_LINE", "DUPLICATE_LINE_INSERT", "CLEAR_SCREEN", "CLEAR_ALL",
        "ERASE_TO_LINEEND", "ERASE_TO_SCREENEND", "ERASE_WHOLELINE", "INSERT_LINE", "MESSAGE_WAIT",
        "RETURN", "GO_SCREEN_END", "GO_SCREEN_HOME", "SET_SOE", "SET_TABSTOP", "XMIT",
        "KEYBOARD_UNLOCK", "RECENTKEY_PRIOR", "RECENTKEY_NEXT", "SELECT_TO_END", "SELECT_TO_HOME",
        "SELECT_LEFT_CHAR", "SELECT_RIGHT_CHAR", "SELECT_LINE_UP", "SELECT_LINE_DOWN", "SELECT_ALL",
        "PRIOR_PAGE", "NEXT_PAGE", "GO_TO_NEXT_TABSTOP", "GO_TO_PRIOR_TABSTOP", "GO_TO_LINE_HOME",
        "GO_TO_LINE_END", "DELETE_A_CHAR", "BACKSPACE", "INSERT", "GO_LEFT", "GO_RIGHT", "GO_UP",
        "GO_DOWN", "TEXT_COPY", "TEXT_PASTE", "TEXT_CUT", "FIND_STRING", "UNDO", "REDO", "CITY_NAME"};
    // These commands have codes of their own that do not follow the order of the list. The loop
    // checks only that their names are known and does not advance the counter for them.
    const std::set<int32_t> fixed = {kSetTabStop, kSetSoe, kReturn, kXmit, kClearScreen,
                                     kEraseToScreenEnd, kKeyboardUnlock};
    int32_t next = kFirstFunctionCode;
    for (const char* name : names) {
        const auto code = FunctionCodeByName(name);
        ASSERT_TRUE(code.has_value()) << name;
        if (fixed.count(*code))
            continue;
        // The two codes are neighbours, 330 and 331, which is why this is a loop and not a single
        // test. GO_RIGHT gets 329, so GO_UP, the next name, must get 332. The other fixed codes
        // lie above the end of the run, which closes with CITY_NAME at 340.
        while (next == kSetTabStop || next == kSetSoe)
            ++next;
        EXPECT_EQ(*code, next) << name;
        ++next;
    }
    // Names are matched without regard to case, and several names may share one code. The way back
    // from a code has to give the main name, not the alias ERASE_ALL_INCLUDEATTRIB.
    EXPECT_EQ(FunctionCodeByName("clear_screen"), kClearScreen);
    EXPECT_EQ(FunctionCodeByName("ERASE_ALL_INCLUDEATTRIB"), kClearScreen);
    EXPECT_EQ(FunctionCodeByName("SCREEN_HOME"), kGoScreenHome);
    EXPECT_EQ(FunctionCodeByName("SCREEN_END"), kGoScreenEnd);
    EXPECT_EQ(std::string(FindFunctionCode(kClearScreen)->name), "CLEAR_SCREEN");
    for (const FunctionCode& f : kFunctionCodes)
        EXPECT_TRUE(f.code >= kFirstFunctionCode && f.code <= kLastFunctionCode) << f.name;
}

} // namespace

namespace {

TEST(KeyEditingState, TypingOnTheLastCellGoesOnAtHome)
{
    ScreenSetHolder set;
    // Left from home wraps to row 23, column 79, the last cell. The A goes there, the cursor wraps
    // to cell 0 and takes the B, and ends at 1.
    ASSERT_EQ(RunKeys(*set, "{328}AB", nullptr, EngineTables{}), 1);
    EXPECT_EQ(set->text.cells[kCells - 1], 'A');
    EXPECT_EQ(set->text.cells[0], 'B');
    EXPECT_EQ(set->state.cursor, 1);
}

} // namespace

namespace {

// The document owns the records: a screen it restores may put a character across a field
// end that an earlier form left. Keys must stay inside the field, and never crash.
struct SplitFieldCase {
    const char* name;
    int32_t action;
    int insertMode;
    // 0 in each case: the key is refused whole, since carrying it out would change a cell outside
    // the field.
    int result;
    const char* screen;
};

class PairAcrossFieldEnd : public testing::TestWithParam<SplitFieldCase> {};

TEST_P(PairAcrossFieldEnd, StaysInsideTheField)
{
    ScreenSetHolder set;
    ASSERT_EQ(RunKeys(*set, "A中", nullptr, EngineTables{}), 1);
    set->state.cellFlags[2] = kCellProtected; // the trail of the pair at 1
    // The A is in cell 0 and the pair in cells 1 and 2. Backspace works on the character before
    // the cursor, so it starts at 3; the other actions start on the lead at 1. Either way the key
    // meets a pair whose second half is protected.
    set->state.cursor = GetParam().action == kBackspace ? 3 : 1;
    set->state.insertMode = GetParam().insertMode;
    KeyEvent key{};
    key.action = GetParam().action;
    key.text[0] = 'X';
    key.length = 1;
    // The dump must show the pair intact, the "p" flag still under column 2 and the cursor where
    // it was put. Half a deletion would leave a lone byte in the field.
    EXPECT_EQ(ApplyKeyEvent(*set, key, nullptr, EngineTables{}), GetParam().result);
    EXPECT_EQ(ToString(*set), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Engine, PairAcrossFieldEnd, testing::Values(
    SplitFieldCase{"Delete", kDeleteAChar, 0, 0, "00|A中\n00^  p\ncursor 0,1 overwrite lock 0"},
    SplitFieldCase{"DeleteInsert", kDeleteAChar, 1, 0, "00|A中\n00^  p\ncursor 0,1 insert lock 0"},
    SplitFieldCase{"BackspaceOverwrite", kBackspace, 0, 0, "00|A中\n00^  p\ncursor 0,3 overwrite lock 0"},
    SplitFieldCase{"BackspaceInsert", kBackspace, 1, 0, "00|A中\n00^  p\ncursor 0,3 insert lock 0"},
    SplitFieldCase{"OverwriteLead", kActionText, 0, 0, "00|A中\n00^  p\ncursor 0,1 overwrite lock 0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
