#include "terminal/assistants/core/TrfdExchange.h"

#include <gtest/gtest.h>

namespace {

using namespace trfd;

// `n` lines "L1" ... "Ln", each CR LF ended.
std::string Lines(int n, const std::string& last = "")
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += (i == n && !last.empty() ? last : "L" + std::to_string(i)) + "\r\n";
    return text;
}

struct FormCase {
    const char* name;
    int state;
    bool submitted;
    bool automatic;
    bool semiAutomatic;
    std::string reply;
    FormReply action;
    bool readFormScreen;
    bool readDisplay;
    const char* errorLine;
};

class FormReplyRule : public testing::TestWithParam<FormCase> {};

TEST_P(FormReplyRule, SaysWhatTheFormDoes)
{
    const FormCase& c = GetParam();
    const FormReplyResult result = ClassifyFormReply(c.state, c.submitted, c.automatic, c.semiAutomatic, c.reply);
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(result.readFormScreen, c.readFormScreen);
    EXPECT_EQ(result.readDisplay, c.readDisplay);
    EXPECT_EQ(result.errorLine, c.errorLine);
}

const std::string kBlankRows = std::string(80, ' ') + "\r\n" + std::string(80, ' ') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, FormReplyRule,
    testing::Values(
        FormCase{"EmptyIsIgnored", 1, false, false, false, "", FormReply::kIgnore, false, false, ""},
        FormCase{"PathDownIsIgnored", 2, true, false, false, Lines(18) + "SESSION PATH DOWN", FormReply::kIgnore, false, false, ""},
        FormCase{"EightLinesKeepStateOne", 1, false, true, false, Lines(8) + kBlankRows, FormReply::kIgnore, false, false, ""},
        FormCase{"ADisplayOfNineLinesIsReadWhenAutomatic", 1, false, true, false, Lines(9), FormReply::kFilled, false, true, ""},
        FormCase{"ADisplayIsNotReadForAManualRefund", 1, false, false, false, Lines(17), FormReply::kFilled, false, false, ""},
        FormCase{"AFormIsReadWhenSemiAutomatic", 1, false, false, true, Lines(18), FormReply::kFilled, true, false, ""},
        FormCase{"TheBlankRowsBelowAReplyDoNotCount", 1, false, true, false, Lines(12) + kBlankRows + kBlankRows + kBlankRows,
                 FormReply::kFilled, false, true, ""},
        FormCase{"NoSubmissionNoAnswer", 2, false, false, false, Lines(18), FormReply::kIgnore, false, false, ""},
        FormCase{"EighteenLinesCompleteAFilledForm", 2, true, false, false, Lines(18) + kBlankRows, FormReply::kComplete, false, false, ""},
        FormCase{"EighteenLinesDoNothingInStateThree", 3, true, false, false, Lines(18), FormReply::kNothing, false, false, ""},
        FormCase{"UpdateRefundCompletes", 2, true, false, false, Lines(24, "UPDATE REFUND OK"), FormReply::kComplete, false, false, ""},
        FormCase{"AnotherAnswerShowsItsLastLine", 2, true, false, false, Lines(20, "  AMOUNT NOT VALID  ") + kBlankRows,
                 FormReply::kShowError, false, false, "AMOUNT NOT VALID"},
        FormCase{"AnAutomaticRefundsHostErrorIsNoSuccess", 2, true, true, false, "NOT ELIGIBLE\r\n", FormReply::kShowError, false,
                 false, "NOT ELIGIBLE"},
        FormCase{"AnAutomaticRefundsNumberCompletes", 2, true, true, false, "Rfd Number: 1234567 Refund Type: D\r\n",
                 FormReply::kComplete, false, false, ""},
        FormCase{"AnAutomaticRefundsEighteenLinesComplete", 2, true, true, false, Lines(18), FormReply::kComplete, false, false, ""}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(BlankFormReply, EachHostTextWhileTheBlankFormIsAwaited)
{
    const std::string form = "  AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM\r\nREFUND NUMBER: 0\r\n";
    EXPECT_EQ(ClassifyBlankFormReply(form, false).action, BlankFormReply::kBlankForm);
    // A title alone is no form.
    EXPECT_EQ(ClassifyBlankFormReply("AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM", false).action,
              BlankFormReply::kError);
    EXPECT_EQ(ClassifyBlankFormReply("ENSURE XMIT MODE IS VAR AND USE REF: TO REFRESH SCREEN", false).action,
              BlankFormReply::kRequery);
    EXPECT_EQ(ClassifyBlankFormReply("  \x10  \r\n", false).action, BlankFormReply::kWaitAgain);
    EXPECT_EQ(ClassifyBlankFormReply("USER NOT IN CONVERSATIONAL MODE", false).action, BlankFormReply::kWaitAgain);
    EXPECT_EQ(ClassifyBlankFormReply("SI FIRST\r\n", false).action, BlankFormReply::kShortSi);
    EXPECT_EQ(ClassifyBlankFormReply("SI\r\nA\r\nB\r\n", false).action, BlankFormReply::kLongSi);
    const BlankFormResult error = ClassifyBlankFormReply("  TICKET NOT FOUND  \r\n", false);
    EXPECT_EQ(error.action, BlankFormReply::kError);
    EXPECT_EQ(error.text, "TICKET NOT FOUND");
    // The host's simplified hint reads in traditional characters for such users.
    const std::string hint = "\xc7\xeb\xcf\xc8\xc9\xbe\xb3\xfdPNR,\xd6\xd8\xd0\xc2\xcd\xcb\xc6\xb1";  // 请先删除PNR,重新退票
    EXPECT_NE(ClassifyBlankFormReply(hint, true).text, hint);
    EXPECT_EQ(ClassifyBlankFormReply(hint, false).text, hint);
}

} // namespace
