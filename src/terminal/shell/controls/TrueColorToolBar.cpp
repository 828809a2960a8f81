/*
 * SetImageList cuts a bitmap strip into equal pictures, makes the background see-through and
 * stores them as one of three lists; ApplyImages then deals all three out to the buttons by
 * position. Actions added later get their pictures only at the next SetImageList, so the buttons
 * should be in place first. AddDropDown is separate: it builds a menu from a resource and hangs it
 * on an existing button, with choices going to the given owner as WM_COMMAND.
 */
#include "terminal/shell/controls/TrueColorToolBar.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAction>
#include <QBitmap>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

constexpr uint32_t WM_COMMAND = 0x0111;

void FillMenu(QMenu& menu, const std::vector<platform::MenuItem>& items, platform::TargetId owner)
{
    for (const platform::MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (item.popup) {
            FillMenu(*menu.addMenu(platform::GbkToQString(item.text)), item.items, owner);
        } else {
            // Copied because the handler outlives `item`, which belongs to a template that
            // AddDropDown drops on return.
            const uint32_t id = item.id;
            QObject::connect(menu.addAction(platform::GbkToQString(item.text)), &QAction::triggered, &menu,
                             [owner, id] { platform::SendMessage(owner, WM_COMMAND, id, 0); });
        }
    }
}

} // namespace

CTrueColorToolBar::CTrueColorToolBar(QWidget* parent) : QToolBar(parent) {}

bool CTrueColorToolBar::LoadImages(int buttonWidth, uint32_t normalId, uint32_t hotId, uint32_t disabledId)
{
    // The normal list is required. When a later list fails, those installed before it stay.
    if (!SetImageList(TB_SETIMAGELIST, normalId, buttonWidth)) {
        return false;
    }
    if (hotId && !SetImageList(TB_SETHOTIMAGELIST, hotId, buttonWidth)) {
        return false;
    }
    if (disabledId && !SetImageList(TB_SETDISABLEDIMAGELIST, disabledId, buttonWidth)) {
        return false;
    }
    return true;
}

bool CTrueColorToolBar::SetImageList(uint32_t message, uint32_t id, int buttonWidth)
{
    std::optional<std::string> bytes = platform::LoadPicture(id);
    // A width of zero or less must stop here, before it is used as a divisor below.
    if (!bytes || buttonWidth <= 0) {
        return false;
    }
    QImage bitmap;
    if (!bitmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())) ||
        bitmap.width() < buttonWidth) {
        return false;
    }
    // Dropping alpha leaves plain RGB values, so the background can be matched exactly.
    bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    // The first pixel of a bottom-up bitmap's bits: its bottom-left pixel.
    const QColor transparent = bitmap.pixelColor(0, bitmap.height() - 1);
    // A remainder is cut off: 100 pixels at 16 a button give 6 pictures, and the last 4 columns
    // are unused.
    const int count = bitmap.width() / buttonWidth;
    std::vector<QPixmap> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QImage image = bitmap.copy(i * buttonWidth, 0, buttonWidth, bitmap.height());
        QPixmap picture = QPixmap::fromImage(image);
        // Every pixel of exactly this colour turns transparent, inside a drawing as well as around
        // it. The colour comes from the whole strip, not from each picture.
        picture.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent.rgb(), Qt::MaskInColor)));
        list.push_back(picture);
    }
    m_lastTransparent = transparent;
    switch (message) {
    case TB_SETIMAGELIST: m_normal = std::move(list); break;
    case TB_SETHOTIMAGELIST: m_hot = std::move(list); break;
    case TB_SETDISABLEDIMAGELIST: m_disabled = std::move(list); break;
    default: return false;
    }
    // Each list sets the size again, so the last one installed decides it; the lists should share
    // one height.
    setIconSize(QSize(buttonWidth, bitmap.height()));
    ApplyImages();
    return true;
}

const std::vector<QPixmap>& CTrueColorToolBar::ImageList(uint32_t message) const
{
    // Static, so the reference returned for an unknown message stays valid.
    static const std::vector<QPixmap> none;
    switch (message) {
    case TB_SETIMAGELIST: return m_normal;
    case TB_SETHOTIMAGELIST: return m_hot;
    case TB_SETDISABLEDIMAGELIST: return m_disabled;
    default: return none;
    }
}

void CTrueColorToolBar::ApplyImages()
{
    // Every button slot takes the next image, a widget in a slot too (it shows its own).
    size_t slot = 0;
    for (QAction* action : actions()) {
        if (action->isSeparator()) {
            // Separators use up no picture: for button, separator, widget, button, the two buttons
            // take pictures 0 and 2.
            continue;
        }
        if (qobject_cast<QWidgetAction*>(action)) {
            ++slot;
            continue;
        }
        QIcon icon;
        if (slot < m_normal.size()) {
            icon.addPixmap(m_normal[slot], QIcon::Normal);
        }
        if (slot < m_hot.size()) {
            icon.addPixmap(m_hot[slot], QIcon::Active);
        }
        if (slot < m_disabled.size()) {
            icon.addPixmap(m_disabled[slot], QIcon::Disabled);
        }
        action->setIcon(icon);
        ++slot;
    }
}

int CTrueColorToolBar::AddDropDown(platform::TargetId owner, uint32_t buttonId, uint32_t menuId)
{
    m_dropDownStyleSet = true;
    if (QAction* action = platform::FindCommandAction(this, buttonId)) {
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
            std::optional<platform::MenuTemplate> menu = platform::LoadMenu(menuId);
            // setMenu does not take ownership, so the button is made the parent and frees the menu
            // with itself.
            auto* popup = new QMenu(button);
            // The entries inside the first pop-up become the menu, not the pop-up itself. Without
            // one the menu stays empty.
            if (menu && !menu->items.empty() && menu->items.front().popup) {
                FillMenu(*popup, menu->items.front().items, owner);
            }
            button->setMenu(popup);
            // Only the arrow part opens the menu; the rest of the button still triggers its
            // command.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    m_dropDownButtons.push_back({buttonId, menuId, owner});
    // The index of the new record, 0 for the first. The record is added even when no button was
    // found.
    return static_cast<int>(m_dropDownButtons.size()) - 1;
}
