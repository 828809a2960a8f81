// The frame's side of the host sessions: the session template in the MDI area and what
// the documents ask of the frame. Services of later work are stand-ins, each noted.
#include "KavloApp.h"
#include "MainFrame.h"

#include "inputengine/Kavlo.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KeyIndexMap.h"
#include "terminal/session/ScreenTextPublisher.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/web/QxWebService.h"

#include "controls/MDITabs.h"

#include <QMdiArea>

#include <algorithm>

namespace {
constexpr uint32_t kCityFileMissing = 41600;
} // namespace

SessionDocTemplate& CMainFrame::SessionTemplate()
{
    if (!m_sessions) {
        m_sessions = std::make_unique<SessionDocTemplate>(*this);
        BuildKeyIndexMap(*this);
        // The input engine read the city file when it loaded; without it city names cannot
        // be looked up, which the user hears once, when the first session opens.
        if (!KavloCityTableLoaded())
            m_app.ShowMessageBoxId(kCityFileMissing);
    }
    m_sessions->SetMdiArea(m_mdiArea);
    return *m_sessions;
}

COLORREF CMainFrame::GetFontLinkColor(int index)
{
    FONT_LINK_TABLE table{};
    GetFontLink(table);
    return index >= 0 && index < kFontLinkCount ? table[index] : 0xFF0000;
}

inputengine::TransmitFrame& CMainFrame::TransmitArea() { return m_app.TransmitArea(); }
SessionSlotTable& CMainFrame::SessionSlots() { return m_app.SessionSlots(); }
KEY_MAP_ITEM* CMainFrame::KeyMap() { return m_app.Settings().keyMap.data(); }
int CMainFrame::ScrollBackPages() const { return m_app.Settings().others.Value[6]; }
const std::vector<BatchJob>& CMainFrame::BatchList() const { return m_app.BatchJobs(); }

bool CMainFrame::HasBackOfficeUrl() const { return m_app.HasBackOfficeUrl(); }

void CMainFrame::WriteSessionLog(const std::string& text)
{
    CUserAccount* account = CurrentAccount();
    if (account == nullptr) {
        return;
    }
    if (CQxWebService::GetInstance()->CheckServerHost(account->Records().KavloInfo.UserName)) {
        // A user of the web-terminal service logs into session 0 of its session pages, and
        // only while every one of them is session 0; none is open before they exist.
        const std::vector<ITdeDocument*> docs = TdeDocuments();
        if (!docs.empty() && std::all_of(docs.begin(), docs.end(), [](const ITdeDocument* doc) { return doc->SessionNumber() == 0; }))
            account->WriteSessionLog(text, 0);
        return;
    }
    if (m_sessions) {
        for (const CKavloDoc* doc : m_sessions->Documents()) {
            if (doc->CurrentScreen() != 0) {
                return;  // a session looking back at an older screen: nothing new to keep
            }
        }
    }
    account->WriteSessionLog(text, m_app.SessionSlots().ActiveSession());
}
void CMainFrame::WriteGlobalLog(const std::string& text) { m_app.WriteGlobalLog(text); }

bool CMainFrame::IsActiveDocument(const CKavloDoc& doc) const
{
    return m_sessions && m_sessions->IsActiveDocument(doc);
}

platform::LResult CMainFrame::OnScreenTextRegistration(bool on)
{
    if (!on) {
        ScreenTextPublisher::Instance().Disable();
        return 0;
    }
    if (ScreenTextPublisher::Instance().Enable())
        return 1;
    AddLogLine(std::string("Screen text pipe ") + ScreenTextPublisher::kPipeName + " could not be served");
    return 0;
}
