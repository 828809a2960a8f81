// The frame's services for sessions, panels and assistants on the real frame: the screen
// options in a real Kavlo3.ini, the hot-key text from the settings library's key map file,
// the TDE views it reaches, the availability node, the refund functions, the hide bar's
// command and the group import.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"
#include "TdeRecorder.h"

#include "inputengine/FunctionCodes.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "settings/SetupStore.h"
#include "terminal/assistants/ParImportDlg.h"
#include "terminal/assistants/TrfdFun.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/shell/controls/HideBar.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/QxWebService.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace hostlinktest;

// Reads the file through the profile call instead of asking the frame, so a check sees what was
// really written. A missing key comes back as "(none)", which cannot be taken for a stored "No".
std::string IniValue(const char* section, const char* key)
{
    char value[64] = {};
    platform::GetPrivateProfileString(section, key, "(none)", value, sizeof value, MainIniFilePath().c_str());
    return value;
}

// One ini file and the two option values the frame must hold after reading it. The name becomes
// the suffix of the generated test's name, so it may hold only letters and digits.
struct OptionCase {
    const char* name;
    const char* ini;  // the file's text; null: no file
    bool erase;
    bool viewTip;
};

class ScreenOptions : public HostLinkFrame, public testing::WithParamInterface<OptionCase> {};

TEST_P(ScreenOptions, AreReadAtConstructionOnlyExactYesBeingOn)
{
    // The options are read while the frame is constructed, so the ini file has to be in place
    // before Create().
    shelltest::ProgramFolder();
    if (GetParam().ini)
        testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"), GetParam().ini);
    CMainFrame& frame = Create();
    EXPECT_EQ(frame.IsEraseMode(), GetParam().erase);
    EXPECT_EQ(frame.IsViewTipMode(), GetParam().viewTip);
}

