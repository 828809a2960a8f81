// The status word, its report to an automation client, the actions of the link coming up
// or going down, and Enter as the sign-in key.
#include "KavloApp.h"
#include "MainFrame.h"

#include "controls/HideBar.h"
#include "controls/MyBar.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/web/BtnCountEx.h"

#include <QKeyEvent>

#include <atomic>

namespace {
constexpr platform::WParam kNoEventOffset = 10;
constexpr const char* kNoDetail = "No Detail Infomation";

// The one-time actions of the first link-up have not run yet in this process.
std::atomic<bool> g_firstLinkUp{true};
} // namespace

void ResetFirstLinkUpForTests() { g_firstLinkUp = true; }

void CMainFrame::OnLinkStatus(platform::WParam kind, platform::LParam value)
{
    if (kind == 1)
        HideConnectingDialog();
    bool fire = true;
    if (kind >= kNoEventOffset) {
        kind -= kNoEventOffset;
        fire = false;
    }
    const auto follow = [this](uint32_t bit, bool on) {
        if (on)
            m_statusWord |= bit;
        else
            m_statusWord &= ~bit;
    };
    switch (kind) {
    case 0:
        if (value == 0 || value == 1)
            follow(kStatusPrinter, value == 1);
        break;
    case 1:
        follow(kStatusConnected, m_linkUp);
        break;
    case 2:
        if (value == 0 || value == 1)
            follow(kStatusConnecting, value == 1);
        break;
    default:
        return;
    }
    const std::string detail = m_statusDetail.empty() ? kNoDetail : m_statusDetail;
    m_statusDetail.clear();
    if (fire && m_app.IsApplicationHeld())
        m_automation->StatusChange(m_statusWord, detail);
    if (m_linkUp) {
        if (g_firstLinkUp.exchange(false))
            OnLinkUpFirstTime();
        FollowLinkWithListeners(true);
    } else {
        SessionEncryption().challengeAnswered = false;
        FollowLinkWithListeners(false);
    }
}

void CMainFrame::OnLinkUpFirstTime()
{
    RebuildBatchMenu();
    BuildPlugInMenu();
    m_rightBarShown = CMainIniFile::Instance()->IsRightBarVisible();
    if (m_functionBar) {
        m_functionBar->setVisible(m_rightBarShown);
        if (m_rightBarShown)
            resizeDocks({m_functionBar}, {m_functionBarWidth}, Qt::Horizontal);
    }
    m_functionBarShown = m_rightBarShown;
    if (m_rightBarShown)
        CBtnCountEx::GetInstance()->MarkUsed(1);
    if (m_hideBar)
        m_hideBar->SetBarShown(m_rightBarShown);
}

void CMainFrame::OnGrantedSessions()
{
    // A session table's windows are all opened before its report returns, so none is still
    // pending here and 1034 never has to wait for them.
    if (!m_app.IsApplicationHeld())
        return;
    std::string granted;
    for (size_t i = 0; i + 5 <= m_sessionTable.size(); i += 5) {
        if (static_cast<uint8_t>(m_sessionTable[i + 4]) > 128)
            granted.append(m_sessionTable, i, 5);
    }
    if (!granted.empty())
        m_automation->ReceiveCurConf(granted);
}

void CMainFrame::OnKeyDown(int key)
{
    if (key == VK_RETURN && !m_linkUp)
        ConnectUser(CurrentAccount());
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        OnKeyDown(VK_RETURN);
    QMainWindow::keyPressEvent(event);
}
