/*
 * Offers a downloaded update on a strip inside the main frame and acts on the clicks there.
 * CheckAndShow compares the versions recorded in the two ini files and builds a new strip when
 * there is something to offer; a left press on it comes back to OnControlClicked through the
 * strip's reference to its owner. StartDownload does not wait for its thread, so CheckAndShow has
 * to run again once a download is complete. Without a frame set, starting, checking and clicking
 * do nothing.
 */
#include "terminal/shell/UpdateTipDlg.h"

#include "terminal/shell/DesktopPrograms.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/UpdateManager.h"
#include "terminal/shell/controls/TrueColorToolBar.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/records/FileOpertor.h"

#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

std::unique_ptr<CUpdateTipDlg> g_prompt;

constexpr int kVersionLimit = 127;

std::string ReadVersionValue(const char* key, const std::string& file)
{
    std::string value = platform::ReadProfileString("Version", key, "", file);
    if (value.size() > kVersionLimit)
        value.resize(kVersionLimit);
    return value;
}

// The strip's window: yellow, its links red under a hand cursor; a left click goes to the
// control under the cursor.
class CUpdateTipStrip : public QDialog {
public:
    CUpdateTipStrip(QWidget* parent, CUpdateTipDlg& owner) : QDialog(parent), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QDialog::mousePressEvent(event);
            return;
        }
        // Over bare background childAt gives null, the id becomes 0 and the press is dropped. The
        // id of plain text such as kTextOr is passed on, but OnControlClicked has no branch for
        // it.
        QWidget* control = childAt(event->position().toPoint());
        const int id = control ? platform::GetDlgCtrlID(control) : 0;
        if (id != 0)
            m_owner.OnControlClicked(id);
    }

private:
    CUpdateTipDlg& m_owner;
};

} // namespace

CUpdateTipDlg* GetUpdateTipDlg()
{
    if (!g_prompt)
        g_prompt = std::make_unique<CUpdateTipDlg>();
    return g_prompt.get();
}

void ResetUpdateTipDlgForTests()
{
    StopUpdateDownloads();
    // The strip is a child of the frame, so dropping g_prompt alone would leave it alive. It goes
    // first because it refers to the owner destroyed below.
    if (g_prompt && g_prompt->Window())
        delete g_prompt->Window();
    g_prompt.reset();
}

CUpdateTipDlg::CUpdateTipDlg()
    : m_installedIni(CUpdateManager::InstalledIniPath()), m_cacheIni(CUpdateManager::CacheIniPath())
{
}

void CUpdateTipDlg::StartDownload()
{
    if (!m_frame)
        return;
    m_frame->AddLogLine("Check update files from remote");
    StartUpdateThread({m_frame->Target(), m_frame->UpdateAccountName()});
}

