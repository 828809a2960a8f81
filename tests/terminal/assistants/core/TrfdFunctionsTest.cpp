#include "terminal/assistants/core/TrfdFunctions.h"

#include <gtest/gtest.h>

namespace {

using namespace trfd;

struct NumberCase {
    const char* name;
    const char* reply;
    bool found;
    const char* number;
    std::vector<std::string> logLines;
};

class RefundNumberRule : public testing::TestWithParam<NumberCase> {};

TEST_P(RefundNumberRule, FindsTheNumberAndLogsWhatItRead)
{
    const NumberCase& c = GetParam();
    const RefundNumber result = ParseRefundNumber(c.reply);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.number, c.found ? c.number : "");
    EXPECT_EQ(result.logLines, c.logLines);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefundNumberRule,
    testing::Values(
        NumberCase{"UpdateRefundNineDigits", "UPDATE REFUND: 123456789, OK", true, "123456789",
                   {"UPDATE REFUND: 123456789"}},
        NumberCase{"RfdNumberKeepsItsBlanks", "Rfd Number: 1234567 Refund Type: I", true, " 1234567 ",
                   {"Rfd Number:  1234567 "}},
        NumberCase{"UpdateRefundWithoutColon", "UPDATE REFUND 123456789, OK", false, "", {}},
        NumberCase{"UpdateRefundWithoutComma", "UPDATE REFUND: 123456789", false, "", {}},
        NumberCase{"UpdateRefundNotDigitsIsLoggedAndRuleTwoTried",
                   "UPDATE REFUND: 12A45, Rfd Number: 7654321 Refund Type: I", true, " 7654321 ",
                   {"UPDATE REFUND: 12A45", "Rfd Number:  7654321 "}},
        NumberCase{"UpdateRefundEmptyNumber", "UPDATE REFUND: , DONE", false, "", {"UPDATE REFUND: "}},
        NumberCase{"RfdNumberWithoutRefundType", "Rfd Number: 1234567", false, "", {}},
        NumberCase{"RefundTypeBeforeRfdNumber", "Refund Type: I Rfd Number: 1234567", false, "", {}},
        NumberCase{"RfdNumberNotDigits", "Rfd Number: 12 34 Refund Type: I", false, "", {"Rfd Number:  12 34 "}},
        NumberCase{"Nothing", "ACCEPTED", false, "", {}}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(RefundFunctionEntries, EachButtonsEntryAndWhetherItIsSent)
{
    struct Case {
        int button;
        bool international;
        const char* formNumber;
        const char* text;
        bool transmit;
    };
    const Case cases[] = {
        {kFnRefundLeg, true, "123", "ETRF:1/999-1234567890/PRNT/12", false},
        {kFnTicketFace, true, "123", "DETR:TN/999-1234567890", true},
        {kFnOpenLeg, true, "123", "ETRF:1/999-1234567890/PRNT/12/OPEN", false},
        {kFnViewForm, true, "123", "TRFD:M/12/I/123", true},
        {kFnViewForm, false, "", "TRFD:M/12/D/", true},
        {kFnDeleteForm, true, "123", "TRFX:M/12/I/123", false},
        {kFnDeleteForm, false, "", "TRFX:M/12/D/", false},
        {kFnFormList, true, "123", "TSL:R/12", true},
        {1141, true, "123", "", false},
    };
    for (const Case& c : cases) {
        const FunctionEntry entry = BuildFunctionEntry(c.button, "999-1234567890", "12", c.international, c.formNumber);
        EXPECT_EQ(entry.text, c.text) << c.button;
        EXPECT_EQ(entry.transmit, c.transmit) << c.button;
    }
}

TEST(RefundFunctionLayout, ButtonsStandInNinthsAndEighths)
{
    // 460 / 9 = 51, 370 / 8 = 46.
    const auto at = [](int button) {
        const ButtonRect r = FunctionButtonRect(button, 460, 370);
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    };
    EXPECT_EQ(at(kFnRefundLeg), "51,92 153x46");
    EXPECT_EQ(at(kFnViewForm), "255,92 153x46");
    EXPECT_EQ(at(kFnTicketFace), "51,184 153x46");
    EXPECT_EQ(at(kFnDeleteForm), "255,184 153x46");
    EXPECT_EQ(at(kFnOpenLeg), "51,276 153x46");
    EXPECT_EQ(at(kFnFormList), "255,276 153x46");
}

} // namespace
