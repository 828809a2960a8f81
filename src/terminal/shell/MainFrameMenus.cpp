// The run-batch popup of the settings menu, the session windows by number, the cascade, the
// low-cost-airline popup, the news query and the minimise and restore around the refund form.
#include "MainFrame.h"

#include "KavloApp.h"
#include "LogWindow.h"
#include "controls/LccDlg.h"
#include "controls/MDITabs.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/session/core/CascadeTable.h"
#include "terminal/web/panels/HtmlPanels.h"

#include <QAction>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWindowStateChangeEvent>

namespace {

constexpr uint32_t kStringRunBatch = 40, kStringTooManyBatches = 41, kStringSettings = 44;
// Language digit of string 47 and the news code each asks for; any other digit asks for 1.
constexpr int kNewsKind = 1, kNewsCategory = 27;
// The HTML windows' size after a cascade.
constexpr int kHtmlWidth = 870, kHtmlHeight = 490;
// A window frame's border as the popup's placement counts it.
constexpr int kFrameBorder = 4;

// Set while the refund form is put away for a minimised frame (one frame per process).
bool g_refundFormHidden = false;

QString WithoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

// --- the run-batch popup ---

QMenu* CMainFrame::GetSettingsMenu() const
{
    const QString word = platform::GbkToQString(platform::LoadString(kStringSettings));
    if (word.isEmpty())
        return nullptr;
    for (QAction* action : menuBar()->actions()) {
        // The English popup reads "Se&ttings": its mnemonic is no part of the word.
        if (action->menu() && WithoutMnemonic(action->text()).contains(word))
            return action->menu();
    }
    return nullptr;
}

int CMainFrame::BatchPositionOf(const std::string& text) const
{
    const auto found = m_batchTexts.find(text);
    return found == m_batchTexts.end() ? -1 : found->second;
}

void CMainFrame::RebuildBatchMenu()
{
    QMenu* settings = GetSettingsMenu();
    if (m_batchMenu) {
        if (m_batchMenu->actions().size() > kBatchMenuItems) {
            // The string holds one "%d": filled by hand, so the text is never a format.
            const std::string format = platform::LoadString(kStringTooManyBatches);
            std::string shown = format;
            if (const size_t at = format.find("%d"); at != std::string::npos)
                shown = format.substr(0, at) + std::to_string(kBatchMenuItems) + format.substr(at + 2);
            m_app.ShowMessageBox(shown, CKavloApp::kCaption, platform::MB_OK);
            return;
        }
        if (settings)
            settings->removeAction(m_batchMenu->menuAction());
        delete m_batchMenu;
        m_batchMenu = nullptr;
    }
    m_batchTexts.clear();
    m_app.ReloadBatchJobs();
    const std::vector<BatchJob>& jobs = m_app.BatchJobs();
    m_batchMenu = new QMenu(platform::GbkToQString(platform::LoadString(kStringRunBatch)), this);
    m_batchMenu->setObjectName(QStringLiteral("runBatchMenu"));
    for (size_t position = 0; position < jobs.size() && position < kBatchMenuItems; ++position) {
        const std::string text = jobs[position].name + "\t" + jobs[position].shortcut;
        m_batchTexts[text] = static_cast<int>(position);
        QAction* item = m_batchMenu->addAction(platform::GbkToQString(text));
        const uint32_t id = kCmdBatchFirst + static_cast<uint32_t>(position);
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    if (settings) {
        const QList<QAction*> items = settings->actions();
        settings->insertMenu(items.isEmpty() ? nullptr : items.back(), m_batchMenu);
    }
}

void CMainFrame::OnBatchItem(int position)
{
    const std::vector<BatchJob>& jobs = m_app.BatchJobs();
    if (position < 0 || static_cast<size_t>(position) >= jobs.size())
        return;
    if (CKavloDoc* doc = ActiveSessionDocument()) {
        doc->StartBatch(jobs[static_cast<size_t>(position)]);
        return;
    }
    const int active = m_app.SessionSlots().ActiveSession();
    for (ITdeDocument* doc : TdeDocuments()) {
        if (doc->SessionNumber() == active) {
            doc->StartBatch(jobs[static_cast<size_t>(position)]);
            return;
        }
    }
}

CKavloDoc* CMainFrame::ActiveSessionDocument() const
{
    if (CKavloView* view = ActiveSessionView())
        return &view->Document();
    // No session window is active (the frame itself may not be): the active session's.
    if (!m_sessions)
        return nullptr;
    const int active = m_app.SessionSlots().ActiveSession();
    for (CKavloDoc* doc : m_sessions->Documents()) {
        if (doc->SessionNumber() == active)
            return doc;
    }
    return nullptr;
}

CKavloView* CMainFrame::ActiveSessionView() const
{
    auto* frame = qobject_cast<CChildFrame*>(m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr);
    return frame ? frame->View() : nullptr;
}

// --- session windows by number ---

void CMainFrame::ActivateSessionSlot(int number)
{
    QMdiSubWindow* active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr;
    QMdiSubWindow* found = nullptr;
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents()) {
            if (doc->SessionNumber() != number - 1)
                continue;
            // An auxiliary session stays minimised: its number opens nothing.
            if (doc->IsAuxiliary())
                return;
            found = m_sessions->Frame(doc);
            if (found && !active)
                found->raise();
            break;
        }
    }
    // A TDE session of that number comes forward in its first window.
    if (!found && m_tdeTemplate) {
        for (colorscreen::CKavloTDEDoc* doc : m_tdeTemplate->Documents()) {
            if (doc->SessionNumber() != number - 1)
                continue;
            if (const auto frames = m_tdeTemplate->Frames(*doc); !frames.empty()) {
                found = frames.front();
                if (!active)
                    found->raise();
            }
            break;
        }
    }
    SessionSlotTable& table = m_app.SessionSlots();
    for (int slot = 0; slot < SessionSlotTable::kSlotCount; ++slot)
        table.Slot(slot).active = 0;
    if (number >= 1 && number <= SessionSlotTable::kSlotCount)
        table.Slot(number - 1).active = 1;
    if (!found || !active)
        return;
    // A maximised child would show every step of the switch: the area redraws once at the end.
    const bool quiet = active->isMaximized();
    if (quiet)
        m_mdiArea->setUpdatesEnabled(false);
    m_mdiArea->setActiveSubWindow(found);
    if (found->isMinimized())
        found->showNormal();
    if (quiet) {
        m_mdiArea->setUpdatesEnabled(true);
        m_mdiArea->update();
    }
}

