// The availability panel fed from typed entries, and the toolbar's timer button.
#include "SessionTestHost.h"

#include "terminal/session/AvPanelEntry.h"
#include "terminal/session/TimerButton.h"
#include "terminal/session/core/SessionText.h"

#include <gtest/gtest.h>

#include <QToolBar>

using namespace sessiontest;

namespace {

using Lines = std::vector<std::string>;

// Runs one typed entry through the splitter and on to the panel. The command and date go in and
// out: they carry what earlier entries set, which is how a later entry can leave parts out.
void Type(const std::string& entry, std::string& command, std::string& date)
{
    std::vector<std::string> tokens;
    SplitAvCommand(tokens, entry);
    UpdateAvPanelFromCommand(tokens, command, date);
}

TEST(AvPanelTest, EntriesFillThePanelAndKeepWhatTheyLeaveOut)
{
    RecordingHooks hooks;
    std::string command, date;
    // Lower case comes out as upper case, and "d" turns into the direct-only mark. This full entry
    // is the one here that also ends in "enter".
    Type("av:peksha/12dec/1200/ca/d", command, date);
    EXPECT_EQ(hooks.panel, (Lines{"fill PEKSHA|CA|1200|D", "date 12DEC", "enter"}));
    hooks.panel.clear();
    Type("AV:/13DEC", command, date);  // the city pair stays
    EXPECT_EQ(hooks.panel, (Lines{"fill PEKSHA||", "date 13DEC"}));
    hooks.panel.clear();
    // SHAPEK is PEKSHA with its three-letter halves exchanged, which is what brings the "swap"
    // after the fill.
    Type("AV SHAPEK", command, date);  // the way back: the date stays, the cities swap
    EXPECT_EQ(hooks.panel, (Lines{"fill SHAPEK||", "date 13DEC", "swap"}));
    hooks.panel.clear();
    Type("RT HX7K2M", command, date);
    // While the program sends an entry of its own, a typed availability entry must leave the panel
    // alone. The RT entry before it adds no panel line either.
    hooks.sendingOwnEntry = true;
    Type("AV PEKCAN", command, date);
    EXPECT_TRUE(hooks.panel.empty());
}

TEST(AvPanelTest, ATransmittedAvailabilityEntryReachesThePanel)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    // The literal is split after \x10 because a hex escape takes in all the hex digits that
    // follow, and the A of "AV" is one.
    doc->InputText("\x10" "AV:PEKSHA/20DEC\x01");
    EXPECT_EQ(hooks.panel, (Lines{"fill PEKSHA||", "date 20DEC"}));
}

TEST(TimerButtonTest, StripsTheMarksCutsTheTextAndStartsTheTimer)
{
    EXPECT_EQ(TimerButton::ButtonText("<TIMER>DELAY 15</TIMER>"), "DELAY 15");
    EXPECT_EQ(TimerButton::ButtonText(std::string(30, 'A')), std::string(20, 'A'));
    // Nineteen bytes and a GBK pair: the pair does not fit and goes whole.
    EXPECT_EQ(TimerButton::ButtonText(std::string(19, 'A') + "\xD6\xD0"), std::string(19, 'A'));

    // There is no button until a toolbar has been set as host. After that, repeated calls return
    // the same one.
    EXPECT_EQ(TimerButton::Instance(), nullptr);
    QToolBar bar;
    int started = 0;
    TimerButton::SetHost(&bar, [&] { ++started; });
    TimerButton* button = TimerButton::Instance();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(TimerButton::Instance(), button);
    // The four bytes are two GBK characters, and the button shows them converted to Unicode with
    // the marks removed.
    button->ShowText("<TIMER>\xB5\xC8\xB4\xFD 5</TIMER>");
    EXPECT_EQ(button->text(), QString::fromUtf8("等待 5"));
    EXPECT_EQ(started, 1);
    button->SetSlot(3);
    // Slots are 24 pixels apart behind a margin of 7, so slot 3 starts at 79.
    EXPECT_EQ(button->x(), 3 * 24 + 7);
    // The button goes while its toolbar still exists. Clearing the host then drops the pointer to
    // the local toolbar and the callback that refers to the local counter.
    TimerButton::Release();
    TimerButton::SetHost(nullptr, nullptr);
}

} // namespace
