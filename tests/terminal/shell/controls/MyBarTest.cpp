// The function bar: tab sets by sign-in kind and language, rights and statistics by rule
// set, the default tab, and the hide bar's arrow.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/HideBar.h"
#include "terminal/shell/controls/MyBar.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/fares/ToolDlg.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/QxWebService.h"
#include "support/TestWebHost.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <QMainWindow>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace controlstest;
using Texts = std::vector<std::string>;
using Switches = std::array<int, QxFunctionSwitches::kCount>;

namespace {

// The bar and the statistics hand back names as GBK bytes while the literals here are UTF-8, so
// expected Chinese strings pass through this before they are compared.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

class Bar : public testing::Test {
protected:
    // Loads the language module, then links the bar to its frame before the pages are created. No
    // tab set is built here: a test that needs tabs calls BuildTabs itself.
    void SetUp() override
    {
        // A failed load ends SetUp here and gtest then skips the test body, so m_bar is not used
        // while it is still null.
        ASSERT_TRUE(platform::LoadLanguageModule(m_module));
        // Counts are kept for a signed-in user only.
        CFuncStatManager::GetInstance()->SetSettings(&m_webHost);
        // The counter is a singleton shared by the tests of a process. With its marks put back
        // first, IsStanding shows just what the current test marked.
        CBtnCountEx::GetInstance()->ResetUnused();
        m_bar = new CMyBar(&m_frame);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, m_bar);
        // The first callback reads m_user at each call, so a test can change the user after SetUp.
        // The second records a timer request as an (id, ms) pair and starts nothing.
        m_bar->SetFrameLink({[this] { return m_user; }, [this](int id, int ms) { m_timers.emplace_back(id, ms); }});
        m_bar->CreatePages();
        m_frame.show();
    }
    Texts Tabs() const
    {
        Texts texts;
        for (int i = 0; i < m_bar->Tabs()->GetItemCount(); ++i) {
            texts.push_back(m_bar->Tabs()->TabText(i));
        }
        return texts;
    }
    // What the user does: a click on the tab.
    void Choose(int index)
    {
        // A real mouse click at the tab's centre makes the bar react as it does for a user, rights
        // check and statistics included. ShowTab, used by some tests to prepare a state, switches
        // tabs even with the function switches off.
        QTabBar* tabs = m_bar->Tabs()->Bar();
        Click(tabs, tabs->tabRect(index).center());
    }
    // The name equals m_user once its blanks are trimmed: "  agent " becomes "agent". That match
    // puts the bar under the web terminal rules.
    static void SignInThroughTheService() { CQxWebService::SetServiceUserForTests("agent"); }

    const char* m_module = "KavloCn";
    // Declared before m_frame, so the host is destroyed after the frame and the bar that the frame
    // owns.
    testsupport::TestWebHost m_webHost;
    QMainWindow m_frame;
    CMyBar* m_bar = nullptr;
    std::string m_user = "  agent ";
    std::vector<std::pair<int, int>> m_timers;
};

} // namespace

