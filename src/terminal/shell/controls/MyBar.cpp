/*
 * Routes a tab choice through rights and statistics before its page appears, and lays web panes
 * over the same page area. A click makes the QTabBar emit currentChanged, which the tab control
 * passes to OnSelChange unless m_showing says the change came from its own code. OnSelChange picks
 * a rule set, shows the page or goes back to m_lastIndex, then counts. CreatePages has to run
 * before BuildTabs fills the strip, and SelectDefaultTab works on the tabs BuildTabs made.
 * BuildTabs, Allowed, Count and SelectDefaultTab share the same tab positions, so a change of
 * order in one has to be made in the others.
 */
#include "terminal/shell/controls/MyBar.h"

#include "terminal/shell/controls/HideBar.h"

#include "terminal/assistants/DlgFlyer.h"
#include "terminal/assistants/DlgTrain.h"
#include "terminal/assistants/DlgWhiteScreen.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/fares/ToolDlg.h"
#include "terminal/web/AirlineDlg.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/CallCenterDlg.h"
#include "terminal/web/CarRentDlg.h"
#include "terminal/web/DlgOrderQuery.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/HotelDlg.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/QxWebService.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QColor>
#include <QHideEvent>
#include <QMouseEvent>
#include <QTabBar>

namespace {

// String ids of the tab texts.
constexpr uint32_t kStringShopping = 16, kStringTraining = 17, kStringGui = 56, kStringMyPnr = 294,
                   kStringCallCentre = 718;

} // namespace

CMyTab::CMyTab(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
{
    platform::SetDlgCtrlID(this, kControlId);
    QFont bold;
    bold.setPixelSize(12);
    bold.setBold(true);
    bold.setStyleHint(QFont::SansSerif);
    m_bar->setFont(bold);
    m_bar->setExpanding(false);
    m_bar->setDrawBase(false);
    // QTabBar emits currentChanged for changes made by code as well as for clicks. m_showing holds
    // back those caused by AddTab, DeleteAllItems and ShowTab, which would otherwise run the
    // rights check and be counted.
    connect(m_bar, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_showing && m_onSelChange) {
            m_onSelChange(index);
        }
    });
}

CMyTab::~CMyTab() = default;

void CMyTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), kPageTop);
    // Both corners belong to the rectangle: at 290 by 768 it runs from (0, 21) to (288, 767). Only
    // the current page is moved here; a hidden one takes the new area when ShowTab shows it.
    m_pageRect = QRect(QPoint(0, kPageTop), QPoint(width() - 2, height() - 1));
    if (QWidget* page = GetTabWindow(GetCurSel())) {
        page->setGeometry(m_pageRect);
    }
}

// The tab stores a bare pointer and takes no ownership, so the page must outlive its tab. The
// first tab added to an empty strip becomes current and emits currentChanged, hence the guard.
void CMyTab::AddTab(const std::string& text, QWidget* page)
{
    m_showing = true;
    const int index = m_bar->addTab(platform::GbkToQString(text));
    m_bar->setTabData(index, QVariant::fromValue<QObject*>(page));
    m_showing = false;
}

// Removes the tabs but neither hides nor deletes their pages. Removing the current tab makes
// QTabBar choose another, and the guard keeps that from looking like a user's choice.
void CMyTab::DeleteAllItems()
{
    m_showing = true;
    while (m_bar->count() > 0) {
        m_bar->removeTab(m_bar->count() - 1);
    }
    m_showing = false;
}

int CMyTab::GetItemCount() const { return m_bar->count(); }

int CMyTab::GetCurSel() const { return m_bar->currentIndex(); }

std::string CMyTab::TabText(int index) const { return platform::QStringToGbk(m_bar->tabText(index)); }

// Null for an index out of range, which includes the -1 that GetCurSel returns for an empty strip.
QWidget* CMyTab::GetTabWindow(int index) const
{
    if (index < 0 || index >= m_bar->count()) {
        return nullptr;
    }
    return qobject_cast<QWidget*>(m_bar->tabData(index).value<QObject*>());
}

// Compares the whole GBK text; of two tabs with the same text the first wins.
QWidget* CMyTab::FindTabWindow(const std::string& text) const
{
    for (int i = 0; i < m_bar->count(); ++i) {
        if (TabText(i) == text) {
            return GetTabWindow(i);
        }
    }
    return nullptr;
}

