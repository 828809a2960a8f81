/*
 * Paints a button from a small set of states: pressed or checked, mouse over, focused and
 * disabled. Mouse, focus and change events keep the hover flag and request repaints, and
 * paintEvent then draws background, frame, picture and caption in that order, with the picture
 * step narrowing the caption's area. Pictures are stored with their key colour already cleared, so
 * painting needs no mask. The drop-down stays off until ResetDropDown enables it; ShowDropDown
 * then makes the popup on first use.
 */
#include "terminal/shell/controls/ButtonST.h"

#include "terminal/shell/controls/DropDownDlg.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// The image with its transparent colour made clear, as mask-AND then image-OR shows it.
QImage Masked(const QImage& image, QColor transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // The comparison ignores alpha, so a key pixel matches whatever its opacity; writing 0 then
    // makes it fully clear.
    const QRgb key = transparent.rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key) {
                line[x] = 0;
            }
        }
    }
    return out;
}

template <typename Change>
QImage CopyWith(const QImage& image, QColor transparent, Change change)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const QRgb key = transparent.rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Key pixels keep their exact colour so that Masked can still find them later. Greyed
            // like the rest, a magenta key of (255, 0, 255) would turn into (105, 105, 105) and
            // show as a solid area.
            if ((line[x] & 0xFFFFFF) != key) {
                line[x] = change(line[x]);
            }
        }
    }
    return out;
}

} // namespace

