/*
 * Paints a label as a link, tracks the pointer over it and opens the target on a left click. Text,
 * font or target changes made through its own methods end in FitWindow, which resizes the widget
 * around the text. Hover starts with a mouse move and ends through a polling timer or a click. A
 * click passes the target to OpenLink, whose result decides between the visited colour and an
 * error box.
 */
#include "terminal/shell/controls/HyperLink.h"

#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cstdio>

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hover state would
    // not start on plain movement.
    setMouseTracking(true);
    Prepare();
}

// Derives both fonts from the widget's current font, so it has to run again after setFont, as
// SubclassDlgItem does. A hover cursor that is already set is kept.
void CHyperLink::Prepare()
{
    m_normalFont = font();
    m_underlineFont = m_normalFont;
    m_underlineFont.setUnderline(true);
    if (!m_hoverCursor) {
        SetHoverCursor(std::nullopt);
    }
    setToolTip(platform::GbkToQString(m_target));
    FitWindow();
}

void CHyperLink::SubclassDlgItem(QWidget* item)
{
    // An empty target takes the text, an empty text the target.
    const QLabel* label = qobject_cast<QLabel*>(item);
    const QString text = label ? label->text() : QString();
    if (m_target.empty()) {
        m_target = platform::QStringToGbk(text);
    }
    setText(text.isEmpty() ? platform::GbkToQString(m_target) : text);
    setFont(item->font());
    // The control's full geometry must be in place before Prepare, because FitWindow aligns the
    // text inside the current rectangle and then shrinks it.
    setGeometry(item->geometry());
    platform::SetDlgCtrlID(this, platform::GetDlgCtrlID(item));
    item->hide();
    Prepare();
}

void CHyperLink::SetLinkTarget(const std::string& target)
{
    m_target = target;
    if (text().isEmpty()) {
        setText(platform::GbkToQString(target));
    }
    setToolTip(platform::GbkToQString(m_target));
    FitWindow();
}

void CHyperLink::SetHoverCursor(std::optional<QCursor> cursor)
{
    m_hoverCursor = cursor ? *cursor : QCursor(Qt::PointingHandCursor);
    setCursor(*m_hoverCursor);
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    update();
}

// Measures with the underlined font, which painting switches to on hover without resizing. Each
// fit starts from the present geometry, so later fits align within the already fitted rectangle.
void CHyperLink::FitWindow()
{
    if (!m_autoFit) {
        return;
    }
    const QSize text = QFontMetrics(m_underlineFont).size(Qt::TextSingleLine, this->text());
    QRect frame = geometry();
    if (m_style & kCenterImage) {
        frame.setTop(frame.top() + (frame.height() - text.height()) / 2);
    }
    frame.setHeight(text.height());
    if (m_style & kCenter) {
        // With left 10, width 100 and text 60 wide, the left edge moves to 30. setLeft keeps the
        // right edge in place, so the width has to be set afterwards.
        frame.setLeft(frame.left() + (frame.width() - text.width()) / 2);
        frame.setWidth(text.width());
    } else if (m_style & kRight) {
        // right() is the last pixel inside, hence the + 1: left 10 and width 100 give right() 109,
        // so text 60 wide starts at 50 and still ends at 109.
        frame.setLeft(frame.right() + 1 - text.width());
    } else {
        frame.setWidth(text.width());
    }
    setGeometry(frame);
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setFont(m_over ? m_underlineFont : m_normalFont);
    painter.setPen(m_over ? m_hoverColor : m_visited ? m_visitedColor : m_linkColor);
    const int horizontal = (m_style & kCenter) ? Qt::AlignHCenter : (m_style & kRight) ? Qt::AlignRight : Qt::AlignLeft;
    const int vertical = (m_style & kCenterImage) ? Qt::AlignVCenter : Qt::AlignTop;
    painter.drawText(rect(), horizontal | vertical | Qt::TextSingleLine, text());
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    if (!m_over) {
        m_over = true;
        update();
        // Polls every 100 ms while hovering; timerEvent stops it once the pointer is outside.
        m_timer.start(100, this);
    }
}

void CHyperLink::timerEvent(QTimerEvent* event)
{
    // Timers other than the hover poll belong to the base class.
    if (event->timerId() != m_timer.timerId()) {
        QLabel::timerEvent(event);
        return;
    }
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_over = false;
        m_timer.stop();
        update(rect().adjusted(0, 0, 0, 10));
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click, so a press can be abandoned by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    m_over = false;
    const int result = OpenLink(m_target);
    // Results above 32 count as success, and OpenLink returns 33 or 31.
    if (result > 32) {
        SetVisited(true);
    } else {
        platform::Beep(800, 200);
        ReportError(this, result);
    }
}

int CHyperLink::OpenLink(const std::string& target, int)
{
    const QUrl url(platform::GbkToQString(target), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so "HTTP" passes. A bare host name has no scheme and is
    // refused with kNoAssociation before the desktop is asked.
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
        return kNoAssociation;
    }
    return QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
}

std::string CHyperLink::ErrorText(int code)
{
    const char* text = nullptr;
    switch (code) {
    case 0: text = "The operating system is out\nof memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied\naccess to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred. "; break;
    case 27: text = "The filename association is\nincomplete or invalid."; break;
    case 28: text = "The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
        text = "The DDE transaction could not\nbe completed because other DDE transactions\n"
               "were being processed.";
        break;
    case 31: text = "There is no application associated\nwith the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: break;
    }
    std::string message = "Unable to open hyperlink:\n\n";
    if (text) {
        return message + text;
    }
    char unknown[64];
    // The longest int, -2147483648, makes a text of 37 characters, which fits the buffer. Code 7
    // has no case above and gives "Unknown Error (7) occurred."
    std::snprintf(unknown, sizeof unknown, "Unknown Error (%d) occurred.", code);
    return message + unknown;
}

void CHyperLink::ReportError(QWidget* owner, int code)
{
    platform::ShowMessageBox(owner, ErrorText(code), "Kavlo 3", platform::MB_ICONEXCLAMATION);
}
