#include "platform/Component.h"

#include "platform/Module.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace platform {

// Out of line: the type's identity lives in this library, shared by every module.
IComponent::~IComponent() = default;

namespace {

struct Entry {
    std::string module;
    std::string factory;
};

struct Table {
    std::mutex mutex;
    std::map<std::string, Entry> entries;    // by folded ProgID
    std::map<std::string, Module> modules;   // loaded ones, by module file name
};

Table& Components()
{
    // Never destroyed: objects made by its modules may outlive static destruction.
    static Table* table = new Table;
    return *table;
}

std::string Fold(std::string_view text)
{
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    return folded;
}

void SetError(std::string* error, std::string text)
{
    if (error) {
        *error = std::move(text);
    }
}

} // namespace

bool RegisterComponent(std::string_view progId, std::string_view module, std::string_view factory)
{
    if (progId.empty() || module.empty() || factory.empty()) {
        return false;
    }
    Table& table = Components();
    std::lock_guard lock(table.mutex);
    table.entries[Fold(progId)] = Entry{std::string(module), std::string(factory)};
    return true;
}

bool RegisterComponentNames(std::initializer_list<std::string_view> names, std::string_view module,
                            std::string_view factory)
{
    bool ok = true;
    for (std::string_view name : names) {
        ok = RegisterComponent(name, module, factory) && ok;
    }
    return ok;
}

void UnregisterComponent(std::string_view progId)
{
    Table& table = Components();
    std::lock_guard lock(table.mutex);
    table.entries.erase(Fold(progId));
}

std::unique_ptr<IComponent> CreateComponent(std::string_view progId, std::string* error)
{
    Table& table = Components();
    ComponentFactory create = nullptr;
    std::string what = "component \"" + std::string(progId) + "\"";
    {
        std::lock_guard lock(table.mutex);
        auto entry = table.entries.find(Fold(progId));
        if (entry == table.entries.end()) {
            SetError(error, "no component is registered as \"" + std::string(progId) + "\"");
            return nullptr;
        }
        const Entry& e = entry->second;
        std::string key = ModuleFileName(e.module);
        auto loaded = table.modules.find(key);
        if (loaded == table.modules.end()) {
            Module module;
            if (!module.Load(e.module)) {
                SetError(error, what + ": " + module.Error());
                return nullptr;
            }
            loaded = table.modules.emplace(key, std::move(module)).first;
        }
        create = loaded->second.Get<void*()>(e.factory.c_str());
        if (!create) {
            SetError(error, what + ": module \"" + e.module + "\" has no factory \"" + e.factory + "\"");
            return nullptr;
        }
    }
    // The factory runs outside the lock: it may create components of its own.
    auto* object = static_cast<IComponent*>(create());
    if (!object) {
        SetError(error, what + ": its factory made no object");
        return nullptr;
    }
    SetError(error, {});
    return std::unique_ptr<IComponent>(object);
}

void ResetComponentsForTests()
{
    Table& table = Components();
    std::lock_guard lock(table.mutex);
    table.entries.clear();
    table.modules.clear();
}

} // namespace platform