// The three sets are built one after another on the same bar, so BuildTabs has to replace the
// earlier tabs, not add to them. The training tab stays last: index 2 of three, then index 3 of
// four.
TEST_F(Bar, TabSetsWithTheTrainingTab)
{
    m_bar->BuildTabs(CMyBar::kNormalTabs);
    EXPECT_EQ(Tabs(), (Texts{Gbk("搜索报价"), Gbk("白屏功能"), Gbk("自助培训")}));
    // The normal set starts on index 1, not on the first tab, and the visible page window has to
    // follow the selection.
    EXPECT_EQ(m_bar->Tabs()->GetCurSel(), 1);
    EXPECT_TRUE(m_bar->Tabs()->GetTabWindow(1)->isVisible());
    EXPECT_FALSE(m_bar->Tabs()->GetTabWindow(0)->isVisible());
    EXPECT_EQ(m_timers, (std::vector<std::pair<int, int>>{{123, 1000}}));
    EXPECT_EQ(m_bar->TrackLimits(), (std::pair<int, int>{700, 400}));
    m_bar->BuildTabs(CMyBar::kWebTerminalTabs);
    EXPECT_EQ(Tabs(), (Texts{Gbk("搜索报价"), Gbk("白屏功能"), Gbk("订单查询"), Gbk("自助培训")}));
    m_bar->BuildTabs(CMyBar::kBackOfficeTabs);
    EXPECT_EQ(Tabs(), (Texts{Gbk("搜索报价"), Gbk("白屏功能"), Gbk("呼叫中心"), Gbk("自助培训")}));
    m_bar->BuildTabs(7);  // no such set: nothing changes
    EXPECT_EQ(Tabs().size(), 4u);
    // With four tabs the valid indexes are 0 to 3; -1 and 4 are the nearest ones outside and give
    // null.
    EXPECT_EQ(m_bar->Tabs()->GetTabWindow(-1), nullptr);
    EXPECT_EQ(m_bar->Tabs()->GetTabWindow(4), nullptr);
    EXPECT_EQ(m_bar->Tabs()->FindTabWindow(Gbk("呼叫中心")), m_bar->Tabs()->GetTabWindow(2));
}

class EnglishBar : public Bar {
protected:
    // Module name and language are set before Bar::SetUp, because that loads the module named by
    // m_module and creates the pages.
    void SetUp() override
    {
        m_module = "KavloEn";
        SetInterfaceLanguage(kLanguageEnglish);
        Bar::SetUp();
    }
};

TEST_F(EnglishBar, TabSetsWithoutTheTrainingTab)
{
    m_bar->BuildTabs(CMyBar::kNormalTabs);
    EXPECT_EQ(Tabs(), (Texts{"Shopping", "GUI"}));
    m_bar->BuildTabs(CMyBar::kWebTerminalTabs);
    EXPECT_EQ(Tabs(), (Texts{"Shopping", "GUI", "My PNR"}));
    m_bar->BuildTabs(CMyBar::kBackOfficeTabs);
    EXPECT_EQ(Tabs(), (Texts{"Shopping", "GUI", "Call centre"}));
}

// Checks the precedence as sign-ins pile up: back office beats plain, and the service beats back
// office while its user name matches the frame's. Once the names differ, the back office sign-in,
// still in force, decides again.
TEST_F(Bar, RuleSetFollowsHowTheUserSignedIn)
{
    EXPECT_EQ(m_bar->CurrentRules(), CMyBar::kRulesPlain);
    CLoginMidBack::SetLoggedInForTests(true);
    EXPECT_EQ(m_bar->CurrentRules(), CMyBar::kRulesBackOffice);
    SignInThroughTheService();  // the trimmed user name is the service's
    EXPECT_EQ(m_bar->CurrentRules(), CMyBar::kRulesWebTerminal);
    m_user = "other";
    EXPECT_EQ(m_bar->CurrentRules(), CMyBar::kRulesBackOffice);
}

TEST_F(Bar, OrderTabWithoutSwitchEightIsRefusedGoesBackAndStillCounts)
{
    SignInThroughTheService();
    // Switch n sits at array index n - 1, so the single 0 at index 7 is switch 8.
    QxFunctionSwitches::Set({1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1});
    m_bar->BuildTabs(CMyBar::kWebTerminalTabs);
    platform::MessageBoxScript boxes;
    // The answer is queued before any click, so the refusal's box is answered by the script
    // instead of waiting for a user.
    boxes.Answer({platform::IDOK});
    // The accepted click moves the bar off its starting tab 1, which makes 0 the tab that the
    // refused click on 2 must return to.
    Choose(0);
    EXPECT_EQ(m_bar->LastIndex(), 0);
    Choose(2);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("没有相关权限"));
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(boxes.Shown()[0].Buttons(), platform::MB_OK);
    EXPECT_EQ(m_bar->Tabs()->GetCurSel(), 0);
    EXPECT_EQ(m_bar->LastIndex(), 0);
    EXPECT_TRUE(m_bar->Tabs()->GetTabWindow(0)->isVisible());
    EXPECT_FALSE(m_bar->Tabs()->GetTabWindow(2)->isVisible());
    // The refused click is counted all the same, while the accepted click on the shopping tab
    // leaves no entry.
    EXPECT_EQ(CFuncStatManager::GetInstance()->Counts(), (std::map<std::string, int>{{Gbk("订单查询"), 1}}));
}

