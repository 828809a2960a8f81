#include "platform/Resources.h"

#include "platform/Module.h"

#include <cstdint>
#include <cstdlib>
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

std::shared_ptr<Tables> CopyTables(std::string_view name, std::span<const KavloStringEntry> strings,
                                   std::span<const KavloDialogTemplate> dialogs)
{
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
    auto dialogTable = module.Get<const KavloDialogTemplate*(unsigned*)>("KavloDialogTable");

    unsigned stringCount = 0;
    const KavloStringEntry* strings = stringTable(&stringCount);
    unsigned dialogCount = 0;
    const KavloDialogTemplate* dialogs = dialogTable ? dialogTable(&dialogCount) : nullptr;
    auto tables = CopyTables(name, {strings, strings ? stringCount : 0u},
                             {dialogs, dialogs ? dialogCount : 0u});
    MakeCurrent(std::move(tables), std::move(module));
    return true;
}

void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           std::span<const KavloDialogTemplate> dialogs)
{
    MakeCurrent(CopyTables(name, strings, dialogs), Module());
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
