// Two real Kavlo3 processes on one desktop.
#include "ShellTestSupport.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

const std::string kCloseQuestion = BoxLine(1, "关闭Kavlo3", "已经有一个Kavlo3在运行，要关闭它吗？");

TEST(Instance, SecondStartAgainstAVisibleOneEndsSilently)
{
    SeedRegisteredPath();
    Kavlo3Process first({{"-KavloStartOuter"}, {}, "1024x768"});
    ASSERT_TRUE(WaitForMainWindow());
    Kavlo3Process second({{"-KavloStartOuter"}, {}, "1024x768"});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(second.Boxes().empty());
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(QuitAndWait(first), 0);
}

struct HiddenCase {
    const char* name;
    int answer;
    bool firstQuits;
};

class HiddenInstance : public testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenInstance, AskedOnceAndOkMakesTheFirstQuit)
{
    SeedRegisteredPath();
    Kavlo3Process first({{"-KavloStartOuter", "-Hide"}, {}, "1024x768"});
    ASSERT_TRUE(WaitForMainWindow());
    Kavlo3Process second({{"-KavloStartOuter"}, {GetParam().answer}, "1024x768"});
    EXPECT_EQ(second.Wait(), 0);
    std::string question = kCloseQuestion;
    question[0] = static_cast<char>('0' + GetParam().answer);
    EXPECT_EQ(second.Boxes(), std::vector<std::string>{question});
    if (GetParam().firstQuits) {
        EXPECT_EQ(first.Wait(), 0);
    } else {
        EXPECT_TRUE(first.IsRunning());
        EXPECT_EQ(QuitAndWait(first), 0);
    }
    EXPECT_TRUE(first.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Instance, HiddenInstance,
    testing::Values(HiddenCase{"Ok", platform::IDOK, true},
                    HiddenCase{"Cancel", platform::IDCANCEL, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