// Shows one page and hides those of the other tabs, without telling m_onSelChange. An index out of
// range hides every tab's page, leaves the current tab as it is and returns null.
QWidget* CMyTab::ShowTab(int index)
{
    m_showing = true;
    for (int i = 0; i < m_bar->count(); ++i) {
        QWidget* page = GetTabWindow(i);
        if (i == index) {
            // A page already showing was placed by resizeEvent, so only a hidden one needs its
            // geometry set.
            if (page && page->isHidden()) {
                page->setGeometry(m_pageRect);
                page->show();
            }
            if (m_bar->currentIndex() != i) {
                m_bar->setCurrentIndex(i);
            }
        } else if (page) {
            page->hide();
        }
    }
    m_showing = false;
    return GetTabWindow(index);
}

QWidget* CMyTab::ShowTabByText(const std::string& text)
{
    for (int i = 0; i < m_bar->count(); ++i) {
        // Only the first 64 bytes of the tab's text take part, so a longer `text` matches no tab.
        if (TabText(i).substr(0, 64) == text) {
            return ShowTab(i);
        }
    }
    return nullptr;
}

CMyBar::CMyBar(QWidget* parent)
    : QDockWidget(QStringLiteral("Tool Tips"), parent), m_tab(new CMyTab(this)),
      m_toolDlg(std::make_unique<CToolDlg>()), m_trainDlg(std::make_unique<CDlgTrain>()),
      m_whiteScreenDlg(std::make_unique<CDlgWhiteScreen>()), m_orderQueryDlg(std::make_unique<CDlgOrderQuery>()),
      m_flyerDlg(std::make_unique<CDlgFlyer>()), m_callCenterDlg(std::make_unique<CCallCenterDlg>()),
      m_hotelDlg(std::make_unique<CHotelDlg>()), m_carRentDlg(std::make_unique<CCarRentDlg>()),
      m_airlineDlg(std::make_unique<CAirlineDlg>())
{
    platform::SetDlgCtrlID(this, kControlId);
    m_tab->setGeometry(0, 0, 290, 768);
    setWidget(m_tab);
    m_tab->m_onSelChange = [this](int index) { OnSelChange(index); };
}

CMyBar::~CMyBar()
{
    // The pages are children of the tab control: they go here, before the tab control does.
    m_tab->m_onSelChange = nullptr;
}

void CMyBar::CreatePages()
{
    m_hotelDlg->Create(m_tab);
    m_carRentDlg->Create(m_tab);
    m_airlineDlg->Create(m_tab);
    m_toolDlg->Create(m_tab);
    CDlgTrain::EnableStyleContainer();
    m_trainDlg->Create(m_tab);
    m_whiteScreenDlg->Create(m_tab);
    m_orderQueryDlg->Create(m_tab);
    // The order query page can bring itself forward. This goes through the bar's ShowTab, so an
    // open web pane is hidden first, but no right is checked and nothing is counted.
    m_orderQueryDlg->SetShowOwnTab([this] { ShowTab(kOrderQueryTab); });
    m_flyerDlg->Create(m_tab);
    m_callCenterDlg->Create(m_tab);
    // ShowTab and OpenWebPane show pages one at a time later; until then none may cover the tab
    // control.
    for (QDialog* page : std::initializer_list<QDialog*>{
             m_hotelDlg.get(), m_carRentDlg.get(), m_airlineDlg.get(), m_toolDlg.get(), m_trainDlg.get(),
             m_whiteScreenDlg.get(), m_orderQueryDlg.get(), m_flyerDlg.get(), m_callCenterDlg.get()}) {
        page->hide();
    }
}

// Positions 0 and 1 are the same in each set. Training comes last, so it is tab 2 in the normal
// set and tab 3 in the other two, after the order query or call centre; it is left out when the
// interface is English. A kind outside 0 to 2 leaves the present tabs alone.
void CMyBar::BuildTabs(int kind)
{
    if (kind < kNormalTabs || kind > kBackOfficeTabs) {
        return;
    }
    m_tab->DeleteAllItems();
    const bool training = GetInterfaceLanguage() != kLanguageEnglish;
    m_tab->AddTab(platform::LoadString(kStringShopping), m_toolDlg.get());
    m_tab->AddTab(platform::LoadString(kStringGui), m_whiteScreenDlg.get());
    if (kind == kWebTerminalTabs) {
        m_tab->AddTab(platform::LoadString(kStringMyPnr), m_orderQueryDlg.get());
    } else if (kind == kBackOfficeTabs) {
        m_tab->AddTab(platform::LoadString(kStringCallCentre), m_callCenterDlg.get());
    }
    if (training) {
        m_tab->AddTab(platform::LoadString(kStringTraining), m_trainDlg.get());
    }
    m_tab->ShowTab(1);
    if (m_frame.setTimer) {
        m_frame.setTimer(kTimerDefaultTab, kDefaultTabDelayMs);
    }
    m_trackLimits = {700, 400};
}

