#include "platform/Resources.h"

#include "platform/Module.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

struct Tables {
    std::string name;
    std::unordered_map<uint32_t, std::string> strings;
    std::map<uint32_t, DialogTemplate> dialogs;
    std::map<uint32_t, MenuTemplate> menus;
    std::map<uint32_t, ToolbarTemplate> toolbars;
    std::map<uint32_t, std::string> pictures;
};

struct LanguageState {
    std::shared_mutex mutex;
    std::shared_ptr<const Tables> tables;
    Module module;
    std::string error;
};

LanguageState& State()
{
    static LanguageState state;
    return state;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Builds the popup tree from the flat list; items[i..] at `depth` go into `into`.
void CopyMenuItems(const KavloMenuItem* items, uint32_t count, uint32_t& i, uint16_t depth,
                   std::vector<MenuItem>& into)
{
    while (i < count && items[i].depth >= depth) {
        const KavloMenuItem& source = items[i++];
        if (source.depth > depth) {
            continue;  // deeper than a popup allows here: dropped
        }
        MenuItem item;
        item.id = source.id;
        item.text = Text(source.text);
        item.separator = (source.flags & MF_SEPARATOR) != 0;
        item.popup = !item.separator && (source.flags & MF_POPUP) != 0;
        if (item.popup) {
            CopyMenuItems(items, count, i, depth + 1, item.items);
        }
        into.push_back(std::move(item));
    }
}

std::shared_ptr<Tables> CopyTables(std::string_view name, std::span<const KavloStringEntry> strings,
                                   const LanguageExtras& extras)
{
    std::span<const KavloDialogTemplate> dialogs = extras.dialogs;
    auto tables = std::make_shared<Tables>();
    tables->name = name;
    for (const KavloStringEntry& entry : strings) {
        if (entry.text) {
            tables->strings.emplace(entry.id, entry.text);
        }
    }
    for (const KavloDialogTemplate& source : dialogs) {
        DialogTemplate dialog;
        dialog.id = source.id;
        dialog.caption = Text(source.caption);
        dialog.fontFace = Text(source.fontFace);
        dialog.pointSize = source.pointSize;
        dialog.style = source.style;
        dialog.cx = source.cx;
        dialog.cy = source.cy;
        for (uint32_t i = 0; source.controls && i < source.controlCount; ++i) {
            const KavloDialogControl& c = source.controls[i];
            dialog.controls.push_back({c.id, Text(c.className), c.style, Text(c.text), c.x, c.y, c.cx, c.cy});
        }
        tables->dialogs.emplace(dialog.id, std::move(dialog));
    }
    for (const KavloMenuTemplate& source : extras.menus) {
        MenuTemplate menu;
        menu.id = source.id;
        uint32_t i = 0;
        if (source.items) {
            CopyMenuItems(source.items, source.itemCount, i, 0, menu.items);
        }
        tables->menus.emplace(menu.id, std::move(menu));
    }
    for (const KavloToolbarTemplate& source : extras.toolbars) {
        ToolbarTemplate toolbar;
        toolbar.id = source.id;
        toolbar.buttonWidth = source.buttonWidth;
        toolbar.buttonHeight = source.buttonHeight;
        if (source.commands) {
            toolbar.commands.assign(source.commands, source.commands + source.commandCount);
        }
        tables->toolbars.emplace(toolbar.id, std::move(toolbar));
    }
    for (const KavloPicture& source : extras.pictures) {
        if (source.data) {
            tables->pictures.emplace(
                source.id, std::string(reinterpret_cast<const char*>(source.data), source.size));
        }
    }
    return tables;
}

// Makes `tables` current and frees the module loaded before (its texts were copied).
void MakeCurrent(std::shared_ptr<const Tables> tables, Module module)
{
    LanguageState& s = State();
    Module old;
    {
        std::unique_lock lock(s.mutex);
        s.tables = std::move(tables);
        old = std::exchange(s.module, std::move(module));
        s.error.clear();
    }
}

void SetError(std::string error)
{
    LanguageState& s = State();
    std::unique_lock lock(s.mutex);
    s.error = std::move(error);
}

std::shared_ptr<const Tables> Current()
{
    LanguageState& s = State();
    std::shared_lock lock(s.mutex);
    return s.tables;
}

// An optional export of a module: its table, or an empty one.
template <class Entry>
std::span<const Entry> OptionalTable(Module& module, const char* symbol)
{
    auto table = module.Get<const Entry*(unsigned*)>(symbol);
    if (!table) {
        return {};
    }
    unsigned count = 0;
    const Entry* entries = table(&count);
    return {entries, entries ? count : 0u};
}

} // namespace

