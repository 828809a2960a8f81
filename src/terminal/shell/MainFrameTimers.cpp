// The frame's timers: numbered, all ticks through OnTimer.
#include "MainFrame.h"

#include "controls/CommonTipDlg.h"
#include "controls/MyBar.h"
#include "UpdateTipDlg.h"

#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/session/TimerButton.h"
#include "terminal/web/QxWebService.h"

#include "platform/qt/TextQt.h"

#include <cstring>

namespace {

// The start time "HH:MM:SS" of a scheduled command; invalid for any other text.
QTime StartTimeOf(const BatchJob& job)
{
    return QTime::fromString(QString::fromLatin1(job.startTime.c_str()), QStringLiteral("HH:mm:ss"));
}

QDateTime ToSecond(const QDateTime& time)
{
    QDateTime whole = time;
    whole.setTime(QTime(time.time().hour(), time.time().minute(), time.time().second()));
    return whole;
}

} // namespace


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
        // Menu entries and buttons follow the link and the sessions.
        UpdateCommandActions();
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
        UpdatePrompt()->CheckAndShow();
    } else if (id == m_timerUpdateCheck) {
        SetTimer(id, 1800000);
        UpdatePrompt()->StartDownload();
    } else if (id == kTimerRetry) {
        KillTimer(id);
        // A cancelled connecting dialog stops the retries.
        if (!ConnectingDialogCancelled())
            RetryNextServer();
    } else if (id == m_timerFirstSignIn) {
        KillTimer(id);
        // A link that came up meanwhile (Connect, automation) is not signed in again.
        if (!IsLinkUp())
            ConnectUser(CurrentAccount());
    } else if (id == m_timerUserSwitch) {
        KillTimer(id);
        m_userSwitchPending = false;
    } else if (id == m_timerAccountSwitch) {
        KillTimer(id);
        m_accountSwitchAllowed = true;
        GetCommonTipDlg()->HideStrip();
    } else if (id == m_timerOrderRefresh) {
        KillTimer(id);
        m_functionBar->SelectDefaultTab();
    } else if (id == m_timerCommands) {
        RunScheduledCommands();
    } else if (id == m_timerOrderQuery) {
        OnOrderPollTimer();
    } else if (id == m_timerStatistics) {
        UploadStatistics();
    } else if (id == kTimerPrintWatch) {
        OnPrintWatchTick();
    } else if (id == m_timerButton) {
        TimerButton* button = TimerButton::Existing();
        // With the link gone the count means nothing any more.
        if (button && !IsLinkUp()) {
            TimerButton::Release();
            KillTimer(id);
            return;
        }
        if (!button) {
            KillTimer(id);
            return;
        }
        const int count = button->text().toInt();
        if (count > 0) {
            button->setText(QString::number(count - 1));
        } else {
            TimerButton::Release();
            KillTimer(id);
        }
    }
}

std::vector<ITdeDocument*> CMainFrame::TdeDocuments() const
{
    // The TDE template adds its documents as it opens them.
    std::vector<ITdeDocument*> docs;
    for (const auto& entry : m_tdeDocuments)
        docs.push_back(entry.first);
    return docs;
}

void CMainFrame::RunScheduledCommands()
{
    const QDateTime now = ToSecond(m_clock());
    // Every start time in (previous tick, this tick] is due: a late tick still runs what it
    // skipped. The first tick, or one after the clock was set back, looks at its own second.
    QDateTime from = now.addSecs(-1);
    if (m_lastCommandTick.isValid() && m_lastCommandTick < now)
        from = m_lastCommandTick;
    m_lastCommandTick = now;

    CUserAccount* account = CurrentAccount();
    const bool sessionDocuments =
        account && account->IsSignedIn() &&
        !CQxWebService::GetInstance()->CheckServerHost(
            std::string(account->Records().KavloInfo.UserName,
                        strnlen(account->Records().KavloInfo.UserName, kTextLen)));
    for (const BatchJob& job : BatchList()) {
        const QTime start = StartTimeOf(job);
        if (!start.isValid() || job.session >= TerminalSessionCount())
            continue;
        // The start on the day of this tick, or on the day before when the window holds midnight.
        QDateTime due(now.date(), start);
        if (due > now)
            due = QDateTime(now.date().addDays(-1), start);
        if (due <= from || due > now || job.days[static_cast<size_t>(due.date().dayOfWeek())] == 0)
            continue;
        const std::string key = job.name + '\n' + job.startTime + '\n' + std::to_string(job.session);
        QDate& ran = m_commandRunDays[key];
        if (ran == due.date())
            continue;
        ran = due.date();
        if (sessionDocuments) {
            if (!m_sessions)
                continue;
            for (CKavloDoc* doc : m_sessions->Documents())
                if (doc->SessionNumber() == job.session && !doc->IsRunningBatch())
                    doc->StartBatch(job);
        } else {
            for (ITdeDocument* doc : TdeDocuments())
                if (doc->SessionNumber() == job.session && !doc->IsRunningBatch())
                    doc->StartBatch(job);
        }
    }
}
