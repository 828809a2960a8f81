/*
 * Shows new orders and notices in a small window that stays on top and hides itself after a while.
 * AddOrders or SetReminders fills the list, then ShowPopup lays it out, shows it and starts the
 * hide timer; mouse moves over the list replace that timer with the hover timer. The list takes no
 * mouse events itself, so the popup translates them by m_scrollPosition, which together with
 * m_contentHeight also drives layout and scrolling.
 */
#include "terminal/web/DlgReminder.h"

#include "terminal/web/OrderQueryData.h"

#include "platform/qt/ResourcesQt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {
// Points to the popup made last without owning it; null when there is none, so callers of Instance
// have to check.
CDlgReminder* g_popup = nullptr;
}

QRect ReminderPopupRect(const QRect& workArea)
{
    // Window coordinates: right and bottom are one past the last pixel.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    // The left and top edges are fractions of the far edges, the size is a fraction of the area
    // itself. A work area of 1024 by 768 at the origin gives a popup at 768, 537 that is 245 wide
    // and 218 high.
    return QRect(static_cast<int>(0.75 * right), static_cast<int>(0.7 * bottom),
                 static_cast<int>(0.24 * workArea.width()), static_cast<int>(0.285 * workArea.height()));
}

int ReminderContentHeight(int adding, int held)
{
    // Past kMaxItems the height no longer grows. Below that, 3 held and 2 new items give five
    // times kRowPairHeight.
    if (adding > CReminderCtrl::kMaxItems || adding + held > CReminderCtrl::kMaxItems)
        return CDlgReminder::kFullHeight;
    return (adding + held) * CDlgReminder::kRowPairHeight;
}

CDlgReminder* CDlgReminder::Instance() { return g_popup; }

void ResetDlgReminderForTests() { SetReminderActions(nullptr); }

CDlgReminder::CDlgReminder(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_list(this), m_scrollBar(new QScrollBar(Qt::Vertical, this)), m_clock([] { return std::time(nullptr); })
{
    platform::BuildDialog(*this, kTemplateId);
    setWindowTitle(QStringLiteral("New Order Message"));
    // The keyboard focus stays in the terminal's session when the popup shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, moves arrive only while a button is held, and the hover timer and link
    // cursor need them all the time.
    setMouseTracking(true);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    platform::SetDlgCtrlID(&m_list, CReminderCtrl::kControlId);
    // The popup hands the list its mouse, shifted by the scroll position.
    m_list.setAttribute(Qt::WA_TransparentForMouseEvents);
    m_list.hide();
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        const ScrollCode code = ScrollCodeForBarAction(action);
        const int range = std::max(0, m_contentHeight - height());
        const int position = ScrollTo(code, m_scrollPosition, range, m_scrollBar->sliderPosition());
        m_scrollBar->setSliderPosition(position);
        ScrollToPosition(position);
    });
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The fixed rectangle stands in when there is no primary screen.
    const QRect place = ReminderPopupRect(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    move(place.topLeft());
    resize(place.size());
    g_popup = this;
}

CDlgReminder::~CDlgReminder()
{
    // A newer popup may have taken the pointer over, and it must not be cleared then.
    if (g_popup == this)
        g_popup = nullptr;
}

void CDlgReminder::PrepareList(int adding)
{
    // Has to run before the new items are added, as it counts them on top of those the list
    // already holds.
    m_contentHeight = ReminderContentHeight(adding, m_list.GetItemCount());
    m_list.hide();
    m_list.setGeometry(ListRect());
}

QRect CDlgReminder::ListRect() const
{
    // The list gives up the bar's width only when the content is higher than the window. Its top
    // goes negative as it scrolls.
    const int bar = m_contentHeight > height() ? m_scrollBar->sizeHint().width() : 0;
    return QRect(0, -m_scrollPosition, std::max(0, width() - bar), m_contentHeight);
}

void CDlgReminder::Layout()
{
    // Each layout, also after a resize, goes back to the top, with position, bar and list geometry
    // set together.
    m_scrollPosition = 0;
    const int range = std::max(0, m_contentHeight - height());
    m_scrollBar->setRange(0, range);
    m_scrollBar->setPageStep(height());
    m_scrollBar->setValue(0);
    m_scrollBar->setVisible(range > 0);
    m_scrollBar->setGeometry(width() - m_scrollBar->sizeHint().width(), 0, m_scrollBar->sizeHint().width(), height());
    m_list.setGeometry(ListRect());
}

