// The frame's timers: numbered, all ticks through OnTimer.
#include "MainFrame.h"

#include "controls/CommonTipDlg.h"
#include "controls/MyBar.h"

#include "platform/qt/TextQt.h"


void CMainFrame::SetTimer(int id, int milliseconds)
{
    m_timers.Set(id, milliseconds);
}

void CMainFrame::KillTimer(int id)
{
    m_timers.Kill(id);
}

std::vector<std::pair<int, int>> CMainFrame::RunningTimers() const
{
    return m_timers.Running();
}

void CMainFrame::OnTimer(int id)
{
    if (id == kTimerClock) {
        const QString time = m_clock().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("     ");
        SetPaneText(4, kPaneClock, platform::QStringToGbk(time));
        if (++m_idleSeconds > 59) {
            m_idleSeconds = 0;
            if (CanSendToHost() && m_link.keepAlive) {
                m_link.keepAlive();
                ++m_keepAlives;
            }
        }
    } else if (id == kTimerSendPump) {
        KillTimer(id);
        // A frame never goes to a link that is down: it waits for the next link-up.
        if (!m_sendQueue.empty() && CanSendToHost()) {
            SendQueuedFrame();
            SetTimer(id, 55);
        }
    } else if (id == kTimerAutomationState) {
        KillTimer(id);
        platform::PostMessage(m_target, kMsgLinkStatus, 2, 1);
    } else if (id == m_timerUpdateTip) {
        SetTimer(id, 300000);
        LaterCall("UpdateTip");  // TODO(K29): compare the downloaded version, offer the update
    } else if (id == m_timerUpdateCheck) {
        SetTimer(id, 1800000);
        LaterCall("UpdateCheck");  // TODO(K29): the update-check thread
    } else if (id == kTimerRetry) {
        KillTimer(id);
        // A cancelled connecting dialog stops the retries.
        if (!ConnectingDialogCancelled())
            RetryNextServer();
    } else if (id == m_timerFirstSignIn) {
        KillTimer(id);
        ConnectUser(CurrentAccount());
    } else if (id == m_timerUserSwitch) {
        KillTimer(id);
        LaterCall("UserSwitchDone");  // TODO(K18): clear the user-switch-pending flag
    } else if (id == m_timerAccountSwitch) {
        KillTimer(id);
        m_accountSwitchAllowed = true;
        GetCommonTipDlg()->HideStrip();
    } else if (id == m_timerOrderRefresh) {
        KillTimer(id);
        m_functionBar->SelectDefaultTab();
    } else if (id == m_timerCommands) {
        LaterCall("ScheduledCommands");  // TODO(K18): scheduled command files
    } else if (id == m_timerOrderQuery) {
        OnOrderPollTimer();
    } else if (id == m_timerStatistics) {
        UploadStatistics();
    }
}