// A missing file or key leaves an option on, while a value that is present must match "Yes" to the
// letter. So "yes" and "YES" turn an option off just as "No" does.
INSTANTIATE_TEST_SUITE_P(
    Frame, ScreenOptions,
    testing::Values(OptionCase{"NoFile", nullptr, true, true},
                    OptionCase{"KeysMissing", "[SCREEN]\r\nOther=1\r\n", true, true},
                    OptionCase{"Yes", "[SCREEN]\r\nErase=Yes\r\n[VIEWTIP]\r\nCMD=Yes\r\n", true, true},
                    OptionCase{"LowerCaseYesIsOff", "[SCREEN]\r\nErase=yes\r\n[VIEWTIP]\r\nCMD=YES\r\n", false, false},
                    OptionCase{"No", "[SCREEN]\r\nErase=No\r\n[VIEWTIP]\r\nCMD=No\r\n", false, false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// Each change is checked twice, once as text in the file and once through the frame's own answer
// or its load method, so a writer and a reader that agree on a wrong spelling would still fail.
TEST_F(HostLinkFrame, ScreenOptionsAreWrittenAndReadBack)
{
    shelltest::ProgramFolder();
    CMainFrame& frame = Create();
    frame.SetEraseMode(false);
    EXPECT_FALSE(frame.IsEraseMode());
    EXPECT_EQ(IniValue("SCREEN", "Erase"), "No");
    frame.SetEraseMode(true);
    EXPECT_EQ(IniValue("SCREEN", "Erase"), "Yes");
    // Loading goes back to the stored text, so this closes the round trip after the "Yes" above.
    EXPECT_TRUE(frame.LoadEraseMode());

    // Only 1 means on.
    frame.SaveViewTipMode(2);
    // The 2 is stored as "No": a value that is merely not zero does not count as on.
    EXPECT_EQ(IniValue("VIEWTIP", "CMD"), "No");
    EXPECT_FALSE(frame.LoadViewTipMode());
    frame.SaveViewTipMode(1);
    EXPECT_EQ(IniValue("VIEWTIP", "CMD"), "Yes");
    EXPECT_TRUE(frame.LoadViewTipMode());
}

TEST_F(HostLinkFrame, ASignInCountsTheScreenOptionsThatAreOn)
{
    shelltest::ProgramFolder();
    testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"), "[SCREEN]\r\nErase=No\r\n[VIEWTIP]\r\nCMD=Yes\r\n");
    // The host's script has to be running before ConnectUser below can sign in.
    StartHost("sessions 00 00 00 21 05\n");
    CMainFrame& frame = Create();
    CBtnCountEx& marks = *CBtnCountEx::GetInstance();
    // The marks live in an instance shared through GetInstance. If mark 3 were already down here,
    // the last check would pass without the sign-in having done anything.
    ASSERT_TRUE(marks.IsStanding(2) && marks.IsStanding(3));
    frame.ConnectUser(&GiveAccount(frame));
    // The marks are looked at only after the host has recorded the sign-in, because the exchange
    // runs on after ConnectUser has been called.
    EXPECT_TRUE(WaitHost("signin AGENT1 6")) << testing::PrintToString(m_host->Events());
    EXPECT_TRUE(marks.IsStanding(2));   // the colour screen is off
    EXPECT_FALSE(marks.IsStanding(3));  // the command tips are on
}

// Key and function tables of the settings library's layout, filled by hand.
struct HotKeyTables {
    std::unique_ptr<KEY_MAP_ITEM[]> keys = std::make_unique<KEY_MAP_ITEM[]>(kKeyMapCount);
    std::unique_ptr<FUNCTION_MAP_ITEM[]> functions = std::make_unique<FUNCTION_MAP_ITEM[]>(kFunctionMapCount);

    // Zeroed tables give empty names and function code 0, which HotKeyText takes as undefined. The
    // key slots then get kNoKey, so a function has no keys but those a test binds.
    HotKeyTables()
    {
        std::memset(keys.get(), 0, sizeof(KEY_MAP_ITEM) * kKeyMapCount);
        std::memset(functions.get(), 0, sizeof(FUNCTION_MAP_ITEM) * kFunctionMapCount);
        for (int i = 0; i < kFunctionMapCount; ++i)
            for (int32_t& key : functions[i].Keys)
                key = kNoKey;
    }
    // Copies at most one byte less than the field holds. The zero left by the constructor's memset
    // ends the name.
    void Key(int index, const char* name, int32_t code)
    {
        std::strncpy(keys[index].Name, name, sizeof keys[index].Name - 1);
        keys[index].FunctionCode = code;
    }
    // Fills the key slots from the first one on and leaves the rest at kNoKey. The list is not
    // checked against the size of Keys, so it must not be longer than that array.
    void Function(int index, const char* name, std::initializer_list<int32_t> bound)
    {
        std::strncpy(functions[index].Name, name, sizeof functions[index].Name - 1);
        int slot = 0;
        for (int32_t key : bound)
            functions[index].Keys[slot++] = key;
    }
};

TEST(FrameHotKeys, PairsInFunctionOrderWithoutPlusSignsAndOnlyForDefinedKeys)
{
    HotKeyTables t;
    t.Key(0, "Zero", 301);          // index 0 means none, even when it holds a key
    t.Key(10, "Ctrl+F3", 301);
    t.Key(11, "Shift+Ctrl+F4", 302);
    t.Key(12, "F5", 0);             // not defined
    t.Key(13, "", 303);             // no name
    t.Key(14, "F9", 304);
    // Of the three slots only key 10 gives a pair, GO_SCREEN_HOME=CtrlF3. Index 0 is skipped
    // although a key is defined there, and 255 adds nothing.
    t.Function(1, "SCREEN_HOME", {10, 0, 255});
    // Key 11 gives ShiftCtrlF4 with both plus signs removed. Key 12 drops out for its code 0 and
    // key 13 for its empty name.
    t.Function(2, "SCREEN_END", {11, 12, 13});
    t.Function(3, "", {14});        // no function name
    // Slot order decides the order of the pairs, so F9 comes before CtrlF3. Key 10 already serves
    // item 1 and is listed again, and XMIT gets no GO_ prefix, unlike the SCREEN_ names.
    t.Function(4, "XMIT", {14, 10});
    // Item 54 is the last one looked at, so this pins the upper end of the range as ENTRY_ZERO
    // pins the lower.
    t.Function(54, "REDO", {11});
    t.Function(0, "ENTRY_ZERO", {14});   // outside items 1-54
    EXPECT_EQ(CMainFrame::HotKeyText(t.keys.get(), t.functions.get()),
              "GO_SCREEN_HOME=CtrlF3;GO_SCREEN_END=ShiftCtrlF4;XMIT=F9;XMIT=CtrlF3;REDO=ShiftCtrlF4;");

    HotKeyTables none;
    EXPECT_EQ(CMainFrame::HotKeyText(none.keys.get(), none.functions.get()), "");
}

TEST_F(HostLinkFrame, HotKeysComeFromTheKeyMapFileAndReachTheTdeViewsNotReceiving)
{
    shelltest::ProgramFolder();
    auto keys = std::make_unique<KEY_MAP_ITEM[]>(kKeyMapCount);
    // Starts from the map the library supplies and changes one key, so the other bindings stay as
    // they were.
    GetKeyMap(keys.get());
    keys[10].FunctionCode = *inputengine::FunctionCodeByName("SCREEN_HOME");  // Ctrl+F3
    // Pins the index used above: if the library's table were reordered, the test would stop here
    // and not fail later for an unclear reason.
    ASSERT_STREQ(keys[10].Name, "Ctrl+F3");
    ASSERT_TRUE(SetKeyMap(keys.get()));
    CMainFrame& frame = Create();
    const std::string text = frame.GetHotKeyText();
    EXPECT_NE(text.find("GO_SCREEN_HOME=CtrlF3;"), std::string::npos) << text;
    // This binding was not set here. It shows that the untouched part of the map reaches the text
    // too.
    EXPECT_NE(text.find("XMIT=F12;"), std::string::npos) << text;
    EXPECT_EQ(text.find('+'), std::string::npos) << text;

    TdeRecorder idle(1), receiving(2);
    receiving.receiving = true;
    frame.AddTdeDocument(&idle, nullptr);
    frame.AddTdeDocument(&receiving, nullptr);
    frame.PushHotKeysToPanels();
    // The whole event list is compared, so a second push or any other call to the idle view would
    // fail as well.
    EXPECT_EQ(idle.events, (std::vector<std::string>{"config " + text}));
    EXPECT_TRUE(receiving.events.empty());
    // The recorders are locals that the frame was given by address, so they are taken out before
    // they go out of scope.
    frame.RemoveTdeDocument(&idle);
    frame.RemoveTdeDocument(&receiving);
}

TEST_F(HostLinkFrame, TheAvailabilityNodeCarriesTheStructuredFlag)
{
    shelltest::ProgramFolder();
    CMainFrame& frame = Create();
    // The flag follows the erase mode at the time the node is made, so a new node is requested
    // after each switch.
    for (const bool on : {true, false}) {
        frame.SetEraseMode(on);
        auto node = frame.CreateAvCommandNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), colorscreen::kNodeAvStructSwitch);
        EXPECT_EQ(node->GetCommand(), "avStruct");
        auto* av = dynamic_cast<colorscreen::AvCommandNode*>(node.get());
        ASSERT_NE(av, nullptr);
        EXPECT_EQ(av->IsStruct(), on);
    }
}

TEST_F(HostLinkFrame, RefundFunctionsArePlacedOnTheScreenAndTakeTheFormNumber)
{
    shelltest::ProgramFolder();
    CMainFrame& frame = Create();
    CTrfdFun* refund = frame.RefundFunctions();
    ASSERT_NE(refund, nullptr);
    EXPECT_EQ(refund->parentWidget(), &frame);
    frame.ShowRefundFunctions();
    EXPECT_TRUE(refund->isVisible());
    const QRect screen = frame.screen()->geometry();
    // Qt's move() places the window with its frame and resize() sets the size without it, so the
    // rectangle joins the frame's corner with the inner size.
    const QRect placed(refund->frameGeometry().topLeft(), refund->size());
    // The arithmetic is in whole pixels. On a 1920 x 1080 screen the window is 672 x 540 and
    // stands at 624, 270 from the screen's corner.
    EXPECT_EQ(placed.width(), screen.width() * 35 / 100);
    EXPECT_EQ(placed.height(), screen.height() / 2);
    EXPECT_EQ(placed.x(), screen.x() + (screen.width() - placed.width()) / 2);
    EXPECT_EQ(placed.y(), screen.y() + (screen.height() - placed.height()) / 2);
    EXPECT_TRUE(refund->windowFlags() & Qt::WindowStaysOnTopHint);

    frame.PassRefundScreen("123456789");
    EXPECT_EQ(refund->RefundFormNumber(), "123456789");
    // The message text is held in GBK, so the expected UTF-8 literal is converted before the
    // search.
    EXPECT_NE(refund->MessageText().find(platform::Utf8ToGbk("退票单号123456789 已成功生成!")), std::string::npos)
        << refund->MessageText();
    // The rule's text reaches the connection log through message 1624.
    std::string number;
    EXPECT_FALSE(frame.MatchRefundReply("REFUND REPLY", number));
    // The number is what stands between "UPDATE REFUND: " and the comma.
    EXPECT_TRUE(frame.MatchRefundReply("UPDATE REFUND: 987654321, OK", number));
    EXPECT_EQ(number, "987654321");
    // The log line arrives by way of a message, so it has to be waited for.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return frame.ConnectionLog().find("UPDATE REFUND: 987654321") != std::string::npos; }))
        << frame.ConnectionLog();
}

TEST_F(HostLinkFrame, TheHideBarTakesItsButtonsCommandFirst)
{
    shelltest::ProgramFolder();
    CMainFrame& frame = Create();
    const bool before = frame.IsFunctionBarShown();
    frame.OnCommand(CHideBar::kButtonId);
    EXPECT_NE(frame.IsFunctionBarShown(), before);
    // The bar keeps a state of its own, which must agree with the frame's after the toggle.
    EXPECT_EQ(frame.HideBar()->IsBarShown(), frame.IsFunctionBarShown());
    // Other commands pass it by.
    const size_t calls = frame.LaterCalls().size();
    frame.OnCommand(31999);
    EXPECT_EQ(frame.LaterCalls().size(), calls + 1);
    EXPECT_EQ(frame.LaterCalls().back(), "Command 31999");
}

TEST_F(HostLinkFrame, GroupImportGetsThePathOfMessage1234AndTheFeatureBoxSaysItIsNotOpen)
{
    shelltest::ProgramFolder();
    CMainFrame& frame = Create();
    const char* path = "/tmp/group.xls";
    // The path travels as a pointer in the first message parameter, and the result 1 tells the
    // sender that it was taken.
    EXPECT_EQ(platform::SendMessage(frame.Target(), CMainFrame::kMsgGroupImportPath,
                                    reinterpret_cast<platform::WParam>(path), 0),
              1);
    EXPECT_EQ(frame.GroupImportPath(), path);
    // Storing the path makes no dialog. The command does that, and a second command below finds
    // the same one again.
    EXPECT_EQ(frame.GroupImportDialog(), nullptr);
    frame.OnCommand(CMainFrame::kCmdGroupImport);
    CParImportDlg* dialog = frame.GroupImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->FilePath(), path);
    frame.OnCommand(CMainFrame::kCmdGroupImport);
    EXPECT_EQ(frame.GroupImportDialog(), dialog);
    // Enabled only while connected and with web-terminal function 3.
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdGroupImport).enabled);
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdGovProcurement).enabled);

    // The answer is queued before the box comes up, since the call that shows it needs a reply to
    // return.
    m_boxes.Answer({platform::IDOK});
    std::vector<std::string> segments{"PEKSHA"};
    frame.ShowFeatureNotOpen(segments, "ignored");
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "This feature is not open at present");
    EXPECT_EQ(shown[0].caption, "Kavlo 3");
    // The caller's segments come back unchanged, and the second argument appears nowhere in the
    // box.
    EXPECT_EQ(segments, (std::vector<std::string>{"PEKSHA"}));
}

} // namespace

namespace {

TEST_F(HostLinkFrame, TheCurrentAccountsUserNameGoesToTheAvailabilitySwitchAtEachActivation)
{
    shelltest::ProgramFolder();
    // A foreign name is set first, so the comparison below can hold only if making the frame
    // replaced it.
    colorscreen::SetCurrentAccountUserName("someone else");
    CMainFrame& frame = Create();
    CUserAccount* account = frame.CurrentAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(colorscreen::GetCurrentAccountUserName(), account->Records().KavloInfo.UserName);
    // The record is changed directly, which alone tells the switch nothing. ActivateCurrentUser
    // has to pass the new name on.
    std::strcpy(account->Records().KavloInfo.UserName, "AGENT9");
    // Cleared first, so that the last check shows the activation itself setting the flag.
    frame.SetArchiveQueryPending(false);
    frame.ActivateCurrentUser();
    EXPECT_EQ(colorscreen::GetCurrentAccountUserName(), "AGENT9");
    EXPECT_TRUE(frame.IsArchiveQueryPending());
}

} // namespace