void CDlgReminder::ScrollToPosition(int position)
{
    m_scrollPosition = position;
    m_list.move(0, -m_scrollPosition);
}

void CDlgReminder::AddOrders(const COrderQueryData* orders)
{
    if (!orders)
        return;
    PrepareList(orders->GetOrderCount());
    for (int i = 0; i < orders->GetOrderCount(); ++i) {
        OrderRecord order;
        orders->GetOrder(&order, i);
        // Each order goes in twice, once as a reminder made from it and once as the order record
        // itself.
        m_list.AddItem(ReminderFromOrder(order));
        m_list.AddOrder(order);
    }
}

void CDlgReminder::SetReminders(const std::vector<NoticeMessage>& items)
{
    // Adds to what the list holds; nothing is cleared here.
    PrepareList(static_cast<int>(items.size()));
    for (const NoticeMessage& notice : items)
        m_list.AddItem(ReminderFromNotice(notice, m_clock()));
}

void CDlgReminder::ShowPopup()
{
    Layout();
    m_list.Refresh();
    show();
    raise();
    // Runs after show and raise, to give the focus back to the active session.
    if (ReminderActions* actions = GetReminderActions())
        actions->FocusActiveSession();
    // Both timers end first, so a leftover hover timer cannot hide the popup before its full time.
    KillTimer(kTimerHide);
    KillTimer(kTimerHover);
    StartTimer(kTimerHide);
}

void CDlgReminder::OnClose()
{
    hide();
    // Only closing empties the list. A timer or a key merely hides the popup, and later orders are
    // then added to the old ones.
    m_list.Clear();
}

void CDlgReminder::OnHtmlDocClosed(CHtmlDoc* doc) { m_list.ForgetDocument(doc); }

void CDlgReminder::StartTimer(int id)
{
    if (id == kTimerHide)
        m_hideTimer.start(kHideMs, this);
    else if (id == kTimerHover)
        m_hoverTimer.start(kHoverMs, this);
}

void CDlgReminder::KillTimer(int id)
{
    if (id == kTimerHide)
        m_hideTimer.stop();
    else if (id == kTimerHover)
        m_hoverTimer.stop();
}

bool CDlgReminder::IsTimerRunning(int id) const
{
    return id == kTimerHide ? m_hideTimer.isActive() : id == kTimerHover && m_hoverTimer.isActive();
}

void CDlgReminder::OnTimer(int id)
{
    if (id != kTimerHide && id != kTimerHover)
        return;
    // QBasicTimer repeats until stopped, so it would otherwise go on firing at a hidden popup.
    KillTimer(id);
    hide();
}

void CDlgReminder::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hideTimer.timerId())
        OnTimer(kTimerHide);
    else if (event->timerId() == m_hoverTimer.timerId())
        OnTimer(kTimerHover);
    else
        QDialog::timerEvent(event);
}

void CDlgReminder::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->accept();
}

void CDlgReminder::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape hide the popup; its reminders stay.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgReminder::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgReminder::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!ListRect().contains(point)) {
        unsetCursor();
        return;
    }
    // From window to list coordinates: at scroll position 100, a point 40 below the window's top
    // is 140 in the list.
    m_list.OnMouseMove(point.x(), point.y() + m_scrollPosition);
    if (m_list.IsOverLink()) {
        // The hover mark is reset once read, so the next move decides anew.
        m_list.ClearLinkHover();
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    // Each move over the list restarts the hover time, so the popup stays while the mouse moves
    // and hides kHoverMs after the last move.
    KillTimer(kTimerHide);
    StartTimer(kTimerHover);
}

void CDlgReminder::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !ListRect().contains(point))
        return;
    m_list.OnLButtonUp(point.x(), point.y() + m_scrollPosition);
    // Happens for each left click inside the list area, whether or not it met a link.
    if (ReminderActions* actions = GetReminderActions())
        actions->BringMainWindowForward();
}

void CDlgReminder::wheelEvent(QWheelEvent* event)
{
    const int range = std::max(0, m_contentHeight - height());
    const int position = WheelScroll(event->angleDelta().y(), m_scrollPosition, range);
    // Setting the value does not emit actionTriggered, so the list has to be moved separately.
    m_scrollBar->setValue(position);
    ScrollToPosition(position);
}

void CDlgReminder::paintEvent(QPaintEvent*)
{
    // Paints only the white ground; the list is a child widget and draws itself above it.
    QPixmap canvas(size());
    canvas.fill(Qt::white);
    QPainter(this).drawPixmap(0, 0, canvas);
}
