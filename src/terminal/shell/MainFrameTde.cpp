// The frame's side of the TDE sessions: their template in the MDI area, what their documents
// and views ask of the frame and the application, and the context the colour screen reads.
#include "KavloApp.h"
#include "MainFrame.h"

#include "FrameColoringContext.h"

#include "controls/MDITabs.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/colorscreen/core/ReplyColoring.h"
#include "terminal/common/AirportList.h"
#include "terminal/fares/AirlineQueDlg.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KeyIndexMap.h"

#include <QMdiArea>

// The context keeps no copies: it asks the frame for its panel, dialog or list on each call, since
// these may not exist at that moment.
std::string FrameColoringContext::GetAdultCountText() const
{
    // Without the panel one adult travels, as the panel itself starts.
    const CAirlineQueDlg* panel = m_frame.AvailabilityPanel();
    return panel ? panel->GetAdultCountText() : std::string("1");
}

void FrameColoringContext::ClearTicketNumbers()
{
    if (CDlgRtkt* dialog = m_frame.RtktDialog())
        dialog->ClearTicketNumbers();
}

// Without the dialog the number is dropped, not stored for a dialog opened later.
void FrameColoringContext::AddTicketNumber(const std::string& ticket)
{
    if (CDlgRtkt* dialog = m_frame.RtktDialog())
        dialog->AddTicketNumber(ticket);
}

// Null means either that there is no airport list or that the list gave no match, so callers must
// test the result.
const TAirportInfo* FrameColoringContext::FindAirportByCode(std::string_view code) const
{
    CAirportList* list = m_frame.AirportList();
    return list ? list->FindByCode(code) : nullptr;
}

int FrameColoringContext::CurLang() const { return m_frame.App().CurLang(); }

std::string FrameColoringContext::LoadString(unsigned id) const { return platform::LoadString(id); }

// Created on first request. Methods that only look at open documents test m_tdeTemplate directly,
// so asking about them does not create a template.
colorscreen::TdeDocTemplate& CMainFrame::TdeTemplate()
{
    if (!m_tdeTemplate)
        m_tdeTemplate = std::make_unique<colorscreen::TdeDocTemplate>(static_cast<colorscreen::ITdeHost&>(*this));
    return *m_tdeTemplate;
}

// The template itself stays, and the next TdeTemplate call returns the same one.
void CMainFrame::CloseTdeDocuments()
{
    if (m_tdeTemplate)
        m_tdeTemplate->CloseAll();
}

// Finds the view in two steps: the active MDI window leads to its document, then the document's
// views are searched for the one whose child frame is that window. A document can have several
// views, so the document alone does not settle it. Null when the active window belongs to no TDE
// document.
colorscreen::CKavloTDEView* CMainFrame::ActiveTdeView() const
{
    QMdiSubWindow* active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr;
    colorscreen::CKavloTDEDoc* doc = m_tdeTemplate ? m_tdeTemplate->DocumentOfFrame(active) : nullptr;
    if (!doc)
        return nullptr;
    for (int i = 0; i < doc->ViewCount(); ++i)
        if (colorscreen::CKavloTDEView* view = doc->View(i); view->ChildFrame() == active)
            return view;
    return nullptr;
}

void CMainFrame::UpdateTabs()
{
    if (m_mdiTabs)
        m_mdiTabs->Update();
}

QMdiArea* CMainFrame::TdeArea() const { return m_mdiArea; }

void CMainFrame::TdeDocumentOpened(ITdeDocument* doc, QMdiSubWindow* frame) { AddTdeDocument(doc, frame); }

void CMainFrame::TdeDocumentClosed(ITdeDocument* doc) { RemoveTdeDocument(doc); }

int CMainFrame::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    return m_app.ShowMessageBox(text, caption, style);
}

void CMainFrame::EnsureKeyIndexMap() { BuildKeyIndexMap(*this); }

bool CMainFrame::SealRecallOn() const { return m_app.SealRecallOn(); }

// The page request must be set before the settings open, because OnSettings takes no session
// argument. It is cleared afterwards so that a later, ordinary opening does not inherit it.
void CMainFrame::OpenSessionSettings(int session)
{
    RequestFontPage(session);
    OnSettings();
    ClearFontPageRequest();
}

const WORK_LOG_INFO& CMainFrame::WorkLogSettings() const { return m_app.Settings().workLog; }
bool CMainFrame::ConnectHistoryDb() { return m_app.ConnectHistoryDb(); }
void CMainFrame::DisconnectHistoryDb() { m_app.DisconnectHistoryDb(); }
bool CMainFrame::IsHistoryDbConnected() const { return m_app.IsHistoryDbConnected(); }
bool CMainFrame::OpenGlobalLog() { return m_app.OpenGlobalLog(); }
void CMainFrame::CloseGlobalLog() { m_app.CloseGlobalLog(); }
bool CMainFrame::IsGlobalLogOpen() const { return m_app.IsGlobalLogOpen(); }

// True means that an account was there to log for, not that the line was written: WriteSessionLog
// has conditions of its own under which it returns without writing.
bool CMainFrame::WriteTdeSessionLog(const std::string& line)
{
    if (CurrentAccount() == nullptr)
        return false;
    WriteSessionLog(line);
    return true;
}

// Reading the flag also clears it, so for one account the first call returns true and later ones
// false until it is set again. Without an account nothing is consumed.
bool CMainFrame::TakeCommandGuideFlag()
{
    CUserAccount* account = CurrentAccount();
    if (!account || !account->FirstShowPending())
        return false;
    account->SetFirstShowPending(0);
    return true;
}

// Posted, not sent: the call returns without waiting for the request to be handled.
void CMainFrame::PostAvStructRequest() { platform::PostMessage(m_target, kMsgAvStructRequest, 0, 0); }

// Reaches the views of documents already open; with no template there are none to update.
void CMainFrame::ApplyTdeSessionSettings()
{
    if (!m_tdeTemplate)
        return;
    for (colorscreen::CKavloTDEDoc* doc : m_tdeTemplate->Documents())
        for (int i = 0; i < doc->ViewCount(); ++i)
            doc->View(i)->ApplySessionSettings();
}

// One context is made on first use and kept by the frame, so the returned reference stays valid
// between calls. It refers back to the frame and must not be used after it.
colorscreen::IReplyColoringContext& CMainFrame::ColoringContext()
{
    if (!m_coloringContext)
        m_coloringContext = std::make_unique<FrameColoringContext>(*this);
    return *m_coloringContext;
}
