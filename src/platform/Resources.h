#pragma once
// Resources of the loaded language module: string tables and dialog templates by id.
//
// A language module is a library of the suite, found as platform/Module.h finds one
// ("KavloCn" and "KavloCn.dll" are libKavloCn.so), that exports, with C linkage,
//     const KavloStringEntry* KavloStringTable(unsigned* count);    required
//     const KavloDialogTemplate* KavloDialogTable(unsigned* count); optional
//     const KavloMenuTemplate* KavloMenuTable(unsigned* count);     optional
//     const KavloToolbarTemplate* KavloToolbarTable(unsigned* count); optional
//     const KavloPicture* KavloPictureTable(unsigned* count);      optional
// Each returns its table and stores the number of entries in *count. Texts are GBK and
// NUL-terminated; the tables must stay valid while the module is loaded (static data).
// Loading copies them, so a text returned here outlives the module.
//
// One module is current per process. Loading and reading are thread-safe; a worker may
// read strings while the main thread switches the language. No Qt: the widgets for a
// dialog template are made by platform/qt/ResourcesQt.h.
//
// Control classes a template may name (any case): BUTTON (push button, check box, radio
// button or group box by its BS_ kind), EDIT, STATIC, COMBOBOX, LISTBOX, SysListView32 (also
// LISTVIEW), SysDateTimePick32 (a date picker showing today, with a drop-down calendar),
// msctls_progress32 (a progress bar, range 0 .. 100 until the dialog sets its own). Any other
// class becomes an empty placeholder that still answers GetDlgItem.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" {

struct KavloStringEntry {
    uint32_t id;
    const char* text;
};

// A rectangle in dialog units: x, y of the top-left corner and the size, relative to the
// dialog's client area.
struct KavloDialogControl {
    uint32_t id;
    const char* className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", ...
    uint32_t style;         // WS_* | class style bits
    const char* text;
    int16_t x, y, cx, cy;
};

struct KavloDialogTemplate {
    uint32_t id;
    const char* caption;
    const char* fontFace;
    uint16_t pointSize;
    uint32_t style;  // WS_* of the dialog
    int16_t cx, cy;  // client size in dialog units
    const KavloDialogControl* controls;
    uint32_t controlCount;
};

// One item of a menu, in a flat list: an item at depth d belongs to the nearest popup
// before it at depth d - 1. A popup holds the items that follow it one level deeper.
struct KavloMenuItem {
    uint32_t id;        // command id; 0 for popups and separators
    const char* text;   // GBK; "&" marks the mnemonic, "\t" starts the accelerator text
    uint16_t depth;     // 0 for the menu bar's own entries
    uint16_t flags;     // MF_POPUP, MF_SEPARATOR
};

struct KavloMenuTemplate {
    uint32_t id;
    const KavloMenuItem* items;
    uint32_t itemCount;
};

// A toolbar: its button size and the command of each slot, 0 for a separator. The
// pictures of its buttons come in strips, one image per command slot, left to right.
struct KavloToolbarTemplate {
    uint32_t id;
    uint16_t buttonWidth, buttonHeight;
    const uint32_t* commands;
    uint32_t commandCount;
};

// A picture (bitmap or icon) as file bytes in a format Qt reads (BMP, PNG, ICO, XPM).
struct KavloPicture {
    uint32_t id;
    const unsigned char* data;
    uint32_t size;
};

using KavloStringTableFunction = const KavloStringEntry* (*)(unsigned* count);
using KavloDialogTableFunction = const KavloDialogTemplate* (*)(unsigned* count);
using KavloMenuTableFunction = const KavloMenuTemplate* (*)(unsigned* count);
using KavloToolbarTableFunction = const KavloToolbarTemplate* (*)(unsigned* count);
using KavloPictureTableFunction = const KavloPicture* (*)(unsigned* count);

} // extern "C"

