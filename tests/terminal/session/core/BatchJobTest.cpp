/*
 * Checks how a stored batch record becomes a job, how one of its commands becomes playback steps,
 * and how a shortcut maps to a batch number. The stages meet in the command text: MakeBatchJob
 * cuts it into pieces that still carry their marks, and PlanPlayback then turns the marks of one
 * piece into codes. Null fields of a record are valid input.
 */
#include "terminal/session/core/BatchJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(BatchJobTest, MadeFromTheRecord)
{
    BATCH_INFO record{};
    std::strcpy(record.Name, "Queue");
    std::strcpy(record.Shortcut, "Ctrl+F1");
    // A cut falls behind each <XMIT>, and the line end that follows opens the next piece. The rest
    // without <XMIT> is kept as a third command.
    char command[] = "\r\n<SOE>QT<XMIT>\r\n<SOE>QS:KK<XMIT>\r\n<SOE>RT";
    char time[] = "08:30";
    // Blanks are trimmed and the number goes from counting from 1 to counting from 0, so " 3 "
    // becomes 2.
    char session[] = " 3 ";
    record.Command = command;
    record.Time = time;
    record.Session = session;
    record.Flag = 1;
    // Five marked days of seven. The job has eight values: a leading 1, then these seven marks in
    // order.
    for (int i = 0; i < 7; ++i)
        record.WeekDays[i] = i < 5 ? 1 : 0;
    BatchJob job = MakeBatchJob(record);
    EXPECT_EQ(job.name, "Queue");
    EXPECT_EQ(job.shortcut, "Ctrl+F1");
    EXPECT_EQ(job.nextCommand, 0);
    EXPECT_EQ(job.commands, (std::vector<std::string>{"\r\n<SOE>QT<XMIT>", "\r\n<SOE>QS:KK<XMIT>",
                                                      "\r\n<SOE>RT"}));
    EXPECT_EQ(job.session, 2);
    EXPECT_EQ(job.startTime, "08:30:00");
    EXPECT_EQ(job.days, (std::array<int32_t, 8>{1, 1, 1, 1, 1, 1, 0, 0}));

    // "0" stays 0 and is not lowered to -1.
    char zero[] = "0";
    record.Session = zero;
    EXPECT_EQ(MakeBatchJob(record).session, 0);
    // A missing session means any session, and a missing time stays empty and does not become
    // ":00".
    record.Session = nullptr;
    record.Command = nullptr;
    record.Time = nullptr;
    BatchJob empty = MakeBatchJob(record);
    EXPECT_EQ(empty.session, BatchJob::kAnySession);
    EXPECT_TRUE(empty.commands.empty());
    EXPECT_EQ(empty.startTime, "");
}

using Steps = std::vector<PlaybackStep>;

// A step pairs a code with text: code 0 carries typed text, while the other codes stand for marks
// and have none.
struct PlanCase {
    const char* name;
    std::string command;
    Steps steps;
    bool waits;
};

class PlanPlaybackTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanPlaybackTest, TurnsMarksIntoCodes)
{
    Playback plan = PlanPlayback(GetParam().command);
    EXPECT_EQ(plan.steps, GetParam().steps);
    EXPECT_EQ(plan.waitsForUser, GetParam().waits);
}

// With an <XMIT> the marks become separate steps: 330 for <TAB>, 331 for <SOE>, 372 for an inner
// line end, 381 for <XMIT>. Without one the plan is a single text step, in which <SOE> is the byte
// \x10 and <TAB> a blank, and it waits for the user.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanPlaybackTest,
    testing::Values(
        PlanCase{"TextTabTextSoeTextXmit", "A<TAB>B<SOE>C<XMIT>",
                 {{0, "A"}, {330, ""}, {0, "B"}, {331, ""}, {0, "C"}, {381, ""}}, false},
        PlanCase{"OpeningLineEndSkipped", "\r\n<SOE>RT<XMIT>", {{331, ""}, {0, "RT"}, {381, ""}},
                 false},
        PlanCase{"InnerLineEndKept", "<SOE>SS\r\nNM<XMIT>",
                 {{331, ""}, {0, "SS"}, {372, ""}, {0, "NM"}, {381, ""}}, false},
        PlanCase{"AfterXmitDropped", "<SOE>PN<XMIT>IGNORED<XMIT>", {{331, ""}, {0, "PN"}, {381, ""}},
                 false},
        PlanCase{"WithoutXmitTypedAndWaits", "\r\n<SOE>SD1<TAB>Y", {{0, "\x10SD1 Y"}}, true},
        PlanCase{"InnerLineEndTypedWhenWaiting", "<SOE>SS\r\nNM", {{0, "\x10SS\r\nNM"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchNumberForKeyTest, CtrlFunctionKeysThenCtrlDigits)
{
    // Function keys fill numbers 0 to 9 and digits follow from 10, so F10 gives 10 - 1 = 9 and
    // digit 9 gives 10 + 9 = 19.
    EXPECT_EQ(BatchNumberForKey("Ctrl+F1"), 0);
    EXPECT_EQ(BatchNumberForKey("Ctrl+F10"), 9);
    EXPECT_EQ(BatchNumberForKey("Ctrl+0"), 10);
    EXPECT_EQ(BatchNumberForKey("Ctrl+9"), 19);
    // F0 and F11 lie just outside the range. The others lack Ctrl, have no key, have two digits,
    // or name a letter.
    for (const char* other : {"Ctrl+F11", "Ctrl+F0", "Ctrl+10", "F1", "Shift+F1", "Ctrl+", "Ctrl+A"})
        EXPECT_EQ(BatchNumberForKey(other), -1) << other;
}

} // namespace
