/*
 * Drives the host widget from both ends: messages and key presses go in through the host or its
 * screen control, and a recording session link shows what comes out as sent text, log lines,
 * events and cursor reports. Forms take a second path: a test stores the form in the link, then
 * passes output to the host, which takes the form and its reply text from the link. The
 * configuration document is shared by the hosts of the process, so the test that compares its
 * exact hot keys resets it before each case.
 */
#include "terminal/colorscreen/TdeControl.h"

#include "terminal/colorscreen/CommonTipPanel.h"
#include "terminal/colorscreen/TdeSessionLink.h"
#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeConfig.h"
#include "terminal/colorscreen/core/TdeScreenMessage.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace colorscreen {
namespace {

struct Sent {
    std::string text;
    bool functionKey;
    bool fullScreen;
    // Compares member by member, so that whole vectors of sent entries can be checked with one
    // EXPECT_EQ, order included.
    bool operator==(const Sent&) const = default;
};

// The session side as the view would be, recording what the host asks of it.
class RecordingLink : public ITdeSessionLink {
public:
    bool HasDocument() const override { return document; }
    void Send(const std::string& text, bool functionKey, bool fullScreen) override
    {
        sent.push_back({text, functionKey, fullScreen});
    }
    std::string GetHotKeyText() override { return hotKeyText; }
    void OnHotKey(const std::string& name) override { hotKeys.push_back(name); }
    void SetWaitingReply(bool waiting) override { this->waiting = waiting; }
    // The pointer leads into the optional below, so it goes stale once ClearStoredForm runs. Null
    // means that no form is stored.
    FullScreenForm* StoredForm() override { return form ? &*form : nullptr; }
    void ClearStoredForm() override { form.reset(); }
    void ReportCursor(int row, int col) override { cursor = {row, col}; }
    void DispatchEvent(const CTdeEvent& event) override { events.push_back(event.GetContent()); }
    bool WriteSessionLog(const std::string& line) override
    {
        log.push_back(line);
        return true;
    }
    void CancelPendingRequests() override { ++cancels; }
    bool CommandTipsOn() override { return tips; }

    // Tests change these members directly to set the session's state. With document false, the
    // host must drop its output.
    bool document = true;
    bool tips = false;
    std::string hotKeyText = "XMIT=F12;KEYBOARD_UNLOCK=CtrlF12;";
    std::vector<Sent> sent;
    std::vector<std::string> hotKeys, events, log;
    std::optional<FullScreenForm> form;
    bool waiting = false;
    // Starts at a position no cell can have, so a cursor that was never reported cannot pass for
    // one at 0, 0.
    std::pair<int, int> cursor{-1, -1};
    int cancels = 0;
};

struct Host {
    // Declared before the host, which is given its address, so that it is destroyed after the
    // host.
    RecordingLink link;
    CTdeControl host;
    TdeScreenControl* screen = nullptr;