// The panes lie over the page area and would cover the chosen page, so they go first. This path
// skips the rights check and the count, and m_lastIndex keeps its value.
QWidget* CMyBar::ShowTab(int index)
{
    HideWebPanes();
    return m_tab->ShowTab(index);
}

QDialog* CMyBar::WebPane(int pane) const
{
    switch (pane) {
    case kHotelPane: return m_hotelDlg.get();
    case kCarPane: return m_carRentDlg.get();
    case kAirlinePane: return m_airlineDlg.get();
    default: return nullptr;
    }
}

void CMyBar::OpenWebPane(int pane, const std::string& address)
{
    QDialog* page = WebPane(pane);
    if (!page)
        return;
    // WebPane gave null for anything but 1, 2 and 3, so the default case can only be the airline
    // pane.
    switch (pane) {
    case kHotelPane: m_hotelDlg->Navigate(address); break;
    case kCarPane: m_carRentDlg->Navigate(address); break;
    default: m_airlineDlg->Navigate(address); break;
    }
    // Calls the tab control directly, because the bar's own ShowTab would hide the web panes and
    // clear the highlight.
    for (int tab = 0; tab < m_tab->GetItemCount(); ++tab) {
        if (m_tab->GetTabWindow(tab) == page)
            m_tab->ShowTab(tab);
    }
    for (int other = kHotelPane; other <= kAirlinePane; ++other) {
        if (other != pane)
            WebPane(other)->hide();
    }
    // Over whichever tab page is showing: the pane is the one in front.
    page->setGeometry(m_tab->PageRect());
    page->show();
    page->raise();
    m_highlightedPane = pane;
    PaintHighlight();
}

// The highlighted pane's tab, when it is one, is drawn in red; the other panes' tabs plain.
void CMyBar::PaintHighlight()
{
    for (int tab = 0; tab < m_tab->GetItemCount(); ++tab) {
        QWidget* window = m_tab->GetTabWindow(tab);
        for (int pane = kHotelPane; pane <= kAirlinePane; ++pane) {
            // An invalid QColor gives the tab its normal text colour back. With kNoPane no pane
            // number matches, so nothing stays red.
            if (window == WebPane(pane))
                m_tab->Bar()->setTabTextColor(tab, pane == m_highlightedPane ? QColor(Qt::red) : QColor());
        }
    }
}

void CMyBar::HideWebPanes()
{
    // A tab chosen afterwards shows its own page again.
    for (int pane = kHotelPane; pane <= kAirlinePane; ++pane)
        WebPane(pane)->hide();
    m_highlightedPane = kNoPane;
    PaintHighlight();
}

void CMyBar::ShowTabByName(const std::string& text) { m_tab->ShowTabByText(text); }

// Empty when the frame has set no userName callback.
std::string CMyBar::UserName() const
{
    std::string name = m_frame.userName ? m_frame.userName() : std::string();
    TrimBoth(name);
    return name;
}

// The order decides: a user who passes the server host check gets the web-terminal rules even
// while the back office is logged in.
CMyBar::RuleSet CMyBar::CurrentRules() const
{
    if (CQxWebService::GetInstance()->CheckServerHost(UserName())) {
        return kRulesWebTerminal;
    }
    CLoginMidBack* backOffice = CLoginMidBack::GetInstance();
    if (backOffice && backOffice->IsLoggedIn()) {
        return kRulesBackOffice;
    }
    return kRulesPlain;
}

// Answers whether tab `index` may open; `ruled` turns false when no rule covers that index, and
// the result then means nothing. Tab 2 depends on the rule set: function 8 plus the host check for
// the web terminal, 11 for the back office, 5 for plain. Tab 1 is open to everyone.
bool CMyBar::Allowed(RuleSet rules, int index, bool& ruled) const
{
    const CQxWebService* service = CQxWebService::GetInstance();
    const auto on = [service](int type) { return service->IsFunctionEnabled(type) != 0; };
    ruled = true;
    switch (index) {
    case 0: return on(1);
    case 1: return true;
    case 2:
        if (rules == kRulesWebTerminal) {
            return service->CheckServerHost(UserName()) && on(8);
        }
        return on(rules == kRulesBackOffice ? 11 : 5);
    case 3:
        if (rules == kRulesPlain) {
            ruled = false;
            return false;
        }
        return on(5);
    default:
        ruled = false;
        return false;
    }
}

