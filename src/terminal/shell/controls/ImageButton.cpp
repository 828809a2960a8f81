/*
 * Draws a push button as a shaded panel with a picture on top, chosen at each paint from four
 * resource ids. The enter and leave handlers keep the hover flag and request a repaint, while the
 * pressed and enabled states come from QAbstractButton. The picture is either stretched over the
 * button or placed by the alignment bits, with Place working out each axis separately.
 */
#include "terminal/shell/controls/ImageButton.h"

#include "platform/qt/ResourcesQt.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

CImageButton::CImageButton(uint32_t normal, uint32_t pressed, uint32_t hover, uint32_t disabled,
                           bool stretch, QWidget* parent)
    : CImageButton(parent)
{
    SetImages(normal, pressed, hover, disabled);
    m_stretch = stretch;
}

void CImageButton::SetImages(uint32_t normal, uint32_t pressed, uint32_t hover, uint32_t disabled)
{
    m_ids[0] = normal;
    m_ids[1] = pressed;
    m_ids[2] = hover;
    m_ids[3] = disabled;
}

uint32_t CImageButton::SetVAlign(uint32_t style)
{
    const uint32_t old = m_style & kVAlignMask;
    // Only the vertical bits are exchanged. From 0x900, passing 0x500 returns 0x800 and leaves
    // 0x500: the old horizontal 0x100 stays, and the 0x100 passed in is masked off.
    m_style = (m_style & ~kVAlignMask) | (style & kVAlignMask);
    update();
    return old;
}

uint32_t CImageButton::SetHAlign(uint32_t style)
{
    const uint32_t old = m_style & kHAlignMask;
    m_style = (m_style & ~kHAlignMask) | (style & kHAlignMask);
    update();
    return old;
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    update();
}

void CImageButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    update();
}

namespace {

// Where a picture `image` long starts in `room`, and which part of it shows: centred
// pictures are cut on both sides, the others from their start.
void Place(int room, int image, bool start, bool end, int& at, int& from, int& length)
{
    length = std::min(image, room);
    if (start) {
        at = 0;
        from = 0;
    } else if (end) {
        at = std::max(room - image, 0);
        // Keeps the picture's last part when it is too long: a length of 100 in a room of 60 is
        // read from 40. A length of 60 in a room of 100 is placed at 40 instead.
        from = std::max(image - room, 0);
    } else {
        at = std::max((room - image) / 2, 0);
        // A length of 100 in a room of 60 loses 20 on each side; a length of 60 in a room of 100
        // starts at 20.
        from = std::max((image - room) / 2, 0);
    }
}

} // namespace

void CImageButton::paintEvent(QPaintEvent*)
{
    bool dither = false;
    uint32_t id;
    // Hover is tested before the pressed state, so an enabled button under the pointer shows its
    // hover picture even while held down.
    if (m_hover && isEnabled()) {
        id = m_ids[2];
    } else if (isDown()) {
        id = m_ids[1] ? m_ids[1] : m_ids[0];
    } else if (isEnabled()) {
        id = m_ids[0];
    } else if (m_ids[3]) {
        id = m_ids[3];
    } else {
        id = m_ids[0];
        // With no disabled picture, the normal one is used and greyed by the loop below.
        dither = true;
    }
    QImage image = platform::LoadPixmap(id).toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(this);
    const QRect item = rect();
    qDrawShadePanel(&painter, item, palette(), isDown(), 1, &palette().brush(QPalette::Button));
    if (!image.isNull()) {
        if (dither) {
            const QRgb face = palette().color(QPalette::Button).rgb();
            for (int y = 0; y < image.height(); ++y) {
                // Even rows replace columns 0, 2, 4 and odd rows 1, 3, 5, which lays a
                // checkerboard of the button colour over the picture.
                for (int x = 0; x + (y & 1) < image.width(); x += 2) {
                    image.setPixel(x + (y & 1), y, face);
                }
            }
        }
        if (m_stretch) {
            painter.drawImage(item, image);
        } else {
            const uint32_t h = m_style & kHAlignMask, v = m_style & kVAlignMask;
            int x, sx, w, y, sy, hgt;
            Place(item.width(), image.width(), h == kLeft, h == kRight, x, sx, w);
            Place(item.height(), image.height(), v == kTop, v == kBottom, y, sy, hgt);
            painter.drawImage(QPoint(x, y), image, QRect(sx, sy, w, hgt));
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = item.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