    explicit Host(const std::string& hotKeys = "XMIT=F12;KEYBOARD_UNLOCK=CtrlF12;")
    {
        // Must come before Create, because the tests expect these hot keys to be in force as soon
        // as the constructor ends.
        link.hotKeyText = hotKeys;
        host.SetView(&link);
        EXPECT_TRUE(host.Create());
        screen = host.ScreenControl();
        host.resize(screen->sizeHint());
        host.show();
        screen->setFocus();
    }
    void Command(const std::string& entry, const std::string& key = "")
    {
        host.OnTdeMessage(MakeTdeCommandMessage(entry, key));
    }
    std::string Row(int row) const
    {
        std::string text = screen->RowText(row);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
        // is erased and the result is empty.
        return text.erase(text.find_last_not_of(' ') + 1);
    }
};

// Builds a form with one read-only label and two input fields, numbered 1 and 2 in their fourth
// member, on the first column of rows 2 and 3. The reply text stands apart from the fields: it is
// what the host shows once the form ends.
FullScreenForm RefundForm(const std::string& reply = "")
{
    FullScreenForm form;
    form.FullScreen = "1";
    form.EraseScreen = "1";
    form.XmitRow = "24";
    form.XmitCol = "80";
    form.Fields.push_back({"1", "1", "", "", "", "", "UkVGVU5E", "1"}); // "REFUND", read only
    form.Fields.push_back({"2", "1", "", "1", "", "", "", ""});
    form.Fields.push_back({"3", "1", "", "2", "", "", "", ""});
    form.ReplyText = reply;
    return form;
}

TEST(TdeControlTest, HotKeysOfTheFrameReachTheControl)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<std::string, std::string>> hotKeys; // sorted
        std::vector<std::string> extras;
    };
    const Case cases[] = {
        {"defaults", "XMIT=F12;KEYBOARD_UNLOCK=CtrlF12", {{"CtrlF12", "KEYBOARD_UNLOCK"}, {"F12", "XMIT"}}, {}},
        {"clear screen names", "clear_screen=F1;ERASE_ALL_INCLUDEATTRIB=F2",
         {{"F1", "CLEAR_SCREEN"}, {"F2", "CLEAR_SCREEN"}}, {}},
        {"two functions", "av pek=F5;rt=F6", {{"F5", "FUNCTION1"}, {"F6", "FUNCTION2"}}, {"av pek", "rt"}},
    };
    for (const Case& c : cases) {
        // Clears what earlier hosts left in the shared document, so that the comparison sees only
        // this case's keys.
        ResetTdeConfigDocumentForTests();
        Host host(c.text);
        EXPECT_EQ(TheTdeConfigDocument().HotKeys(), c.hotKeys) << c.name;
        EXPECT_EQ(host.host.ExtraFunctions(), c.extras) << c.name;
        // Applied again: the same names.
        host.host.ApplyHotKeys(c.text);
        EXPECT_EQ(TheTdeConfigDocument().HotKeys(), c.hotKeys) << c.name;
        EXPECT_EQ(host.host.ExtraFunctions(), c.extras) << c.name;
    }

    // An empty text clears the document's hot keys but configures nothing: the control
    // keeps F5 as its first function.
    Host host("av pek=F5;XMIT=F12");
    host.host.ApplyHotKeys("");
    EXPECT_TRUE(TheTdeConfigDocument().HotKeys().empty());
    EXPECT_TRUE(host.host.HotKeyMap().empty());
    // Still bound in the control (an unbound F5 would reach the document's key handling);
    // the host has no text for it any more.
    QTest::keyClick(host.screen, Qt::Key_F5);
    EXPECT_TRUE(host.link.hotKeys.empty());
    EXPECT_EQ(host.host.GetInputText(), "");
    host.host.ApplyHotKeys("av pek=F5;XMIT=F12");
    QTest::keyClick(host.screen, Qt::Key_F5);
    EXPECT_EQ(host.host.GetInputText(), "av pek"); // the macro typed, nothing sent
    EXPECT_TRUE(host.link.sent.empty());
    QTest::keyClick(host.screen, Qt::Key_F12);
    // The macro was typed in lower case, but the host sends the entry in upper case.
    EXPECT_EQ(host.link.sent, (std::vector<Sent>{{"AV PEK", false, false}}));
}

TEST(TdeControlTest, CommandMessages)
{
    // Only sd1y is neither XMIT nor another known function name, so it becomes extra function 1
    // and F1 is the one function key name that has a text here.
    Host host("sd1y=F7;XMIT=F12");
    host.Command("   ");
    host.Command("\r\r");
    host.Command("", "F0");
    host.Command("", "F2"); // one extra function only
    host.Command("", "FX");
    EXPECT_TRUE(host.link.sent.empty());
    EXPECT_EQ(host.host.GetInputText(), "");
    EXPECT_EQ(host.host.LastEntry(), "");

    // Blanks around the entry and the closing carriage return are dropped before it is stored and
    // sent.
    host.Command(" av pek\r");
    EXPECT_EQ(host.host.LastEntry(), "AV PEK");
    EXPECT_EQ(host.host.RefundKind(), -1);
    host.Command("si a/b");
    host.Command("trfd am/1");
    EXPECT_EQ(host.host.RefundKind(), 1);
    EXPECT_EQ(host.link.sent,
              (std::vector<Sent>{{"AV PEK", false, false}, {"SI A/B", false, false}, {"TRFD AM/1", false, false}}));
    // The session receives the SI entry in full, but its log line hides what follows the slash.
    // The mask has six stars for the single letter B, so it does not show the length either.
    EXPECT_EQ(host.link.log, (std::vector<std::string>{">AV PEK", ">SI A/******", ">TRFD AM/1"}));

    // The first extra function is typed into the control.
    host.Command("", "F1");
    EXPECT_EQ(host.host.GetInputText(), "sd1y");
    EXPECT_EQ(host.link.sent.size(), 3u);

    // Events go to the click dispatch unless the keyboard is locked.
    host.host.OnTdeMessage(MakeTdeEventMessage(2, "Click", "SD1Y"));
    host.host.SetKeyboardLocked(true);
    host.host.OnTdeMessage(MakeTdeEventMessage(3, "Click", "SD2Y"));
    // Only the first click arrives: the second came while the keyboard was locked and is dropped,
    // not held for later.
    EXPECT_EQ(host.link.events, (std::vector<std::string>{"SD1Y"}));
    host.host.OnTdeMessage("<TDE Direction=\"Up\" Type=\"Command\"><RawData>AV</RawData></TDE>");
    EXPECT_EQ(host.link.sent.size(), 3u);
}

