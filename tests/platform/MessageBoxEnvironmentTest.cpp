#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using testsupport::Hex;

namespace {

// The test support ends the process-wide script after each case, so each starts afresh.
TEST(MessageBoxEnvironment, AnswersInOrderAndLogsEachBox)
{
    const std::string log = testsupport::TempRoot() + "/boxes.log";
    setenv("KAVLO_MESSAGEBOX_ANSWERS", "2,1", 1);
    setenv("KAVLO_MESSAGEBOX_LOG", log.c_str(), 1);
    ASSERT_TRUE(StartMessageBoxScriptFromEnvironment());

    int answer = -1;
    ASSERT_TRUE(AnswerFromMessageBoxScript(Hex("B9 D8 B1 D5") + "\n\tx\\", "Kavlo 3",
                                           MB_OKCANCEL | MB_ICONQUESTION, answer));
    EXPECT_EQ(answer, IDCANCEL);
    ASSERT_TRUE(AnswerFromMessageBoxScript("second", "c", MB_OK, answer));
    EXPECT_EQ(answer, IDOK);
    ASSERT_TRUE(AnswerFromMessageBoxScript("third", "c", MB_OK, answer));
    EXPECT_EQ(answer, IDNOANSWER);  // the queue ran dry: recorded, never blocks
    EXPECT_EQ(testsupport::ReadFile(log),
              "2\t21\tKavlo 3\t关闭\\n\\tx\\\\\n"
              "1\t0\tc\tsecond\n"
              "0\t0\tc\tthird\n");
}

struct ListCase {
    const char* name;
    const char* list;
    bool started;
};

class AnswerList : public testing::TestWithParam<ListCase> {};

TEST_P(AnswerList, StartsOnlyForAWellFormedList)
{
    setenv("KAVLO_MESSAGEBOX_ANSWERS", GetParam().list, 1);
    unsetenv("KAVLO_MESSAGEBOX_LOG");
    EXPECT_EQ(StartMessageBoxScriptFromEnvironment(), GetParam().started);
    int answer = -1;
    EXPECT_EQ(AnswerFromMessageBoxScript("t", "c", MB_OK, answer), GetParam().started);
}

INSTANTIATE_TEST_SUITE_P(MessageBoxEnvironment, AnswerList,
    testing::Values(ListCase{"Empty", "", true},
                    ListCase{"One", "1", true},
                    ListCase{"Letters", "1,x", false},
                    ListCase{"TrailingComma", "1,", false},
                    ListCase{"Blank", " 1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBoxEnvironment, NoVariableNoScript)
{
    unsetenv("KAVLO_MESSAGEBOX_ANSWERS");
    EXPECT_FALSE(StartMessageBoxScriptFromEnvironment());
    int answer = -1;
    EXPECT_FALSE(AnswerFromMessageBoxScript("t", "c", MB_OK, answer));
}

} // namespace
