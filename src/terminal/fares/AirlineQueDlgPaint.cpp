// The panel's geometry, painting and mouse.
#include "terminal/fares/AirlineQueDlg.h"

#include "terminal/fares/CityListDlg.h"
#include "terminal/fares/DlgCustCode.h"

#include "terminal/common/TextHelpers.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/RichEditST.h"
#include "terminal/shell/controls/XTFlatComboBox.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Label texts.
constexpr uint32_t kLeaveLabel = 81, kReturnLabel = 83, kDepartLabel = 92, kArriveLabel = 93, kAirlineLabel = 94,
                   kAdultLabel = 95, kChildLabel = 96, kCabinLabel = 97, kAccountLabel = 98, kCustFareLabel = 99,
                   kDirectLabel = 121, kTipsHeading = 136, kTipsLeave = 137, kTipsReturn = 138, kSwapText = 222,
                   kMultiLegText = 647;

// Trims while the text is still GBK bytes, then converts it. The labels are loaded again on each
// repaint; nothing is cached here.
QString Text(uint32_t id)
{
    std::string text = platform::LoadString(id);
    TrimBoth(text);
    return platform::GbkToQString(text);
}

} // namespace

// Painting, control placement and hit tests all read the rectangles kept in m_layout, so they
// agree with each other as long as this runs after a change of size or language.
void CAirlineQueDlg::ComputeLayout() { m_layout = ComputeSearchPanelLayout(width(), height(), English()); }

void CAirlineQueDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    OnSize();
}

// Recomputes the rectangles first, because the fields and PlaceControls take their positions from
// them. A non-null m_departure stands for all three fields here, so m_arrival and m_airline have
// to exist by the time it is set.
void CAirlineQueDlg::OnSize()
{
    ComputeLayout();
    if (m_departure) {
        m_departure->setGeometry(ToQRect(m_layout.departure));
        m_arrival->setGeometry(ToQRect(m_layout.arrival));
        m_airline->setGeometry(ToQRect(m_layout.airline));
    }
    // An open city list is closed on a resize, not moved. Clearing m_cityListShown also makes
    // OnMove leave the hidden popup alone.
    if (m_cityPopup && m_cityListShown) {
        m_cityPopup->RemoveMouseHook();
        m_cityPopup->hide();
        m_cityListShown = false;
    }
    if (m_custCodePopup && m_custCodePopup->isVisible()) {
        m_custCodePopup->hide();
        m_custCodePopup->RemoveMouseHook();
    }
    PlaceControls();
    update();
}

// Controls that are still null are skipped, so this can run before all of them have been created.
void CAirlineQueDlg::PlaceControls()
{
    const SearchPanelLayout& l = m_layout;
    const std::pair<QWidget*, const PanelRect*> placed[] = {
        {m_search, &l.search},         {m_pageUp, &l.pageUp},         {m_pageDown, &l.pageDown},
        {m_reset, &l.reset},           {m_directOnly, &l.directCheck}, {m_custCode, &l.custCode},
        {m_custFareOnly, &l.custFareCheck}, {m_leaveTime, &l.departureTime}, {m_returnTime, &l.returnTime},
    };
    for (const auto& [widget, rect] : placed) {
        if (widget) {
            widget->setGeometry(ToQRect(*rect));
        }
    }
    // A combo box's rectangle includes its list; the box takes a field's height.
    const int closedHeight = std::max(l.rowPitch - 10, 1);
    // With a row pitch of 36 the closed box is 26 high; a pitch of 10 or less gives 1, so the
    // height stays positive.
    for (const auto& [combo, rect] : {std::pair{m_adults, &l.adultCombo}, std::pair{m_children, &l.childCombo},
                                      std::pair{m_cabin, &l.cabinCombo}}) {
        if (combo) {
            combo->setGeometry(rect->left, rect->top, rect->Width(), closedHeight);
        }
    }
}

void CAirlineQueDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The popups follow the panel when its window moves.
    QWidget* top = window();
    // A child panel gets no move event when its top-level window moves, so that window is
    // filtered. A panel that is its own window needs no filter, as moveEvent covers it. If the
    // panel has been put into another window since the last show, the filter goes from the old
    // window to the new one.
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

