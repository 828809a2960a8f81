// Closing the main frame: confirmation while an automation client holds the program,
// then the link, queues and companions go, and the window closes.
#include "MainFrame.h"

#include "KavloApp.h"

#include "platform/MessageBox.h"
#include "terminal/web/panels/HtmlPanels.h"
#include "platform/Resources.h"

#include <QCloseEvent>

#include <cstdlib>

void CMainFrame::OnClose(QCloseEvent* event)
{
    // A client that depends on this program is asked about before anything is let go: a
    // cancelled close keeps the relay connected and the button counts as they were.
    if (m_app.IsApplicationHeld() && !m_quitRequested) {
        const int answer = m_app.ShowMessageBox(platform::LoadString(41492), platform::LoadString(41491),
                                                platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
        if (answer != platform::IDOK) {
            event->ignore();
            return;
        }
    }
    // statistics, connection dialog, DirectPrint
    CountUnusedButtons();
    DisconnectDirectPrint();
    // 5-8. plug-ins, link status, send queue, link
    RemovePlugInButtons();
    OnLinkStatus(1, 0);
    OnLinkStatus(2, 0);
    FreeSendQueue();
    if (m_linkUp) {
        DisconnectHostLink();
    }
    // 9. with a client attached the process ends here
    if (m_app.IsApplicationHeld()) {
        FlushAutomation();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // 10-12. web service, statistics, companions
    FinishWebService();
    UploadStatisticsNow();
    DestroyCompanionDialogs();
    CloseAllHtmlDocs();
    m_timers.KillAll();
    event->accept();
}