TEST(TdeControlTest, TypedEntryKeysAndCursorReachTheSession)
{
    Host host;
    host.host.ShowHostText("READY\r\n");
    host.host.AppendRawText(std::string("\x10"));
    QTest::keyClicks(host.screen, QStringLiteral("av pek"));
    // Rows and columns count from 0. READY and its line break put the mark at row 1, column 0, and
    // six typed characters fill columns 1 to 6, so the cursor stands at 7.
    EXPECT_EQ(host.link.cursor, std::make_pair(1, 7));
    QTest::keyClick(host.screen, Qt::Key_F12);
    EXPECT_EQ(host.link.sent, (std::vector<Sent>{{"AV PEK", false, false}}));
    EXPECT_TRUE(host.link.waiting); // the control waits for the reply

    // The unlock key does two things at once: it frees the keyboard and makes the session drop the
    // requests still waiting for a reply.
    QTest::keyClick(host.screen, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(host.link.cancels, 1);
    EXPECT_FALSE(host.host.IsKeyboardLocked());
    QTest::keyClick(host.screen, Qt::Key_F3);
    QTest::keyClick(host.screen, Qt::Key_F5);
    QTest::keyClick(host.screen, Qt::Key_F7);
    // F3 and F5 are sent as function keys with the full screen flag set, though no form is shown
    // here. F7 is not sent but handed to the session by name.
    EXPECT_EQ(host.link.sent, (std::vector<Sent>{{"AV PEK", false, false}, {"F3", true, true}, {"F5", true, true}}));
    EXPECT_EQ(host.link.hotKeys, (std::vector<std::string>{"F7"}));
}

TEST(TdeControlTest, TipPanelFollowsTyping)
{
    Host host;
    host.link.tips = true;
    host.host.ShowHostText("");
    host.host.InputText("\x10");
    QTest::keyClicks(host.screen, QStringLiteral("av"));
    // Lets queued events run before the panel is examined.
    QCoreApplication::processEvents();
    EXPECT_TRUE(GetCommonTipPanel().IsTipVisible());
    // The mark before the entry is not part of the text looked up.
    EXPECT_EQ(GetCommonTipPanel().TipEntry(), "av");
    QTest::keyClick(host.screen, Qt::Key_Left);
    EXPECT_FALSE(GetCommonTipPanel().IsTipVisible());
    host.link.tips = false;
    QTest::keyClicks(host.screen, QStringLiteral("x"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(GetCommonTipPanel().IsTipVisible());
}

TEST(TdeControlTest, HostOutputAndFullScreenForms)
{
    Host host;
    host.link.document = false;
    host.host.ShowHostText("HIDDEN");
    EXPECT_EQ(host.Row(0), "");
    host.link.document = true;

    // The literals are split because a hex escape takes in as many hex digits as follow: without
    // the break, C, D, E and F would be read as part of the number.
    host.host.ShowHostText("AB\x1C" "CD\x1D" "EF\rX&<");
    EXPECT_EQ(host.Row(0), "AB\x1C" "CD\x1D" "EF");
    // A lone carriage return starts a new row, and the characters that XML reserves come through
    // the message unchanged.
    EXPECT_EQ(host.Row(1), "X&<");

    // A data message while no form is shown does nothing.
    host.host.OnTdeMessage(MakeTdeDataMessage({{2, 1, "1", "X"}}));
    EXPECT_TRUE(host.link.sent.empty());

    // The form has to be in the link before the output arrives, because the host looks there for
    // it.
    host.link.form = RefundForm();
    host.host.ShowHostText(BuildFullScreenXml(*host.link.form));
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormShown);
    EXPECT_TRUE(host.host.IsFullScreenActive());
    ASSERT_TRUE(host.screen->IsFullScreen());
    QTest::keyClicks(host.screen, QStringLiteral("TRFU:1"));
    QTest::keyClick(host.screen, Qt::Key_Tab);
    QTest::keyClicks(host.screen, QStringLiteral("999"));
    QTest::keyClick(host.screen, Qt::Key_F12);
    // ASSERT, because the lines below index the first entry and must not run on an empty vector.
    ASSERT_EQ(host.link.sent.size(), 1u);
    EXPECT_TRUE(host.link.sent[0].fullScreen);
    EXPECT_FALSE(host.link.sent[0].functionKey);
    EXPECT_EQ(host.host.RefundKind(), 1);
    EXPECT_FALSE(host.link.form.has_value()); // emptied when the data came
    // The sent text carries the transmit row of a form that is already cleared, so what is needed
    // from the form must be taken before ClearStoredForm.
    EXPECT_NE(host.link.sent[0].text.find("\"XmitRow\":\"24\""), std::string::npos) << host.link.sent[0].text;

    // A further form message keeps the form; a reply of success ends it with its text.
    host.link.form = RefundForm("NOT YET");
    host.host.ShowHostText(BuildFullScreenXml(*host.link.form));
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormShown);
    EXPECT_TRUE(host.screen->IsFullScreen());
    // The output passed in is not shown. The stored reply text is, its carriage return splitting
    // it over rows 0 and 1, and the refund kind goes back to -1.
    host.link.form = RefundForm("REFUND DONE\rET TRANSACTION SUCCESS");
    host.host.ShowHostText("ignored");
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormNone);
    EXPECT_FALSE(host.screen->IsFullScreen());
    EXPECT_EQ(host.host.RefundKind(), -1);
    EXPECT_EQ(host.Row(0), "REFUND DONE");
    EXPECT_EQ(host.Row(1), "ET TRANSACTION SUCCESS");

    // F3 while a form is shown: the next output ends it.
    host.link.form = RefundForm("FORM LEFT");
    host.host.ShowHostText(BuildFullScreenXml(*host.link.form));
    // Frees the keyboard first, so that a lock left by the earlier transmit cannot swallow F3.
    host.screen->SetKeyboardLocked(false);
    QTest::keyClick(host.screen, Qt::Key_F3);
    // F3 only marks the form as ending. It is no longer active, but the state reaches kFormNone
    // only with the next output, whose own text gives way to the stored reply.
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormEnding);
    EXPECT_FALSE(host.host.IsFullScreenActive());
    host.host.ShowHostText("SOMETHING");
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormNone);
    EXPECT_EQ(host.Row(0), "FORM LEFT");

    // A stored form without fields shows plain output.
    FullScreenForm empty;
    empty.FullScreen = "1";
    host.link.form = empty;
    // Set to a refund kind on purpose, to show that plain output resets it to -1.
    host.host.SetRefundKind(0);
    host.host.ShowHostText("PLAIN");
    EXPECT_EQ(host.host.FormState(), CTdeControl::kFormNone);
    EXPECT_EQ(host.host.RefundKind(), -1);
    EXPECT_EQ(host.Row(0), "PLAIN");
}

TEST(TdeControlTest, SettersChangeTheSharedConfiguration)
{
    Host host;
    host.host.SetBackgroundColour("0x202020");
    host.host.SetTextColour("0xFFFF00");
    host.host.SetFontSize("14");
    EXPECT_EQ(host.screen->BackgroundColour(), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(host.screen->TextColour(), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(host.screen->ScreenFont().pointSize(), 14);
    // Setting the text colour also sets the colour of history text in the shared document.
    EXPECT_EQ(TheTdeConfigDocument().GetText("Color/HistoryText"), "0xFFFF00");
    // A host made later starts from what this one set.
    Host later;
    // Takes the colours from the shared document, since no setter was called on this host.
    later.host.ApplyConfiguration();
    EXPECT_EQ(later.screen->BackgroundColour(), QColor(0x20, 0x20, 0x20));
}

} // namespace
} // namespace colorscreen