void CMainFrame::GetSessionSlotState(int number, bool& enabled, bool& checked) const
{
    const int slot = number - 1;
    enabled = slot >= 0 && m_app.IsSessionSlotOpen(slot);
    checked = slot >= 0 && slot < SessionSlotTable::kSlotCount && m_app.SessionSlots().Slot(slot).active != 0;
}

// --- cascade ---

void CMainFrame::OnCascade()
{
    if (!m_mdiArea)
        return;
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (active)
        active->showNormal();
    for (QMdiSubWindow* child : m_mdiArea->subWindowList()) {
        if (auto* log = qobject_cast<CLogFrame*>(child)) {
            if (m_showLogWindow) {
                const CascadePoint corner = SessionCascade().At(0, 0);
                log->move(corner.x, corner.y);
            }
        } else if (auto* html = qobject_cast<CHtmlPanelFrame*>(child)) {
            if (CHtmlPanelView* view = html->View()) {
                PlaceChildFrame(html, view->Document().SessionIndex() * CascadeTable::kWindows +
                                          view->WindowIndex());
            }
            html->resize(kHtmlWidth, kHtmlHeight);
        } else if (auto* session = qobject_cast<CChildFrame*>(child)) {
            // A session has one window: the first place of its number.
            session->ArrangeWindow(0);
            if (session->View())
                session->View()->FitFrameToScreen();
        }
    }
    if (active) {
        active->raise();
        m_mdiArea->setActiveSubWindow(active);
    }
}

// --- the low-cost-airline popup ---

void CMainFrame::ShowLccDialog()
{
    CLccDlg* popup = CLccDlg::Instance();
    if (!popup)
        popup = new CLccDlg(this, m_target);
    const QRect frame = frameGeometry();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize size = popup->size();
    popup->move(frame.right() + 1 - size.width() - kFrameBorder,
                frame.bottom() + 1 - size.height() - 2 * (kFrameBorder + scrollBar) - 2);
    popup->show();
}

// --- news ---

void CMainFrame::OnQueryNews(platform::WParam wParam)
{
    int code = 1;
    switch (wParam) {
    case 1:  // simplified Chinese
    case 5:
        code = 0;
        break;
    case 3:
        code = 2;
        break;
    case 4:
        code = 3;
        break;
    default:
        break;
    }
    if (m_link.queryNews)
        m_link.queryNews(kNewsKind, kNewsCategory, code);
}

// --- minimise and restore ---

void CMainFrame::OnSysCommand(uint32_t command)
{
    if (command == SC_MINIMIZE) {
        CDlgTrfdShow* form = GetTrfdShowDlg();
        if (form->HasWindow() && form->isVisible()) {
            g_refundFormHidden = true;
            form->SaveFieldTexts();
            DestroyRefundDialogs();
        }
    } else if (g_refundFormHidden) {
        g_refundFormHidden = false;
        ReopenTrfdShowDlg();
        GetTrfdShowDlg()->RestoreFieldTexts();
    }
    if ((command == SC_RESTORE || command == SC_MAXIMIZE) && IsLinkUp()) {
        HideConnectingDialog();
        if (CKavloView* view = ActiveSessionView()) {
            view->update();
            view->setFocus();
        }
    }
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The window tabs show the titles: a new frame title refreshes them.
    if (event->type() == QEvent::WindowTitleChange && m_mdiTabs)
        m_mdiTabs->Update();
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized))
        OnSysCommand(SC_MINIMIZE);
    else if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized))
        OnSysCommand(SC_MAXIMIZE);
    else if (before & (Qt::WindowMinimized | Qt::WindowMaximized))
        OnSysCommand(SC_RESTORE);
}
