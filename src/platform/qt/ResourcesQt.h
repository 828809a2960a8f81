#pragma once
// Dialog templates (platform/Resources.h) turned into Qt widgets, and controls found by id.
// Main thread only.
//
// Dialog units scale with the dialog's font: the horizontal base unit is the average width
// of "A".."Z" "a".."z" (their advance / 52, rounded), the vertical one the font's height;
// x pixels = MulDiv(x, base.x, 4), y pixels = MulDiv(y, base.y, 8).

#include "platform/Resources.h"

#include <QFont>
#include <QRect>

#include <functional>
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QPixmap;
class QToolBar;
class QWidget;

namespace platform {

struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

// A rectangle in dialog units to pixels.
QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits base);

// The template's font (face, point size); the application font when it names none.
QFont DialogFontOf(const DialogTemplate& dialog);

// Gives an empty `dialog` the template's caption, font, size (fixed unless WS_THICKFRAME)
// and controls, each placed by its rectangle and found by GetDlgItem. A control shows only
// with WS_VISIBLE and is enabled unless WS_DISABLED, as a template says. Radio buttons are
// exclusive within a run started by WS_GROUP. A static with "&" in its text gives its
// mnemonic to the next control. A combo box's rectangle includes its drop-down list, so
// the widget takes only its closed height. `base` overrides the font's base units.
void BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate,
                 std::optional<DialogBaseUnits> base = std::nullopt);

// The same with template `templateId` of the current language module; false, leaving
// `dialog` untouched, when the module has no such template.
bool BuildDialog(QDialog& dialog, uint32_t templateId);

// The control of `dialog` (a direct child) with this id; null when none has it.
QWidget* GetDlgItem(const QWidget* dialog, int id);

// Gives a control made by hand an id GetDlgItem finds.
void SetDlgCtrlID(QWidget* control, int id);
// The control's id; 0 when it has none.
int GetDlgCtrlID(const QWidget* control);

// Fills `bar` with menu `menuId` of the current language module. Each command becomes a
// QAction whose data() is its command id; `trigger` runs with that id. False, leaving the
// bar untouched, when the module has no such menu.
bool BuildMenuBar(QMenuBar& bar, uint32_t menuId, const std::function<void(uint32_t)>& trigger);
// The same with a menu a library holds itself.
void BuildMenuBar(QMenuBar& bar, const MenuTemplate& menu, const std::function<void(uint32_t)>& trigger);
// Fills `menu` with the first popup of menu `menuId` (a pop-up menu resource); false,
// leaving it untouched, when the module has no such menu or it holds no popup.
bool BuildPopupMenu(QMenu& menu, uint32_t menuId, const std::function<void(uint32_t)>& trigger);

// Fills `toolBar` with toolbar `toolbarId`: one action per command slot (data() the
// command id), a separator for each 0. The slot images are cut from picture `bitmapId`,
// button-width wide each, left to right; a strip too short leaves the rest without an
// image. False, leaving the toolbar untouched, when the module has no such toolbar.
bool BuildToolBar(QToolBar& toolBar, uint32_t toolbarId, uint32_t bitmapId,
                  const std::function<void(uint32_t)>& trigger);

// Picture `id` of the current module; a null pixmap when missing or unreadable.
QPixmap LoadPixmap(uint32_t id);

// The action of `widget` (a menu bar, menu or toolbar, searched through its submenus) for
// command `id`; null when none.
QAction* FindCommandAction(const QWidget* widget, uint32_t id);

} // namespace platform