bool LoadLanguageModule(std::string_view name)
{
    Module module;
    if (!module.Load(name)) {
        SetError(module.Error());
        return false;
    }
    auto stringTable = module.Get<const KavloStringEntry*(unsigned*)>("KavloStringTable");
    if (!stringTable) {
        SetError(module.Path() + " is not a language module: " + module.Error());
        return false;
    }
    unsigned stringCount = 0;
    const KavloStringEntry* strings = stringTable(&stringCount);
    LanguageExtras extras;
    extras.dialogs = OptionalTable<KavloDialogTemplate>(module, "KavloDialogTable");
    extras.menus = OptionalTable<KavloMenuTemplate>(module, "KavloMenuTable");
    extras.toolbars = OptionalTable<KavloToolbarTemplate>(module, "KavloToolbarTable");
    extras.pictures = OptionalTable<KavloPicture>(module, "KavloPictureTable");
    auto tables = CopyTables(name, {strings, strings ? stringCount : 0u}, extras);
    MakeCurrent(std::move(tables), std::move(module));
    return true;
}

void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           std::span<const KavloDialogTemplate> dialogs)
{
    LanguageExtras extras;
    extras.dialogs = dialogs;
    MakeCurrent(CopyTables(name, strings, extras), Module());
}

void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           const LanguageExtras& extras)
{
    MakeCurrent(CopyTables(name, strings, extras), Module());
}

void UnloadLanguageModule()
{
    MakeCurrent(nullptr, Module());
}

std::string CurrentLanguageModule()
{
    auto tables = Current();
    return tables ? tables->name : std::string();
}

std::string LanguageModuleError()
{
    LanguageState& s = State();
    std::shared_lock lock(s.mutex);
    return s.error;
}

std::string LoadString(uint32_t id, bool* found)
{
    auto tables = Current();
    if (tables) {
        auto it = tables->strings.find(id);
        if (it != tables->strings.end()) {
            if (found) {
                *found = true;
            }
            return it->second;
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

std::string FormatLoadedString(uint32_t id, std::span<const std::string> values)
{
    const std::string format = LoadString(id);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < values.size()) {
                out += values[next];
            }
            ++next;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::optional<DialogTemplate> LoadDialogTemplate(uint32_t id)
{
    auto tables = Current();
    if (!tables) {
        return std::nullopt;
    }
    auto it = tables->dialogs.find(id);
    if (it == tables->dialogs.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<MenuTemplate> LoadMenu(uint32_t id)
{
    auto tables = Current();
    if (!tables) {
        return std::nullopt;
    }
    auto it = tables->menus.find(id);
    if (it == tables->menus.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<ToolbarTemplate> LoadToolbar(uint32_t id)
{
    auto tables = Current();
    if (!tables) {
        return std::nullopt;
    }
    auto it = tables->toolbars.find(id);
    if (it == tables->toolbars.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string> LoadPicture(uint32_t id)
{
    auto tables = Current();
    if (!tables) {
        return std::nullopt;
    }
    auto it = tables->pictures.find(id);
    if (it == tables->pictures.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool ModuleStrings::Load(std::string_view name)
{
    Module module;
    if (!module.Load(name)) {
        m_error = module.Error();
        return false;
    }
    auto stringTable = module.Get<const KavloStringEntry*(unsigned*)>("KavloStringTable");
    if (!stringTable) {
        m_error = module.Path() + " is not a language module: " + module.Error();
        return false;
    }
    unsigned count = 0;
    const KavloStringEntry* entries = stringTable(&count);
    auto strings = std::make_shared<std::vector<std::pair<uint32_t, std::string>>>();
    for (unsigned i = 0; entries && i < count; ++i) {
        if (entries[i].text) {
            strings->emplace_back(entries[i].id, entries[i].text);
        }
    }
    // Sorted for the lookup; of two entries with one id the first stays, as in LoadString.
    std::stable_sort(strings->begin(), strings->end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_strings = std::move(strings);
    m_name = name;
    m_error.clear();
    return true;
}

std::string ModuleStrings::String(uint32_t id, bool* found) const
{
    if (m_strings) {
        auto it = std::lower_bound(m_strings->begin(), m_strings->end(), id,
                                   [](const auto& entry, uint32_t key) { return entry.first < key; });
        if (it != m_strings->end() && it->first == id) {
            if (found) {
                *found = true;
            }
            return it->second;
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

int MulDiv(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    int64_t product = int64_t(a) * b;
    int64_t half = std::llabs(c) / 2;
    bool negative = (product < 0) != (c < 0);
    int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    if (magnitude > INT32_MAX) {
        return -1;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace platform