namespace platform {

// Window style bits a template uses.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;

// BUTTON kinds (low four bits).
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_3STATE = 0x5;
constexpr uint32_t BS_AUTO3STATE = 0x6;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t BS_TYPEMASK = 0xF;

constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_READONLY = 0x0800;

constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_ICON = 0x3;     // a picture static: the dialog's code gives it its picture
constexpr uint32_t SS_BITMAP = 0xE;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_NOPREFIX = 0x80;

// SysMonthCal32: no "today" line under the months (today is still marked).
constexpr uint32_t MCS_NOTODAY = 0x10;

constexpr uint32_t CBS_SIMPLE = 0x1;
constexpr uint32_t CBS_DROPDOWN = 0x2;
constexpr uint32_t CBS_DROPDOWNLIST = 0x3;

constexpr uint32_t LBS_SORT = 0x2;
constexpr uint32_t LBS_MULTIPLESEL = 0x8;
constexpr uint32_t LBS_EXTENDEDSEL = 0x800;

constexpr uint16_t MF_POPUP = 0x0010;
constexpr uint16_t MF_SEPARATOR = 0x0800;

// A dialog template, copied out of its module.
struct DialogControl {
    uint32_t id = 0;
    std::string className;
    uint32_t style = 0;
    std::string text;  // GBK
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    uint32_t id = 0;
    std::string caption;  // GBK
    std::string fontFace;
    int pointSize = 0;
    uint32_t style = 0;
    int cx = 0, cy = 0;
    std::vector<DialogControl> controls;
};

struct MenuItem {
    uint32_t id = 0;
    std::string text;  // GBK
    bool separator = false;
    bool popup = false;
    std::vector<MenuItem> items;  // of a popup
};

struct MenuTemplate {
    uint32_t id = 0;
    std::vector<MenuItem> items;
};

struct ToolbarTemplate {
    uint32_t id = 0;
    int buttonWidth = 0, buttonHeight = 0;
    std::vector<uint32_t> commands;  // 0: separator
};

// Everything a module or a test installs besides its strings.
struct LanguageExtras {
    std::span<const KavloDialogTemplate> dialogs;
    std::span<const KavloMenuTemplate> menus;
    std::span<const KavloToolbarTemplate> toolbars;
    std::span<const KavloPicture> pictures;
};

// Loads module `name` and makes it current. On failure the current
// module stays as it was and LanguageModuleError() says why.
bool LoadLanguageModule(std::string_view name);

// Makes tables current without a module (tests, built-in fallbacks), under `name`.
void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           std::span<const KavloDialogTemplate> dialogs = {});
void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           const LanguageExtras& extras);

// Drops the current module; afterwards no string or template is found.
void UnloadLanguageModule();

// Name of the current module, empty when none.
std::string CurrentLanguageModule();

// Why the last LoadLanguageModule failed (UTF-8), empty after a success.
std::string LanguageModuleError();

// String `id` of the current module (GBK). Missing: empty, and *found (if given) false.
std::string LoadString(uint32_t id, bool* found = nullptr);

// String `id` used as a format whose "%s" take `values` in order (missing ones stay empty) and
// whose "%%" is a percent sign; nothing else in it is a conversion.
std::string FormatLoadedString(uint32_t id, std::span<const std::string> values);

// Dialog template `id` of the current module.
std::optional<DialogTemplate> LoadDialogTemplate(uint32_t id);

// Menu `id` of the current module. An item deeper than the popup before it allows is
// dropped, so a malformed table cannot nest items under a plain command.
std::optional<MenuTemplate> LoadMenu(uint32_t id);

// Toolbar `id` of the current module.
std::optional<ToolbarTemplate> LoadToolbar(uint32_t id);

// The bytes of picture `id` of the current module.
std::optional<std::string> LoadPicture(uint32_t id);

// The strings of a language module that is not current: a library with texts of its own in
// each language (the settings sheet's) reads them here without touching the current module.
// Load copies the string table and lets the module go again. Copies share the table;
// reading is thread-safe.
class ModuleStrings {
public:
    // False when the module cannot be loaded or has no string table; Error() says why and
    // the strings read before stay.
    bool Load(std::string_view name);
    bool IsLoaded() const { return m_strings != nullptr; }
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }
    // String `id` (GBK). Missing: empty, and *found (if given) false.
    std::string String(uint32_t id, bool* found = nullptr) const;

private:
    std::string m_name;
    std::string m_error;
    std::shared_ptr<const std::vector<std::pair<uint32_t, std::string>>> m_strings;
};

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);

} // namespace platform