void CUpdateTipDlg::CheckAndShow()
{
    if (!m_frame)
        return;
    const std::string installed = ReadVersionValue("ClientVersion", m_installedIni);
    const std::string downloaded = ReadVersionValue("ClientVersion", m_cacheIni);
    const std::string ignored = ReadVersionValue("IgnoreVersion", m_installedIni);
    // An empty version means the cache holds no complete update. An ignored 4.0.1 is passed over
    // here, while a later 4.0.2 differs from it and is offered.
    if (downloaded.empty() || downloaded == installed || downloaded == ignored)
        return;
    // A positive result means the installed version is the newer one, as with 4.0.2 installed and
    // 4.0.1 in the cache.
    if (FileOpertor::CompareVersions(installed, downloaded) > 0) {
        // A stale cache goes; a link in it is removed, never followed.
        std::error_code ignoredError;
        std::filesystem::remove_all(platform::ProgramFile("UpdateCache"), ignoredError);
        // The block comes from AllocMessageBlock because the receiver of the message frees it. The
        // sizeof of a literal counts its closing zero byte, so the copy is terminated.
        auto* text = static_cast<char*>(platform::AllocMessageBlock(sizeof "Delete update cache dir"));
        std::memcpy(text, "Delete update cache dir", sizeof "Delete update cache dir");
        platform::PostMessage(m_frame->Target(), CUpdateManager::WM_UPDATE_NOTIFY, CUpdateManager::kNotifyLog,
                              reinterpret_cast<platform::LParam>(text), true);
        return;
    }
    // Only the exact text "true" counts; a missing key gives the normal template.
    const bool compulsory = ReadVersionValue("ForceUpdate", m_cacheIni) == "true";
    // Not deleted at once: the old strip may be the one whose click is being handled.
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
    auto* strip = new CUpdateTipStrip(m_frame, *this);
    m_window = strip;
    strip->setWindowFlags(Qt::Widget);  // a strip inside the frame, not a window
    strip->setObjectName(QStringLiteral("UpdateTipStrip"));
    m_templateId = compulsory ? kTemplateCompulsory : kTemplateNormal;
    platform::BuildDialog(*strip, m_templateId);
    QPalette yellow = strip->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    strip->setPalette(yellow);
    strip->setAutoFillBackground(true);
    for (int id : {kLinkDetail, kLinkIgnore, kLinkUpgrade}) {
        QWidget* link = platform::GetDlgItem(strip, id);
        if (!link)
            continue;
        QPalette red = link->palette();
        red.setColor(QPalette::WindowText, QColor(255, 0, 0));
        link->setPalette(red);
        link->setCursor(Qt::PointingHandCursor);
    }
    // Below a docked toolbar; a floating one takes no room, so below the menu bar then.
    int top = m_frame->menuWidget() && m_frame->menuWidget()->isVisible()
                  ? m_frame->menuWidget()->geometry().bottom() + 1
                  : 0;
    // QRect's bottom() is the last row inside the rectangle: a toolbar at y 25 with height 30 has
    // bottom() 54, so the strip starts at 55.
    QToolBar* toolBar = m_frame->ToolBar();
    if (toolBar && !toolBar->isFloating() && toolBar->isVisible())
        top = toolBar->geometry().bottom() + 1;
    // The height is read before the size limits are lifted. setGeometry stays within those limits,
    // so any left on the strip could keep it from spanning the frame.
    const int height = strip->height();
    strip->setMinimumSize(0, 0);
    strip->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    strip->setGeometry(0, top, m_frame->width(), height);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setAttribute(Qt::WA_ShowWithoutActivating);
    strip->show();
    strip->raise();
}

void CUpdateTipDlg::HideTip()
{
    if (m_window)
        m_window->hide();
}

void CUpdateTipDlg::OnControlClicked(int id)
{
    if (!m_frame)
        return;
    if (id == kLinkDetail) {
        const std::string notes = platform::ProgramFile("UpdateCache/UpdateInfo.txt");
        const std::string editor = FindTextEditor();
        if (editor.empty())
            m_frame->App().ShowMessageBox(kNoTextEditorText, CKavloApp::kCaption,
                                          platform::MB_OK | platform::MB_ICONINFORMATION);
        else if (!StartDesktopProgram(editor, {notes}))
            m_frame->App().ShowMessageBox("Cannot start " + editor + ".", CKavloApp::kCaption, platform::MB_OK);
    } else if (id == kLinkUpgrade) {
        const int answer = m_frame->App().ShowMessageBox(platform::LoadString(kAskUpgrade),
                                                         platform::LoadString(kAskCaption), platform::MB_OKCANCEL);
        // The cache is read again after the answer, since it may have changed while the strip was
        // on show.
        if (answer != platform::IDOK || ReadVersionValue("ClientVersion", m_cacheIni).empty())
            return;
        m_frame->AddLogLine("Execute update, run 'KavloUpdate.bat' file to copy files");
        const QString folder = QString::fromStdString(platform::ProgramFolder());
        const QString program = QString::fromStdString(platform::ProgramFile(kUpgradeProgram));
        if (!QProcess::startDetached(program, {}, folder)) {
            m_frame->AddLogLine(std::string("Cannot start the upgrade program ") + platform::ProgramFile(kUpgradeProgram));
            return;
        }
        // The close is queued so that it runs after this click has been handled, not beneath the
        // strip's own mouse handler. The captured pointer is null if the frame is destroyed first.
        QMetaObject::invokeMethod(m_frame.data(), [frame = m_frame] { if (frame) frame->close(); }, Qt::QueuedConnection);
    } else if (id == kLinkIgnore) {
        const std::string downloaded = ReadVersionValue("ClientVersion", m_cacheIni);
        // Kept in the installed ini, so the choice outlives a removal of the cache folder.
        platform::WritePrivateProfileString("Version", "IgnoreVersion", downloaded.c_str(), m_installedIni.c_str());
        HideTip();
    }
}