struct RuleCase {
    const char* name;
    bool service, backOffice;
    Switches switches;
    // An index into the set built for that kind of sign-in: training is 2 in the plain set but 3
    // in the other two.
    int tab;
    bool opens;
    std::map<std::string, int> counts;  // UTF-8 names
    // False in all the cases listed below; the GUI tab, which does mark feature 0, has its own
    // test.
    bool markedFeature0;
};

class Rules : public Bar, public testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, ChangeAndStatistics)
{
    const RuleCase& c = GetParam();
    if (c.service) {
        SignInThroughTheService();
    }
    CLoginMidBack::SetLoggedInForTests(c.backOffice);
    QxFunctionSwitches::Set(c.switches);
    m_bar->BuildTabs(c.service ? CMyBar::kWebTerminalTabs : c.backOffice ? CMyBar::kBackOfficeTabs : CMyBar::kNormalTabs);
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    Choose(c.tab);
    // A refusal goes back to the last accepted tab, 0 before any.
    EXPECT_EQ(m_bar->Tabs()->GetCurSel(), c.opens ? c.tab : 0);
    // The number of boxes is what proves a refusal on tab 0, where the selection reads 0 whether
    // the tab was opened or refused.
    EXPECT_EQ(boxes.Shown().size(), c.opens ? 0u : 1u);
    std::map<std::string, int> expected;
    for (const auto& [name, n] : c.counts) {
        expected[Gbk(name.c_str())] = n;
    }
    EXPECT_EQ(CFuncStatManager::GetInstance()->Counts(), expected);
    EXPECT_EQ(CBtnCountEx::GetInstance()->IsStanding(0), !c.markedFeature0);
}