// Picks the statistics name by position and rule set, as tab 2 is the order query, the call centre
// or training. Tab 0 is not counted here.
void CMyBar::Count(RuleSet rules, int index) const
{
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    switch (index) {
    case 1:
        stats->AddCount(platform::Utf8ToGbk("白屏功能"));
        if (rules == kRulesPlain) {
            CBtnCountEx::GetInstance()->MarkUsed(0);
        }
        break;
    case 2:
        stats->AddCount(rules == kRulesWebTerminal ? platform::Utf8ToGbk("订单查询") : rules == kRulesBackOffice ? platform::Utf8ToGbk("呼叫中心") : platform::Utf8ToGbk("自助培训"));
        break;
    case 3:
        if (rules != kRulesPlain) {
            stats->AddCount(platform::Utf8ToGbk("自助培训"));
        }
        break;
    default:
        break;
    }
}

// The strip has already moved to `index` when this runs, but the page has not changed yet. Count
// comes after both branches, so a refused choice is counted like an allowed one.
void CMyBar::OnSelChange(int index)
{
    const RuleSet rules = CurrentRules();
    bool ruled = false;
    const bool allowed = Allowed(rules, index, ruled);
    if (!ruled) {
        return;  // no rule: the page stays and nothing is counted
    }
    if (allowed) {
        HideWebPanes();
        m_tab->ShowTab(index);
        m_lastIndex = index;
    } else {
        bool found = false;
        std::string text = platform::LoadString(kStringNoAuthority, &found);
        if (!found) {
            text = platform::Utf8ToGbk("没有相关权限");
        }
        platform::ShowMessageBox(this, text, "Kavlo 3", platform::MB_OK);
        // Moves the strip back to the last accepted tab; as ShowTab is silent, this does not start
        // another rights check.
        m_tab->ShowTab(m_lastIndex);
    }
    Count(rules, index);
}

// Chooses the first tab the rights allow, in an order that depends on the rule set. ShowTab does
// not run OnSelChange, so m_lastIndex is set by hand here and a later refusal has a tab to return
// to.
void CMyBar::SelectDefaultTab()
{
    const CQxWebService* service = CQxWebService::GetInstance();
    const auto on = [service](int type) { return service->IsFunctionEnabled(type) != 0; };
    switch (CurrentRules()) {
    case kRulesWebTerminal:
        if (m_tab->GetCurSel() == 2) {
            m_lastIndex = 2;
        }
        if (on(1)) {
            m_tab->ShowTab(0);
            m_lastIndex = 0;
        } else if (on(5)) {
            m_tab->ShowTab(3);
            m_lastIndex = 3;
        } else {
            m_tab->ShowTab(1);
            if (m_lastIndex != 2) {
                m_lastIndex = 1;
            }
        }
        break;
    case kRulesBackOffice: {
        // With function 1 off and 11 on this gives tab 2, the call centre; with only 5 on, tab 3,
        // training; with none of them, tab 1, which needs no right.
        const int index = on(1) ? 0 : on(11) ? 2 : on(5) ? 3 : 1;
        m_tab->ShowTab(index);
        m_lastIndex = index;
        break;
    }
    case kRulesPlain: {
        const int index = on(1) ? 0 : on(5) ? 2 : 1;
        m_tab->ShowTab(index);
        m_lastIndex = index;
        break;
    }
    }
}

void CMyBar::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    if (!isHidden()) {
        return;  // the frame was minimised or hidden: the bar itself stays shown
    }
    m_toolDlg->HideCityList();
    // The frame's callback and the hide bar are told only while the bar still carries its own
    // control id. Either may be absent, and m_hideBar turns null by itself if that widget is
    // destroyed.
    if (platform::GetDlgCtrlID(this) == kControlId) {
        if (m_onHidden) {
            m_onHidden();
        }
        if (m_hideBar) {
            m_hideBar->SetBarShown(false);
        }
    }
}

void CMyBar::mousePressEvent(QMouseEvent* event)
{
    // The bar is neither dragged nor floated from its client area.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QDockWidget::mousePressEvent(event);
}

void CMyBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QDockWidget can switch between docked and floating on a double click, so the left button's
    // is consumed here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QDockWidget::mouseDoubleClickEvent(event);
}
