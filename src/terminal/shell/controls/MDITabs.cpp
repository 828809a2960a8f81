/*
 * Keeps a tab strip in step with the sub-windows of an MDI area. CreateTabs attaches the strip to
 * the area, after which window events and activations queue an Update through UpdateLater. Update
 * decides which windows deserve a tab, drops stale tabs, refreshes the rest and adds missing ones.
 * In the other direction, clicks and tab changes go through Activate, which brings the tab's
 * window forward. Tabs hold window addresses, which TabWindow checks against the area's live list
 * before use.
 */
#include "terminal/shell/controls/MDITabs.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionTab>
#include <QTimer>

#include <algorithm>

CMDIClientWnd::CMDIClientWnd(QWidget* parent) : QMdiArea(parent) {}

void CMDIClientWnd::MDIDestroy(QMdiSubWindow* child)
{
    // Hidden first, so nothing paints a window that is going.
    child->hide();
    delete child;
}

CMDITabs::CMDITabs()
{
    setDrawBase(false);
    setFocusPolicy(Qt::NoFocus);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setFont(QApplication::font());
    platform::SetDlgCtrlID(this, kControlId);
    // A click on the tab that is already current gives no currentChanged, so clicks are handled
    // too. A click beside the tabs passes -1, for which TabWindow finds nothing.
    connect(this, &QTabBar::tabBarClicked, this, [this](int index) { Activate(index); });
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_updating) {
            Activate(index);
        }
    });
}

CMDITabs::~CMDITabs()
{
    // The windows it watches may outlive it while the frame goes.
    if (m_client) {
        m_client->viewport()->removeEventFilter(this);
        for (QMdiSubWindow* window : m_client->subWindowList()) {
            window->removeEventFilter(this);
        }
        disconnect(m_client, nullptr, this, nullptr);
    }
}

void CMDITabs::CreateTabs(QBoxLayout* column, QMdiArea* client, uint32_t flags)
{
    m_flags = flags;
    // With kHideBelowTwo a single tab leaves the strip hidden; otherwise one tab is enough to show
    // it.
    m_minimum = (flags & kHideBelowTwo) ? 2 : 1;
    m_client = client;
    setShape((flags & kTabsOnTop) ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
    if (flags & kShowIcons) {
        setIconSize(QSize(16, 16));
    }
    // The client must already be in the column, because the strip's place is counted from its
    // index: at that index for tabs on top, one after it for tabs below.
    const int at = column->indexOf(client);
    column->insertWidget((flags & kTabsOnTop) ? at : at + 1, this);
    m_viewport = client->viewport();
    m_viewport->installEventFilter(this);
    connect(client, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateLater(); });
    Layout();
}

int CMDITabs::StripHeight() const { return ((m_flags & kShowIcons) ? 27 : 26) + 2; }

// Update calls this for each window every time; Qt does not install the same filter twice on an
// object.
void CMDITabs::Watch(QMdiSubWindow* window) { window->installEventFilter(this); }

bool CMDITabs::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the client may be part way through its destruction.
    if (watched == m_viewport) {
        // A child just added is not a sub-window yet; Update watches it.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
            event->type() == QEvent::ChildRemoved) {
            UpdateLater();
        }
    } else if (qobject_cast<QMdiSubWindow*>(watched)) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowTitleChange:
        // A window's properties decide in Update whether it gets a tab, so a changed property has
        // to refresh the strip.
        case QEvent::DynamicPropertyChange:
            UpdateLater();
            break;
        default:
            break;
        }
    }
    return QTabBar::eventFilter(watched, event);
}

void CMDITabs::UpdateLater()
{
    // Several changes of one event (a window closing hides it first) make one update.
    if (!m_updateQueued) {
        m_updateQueued = true;
        // Runs once control is back in the event loop, when the change that caused it has
        // finished. Passing this as context drops the call if the strip is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_updateQueued = false;
            Update();
        });
    }
}

std::string CMDITabs::ShortTitle(const std::string& title)
{
    if (title.size() <= 16) {
        return title;
    }
    // A title of 17 ASCII bytes becomes its first 12 plus three dots, 15 in all.
    std::string cut = title.substr(0, 12);
    // Byte 11 starts a two-byte character whose second byte was cut: a blank in its place.
    size_t i = 0;
    // Walks from the start because the second byte of a character can look like a lead byte. One
    // ASCII letter followed by two-byte characters gives 1, 3, 5, 7, 9, 11, so byte 11 is a cut
    // character. Two-byte characters alone step from 10 to 12, and nothing is split.
    while (i < 11) {
        i += platform::IsGbkLeadByte(static_cast<unsigned char>(title[i])) ? 2 : 1;
    }
    if (i == 11 && platform::IsGbkLeadByte(static_cast<unsigned char>(title[11]))) {
        cut[11] = ' ';
    }
    return cut + "...";
}

QMdiSubWindow* CMDITabs::TabWindow(int index) const
{
    // The tab keeps the window's address only; a window that went is no longer found.
    if (index < 0 || index >= count() || !m_client) {
        return nullptr;
    }
    const quintptr address = tabData(index).value<quintptr>();
    for (QMdiSubWindow* window : m_client->subWindowList()) {
        if (reinterpret_cast<quintptr>(window) == address) {
            return window;
        }
    }
    return nullptr;
}