constexpr Switches kAll{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr Switches kNone{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Switches kOnly5{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
constexpr Switches kOnly11{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// The cases pair one tab with the switch that decides it. With switch 5 alone, back office
// training at index 3 opens, but the call centre at index 2 is refused and the selection returns
// to 0; both clicks are counted.
INSTANTIATE_TEST_SUITE_P(
    Bar, Rules,
    testing::Values(RuleCase{"PlainShoppingNeedsSwitch1", false, false, kNone, 0, false, {}, false},
                    RuleCase{"PlainShopping", false, false, kAll, 0, true, {}, false},
                    RuleCase{"PlainTrainingBySwitch5", false, false, kOnly5, 2, true, {{"自助培训", 1}}, false},
                    RuleCase{"PlainTrainingRefused", false, false, kNone, 2, false, {{"自助培训", 1}}, false},
                    RuleCase{"BackOfficeCallCentreBySwitch11", false, true, kOnly11, 2, true, {{"呼叫中心", 1}}, false},
                    RuleCase{"BackOfficeCallCentreRefused", false, true, kOnly5, 2, false, {{"呼叫中心", 1}}, false},
                    RuleCase{"BackOfficeTrainingBySwitch5", false, true, kOnly5, 3, true, {{"自助培训", 1}}, false},
                    RuleCase{"ServiceOrders", true, false, kAll, 2, true, {{"订单查询", 1}}, false},
                    RuleCase{"ServiceTrainingRefused", true, false, kNone, 3, false, {{"自助培训", 1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bar, GuiTabIsAlwaysOpenAndCountedWithItsFeatureInThePlainSet)
{
    QxFunctionSwitches::Set(kNone);
    m_bar->BuildTabs(CMyBar::kNormalTabs);
    // Leaves tab 1 first, so that the click on it is a real change of tab.
    m_bar->ShowTab(0);
    Choose(1);
    EXPECT_EQ(m_bar->Tabs()->GetCurSel(), 1);
    EXPECT_EQ(CFuncStatManager::GetInstance()->Counts(), (std::map<std::string, int>{{Gbk("白屏功能"), 1}}));
    EXPECT_FALSE(CBtnCountEx::GetInstance()->IsStanding(0));
    for (int mark = 1; mark < CBtnCountEx::kMarkCount; ++mark)
        EXPECT_TRUE(CBtnCountEx::GetInstance()->IsStanding(mark)) << mark;
}

struct DefaultCase {
    const char* name;
    bool service, backOffice;
    Switches switches;
    int tab;
};

class DefaultTab : public Bar, public testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultTab, ByRulesAndSwitches)
{
    const DefaultCase& c = GetParam();
    if (c.service) {
        SignInThroughTheService();
    }
    CLoginMidBack::SetLoggedInForTests(c.backOffice);
    QxFunctionSwitches::Set(c.switches);
    m_bar->BuildTabs(c.service ? CMyBar::kWebTerminalTabs : c.backOffice ? CMyBar::kBackOfficeTabs : CMyBar::kNormalTabs);
    // Gives LastIndex a known value of 2, so it can be seen below whether SelectDefaultTab changed
    // it.
    m_bar->ShowTab(2);
    m_bar->SelectDefaultTab();
    EXPECT_EQ(m_bar->Tabs()->GetCurSel(), c.tab);
    // Under the service rules, falling back to the GUI tab leaves LastIndex at 2. Otherwise it
    // follows the selection, so the plain and back office fallbacks to tab 1 store 1.
    EXPECT_EQ(m_bar->LastIndex(), c.service && c.tab == 1 ? 2 : c.tab);
}

INSTANTIATE_TEST_SUITE_P(Bar, DefaultTab,
                         testing::Values(DefaultCase{"ServiceShopping", true, false, kAll, 0},
                                         DefaultCase{"ServiceTraining", true, false, kOnly5, 3},
                                         // Neither 1 nor 5: the GUI menu, and the order tab
                                         // shown before stays the one to go back to.
                                         DefaultCase{"ServiceNeither", true, false, kNone, 1},
                                         DefaultCase{"BackOfficeCallCentre", false, true, kOnly11, 2},
                                         DefaultCase{"BackOfficeTraining", false, true, kOnly5, 3},
                                         DefaultCase{"BackOfficeNone", false, true, kNone, 1},
                                         DefaultCase{"PlainShopping", false, false, kAll, 0},
                                         DefaultCase{"PlainTraining", false, false, kOnly5, 2},
                                         DefaultCase{"PlainNone", false, false, kNone, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the bar has to do three things: flip the arrow on the hide bar, run the callback and
// hide the city list once.
TEST_F(Bar, HidingTheBarFlipsTheArrowAndHidesTheCityList)
{
    auto* hideBar = new CHideBar(&m_frame);
    m_frame.addDockWidget(Qt::RightDockWidgetArea, hideBar);
    m_bar->SetHideBar(hideBar);
    bool hidden = false;
    m_bar->SetOnHidden([&] { hidden = true; });
    hideBar->SetBarShown(true);
    EXPECT_EQ(hideBar->Button()->text(), "> ");
    m_bar->close();  // its own close box
    EXPECT_EQ(hideBar->Button()->text(), "< ");
    EXPECT_TRUE(hidden);
    EXPECT_EQ(m_bar->ToolDlg()->CityListHides(), 1);

    RecordingOwner frame;
    // The recorder is attached after the close above, so the one message it holds, 1233, comes
    // from the button click.
    hideBar->SetNotifyWindow(frame.Target());
    Click(hideBar->Button());
    EXPECT_EQ(frame.Numbers(), (std::vector<uint32_t>{1233}));
    EXPECT_EQ(frame.Messages()[0].wParam, 0u);
    EXPECT_EQ(frame.Messages()[0].lParam, 0);
}
