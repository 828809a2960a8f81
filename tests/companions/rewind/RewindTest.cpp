// Rewind's call scripts, run through its exports: what the terminal gets back after each call.
#include "RewindScript.h"

#include "companions/rewind/Rewind.h"
#include "platform/Module.h"
#include "platform/Notice.h"

#include <gtest/gtest.h>


namespace {

struct ScriptCase {
    const char* name;
    std::vector<std::string> calls;
    const char* rows;
};

class Script : public testing::TestWithParam<ScriptCase> {};

TEST_P(Script, RowsAfterEachCall)
{
    const std::string rows = rewindtest::RunScript(GetParam().calls);
    EXPECT_EQ(rows, GetParam().rows);
}

const ScriptCase kScripts[] = {
    {"TypedABUndoneAndRedone",
     {"init 1 0 0 2", "char 1 0 0 'A'", "char 1 0 1 'B'", "undo", "undo", "undo", "redo", "redo",
      "redo"},
     R"(> init 1 0 0 2
x0 ||
x1 ||
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 0 'A'
x0 |A|
x1 ||
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> char 1 0 1 'B'
x0 |AB|
x1 ||
rec 1,0,2 undo 1 redo 0 e4/1 u1/1
> undo
= 0 pos 1,0,1 out text attributes lines
x0 |A|
x1 ||
rec 1,0,1 undo 1 redo 1 e3/2 u1/1
> undo
= 0 pos 1,0,0 out text attributes lines
x0 ||
x1 ||
rec 1,0,0 undo 0 redo 1 e1/3 u1/1
> undo
= 1 pos 9,9,9 out none
x0 ||
x1 ||
rec 1,0,0 undo 0 redo 1 e1/3 u1/1
> redo
= 0 pos 1,0,1 out text attributes lines
x0 |A|
x1 ||
rec 1,0,1 undo 1 redo 1 e3/2 u1/1
> redo
= 0 pos 1,0,2 out text attributes lines
x0 |AB|
x1 ||
rec 1,0,2 undo 1 redo 0 e4/1 u1/1
> redo
= 1 pos 9,9,9 out none
x0 |AB|
x1 ||
rec 1,0,2 undo 1 redo 0 e4/1 u1/1
)"},
    {"TypedABThenWorkOnTheScreen",
     {"init 0 5 0 2 '' 'HOST'", "char 1 0 0 'A'", "char 1 0 1 'B'", "work 0 3 0 'REPLY'", "undo",
      "undo", "undo", "undo", "redo", "redo", "redo", "redo"},
     R"(> init 0 5 0 2 '' 'HOST'
x0 ||
x1 ||
t0 |HOST|
rec 0,5,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 0 'A'
x0 |A|
x1 ||
t0 |HOST|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> char 1 0 1 'B'
x0 |AB|
x1 ||
t0 |HOST|
rec 1,0,2 undo 1 redo 0 e4/1 u1/1
> work 0 3 0 'REPLY'
x0 |AB|
x1 ||
t0 |REPLY|
rec 1,0,2 undo 1 redo 0 e4/1 u3/1
> undo
= 0 pos 1,0,2 out text attributes lines
x0 |AB|
x1 ||
t0 |HOST|
rec 1,0,2 undo 1 redo 1 e4/1 u1/2
> undo
= 0 pos 1,0,1 out text attributes lines
x0 |A|
x1 ||
t0 |HOST|
rec 1,0,1 undo 1 redo 1 e3/2 u1/2
> undo
= 0 pos 0,5,0 out text attributes lines
x0 ||
x1 ||
t0 |HOST|
rec 0,5,0 undo 0 redo 1 e1/3 u1/2
> undo
= 1 pos 9,9,9 out none
x0 ||
x1 ||
t0 |HOST|
rec 0,5,0 undo 0 redo 1 e1/3 u1/2
> redo
= 0 pos 1,0,1 out text attributes lines
x0 |A|
x1 ||
t0 |HOST|
rec 1,0,1 undo 1 redo 1 e3/2 u1/2
> redo
= 0 pos 1,0,2 out text attributes lines
x0 |AB|
x1 ||
t0 |HOST|
rec 1,0,2 undo 1 redo 1 e4/1 u1/2
> redo
= 0 pos 0,3,0 out text attributes lines
x0 |AB|
x1 ||
t0 |REPLY|
rec 1,0,2 undo 1 redo 0 e4/1 u3/1
> redo
= 1 pos 9,9,9 out none
x0 |AB|
x1 ||
t0 |REPLY|
rec 1,0,2 undo 1 redo 0 e4/1 u3/1
)"},
    {"TypingAtTheLastColumnOfTheLastRowWraps",
     {"init 1 1 79 2", "char 1 1 79 'Z'", "char 0x101 0 0 'Y'", "undo"},
     R"(> init 1 1 79 2
x0 ||
x1 ||
rec 1,1,79 undo 0 redo 0 e1/1 u1/1
> char 1 1 79 'Z'
x0 ||
x1 |@79:Z|
rec 1,0,0 undo 1 redo 0 e3/1 u1/1
> char 0x101 0 0 'Y'
x0 |Y|
x1 |@79:Z|
rec 1i,0,1 undo 1 redo 0 e4/1 u1/1
> undo
= 0 pos 1,0,0 out text attributes lines
x0 ||
x1 |@79:Z|
rec 1,0,0 undo 1 redo 1 e3/2 u1/1
)"},
    {"LeadByteAtColumn79GoesToTheNextRow",
     {"init 1 0 0 3 '|xxxxxx'", "string 1 0 78 'a你好'", "string 0x101 1 0 '中'",
      "string 1 2 78 'ab\\r\\ncd'", "string 1 2 0 'ef\\r\\ngh'", "undo"},
     R"(> init 1 0 0 3 '|xxxxxx'
x0 ||
x1 |xxxxxx|
x2 ||
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> string 1 0 78 'a你好'
x0 |@78:a|
x1 |你好xx|
x2 ||
rec 1,1,4 undo 1 redo 0 e3/1 u1/1
> string 0x101 1 0 '中'
x0 |@78:a|
x1 |中你好xx|
x2 ||
rec 1i,1,2 undo 1 redo 0 e4/1 u1/1
> string 1 2 78 'ab\r\ncd'
x0 |cd                                                                            a|
x1 |中你好xx|
x2 |@78:ab|
rec 1,0,2 undo 1 redo 0 e5/1 u1/1
> string 1 2 0 'ef\r\ngh'
x0 |gh                                                                            a|
x1 |中你好xx|
x2 |ef                                                                            ab|
rec 1,0,2 undo 1 redo 0 e6/1 u1/1
> undo
= 0 pos 1,0,2 out text attributes lines
x0 |cd                                                                            a|
x1 |中你好xx|
x2 |@78:ab|
rec 1,0,2 undo 1 redo 1 e5/2 u1/1
)"},
    {"BackspaceAtTheFirstColumn",
     {"init 1 0 0 2 'x|@78:你'", "del 1 0 0 0", "del 1 1 78 0", "string 1 1 78 'pq'", "del 1 0 0 0"},
     R"(> init 1 0 0 2 'x|@78:你'
x0 |x|
x1 |@78:你|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> del 1 0 0 0
x0 |x|
x1 ||
rec 1,1,78 undo 1 redo 0 e3/1 u1/1
> del 1 1 78 0
x0 |x|
x1 ||
rec 1,1,77 undo 1 redo 0 e4/1 u1/1
> string 1 1 78 'pq'
x0 |x|
x1 |@78:pq|
rec 1,0,0 undo 1 redo 0 e5/1 u1/1
> del 1 0 0 0
x0 |x|
x1 |@78:p|
rec 1,1,79 undo 1 redo 0 e6/1 u1/1
)"},
    {"HundredOfHundredAndTwentyEditsKept",
     {"init 1 0 0 1", "repeat 120 char 0x101 0 0 'x'", "repeat 99 undo", "undo", "repeat 99 redo", "redo"},
     R"(> init 1 0 0 1
x0 ||
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> repeat 120 char 0x101 0 0 'x'
x0 |xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|
rec 1i,0,1 undo 1 redo 0 e100/1 u1/1
> repeat 99 undo
= 0 pos 1i,0,1 out text attributes lines
x0 |xxxxxxxxxxxxxxxxxxxxx|
rec 1i,0,1 undo 0 redo 1 e1/100 u1/1
> undo
= 1 pos 9,9,9 out none
x0 |xxxxxxxxxxxxxxxxxxxxx|
rec 1i,0,1 undo 0 redo 1 e1/100 u1/1
> repeat 99 redo
= 0 pos 1i,0,1 out text attributes lines
x0 |xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|
rec 1i,0,1 undo 1 redo 0 e100/1 u1/1
> redo
= 1 pos 9,9,9 out none
x0 |xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|
rec 1i,0,1 undo 1 redo 0 e100/1 u1/1
)"},
    {"MessagesChangeNothing",
     {"init 1 0 0 2 'ab|cd'", "char 1 0 80 'x'", "char 1 2 0 'x'", "char 0 24 0 'x'", "char 1 -1 0 'x'",
      "del 1 0 80 1", "range 0 0 0 1 0 1", "range 1 0 0 1 0 80", "string 2 0 0 'x'", "key 99", "can", "undo",
      "redo", "char 1 0 0 'x'", "work 0 0 0 'X'", "close", "newid 99 7"},
     R"(> init 1 0 0 2 'ab|cd'
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 80 'x'
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e2/1 u1/1
> char 1 2 0 'x'
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e3/1 u1/1
> char 0 24 0 'x'
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e4/1 u1/1
> char 1 -1 0 'x'
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e5/1 u1/1
> del 1 0 80 1
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e6/1 u1/1
> range 0 0 0 1 0 1
! Rewind: Please delete charactors in one area at once!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e7/1 u1/1
> range 1 0 0 1 0 80
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e8/1 u1/1
> string 2 0 0 'x'
! Rewind: Position error!
x0 |ab|
x1 |cd|
rec 1,0,0 undo 0 redo 0 e9/1 u1/1
> key 99
no records
> can
! Rewind: No such session record!
! Rewind: No such session record!
= undo 0 redo 0
no records
> undo
! Rewind: No such session record!
= 1 pos 9,9,9 out none
no records
> redo
! Rewind: No such session record!
= 1 pos 9,9,9 out none
no records
> char 1 0 0 'x'
! Rewind: No such session record!
no records
> work 0 0 0 'X'
! Rewind: No such session record!
no records
> close
! Rewind: No such session record!
no records
> newid 99 7
! Rewind: No such session record!
no records
)"},
    {"OverwriteAndInsertOverDoubleByteText",
     {"init 1 0 0 1 '你好@'", "char 1 0 0 'a'", "char 0x101 0 0 'b'", "init 1 0 0 1 '@78:好'",
      "char 0x101 0 0 'c'", "char 1 0 79 'd'", "init 1 0 0 1 '@78:a好'", "char 1 0 79 'e'"},
     R"(> init 1 0 0 1 '你好@'
x0 |你好@|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 0 'a'
x0 |a好@|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> char 0x101 0 0 'b'
x0 |ba好@|
rec 1i,0,1 undo 1 redo 0 e4/1 u1/1
> init 1 0 0 1 '@78:好'
x0 |@78:好|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 0x101 0 0 'c'
x0 |c|
rec 1i,0,1 undo 1 redo 0 e3/1 u1/1
> char 1 0 79 'd'
x0 |c                                                                              d|
rec 1,0,0 undo 1 redo 0 e4/1 u1/1
> init 1 0 0 1 '@78:a好'
x0 |@78:a�|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 79 'e'
x0 |@78:ae|
rec 1,0,0 undo 1 redo 0 e3/1 u1/1
)"},
    {"DeleteCharAtAndBeforeTheCursor",
     {"init 1 0 0 1 '你a好b'", "del 1 0 0 1", "del 1 0 1 1", "del 1 0 1 0", "init 1 0 0 1 '你b'",
      "del 1 0 2 0", "init 1 0 0 1 '你b'", "del 1 0 1 0", "init 1 0 0 1 '@76:好cd'", "del 1 0 79 1",
      "del 1 0 78 0"},
     R"(> init 1 0 0 1 '你a好b'
x0 |你a好b|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> del 1 0 0 1
x0 |a好b|
rec 1,0,0 undo 1 redo 0 e3/1 u1/1
> del 1 0 1 1
x0 |ab|
rec 1,0,1 undo 1 redo 0 e4/1 u1/1
> del 1 0 1 0
x0 |b|
rec 1,0,0 undo 1 redo 0 e5/1 u1/1
> init 1 0 0 1 '你b'
x0 |你b|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> del 1 0 2 0
x0 |b|
rec 1,0,0 undo 1 redo 0 e3/1 u1/1
> init 1 0 0 1 '你b'
x0 |你b|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> del 1 0 1 0
x0 |鉨|
rec 1,0,0 undo 1 redo 0 e3/1 u1/1
> init 1 0 0 1 '@76:好cd'
x0 |@76:好cd|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> del 1 0 79 1
x0 |@76:好cd|
rec 1,0,79 undo 1 redo 0 e3/1 u1/1
> del 1 0 78 0
x0 |@76:cd|
rec 1,0,76 undo 1 redo 0 e4/1 u1/1
)"},
    {"DeleteRangesOfWholeCharacters",
     {"init 1 0 0 1 'ab你好cd'", "range 1 0 3 1 0 4", "undo", "range 1 0 6 1 0 2", "init 1 0 0 2 '@70:012345678好|next'", "range 1 0 70 1 0 79"},
     R"(> init 1 0 0 1 'ab你好cd'
x0 |ab你好cd|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> range 1 0 3 1 0 4
x0 |abcd|
rec 1,0,5 undo 1 redo 0 e3/1 u1/1
> undo
= 0 pos 1,0,0 out text attributes lines
x0 |ab你好cd|
rec 1,0,0 undo 0 redo 1 e1/2 u1/1
> range 1 0 6 1 0 2
x0 |abd|
rec 1,0,6 undo 1 redo 1 e3/2 u1/1
> init 1 0 0 2 '@70:012345678好|next'
x0 |@70:012345678�|
x1 |next|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> range 1 0 70 1 0 79
x0 ||
x1 |next|
rec 1,0,79 undo 1 redo 0 e3/1 u1/1
)"},
    {"DeleteRangeOverRows",
     {"init 1 0 0 4 'aaaa|bbbb|cc你好|dddd'", "range 1 0 2 1 2 3", "undo", "range 1 2 5 1 0 1",
      "range 0 0 0 0 1 5", "undo"},
     R"(> init 1 0 0 4 'aaaa|bbbb|cc你好|dddd'
x0 |aaaa|
x1 |bbbb|
x2 |cc你好|
x3 |dddd|
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> range 1 0 2 1 2 3
x0 |aa|
x1 |好|
x2 |dddd|
x3 ||
rec 1,2,3 undo 1 redo 0 e3/1 u1/1
> undo
= 0 pos 1,0,0 out text attributes lines
x0 |aaaa|
x1 |bbbb|
x2 |cc你好|
x3 |dddd|
rec 1,0,0 undo 0 redo 1 e1/2 u1/1
> range 1 2 5 1 0 1
x0 |a|
x1 ||
x2 |dddd|
x3 ||
rec 1,2,5 undo 1 redo 1 e3/2 u1/1
> range 0 0 0 0 1 5
x0 |a|
x1 ||
x2 |dddd|
x3 ||
rec 0,1,5 undo 1 redo 1 e4/2 u1/1
> undo
= 0 pos 1,0,1 out text attributes lines
x0 |a|
x1 ||
x2 |dddd|
x3 ||
rec 1,2,5 undo 1 redo 1 e3/3 u1/1
)"},
    {"NewKeyTakesEveryRecordOrNone",
     {"init 1 0 0 1", "char 1 0 0 'A'", "key 8", "init 1 0 0 1", "key 7", "newid 7 8", "newid 7 9",
      "key 9", "undo", "newid 9 9", "close", "can"},
     R"(> init 1 0 0 1
x0 ||
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> char 1 0 0 'A'
x0 |A|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> key 8
no records
> init 1 0 0 1
x0 ||
rec 1,0,0 undo 0 redo 0 e1/1 u1/1
> key 7
x0 |A|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> newid 7 8
! Rewind: No such session record!
x0 |A|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> newid 7 9
no records
> key 9
x0 |A|
rec 1,0,1 undo 1 redo 0 e3/1 u1/1
> undo
= 0 pos 1,0,0 out text attributes lines
x0 ||
rec 1,0,0 undo 0 redo 1 e1/2 u1/1
> newid 9 9
! Rewind: No such session record!
x0 ||
rec 1,0,0 undo 0 redo 1 e1/2 u1/1
> close
no records
> can
! Rewind: No such session record!
! Rewind: No such session record!
= undo 0 redo 0
no records
)"},
};

INSTANTIATE_TEST_SUITE_P(Rewind, Script, testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// The shared library itself, loaded by name as the terminal binds it: its exports work
// on its own store and its messages reach the program's notice sink.
TEST(Rewind, LibraryBoundByName)
{
    platform::Module library("Rewind");
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    auto* init = library.Get<decltype(InitTextData)>("InitTextData");
    auto* input = library.Get<decltype(InputChar)>("InputChar");
    auto* undo = library.Get<decltype(Undo)>("Undo");
    auto* canUndo = library.Get<decltype(CanUndo)>("CanUndo");
    auto* close = library.Get<decltype(CloseUndo)>("CloseUndo");
    auto* free = library.Get<decltype(FreeRewindBlock)>("FreeRewindBlock");
    ASSERT_TRUE(init && input && undo && canUndo && close && free);
    std::vector<std::string> notices;
    platform::SetNoticeSink([&](std::string_view text, std::string_view caption) {
        notices.push_back(std::string(caption) + ": " + std::string(text));
    });

    std::string screen(1920, ' '), attributes(1920, 0), lines(80, '.');
    RewindTextBuffers state{screen.data(), attributes.data(), lines.data(), 1};
    init(3, 1, 0, 0, &state);
    input(3, 1, 0, 0, 'A');
    EXPECT_TRUE(canUndo(3));
    RewindTextBuffers out{};
    int position[3] = {9, 9, 9};
    EXPECT_EQ(undo(3, &out, position), 0);
    ASSERT_NE(out.extraLines, nullptr);
    EXPECT_EQ(std::string(out.extraLines, 80), lines);
    EXPECT_EQ(out.n, 1);
    EXPECT_EQ(std::vector<int>(position, position + 3), (std::vector<int>{1, 0, 0}));
    free(out.text);
    free(out.attributes);
    free(out.extraLines);
    close(3);
    EXPECT_FALSE(canUndo(3));
    platform::SetNoticeSink({});
    EXPECT_EQ(notices, std::vector<std::string>{"Rewind: No such session record!"});
}

} // namespace
