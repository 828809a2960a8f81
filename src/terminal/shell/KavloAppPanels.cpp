// The application's side of the web panels: the three templates, what the panels ask of the
// application, and the windows opened by the panel names.
#include "KavloApp.h"
#include "MainFrame.h"

#include "controls/MDITabs.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "terminal/web/EmdDelivery.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/MultiLegsQueryDelivery.h"
#include "terminal/web/OrderSchedulerDelivery.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/QxWebService.h"

#include <QMdiArea>
#include <QPointer>

#include <algorithm>
#include <iterator>

// The QPointer turns null when the widget is destroyed, so WebFrameWindow then answers null and
// not a stale address. The guard itself is made by the first SetWebFrameWindow; before that the
// answer is null too.
struct CKavloApp::WebFrameGuard {
    QPointer<QWidget> frame;
};

// The templates are built on first use and kept in m_panels, so later calls return the same
// object.
CHtmlPanelTemplates& CKavloApp::HtmlTemplates()
{
    if (!m_panels)
        m_panels = std::make_unique<CHtmlPanelTemplates>();
    return *m_panels;
}

QWidget* CKavloApp::WebFrameWindow() const { return m_webFrame ? m_webFrame->frame.data() : nullptr; }

void CKavloApp::SetWebFrameWindow(QWidget* frame)
{
    if (!m_webFrame)
        m_webFrame = std::make_shared<WebFrameGuard>();
    m_webFrame->frame = frame;
}

QMdiArea* CKavloApp::PanelArea() const { return m_mainFrame ? m_mainFrame->MdiClient() : nullptr; }

int CKavloApp::PendingSessionIndex() const { return m_slots.SlotBeingOpenedIndex(); }

void CKavloApp::SetPendingSessionIndex(int index)
{
    // Only the index changes; the slot contents already pending are passed back as they were. An
    // index outside the table is moved to its nearest end, so -1 becomes 0.
    m_slots.SetSlotBeingOpened(std::clamp(index, 0, SessionSlotTable::kSlotCount - 1), m_slots.SlotBeingOpened());
}

uint16_t CKavloApp::PendingAddress1() const { return AddressOfSlot(m_slots.SlotBeingOpened()).word1; }

bool CKavloApp::IsHostLinkConnected() const { return m_mainFrame && m_mainFrame->IsLinkUp(); }

void CKavloApp::UpdatePanelTabs()
{
    if (m_mainFrame && m_mainFrame->MdiTabs())
        m_mainFrame->MdiTabs()->Update();
}

void CKavloApp::ReselectCurrentTab()
{
    CMDITabs* tabs = m_mainFrame ? m_mainFrame->MdiTabs() : nullptr;
    if (!tabs)
        return;
    const int current = tabs->currentIndex();
    // With tab 3 current the calls select 2 and then 3, which makes the second one a real change
    // of index and not a repeat of the current one.
    tabs->setCurrentIndex(current - 1);
    tabs->setCurrentIndex(current);
}

void CKavloApp::PanelActivated(int session, bool rightBar)
{
    if (rightBar && m_mainFrame)
        m_mainFrame->UpdateRightBar();
    SetActiveSession(session);
}

void CKavloApp::RefreshLastTabView()
{
    CMDITabs* tabs = m_mainFrame ? m_mainFrame->MdiTabs() : nullptr;
    // The last tab is count - 1, so an empty tab bar passes -1.
    if (tabs)
        m_mainFrame->RefreshTabView(tabs->count() - 1);
}

void CKavloApp::ShowPanelMessage(uint32_t id)
{
    ShowMessageBox(platform::LoadString(id), kCaption, platform::MB_ICONINFORMATION);
}

void CKavloApp::PanelLogLine(const std::string& text)
{
    if (m_mainFrame)
        m_mainFrame->AddLogLine(text);
}

// True means that the name belongs to a panel, even when no document or view came of it. False is
// kept for unknown names, and OpenWindowByDocName then opens the log window instead.
bool CKavloApp::OpenPanelByDocName(std::string_view name)
{
    CHtmlPanelTemplates& panels = HtmlTemplates();
    HtmlPanelState& state = PanelState();
    if (name == "HTMLDoc") {
        CHtmlDocTemplate& plain = panels.Of(HtmlPanelKind::Plain);
        CHtmlPanelDoc* doc = nullptr;
        // A plain panel is reused only when the host check passes and a first view is already
        // recorded; the first document is then taken, or a new one if none is left. In the other
        // cases each request opens another document.
        if (CQxWebService::GetInstance()->CheckServerHost(CurrentUserName()) && state.firstPlainView) {
            const auto docs = plain.Documents();
            doc = docs.empty() ? plain.OpenDocumentFile() : docs.front();
        } else {
            doc = plain.OpenDocumentFile();
        }
        if (!doc || doc->Views().empty())
            return true;
        CHtmlPanelView* view = doc->Views().front();
        // The first view is recorded once and later panels do not replace it. A view that is not a
        // CMyHtmlView leaves the field null.
        if (!state.firstPlainView)
            state.firstPlainView = qobject_cast<CMyHtmlView*>(view);
        if (QWidget* frame = view->ParentFrame()) {
            frame->raise();
            // The web frame follows the plain panel shown last, whether it was new or reused.
            SetWebFrameWindow(frame);
        }
        return true;
    }
    if (name == "PnrHTMLDoc") {
        // One such panel is enough: while its view is recorded, a further request opens nothing.
        if (state.pnrView)
            return true;
        CHtmlPanelDoc* doc = panels.Of(HtmlPanelKind::Pnr).OpenDocumentFile();
        if (!doc || doc->Views().empty())
            return true;
        state.pnrView = doc->Views().front();
        if (CLoginMidBack* login = CLoginMidBack::GetInstance())
            login->SetHtmlDoc(doc);
        return true;
    }
    static constexpr std::string_view kCommonNames[] = {"PelvoraHtmlDoc",  "PelvoraOrderHtmlDoc", "HtmlBlackScrEmd",
                                                        "HtmlWhiteScrEmd", "MultiLegHtmlDoc",     "OrderSchedulerHtmlDoc"};
    // The name is checked before the template is asked, so an unknown name leaves no stray
    // document behind.
    if (std::find(std::begin(kCommonNames), std::end(kCommonNames), name) == std::end(kCommonNames))
        return false;
    // The cast is unchecked and relies on the Common template making CCommonHtmlDoc documents.
    auto* doc = static_cast<CCommonHtmlDoc*>(panels.Of(HtmlPanelKind::Common).OpenDocumentFile());
    if (!doc)
        return true;
    if (name == "PelvoraHtmlDoc") {
        // Existing() may give null, and the panel then stays open without being handed to the
        // service. The same holds for the order panel below.
        if (CPelvoraDelivery* service = CPelvoraDelivery::Existing())
            service->SetHtmlDoc(doc);
    } else if (name == "PelvoraOrderHtmlDoc") {
        if (CPelvoraOrderDelivery* orders = CPelvoraOrderDelivery::Existing())
            orders->SetHtmlDoc(doc);
    } else if (name == "MultiLegHtmlDoc") {
        CMultiLegsQueryDelivery::GetInstance()->SetHtmlDoc(doc);
    } else if (name == "OrderSchedulerHtmlDoc") {
        COrderSchedulerDelivery::GetInstance()->SetHtmlDoc(doc);
    } else {
        // Just "HtmlBlackScrEmd" and "HtmlWhiteScrEmd" get here. They share one service, so the
        // name is passed along with the document.
        CEmdDelivery::GetInstance()->AddHtmlDoc(std::string(name), doc);
    }
    return true;
}