CButtonST::CButtonST(QWidget* parent) : QAbstractButton(parent)
{
    ResetColors();
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // restore the hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

CButtonST::~CButtonST()
{
    // The QPointer is null if the popup has already been destroyed, which prevents a second
    // delete.
    if (m_dropDown) {
        m_dropDown->DetachOwner();
        delete m_dropDown;
    }
}

// Even slots are backgrounds and odd ones captions. A palette change runs this again and replaces
// the colours set through SetStateColor.
void CButtonST::ResetColors()
{
    const QPalette palette = QApplication::palette();
    for (int i = 0; i < BTNST_MAX_COLORS; ++i) {
        m_colors[i] = palette.color(i % 2 == 0 ? QPalette::Button : QPalette::ButtonText);
    }
}

int CButtonST::SetStateColor(uint8_t index, QColor color, bool repaint)
{
    if (index >= BTNST_MAX_COLORS) {
        return 3;
    }
    m_colors[index] = color;
    // Passing false lets a caller set several colours and repaint once.
    if (repaint) {
        update();
    }
    return 0;
}

QImage CButtonST::GreyCopy(const QImage& image, QColor transparent)
{
    return CopyWith(image, transparent, [](QRgb c) {
        // Pure red gives 0.299 * 255 = 76.245, cut to 76 in all three channels.
        const int grey = static_cast<int>(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
        return qRgb(grey, grey, grey);
    });
}

QImage CButtonST::DarkerCopy(const QImage& image, QColor transparent)
{
    // Takes a quarter off a channel: 200 becomes 150, and 255 becomes 191 after the fraction is
    // cut.
    const auto darker = [](int c) { return static_cast<int>(c - 0.25 * c); };
    return CopyWith(image, transparent,
                    [&](QRgb c) { return qRgb(darker(qRed(c)), darker(qGreen(c)), darker(qBlue(c))); });
}

int CButtonST::SetStateBitmaps(const QImage& active, QColor activeTransparent, const QImage& normal,
                               QColor normalTransparent)
{
    m_images[0] = QImage();
    m_images[1] = QImage();
    // Without an active image there are no pictures at all; a normal image passed along is
    // ignored.
    if (active.isNull()) {
        update();
        return 0;
    }
    m_images[0] = Masked(active, activeTransparent);
    if (!normal.isNull()) {
        m_images[1] = Masked(normal, normalTransparent);
    }
    update();
    return 0;
}

int CButtonST::SetStateBitmaps(uint32_t activeId, QColor activeTransparent, int normalId,
                               QColor normalTransparent)
{
    const QImage active = activeId ? platform::LoadPixmap(activeId).toImage() : QImage();
    if (activeId && active.isNull()) {
        m_images[0] = m_images[1] = QImage();
        return 1;  // the picture cannot be read, so it cannot be measured
    }
    QImage normal;
    // A derived copy still holds the active image's key colour, so that colour also replaces the
    // caller's normalTransparent.
    if (normalId == kGreyCopy || normalId == kDarkerCopy) {
        normal = normalId == kGreyCopy ? GreyCopy(active, activeTransparent)
                                       : DarkerCopy(active, activeTransparent);
        normalTransparent = activeTransparent;
    } else if (normalId > 0) {
        normal = platform::LoadPixmap(static_cast<uint32_t>(normalId)).toImage();
        if (normal.isNull()) {
            m_images[0] = m_images[1] = QImage();
            return 1;
        }
    }
    return SetStateBitmaps(active, activeTransparent, normal, normalTransparent);
}

// The markup makes Qt treat the tip as rich text, hence the escaping. The text is filled in last,
// so a "%1" inside it is not taken for a placeholder. With activate false the tip is removed.
void CButtonST::SetTipText(const char* text, bool activate)
{
    if (!text) {
        return;
    }
    // Qt's tips wrap by themselves; the width cap keeps long tips readable.
    setToolTip(activate ? QStringLiteral("<p style='max-width:%1px'>%2</p>")
                              .arg(kTipWidth)
                              .arg(platform::GbkToQString(text).toHtmlEscaped())
                        : QString());
}

void CButtonST::SetCheck(int state)
{
    if (m_checkBox) {
        m_checkState = state == 1 || state == 2 ? 1 : 0;
        update();
    }
}

// QAbstractButton calls this before it emits clicked, so a handler of that signal reads the new
// state from GetCheck. The state is the class's own, separate from Qt's checked property.
void CButtonST::nextCheckState()
{
    // A click: the button takes the focus; in check-box mode the state flips.
    setFocus(Qt::MouseFocusReason);
    if (m_checkBox) {
        m_checkState = m_checkState ? 0 : 1;
        update();
    }
}

CButtonST* CButtonST::ResetDropDown()
{
    m_dropDownEnabled = true;
    m_dropDownShown = false;
    m_dropDown = nullptr;
    return this;
}

// The popup is made once and reused while it exists. If Create fails, the shown flag stays false
// and the next call tries again; the result is true in either case.
bool CButtonST::ShowDropDown(uint8_t mode)
{
    if (m_dropDownEnabled && !m_dropDown) {
        m_dropDown = m_dropDownMaker ? m_dropDownMaker(this, mode) : new CDropDownDlg(this, mode);
    }
    if (m_dropDown && m_dropDownEnabled && !m_dropDownShown && m_dropDown->Create(kDropDownTemplate, this)) {
        // The list opens at the button's lower left corner, in screen coordinates.
        m_dropDown->move(mapToGlobal(QPoint(0, height())));
        m_dropDown->show();
        m_dropDownEnabled = true;
        m_dropDownShown = true;
    }
    return true;
}

void CButtonST::CancelHover()
{
    if (m_mouseOver) {
        m_mouseOver = false;
        update();
    }
}

// A checked box counts as pressed for as long as it is checked, which affects colours, frame and
// picture alike.
bool CButtonST::Pressed() const { return isDown() || (m_checkBox && m_checkState == 1); }

void CButtonST::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Entering with the left button held is a drag from elsewhere and does not highlight.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) && !m_mouseOver) {
        m_mouseOver = true;
        update();
    }
}

void CButtonST::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    if ((event->buttons() & Qt::LeftButton) && !m_mouseOver) {
        return;
    }
    // While the button is held Qt keeps sending moves from outside the rectangle, so leaving is
    // noticed here. Coming back with the button still down does not highlight again, because of
    // the test above.
    if (!rect().contains(event->position().toPoint())) {
        CancelHover();
        return;
    }
    if (!m_mouseOver) {
        m_mouseOver = true;
        update();
    }
}

void CButtonST::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    // Moving into the open list keeps it; leaving anywhere else closes it.
    if (m_dropDownShown && m_dropDown && !m_dropDown->frameGeometry().contains(QCursor::pos())) {
        m_dropDown->close();
        // Clearing the flag allows ShowDropDown to open the list again.
        m_dropDownShown = false;
    }
    CancelHover();
}

