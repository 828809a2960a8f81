#include "platform/qt/ResourcesQt.h"

#include "platform/qt/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCharFormat>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

constexpr const char* kIdProperty = "kavloDlgCtrlId";

bool IsClass(const DialogControl& control, const char* name)
{
    return QString::fromLatin1(control.className.c_str()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A text with "&" mnemonics shown literally: "&&" is one "&", a lone "&" goes.
QString WithoutMnemonic(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// State carried from one control to the next while a template is built.
struct BuildState {
    QButtonGroup* radioGroup = nullptr;  // radios of the current WS_GROUP run
    QLabel* mnemonicLabel = nullptr;      // a static whose "&" targets the next control
};

QWidget* MakeButton(const DialogControl& control, QDialog& dialog, BuildState& state)
{
    const QString text = GbkToQString(control.text);
    switch (control.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new QCheckBox(text, &dialog);
        uint32_t kind = control.style & BS_TYPEMASK;
        box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* radio = new QRadioButton(text, &dialog);
        if (!state.radioGroup) {
            state.radioGroup = new QButtonGroup(&dialog);
            state.radioGroup->setExclusive(true);
        }
        state.radioGroup->addButton(radio);
        return radio;
    }
    case BS_GROUPBOX:
        return new QGroupBox(text, &dialog);
    default: {
        auto* button = new QPushButton(text, &dialog);
        button->setDefault((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return button;
    }
    }
}

QWidget* MakeEdit(const DialogControl& control, QDialog& dialog)
{
    QString text = GbkToQString(control.text);
    if (control.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(&dialog);
        edit->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        edit->setReadOnly(control.style & ES_READONLY);
        return edit;
    }
    auto* edit = new QLineEdit(text, &dialog);
    edit->setReadOnly(control.style & ES_READONLY);
    if (control.style & ES_PASSWORD) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

QWidget* MakeStatic(const DialogControl& control, QDialog& dialog, BuildState& state)
{
    auto* label = new QLabel(&dialog);
    const uint32_t kind = control.style & SS_TYPEMASK;
    if (kind == SS_ICON || kind == SS_BITMAP) {
        // Its text names a picture resource, never shown as text.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    QString text = GbkToQString(control.text);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (!(control.style & SS_NOPREFIX) && text.contains(u'&')) {
        state.mnemonicLabel = label;
    }
    switch (kind) {
    case SS_CENTER: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
    case SS_RIGHT: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
    default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
    }
    label->setWordWrap(true);
    return label;
}

QWidget* MakeControl(const DialogControl& control, QDialog& dialog, BuildState& state)
{
    if (IsClass(control, "BUTTON")) {
        return MakeButton(control, dialog, state);
    }
    if (IsClass(control, "EDIT")) {
        return MakeEdit(control, dialog);
    }
    if (IsClass(control, "STATIC")) {
        return MakeStatic(control, dialog, state);
    }
    if (IsClass(control, "COMBOBOX")) {
        auto* combo = new QComboBox(&dialog);
        combo->setEditable((control.style & 0x3) != CBS_DROPDOWNLIST);
        return combo;
    }
    if (IsClass(control, "SysDateTimePick32")) {
        // A date picker: today, with its month calendar dropping down.
        auto* picker = new QDateEdit(QDate::currentDate(), &dialog);
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QString::fromLatin1("yyyy-MM-dd"));
        return picker;
    }
    if (IsClass(control, "SysMonthCal32")) {
        // A month calendar on today's month, today selected and marked. Qt's calendar has no
        // "today" line, so MCS_NOTODAY needs nothing more.
        auto* calendar = new QCalendarWidget(&dialog);
        const QDate today = QDate::currentDate();
        calendar->setSelectedDate(today);
        calendar->setCurrentPage(today.year(), today.month());
        QTextCharFormat marked = calendar->dateTextFormat(today);
        marked.setFontWeight(QFont::Bold);
        marked.setForeground(QColor(255, 0, 0));
        calendar->setDateTextFormat(today, marked);
        return calendar;
    }
    if (IsClass(control, "msctls_progress32")) {
        auto* bar = new QProgressBar(&dialog);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    if (IsClass(control, "LISTBOX")) {
        auto* list = new QListWidget(&dialog);
        list->setSortingEnabled(control.style & LBS_SORT);
        if (control.style & LBS_EXTENDEDSEL) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        } else if (control.style & LBS_MULTIPLESEL) {
            list->setSelectionMode(QAbstractItemView::MultiSelection);
        }
        return list;
    }
    if (IsClass(control, "RichEdit20W") || IsClass(control, "RichEdit20A")) {
        auto* edit = new QTextEdit(&dialog);
        edit->setReadOnly(control.style & ES_READONLY);
        return edit;
    }
    if (IsClass(control, "SysListView32") || IsClass(control, "LISTVIEW")) {
        auto* view = new QTreeWidget(&dialog);
        view->setRootIsDecorated(false);
        return view;
    }
    // A class this layer does not make: an empty stand-in the dialog's code can find.
    return new QWidget(&dialog);
}

} // namespace

DialogBaseUnits DialogBaseUnitsOf(const QFont& font)
{
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width + 26) / 52, metrics.height()};
}

QRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits base)
{
    return QRect(MulDiv(x, base.x, 4), MulDiv(y, base.y, 8), MulDiv(cx, base.x, 4), MulDiv(cy, base.y, 8));
}

