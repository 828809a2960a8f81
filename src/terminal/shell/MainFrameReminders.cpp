// The frame's side of the order-reminder popup: the popup itself among the companion windows,
// and what a click on a reminder opens or types (pages in plain panels, "RT:" in the active
// session, the session tabs), as the popup's list asks through ReminderActions.
#include "KavloApp.h"
#include "MainFrame.h"

#include "controls/MDITabs.h"

#include "platform/browser/BrowserView.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/panels/HtmlPanels.h"

#include <QUrl>

#include <cstring>

namespace {
// Entry keys of a host session.
constexpr int kKeyLineEnd = 372, kKeyStartOfEntry = 331, kKeyTransmit = 381;
} // namespace

class FrameReminderActions : public ReminderActions {
public:
    explicit FrameReminderActions(CMainFrame& frame) : m_frame(frame) {}

    std::string CurrentUserName() const override
    {
        const CUserAccount* account = m_frame.CurrentAccount();
        if (!account)
            return {};
        const char* name = account->Records().KavloInfo.UserName;
        return std::string(name, strnlen(name, kTextLen));
    }

    CHtmlDoc* OpenFilePanel(const std::string& path) override
    {
        CHtmlDoc* doc = OpenPlain();
        if (doc && !doc->Views().empty())
            doc->Views().front()->Browser().Navigate(QUrl::fromLocalFile(QString::fromStdString(path)));
        return doc;
    }

    CHtmlDoc* OpenLinkPanel(const std::string& address) override
    {
        PanelState().pendingPlainUrl = address;
        CHtmlDoc* doc = OpenPlain();
        if (!doc || doc->Views().empty())
            return doc;
        CHtmlPanelView* view = doc->Views().front();
        HtmlPanelState& state = PanelState();
        if (!state.firstPlainView)
            state.firstPlainView = qobject_cast<CMyHtmlView*>(view);
        if (QWidget* frame = view->ParentFrame()) {
            frame->raise();
            m_frame.App().SetWebFrameWindow(frame);
        }
        return doc;
    }

    void CloseDocument(CHtmlDoc* doc) override
    {
        if (!doc)
            return;
        // Only a document that is still open: the user may have closed it meanwhile.
        for (CHtmlPanelDoc* open : m_frame.App().HtmlTemplates().Of(HtmlPanelKind::Plain).Documents())
            if (open == doc)
                doc->OnCloseDocument();
    }

    int CurrentTab() const override { return m_frame.MdiTabs() ? m_frame.MdiTabs()->currentIndex() : -1; }

    void ShowTab(int index) override
    {
        if (m_frame.MdiTabs() && index >= 0 && index < m_frame.MdiTabs()->count())
            m_frame.MdiTabs()->MaximizeTab(index);
    }

    bool SendToActiveSession(const std::string& entry) override
    {
        CKavloDoc* doc = ActiveSession();
        if (!doc)
            return false;
        doc->SetWaitingReply(false);
        doc->InputFunctionKey(kKeyLineEnd);
        doc->InputFunctionKey(kKeyStartOfEntry);
        doc->InputText(entry);
        doc->InputFunctionKey(kKeyTransmit);
        doc->SetWaitingReply(true);
        return true;
    }

    void FocusActiveSession() override
    {
        CKavloDoc* doc = ActiveSession();
        if (!doc || !m_frame.SessionTemplate().MainView(doc))
            return;
        m_frame.SessionTemplate().MainView(doc)->setFocus();
    }

    void BringMainWindowForward() override
    {
        m_frame.raise();
        m_frame.activateWindow();
    }

private:
    CHtmlDoc* OpenPlain()
    {
        return qobject_cast<CHtmlDoc*>(m_frame.App().HtmlTemplates().Of(HtmlPanelKind::Plain).OpenDocumentFile());
    }

    // The first session document that is the active session.
    CKavloDoc* ActiveSession() const
    {
        const int active = m_frame.App().SessionSlots().ActiveSession();
        for (CKavloDoc* doc : m_frame.SessionTemplate().Documents())
            if (doc->SessionNumber() == active)
                return doc;
        return nullptr;
    }

    CMainFrame& m_frame;
};

void CMainFrame::CreateReminderPopup()
{
    if (!m_reminderActions)
        m_reminderActions = std::make_unique<FrameReminderActions>(*this);
    SetReminderActions(m_reminderActions.get());
    if (!m_reminder) {
        // The desktop is its parent: it stays up while the frame is minimised.
        m_reminder = std::make_unique<CDlgReminder>();
        m_reminder->hide();
    }
}

void CMainFrame::DestroyReminderPopup()
{
    m_reminder.reset();
    if (GetReminderActions() == m_reminderActions.get())
        SetReminderActions(nullptr);
    m_reminderActions.reset();
}

void CMainFrame::CloseReminder()
{
    if (m_reminder)
        m_reminder->OnClose();
}