void CMDITabs::Update()
{
    if (!m_client) {
        return;
    }
    // Removing or selecting tabs emits currentChanged. Without this flag the handler would
    // activate whichever window the strip happened to select midway through the update.
    m_updating = true;
    setUpdatesEnabled(false);
    QMdiSubWindow* top = m_client->activeSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_client->subWindowList(QMdiArea::StackingOrder)) {
        Watch(window);
        if (window->isHidden()) {
            continue;
        }
        // Log frames get a tab only while the m_showLog callback is set and returns true.
        if (window->property(kLogFrameProperty).toBool() && !(m_showLog && m_showLog())) {
            continue;
        }
        if (window->property(kOpenedHiddenProperty).toBool() || (m_openedHidden && m_openedHidden(window))) {
            continue;
        }
        // StackingOrder lists the topmost window last, so prepending reverses it, and new tabs are
        // added in that reversed order.
        windows.prepend(window);  // the top window first
    }
    const auto titleOf = [](QMdiSubWindow* window) {
        std::string title = platform::QStringToGbk(window->windowTitle());
        if (title.size() > kTitleLimit) {
            title.resize(kTitleLimit);
        }
        return title;
    };
    // Goes from the last tab down, so removing one does not shift the indexes still to be visited.
    for (int i = count() - 1; i >= 0; --i) {
        QMdiSubWindow* window = TabWindow(i);
        if (!window || !windows.contains(window)) {
            removeTab(i);
            continue;
        }
        setTabText(i, platform::GbkToQString(ShortTitle(titleOf(window))));
        if (m_flags & kShowIcons) {
            setTabIcon(i, window->windowIcon());
        }
        if (window == top) {
            setCurrentIndex(i);
        }
        // Windows that already have a tab leave the list, and what remains afterwards are those
        // that need a new one.
        windows.removeOne(window);
    }
    for (QMdiSubWindow* window : windows) {
        const int index = addTab(platform::GbkToQString(titleOf(window)));
        setTabData(index, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
        if (m_flags & kShowIcons) {
            setTabIcon(index, window->windowIcon());
        }
        if (window == top) {
            setCurrentIndex(index);
        }
    }
    Layout();
    setUpdatesEnabled(true);
    update();
    m_updating = false;
}

void CMDITabs::Layout()
{
    const bool show = count() >= m_minimum;
    setFixedHeight(StripHeight());
    setVisible(show);
}

void CMDITabs::Activate(int index)
{
    QMdiSubWindow* window = TabWindow(index);
    // One click can arrive through both tabBarClicked and currentChanged; the second call finds
    // the window active and ends here.
    if (!window || !m_client || window == m_client->activeSubWindow()) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    m_client->setActiveSubWindow(window);
}

void CMDITabs::MaximizeTab(int index)
{
    if (QMdiSubWindow* window = index >= 0 ? TabWindow(index) : nullptr) {
        window->showMaximized();
    }
}

void CMDITabs::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTabBar::mouseDoubleClickEvent(event);
    if (QMdiSubWindow* window = TabWindow(currentIndex())) {
        window->isMaximized() ? window->showNormal() : window->showMaximized();
    }
}

void CMDITabs::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = tabAt(event->pos());
    QMdiSubWindow* window = TabWindow(index);
    if (!window) {
        return;
    }
    setCurrentIndex(index);
    // Selecting the tab does nothing if it is already current, so the window is activated
    // explicitly before its menu opens.
    Activate(index);
    // The menu query is asked first, then the window's content if it is a CTabMenuSource, and the
    // system menu serves when neither supplies one.
    QMenu* menu = m_menuQuery ? m_menuQuery(window) : nullptr;
    auto* source = dynamic_cast<CTabMenuSource*>(window->widget());
    if (!menu && source) {
        menu = source->TabMenu();
    }
    if (!menu) {
        menu = window->systemMenu();
    }
    if (menu) {
        menu->exec(event->globalPos());
    }
}

void CMDITabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    for (int i = 0; i < count(); ++i) {
        QRect tab = tabRect(i);
        const bool selected = i == currentIndex();
        painter.fillRect(tab, selected ? QColor(235, 242, 250) : face);
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect draws its outline one pixel beyond the given width and height, so the rectangle
        // is reduced to stay within the tab.
        painter.drawRect(tab.adjusted(0, 0, -1, -1));
        QRect text = tab.adjusted(0, 2, 0, 0);
        const QIcon icon = tabIcon(i);
        if (!icon.isNull()) {
            // The icon starts one space's width in, and its 16 pixels are then taken off the
            // text's room, so the title is centred in what remains.
            text.setLeft(text.left() + fontMetrics().horizontalAdvance(QLatin1Char(' ')));
            icon.paint(&painter, QRect(text.left(), tab.top() + 2, 16, 16));
            text.setLeft(text.left() + 16);
        }
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(text, (selected ? Qt::AlignVCenter : Qt::AlignBottom) | Qt::AlignHCenter | Qt::TextSingleLine,
                         tabText(i));
    }
}