QFont DialogFontOf(const DialogTemplate& dialog)
{
    QFont font = QApplication::font();
    if (!dialog.fontFace.empty()) {
        font.setFamily(GbkToQString(dialog.fontFace));
    }
    if (dialog.pointSize > 0) {
        font.setPointSize(dialog.pointSize);
    }
    return font;
}

void BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate, std::optional<DialogBaseUnits> base)
{
    const QFont font = DialogFontOf(dialogTemplate);
    dialog.setFont(font);
    dialog.setWindowTitle(GbkToQString(dialogTemplate.caption));
    const DialogBaseUnits units = base ? *base : DialogBaseUnitsOf(font);

    BuildState state;
    for (const DialogControl& control : dialogTemplate.controls) {
        if (control.style & WS_GROUP) {
            state.radioGroup = nullptr;
        }
        QLabel* pendingLabel = std::exchange(state.mnemonicLabel, nullptr);
        QWidget* widget = MakeControl(control, dialog, state);
        if (pendingLabel) {
            pendingLabel->setBuddy(widget);
        }
        SetDlgCtrlID(widget, static_cast<int>(control.id));
        widget->setProperty("kavloDlgClass", QString::fromLatin1(control.className.c_str()));

        QRect rect = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
        if (qobject_cast<QComboBox*>(widget)) {
            rect.setHeight(std::min(rect.height(), widget->sizeHint().height()));
        }
        widget->setGeometry(rect);
        widget->setEnabled(!(control.style & WS_DISABLED));
        if (!(control.style & WS_TABSTOP) && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        if (!(control.style & WS_VISIBLE)) {
            widget->hide();
        }
    }
    // A last static's "&" has no control to go to: show its text without it.
    if (state.mnemonicLabel) {
        state.mnemonicLabel->setText(WithoutMnemonic(state.mnemonicLabel->text()));
    }

    QRect client = DialogUnitsToPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy, units);
    if (dialogTemplate.style & WS_THICKFRAME) {
        dialog.resize(client.size());
    } else {
        dialog.setFixedSize(client.size());
    }
}

bool BuildDialog(QDialog& dialog, uint32_t templateId)
{
    std::optional<DialogTemplate> dialogTemplate = LoadDialogTemplate(templateId);
    if (!dialogTemplate) {
        return false;
    }
    BuildDialog(dialog, *dialogTemplate);
    return true;
}

QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    if (!dialog) {
        return nullptr;
    }
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (GetDlgCtrlID(child) == id && child->property(kIdProperty).isValid()) {
            return child;
        }
    }
    return nullptr;
}

void SetDlgCtrlID(QWidget* control, int id)
{
    control->setProperty(kIdProperty, id);
}

int GetDlgCtrlID(const QWidget* control)
{
    return control ? control->property(kIdProperty).toInt() : 0;
}

