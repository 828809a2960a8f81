#include "platform/Resources.h"

#include "platform/Paths.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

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
    void* handle = nullptr;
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
void MakeCurrent(std::shared_ptr<const Tables> tables, void* handle)
{
    LanguageState& s = State();
    void* old = nullptr;
    {
        std::unique_lock lock(s.mutex);
        s.tables = std::move(tables);
        old = s.handle;
        s.handle = handle;
        s.error.clear();
    }
    if (old) {
        dlclose(old);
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
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        SetError("not a module name: \"" + std::string(name) + "\"");
        return false;
    }
    // TODO(K01): load through platform/Module.h once it is on main; dlopen until then.
    std::string path = ProgramFile("lib" + std::string(name) + ".so");
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        SetError(why ? why : "cannot load " + path);
        return false;
    }
    auto stringTable = reinterpret_cast<KavloStringTableFunction>(dlsym(handle, "KavloStringTable"));
    if (!stringTable) {
        dlclose(handle);
        SetError(path + " is not a language module: it exports no KavloStringTable");
        return false;
    }
    auto dialogTable = reinterpret_cast<KavloDialogTableFunction>(dlsym(handle, "KavloDialogTable"));

    unsigned stringCount = 0;
    const KavloStringEntry* strings = stringTable(&stringCount);
    unsigned dialogCount = 0;
    const KavloDialogTemplate* dialogs = dialogTable ? dialogTable(&dialogCount) : nullptr;
    auto tables = CopyTables(name, {strings, strings ? stringCount : 0u},
                             {dialogs, dialogs ? dialogCount : 0u});
    MakeCurrent(std::move(tables), handle);
    return true;
}

void InstallLanguageTables(std::string_view name, std::span<const KavloStringEntry> strings,
                           std::span<const KavloDialogTemplate> dialogs)
{
    MakeCurrent(CopyTables(name, strings, dialogs), nullptr);
}

void UnloadLanguageModule()
{
    MakeCurrent(nullptr, nullptr);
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
