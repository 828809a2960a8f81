#pragma once
// In-process components by ProgID. A ProgID names a module and the factory it exports;
// CreateComponent loads the module (once; it stays loaded for the rest of the process, as
// objects it made may live anywhere) and calls the factory.
//
// Interfaces are C++ abstract classes deriving from IComponent. A module exports each
// factory as
//     extern "C" void* CreateSampleCounter() { return static_cast<platform::IComponent*>(new Counter); }
// that is, the new object as an IComponent* passed through void*. The caller owns the
// object and deletes it through the virtual destructor. ProgIDs compare without regard to
// case. No Qt; thread-safe.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Results of component methods: 32-bit codes, negative on failure.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// The class asked for is not registered (no such component on this desktop).
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

class IComponent {
public:
    virtual ~IComponent();
};

using ComponentFactory = void* (*)();

// Maps `progId` to `factory` in the module `module` (a name for Module); replaces an
// earlier entry. False for an empty part.
bool RegisterComponent(std::string_view progId, std::string_view module, std::string_view factory);
void UnregisterComponent(std::string_view progId);

// Enters every name (ProgIDs, versioned ProgIDs, a CLSID) for one factory; true when all
// were entered.
bool RegisterComponentNames(std::initializer_list<std::string_view> names, std::string_view module,
                            std::string_view factory);

// A new object of the component, or null with the reason in `error`.
std::unique_ptr<IComponent> CreateComponent(std::string_view progId, std::string* error = nullptr);

// The same, asking for one interface of the object.
template <class Interface>
std::unique_ptr<Interface> CreateComponent(std::string_view progId, std::string* error = nullptr)
{
    std::unique_ptr<IComponent> object = CreateComponent(progId, error);
    if (!object) {
        return nullptr;
    }
    auto* typed = dynamic_cast<Interface*>(object.get());
    if (!typed) {
        if (error) {
            *error = "component \"" + std::string(progId) + "\" does not provide the interface asked for";
        }
        return nullptr;
    }
    object.release();
    return std::unique_ptr<Interface>(typed);
}

// Forgets every registration and frees the modules loaded for them. Only for tests, between
// cases, when no object made by a module is left.
void ResetComponentsForTests();

} // namespace platform
