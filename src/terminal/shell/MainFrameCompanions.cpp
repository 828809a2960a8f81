// The frame's hidden companion dialogs of the refund and RTKT roads: the RTKT dialog and the
// refund functions, made at creation and gone at close, and the session hooks that reach them.
#include "terminal/shell/MainFrame.h"

#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/TrfdFun.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/SessionHooks.h"

// The session's calls into the frame's RTKT dialog and refund functions; the refund dialogs'
// own layer lies below and takes every other call.
namespace {

class CompanionHooks : public SessionHooks {
public:
    explicit CompanionHooks(CMainFrame& frame) : m_frame(frame) {}

    // While the form waits for its refund number, each reply may bring it.
    void OnRefundConfirmationReply(CKavloDoc& doc, const std::string& reply) override
    {
        CDlgTrfdShow* form = GetTrfdShowDlg();
        if (form->IsWaitingForConfirmation()) {
            std::string number;
            if (m_frame.MatchRefundReply(reply, number)) {
                m_frame.ShowRefundFunctions();
                m_frame.PassRefundScreen(number);
                form->SetWaitingForConfirmation(false);
            }
        }
        SessionHooks::OnRefundConfirmationReply(doc, reply);
    }

    void DeliverRtktReply(CKavloDoc& doc, const std::string& pages) override
    {
        CDlgRtkt* dialog = m_frame.RtktDialog();
        if (!dialog)
            return;
        const CKavloView* view = m_frame.SessionTemplate().MainView(&doc);
        dialog->SetNotifyWindow(view ? view->Target() : platform::kNoTarget);
        dialog->SetReplyText(pages);
        dialog->ShowReply();
    }
    void SetRequestedTicket(const std::string& ticket) override
    {
        if (CDlgRtkt* dialog = m_frame.RtktDialog())
            dialog->SetRequestedTicket(ticket);
    }
    void ClearTicketNumbers() override
    {
        if (CDlgRtkt* dialog = m_frame.RtktDialog())
            dialog->ClearTicketNumbers();
    }
    void AddTicketNumber(const std::string& ticket) override
    {
        if (CDlgRtkt* dialog = m_frame.RtktDialog())
            dialog->AddTicketNumber(ticket);
    }
    void HideRtktDialog() override
    {
        if (CDlgRtkt* dialog = m_frame.RtktDialog())
            dialog->hide();
    }
    void ShowRtktReply() override
    {
        if (CDlgRtkt* dialog = m_frame.RtktDialog())
            dialog->ShowReply();
    }

private:
    CMainFrame& m_frame;
};

} // namespace

void CMainFrame::CreateCompanionDialogs()
{
    CreateReminderPopup();
    if (!m_rtktDialog) {
        m_rtktDialog = new CDlgRtkt;
        m_rtktDialog->Create(this);
        m_rtktDialog->SetNotifyWindow(m_target);
        m_rtktDialog->SetMainWindow(m_target);
    }
    if (!m_companionHooks) {
        m_companionHooks = std::make_unique<CompanionHooks>(*this);
        InstallSessionHooks(m_companionHooks.get());
    }
}

void CMainFrame::DestroyCompanionDialogs()
{
    DestroyReminderPopup();
    if (m_companionHooks) {
        RemoveSessionHooks(m_companionHooks.get());
        m_companionHooks.reset();
    }
    delete m_rtktDialog;
    m_rtktDialog = nullptr;
    delete m_refundFunctions;
    m_refundFunctions = nullptr;
}