// Watches without consuming: the move is passed on to the base class after the popup has followed
// it.
bool CAirlineQueDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Move) {
        OnMove();
    }
    return QDialog::eventFilter(watched, event);
}

void CAirlineQueDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    OnMove();
}

// Keeps the open city list under its field. Unless m_lastActivated lies between kDepartureField
// and kAirlineField, both included, the popup stays where it is.
void CAirlineQueDlg::OnMove()
{
    if (!m_cityPopup || !m_cityListShown || m_lastActivated < kDepartureField || m_lastActivated > kAirlineField) {
        return;
    }
    const QRect field = GetFieldScreenRect(m_lastActivated);
    // QRect::bottom() is the last row inside the rectangle: a field at y 100 with height 24 ends
    // at 123, so the popup starts at 124, directly below. It takes the field's width and keeps its
    // own height.
    m_cityPopup->setGeometry(field.left(), field.bottom() + 1, field.width(), m_cityPopup->height());
}

void CAirlineQueDlg::paintEvent(QPaintEvent*)
{
    // A new QPixmap has undefined contents, so the two column fills together have to cover the
    // panel. The inner block ends the buffer's painter before the picture is copied to the screen.
    QPixmap buffer(size());
    {
        QPainter painter(&buffer);
        // Taken again here so that a changed language moves the labels at the next repaint, even
        // without a resize.
        ComputeLayout();
        painter.fillRect(ToQRect(m_layout.formColumn), kFormBackground);
        painter.fillRect(ToQRect(m_layout.rightColumn), kRightBackground);
        DrawLabels(painter);
        DrawSwapMark(painter);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CAirlineQueDlg::DrawLabels(QPainter& painter)
{
    const SearchPanelLayout& l = m_layout;
    painter.setFont(m_font);
    painter.setPen(kLabelColor);
    const int centred = Qt::AlignCenter | Qt::TextSingleLine;
    const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const std::pair<uint32_t, const PanelRect*> centredLabels[] = {
        {kDepartLabel, &l.labelDepart}, {kArriveLabel, &l.labelArrive}, {kAirlineLabel, &l.labelAirline},
        {kAdultLabel, &l.labelAdult},   {kCabinLabel, &l.labelCabin},   {kAccountLabel, &l.labelAccount},
        {kLeaveLabel, &l.labelLeave},   {kReturnLabel, &l.labelReturn},
    };
    for (const auto& [id, rect] : centredLabels) {
        painter.drawText(ToQRect(*rect), centred, Text(id));
    }
    painter.drawText(ToQRect(l.labelDirect), left, Text(kDirectLabel));
    painter.drawText(ToQRect(l.labelCustFare), left, Text(kCustFareLabel));
    painter.drawText(ToQRect(l.labelChild), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, Text(kChildLabel));

    // The hovered link gets an underlined copy of m_font and its own colour; font and pen are put
    // back afterwards for the tips below.
    if (m_linkHover) {
        QFont underlined = m_font;
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.setPen(kLinkHotColor);
    }
    painter.drawText(ToQRect(l.multiLeg), centred, Text(kMultiLegText));
    painter.setFont(m_font);
    painter.setPen(kLabelColor);

    const int x = l.tips.left + 10;
    const int tipsWidth = l.tips.Width();
    const int lineHeight = 20, linePitch = 30;
    int y = l.tips.top;
    painter.setPen(kTipsStar);
    painter.drawText(QRect(x - 10, y, 10, lineHeight), left, QStringLiteral("*"));
    painter.setPen(kLabelColor);
    painter.drawText(QRect(x, y, tipsWidth, lineHeight), left, Text(kTipsHeading));
    // The rectangle starts at y 0 and is shifted to each line: with tips.top at 200 the heading is
    // at 200 and the lines at 230 and 260. English lines start under the star and get 72 more
    // pixels of width.
    const QRect lineRoom = English() ? QRect(x - 10, 0, tipsWidth + 72, lineHeight) : QRect(x, 0, tipsWidth, lineHeight);
    for (uint32_t id : {kTipsLeave, kTipsReturn}) {
        y += linePitch;
        painter.drawText(lineRoom.translated(0, y), left, Text(id));
    }
}

// Draws two horizontal lines joined at x1, with an arrowhead at the x0 end of each, then the box
// over them. It leaves its own font and pen in the painter, so anything drawn after it has to set
// both.
void CAirlineQueDlg::DrawSwapMark(QPainter& painter)
{
    const SearchPanelLayout& l = m_layout;
    const QColor colour = m_swapHover ? kSwapHotColor : kSwapColor;
    painter.setPen(QPen(colour, 1));
    const int x0 = l.swapX0, x1 = l.swapX1, yd = l.swapYd, ya = l.swapYa;
    painter.drawLine(x0, yd, x1, yd);
    painter.drawLine(x1, yd, x1, ya);
    painter.drawLine(x1, ya, x0, ya);
    for (int y : {yd, ya}) {
        painter.drawLine(x0, y, x0 + 3, y - 3);
        painter.drawLine(x0, y, x0 + 3, y + 3);
    }
    const QRect box = ToQRect(l.swapBox);
    painter.fillRect(box, colour);
    painter.setFont(CreateSimpleFont(QStringLiteral("宋体"), static_cast<int>(box.height() * 0.8), false));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, Text(kSwapText));
}

void CAirlineQueDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(event->position().toPoint());
    }
    QDialog::mousePressEvent(event);
}

void CAirlineQueDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

void CAirlineQueDlg::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

// A press on either check box's label toggles the box. setChecked emits toggled but not clicked,
// so a handler connected to clicked does not run.
void CAirlineQueDlg::OnLButtonDown(QPoint at)
{
    if (m_layout.swapHit.Contains(at.x(), at.y())) {
        setCursor(Qt::PointingHandCursor);
    } else if (m_layout.labelDirect.Contains(at.x(), at.y())) {
        m_directOnly->setChecked(!m_directOnly->isChecked());
    } else if (m_layout.labelCustFare.Contains(at.x(), at.y())) {
        m_custFareOnly->setChecked(!m_custFareOnly->isChecked());
    }
    // Runs for each left press handled here, wherever it falls, so the field that had the focus
    // loses it.
    m_focusSink->setFocus(Qt::MouseFocusReason);
}

// The swap and the link act on release, and the release point alone decides which of them runs.
void CAirlineQueDlg::OnLButtonUp(QPoint at)
{
    if (m_layout.swapHit.Contains(at.x(), at.y())) {
        setCursor(Qt::PointingHandCursor);
        SwapCities();
    } else if (m_layout.multiLeg.Contains(at.x(), at.y())) {
        OpenMultiLegs(true);
    }
}

// Repaints when a hover state flips, not on each move. The link needs just its own rectangle; a
// change of the swap mark repaints the whole panel.
void CAirlineQueDlg::OnMouseMove(QPoint at)
{
    const bool overSwap = m_layout.swapHit.Contains(at.x(), at.y());
    const bool overLink = m_layout.multiLeg.Contains(at.x(), at.y());
    if (overSwap != m_swapHover) {
        m_swapHover = overSwap;
        update();
    }
    if (overLink != m_linkHover) {
        m_linkHover = overLink;
        update(ToQRect(m_layout.multiLeg));
    }
    if (overSwap || overLink) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// No move event comes once the pointer has left, so the highlights are cleared here; otherwise
// they would stay lit.
void CAirlineQueDlg::leaveEvent(QEvent* event)
{
    QDialog::leaveEvent(event);
    if (m_swapHover) {
        m_swapHover = false;
        update();
    }
    if (m_linkHover) {
        m_linkHover = false;
        update(ToQRect(m_layout.multiLeg));
    }
}

void CAirlineQueDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape neither close the panel nor press a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting ends the key here: QDialog would reject on Escape and click the default button
        // on Enter, and an ignored key would travel on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
