#include "ScrollMsgBar.h"

#include "KavloApp.h"
#include "MainFrame.h"

#include "platform/Paths.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QFont>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One address as the browser reports it: a page's own path stays as it is, "http://a.b"
// comes back as "http://a.b/".
QUrl Normalised(const std::string& address)
{
    QUrl url(platform::GbkToQString(address));
    if (url.isValid() && !url.host().isEmpty() && url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.adjusted(QUrl::NormalizePathSegments);
}

} // namespace

CScrollMsgBar::CScrollMsgBar(QWidget* parent) : QStatusBar(parent), m_pane(new QLabel(this))
{
    setObjectName(QStringLiteral("ScrollMsgBar"));
    setSizeGripEnabled(false);
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Thin);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    m_pane->setMinimumWidth(0);
    m_pane->resize(kPaneWidth, m_pane->height());
    addWidget(m_pane, 1);
    setAutoFillBackground(true);
    // Inside a toolbar the bar would fill with the button colour; it fills with its own.
    setBackgroundRole(QPalette::Window);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(180, 180, 180));
    setPalette(colours);
}

const ScrollMsg* CScrollMsgBar::FindNewest(const std::string& address) const
{
    const QUrl wanted = Normalised(address);
    for (auto it = m_scrollMsgs.rbegin(); it != m_scrollMsgs.rend(); ++it) {
        if (it->Url == address || (wanted.isValid() && Normalised(it->Url) == wanted))
            return &*it;
    }
    return nullptr;
}

CScrollMsgDlg::CScrollMsgDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    // A dialog is a window whatever flags it is made with; the page lives inside its bar.
    setWindowFlags(Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    // Laid out by its bar, not by the template's size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CScrollMsgDlg::~CScrollMsgDlg() = default;

platform::BrowserView* CScrollMsgDlg::Browser()
{
    if (m_browser)
        return m_browser;
    // The template's browser control is only a place: the view takes its id and fills the page.
    delete platform::GetDlgItem(this, kBrowserId);
    m_browser = new platform::BrowserView(this);
    platform::SetDlgCtrlID(m_browser, kBrowserId);
    layout()->addWidget(m_browser);
    m_browser->SetNavigationFilter([this](const QUrl& url, bool) {
        const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
        return OnBeforeNavigate(platform::QStringToGbk(address));
    });
    return m_browser;
}

bool CScrollMsgDlg::OnBeforeNavigate(const std::string& address)
{
    // A web address never replaces the page itself; its notice's pane shows it.
    const bool cancel = address.find("://", 1) != std::string::npos;
    if (address.find(kMessagePageFile) != std::string::npos || address.find(":remove_hint") != std::string::npos)
        return !cancel;
    if (!m_frame.IsLinkUp()) {
        m_frame.App().ShowMessageBoxId(kStringSignInFirst);
        return !cancel;
    }
    m_frame.ShowFunctionBar();
    if (const ScrollMsg* notice = m_frame.ScrollMsgBar()->FindNewest(address))
        m_frame.OpenNoticePane(notice->From, address);
    return !cancel;
}

CTipScrollBar::CTipScrollBar(CMainFrame& frame) : QDockWidget(QStringLiteral("Scroll Tips"), &frame), m_frame(frame)
{
    setObjectName(QStringLiteral("NoticeBar"));
    platform::SetDlgCtrlID(this, kControlId);
    setAllowedAreas(Qt::BottomDockWidgetArea);
    auto* content = new QWidget(this);
    content->resize(40, 40);
    setWidget(content);
    resize(40, 40);
}

void CTipScrollBar::CreatePage(int screenWidth)
{
    if (m_page)
        return;
    m_page = new CScrollMsgDlg(m_frame, this);
    m_page->resize(std::max(screenWidth - 14, 0), kPageHeight);
    setWidget(m_page);
}

void CTipScrollBar::ShowMessagePage()
{
    if (!m_page)
        return;
    if (!m_frame.IsTipBarShown()) {
        show();
        m_frame.SetTipBarShown(true);
    }
    m_page->Browser()->Navigate(QUrl::fromLocalFile(QString::fromStdString(platform::ProgramFile(kMessagePageFile))));
}

void CTipScrollBar::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    // Hidden itself, not with a minimised frame: the next notice shows it again.
    if (isHidden())
        m_frame.SetTipBarShown(false);
}

void CTipScrollBar::mousePressEvent(QMouseEvent* event)
{
    // The bar is not dragged by its client area.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QDockWidget::mousePressEvent(event);
}

void CTipScrollBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QDockWidget::mouseDoubleClickEvent(event);
}