namespace {

void AddMenuItems(QMenu& menu, const std::vector<MenuItem>& items,
                  const std::function<void(uint32_t)>& trigger)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (item.popup) {
            AddMenuItems(*menu.addMenu(GbkToQString(item.text)), item.items, trigger);
        } else {
            QAction* action = menu.addAction(GbkToQString(item.text));
            action->setData(item.id);
            const uint32_t id = item.id;
            QObject::connect(action, &QAction::triggered, action, [trigger, id] {
                if (trigger) {
                    trigger(id);
                }
            });
        }
    }
}

// The tool tip of a command: the text after "\n" of its string, as the frame's prompts hold.
QString CommandTip(uint32_t id)
{
    const std::string prompt = LoadString(id);
    const size_t newline = prompt.find('\n');
    return GbkToQString(newline == std::string::npos ? prompt : prompt.substr(newline + 1));
}

} // namespace

bool BuildMenuBar(QMenuBar& bar, uint32_t menuId, const std::function<void(uint32_t)>& trigger)
{
    std::optional<MenuTemplate> menu = LoadMenu(menuId);
    if (!menu) {
        return false;
    }
    BuildMenuBar(bar, *menu, trigger);
    return true;
}

void BuildMenuBar(QMenuBar& bar, const MenuTemplate& menu, const std::function<void(uint32_t)>& trigger)
{
    for (const MenuItem& item : menu.items) {
        if (item.separator) {
            bar.addSeparator();
        } else if (item.popup) {
            AddMenuItems(*bar.addMenu(GbkToQString(item.text)), item.items, trigger);
        } else {
            QAction* action = bar.addAction(GbkToQString(item.text));
            action->setData(item.id);
            const uint32_t id = item.id;
            QObject::connect(action, &QAction::triggered, action, [trigger, id] {
                if (trigger) {
                    trigger(id);
                }
            });
        }
    }
}

bool BuildPopupMenu(QMenu& menu, uint32_t menuId, const std::function<void(uint32_t)>& trigger)
{
    std::optional<MenuTemplate> found = LoadMenu(menuId);
    if (!found || found->items.empty() || !found->items.front().popup) {
        return false;
    }
    AddMenuItems(menu, found->items.front().items, trigger);
    return true;
}

bool BuildToolBar(QToolBar& toolBar, uint32_t toolbarId, uint32_t bitmapId,
                  const std::function<void(uint32_t)>& trigger)
{
    std::optional<ToolbarTemplate> toolbar = LoadToolbar(toolbarId);
    if (!toolbar) {
        return false;
    }
    const QPixmap strip = LoadPixmap(bitmapId);
    toolBar.setIconSize(QSize(toolbar->buttonWidth, toolbar->buttonHeight));
    int slot = 0;
    for (uint32_t id : toolbar->commands) {
        if (id == 0) {
            toolBar.addSeparator();
            continue;
        }
        QAction* action = toolBar.addAction(CommandTip(id));
        action->setData(id);
        const int x = slot * toolbar->buttonWidth;
        if (!strip.isNull() && x + toolbar->buttonWidth <= strip.width()) {
            action->setIcon(QIcon(strip.copy(x, 0, toolbar->buttonWidth,
                                             std::min(toolbar->buttonHeight, strip.height()))));
        }
        ++slot;
        QObject::connect(action, &QAction::triggered, action, [trigger, id] {
            if (trigger) {
                trigger(id);
            }
        });
    }
    return true;
}

QPixmap LoadPixmap(uint32_t id)
{
    QPixmap pixmap;
    if (std::optional<std::string> bytes = LoadPicture(id)) {
        pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                            static_cast<uint>(bytes->size()));
    }
    return pixmap;
}

QAction* FindCommandAction(const QWidget* widget, uint32_t id)
{
    if (!widget) {
        return nullptr;
    }
    for (QAction* action : widget->actions()) {
        if (action->menu()) {
            if (QAction* found = FindCommandAction(action->menu(), id)) {
                return found;
            }
        } else if (!action->isSeparator() && action->data().isValid() &&
                   action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

} // namespace platform