void CButtonST::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A fast second click is a second click.
    mousePressEvent(event);
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    CancelHover();
}

void CButtonST::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The pointer need not have moved when the button is disabled or its window loses activation,
    // so the hover is cleared here and not left to a leave event.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        if (hasFocus()) {
            focusNextChild();
        }
        CancelHover();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        ResetColors();
        update();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CancelHover();
    }
}

QSize CButtonST::sizeHint() const
{
    // A space stands in for an empty caption to keep the height of one text line. A 40 x 14
    // caption with a 16 x 16 image gives 40 + 16 + 12 = 68 by 16 + 6 = 22.
    const QSize caption = fontMetrics().size(0, text().isEmpty() ? QStringLiteral(" ") : text());
    const QSize image = m_images[0].size();
    return {caption.width() + image.width() + 4 * kImageMargin, std::max(caption.height(), image.height()) + 6};
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect item = rect();
    PaintBackground(painter, item);
    PaintFrame(painter, item);
    QRect caption = item;
    if (!m_images[0].isNull()) {
        PaintBitmap(painter, item, caption);
    }
    if (!text().isEmpty()) {
        PaintCaption(painter, caption);
    }
}

void CButtonST::PaintBackground(QPainter& painter, const QRect& rect)
{
    // Hover and press win over focus, and focus wins over normal; PaintCaption uses the same
    // order, so both colours come from the same state.
    const QColor color = (m_mouseOver || Pressed()) ? m_colors[BTNST_COLOR_BK_IN]
                         : hasFocus()                ? m_colors[BTNST_COLOR_BK_FOCUS]
                                                     : m_colors[BTNST_COLOR_BK_OUT];
    painter.fillRect(rect, color);
}

void CButtonST::PaintFrame(QPainter& painter, const QRect& rect)
{
    // At rest no frame is drawn, which gives the flat look; hover raises the edge and a press
    // sinks it.
    const QPalette& pal = palette();
    if (Pressed()) {
        qDrawShadeRect(&painter, rect, pal, true, 1);
    } else if (m_mouseOver) {
        qDrawShadeRect(&painter, rect, pal, false, 1);
    }
}

void CButtonST::PaintBitmap(QPainter& painter, const QRect& item, QRect& caption)
{
    const bool pressed = Pressed();
    // In check-box mode the picture tells checked from unchecked, so hovering must not switch it.
    const bool useActive = m_checkBox ? pressed : (pressed || m_mouseOver);
    const QImage& image = (useActive || m_images[1].isNull()) ? m_images[0] : m_images[1];
    QPoint at;
    // Beside a caption, a 16-pixel image starts at x 3 and the caption's area at 19. Alone in a
    // 40-pixel button, it starts at (40 - 16) / 2 = 12.
    if (!text().isEmpty()) {
        at.setX(item.left() + kImageMargin);
        caption.setLeft(caption.left() + image.width() + kImageMargin);
    } else {
        at.setX(item.left() + (item.width() - image.width()) / 2);
    }
    at.setY(item.top() + (item.height() - image.height()) / 2);
    // The picture and the caption shift by the same pixel, so they move together. A check box
    // stays put, since it would otherwise remain shifted while checked.
    if (pressed && !m_checkBox) {
        at += QPoint(1, 1);
    }
    if (isEnabled()) {
        painter.drawImage(at, image);
    } else {
        QStyleOption option;
        option.initFrom(this);
        painter.drawPixmap(at, style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option));
    }
}

void CButtonST::PaintCaption(QPainter& painter, const QRect& captionRect)
{
    QRect caption = captionRect;
    if (Pressed() && !m_checkBox) {
        caption.translate(1, 1);
    }
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // Disabled text looks engraved: the light copy, one pixel down and right, must be drawn first
    // so that the dark one covers it. The state colours are not used here.
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(caption.translated(1, 1), flags, text());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(caption, flags, text());
        return;
    }
    const QColor color = (m_mouseOver || Pressed()) ? m_colors[BTNST_COLOR_FG_IN]
                         : hasFocus()                ? m_colors[BTNST_COLOR_FG_FOCUS]
                                                     : m_colors[BTNST_COLOR_FG_OUT];
    painter.setPen(color);
    painter.drawText(caption, flags, text());
}
