#pragma once
// Libraries of the suite loaded at run time by name: "AirTunnel" is libAirTunnel.so in the
// program folder, else in the folder that holds the platform library itself (a test that
// points KAVLO_HOME elsewhere still finds the build's libraries). A trailing ".dll" of a
// name as the callers write it falls away. A name is a plain file name: no folders.
// No Qt; thread-safe (the loader is).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A loaded library; unloads it when destroyed. Move-only.
class Module {
public:
    Module() = default;
    explicit Module(std::string_view name) { Load(name); }
    ~Module() { Free(); }
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the library `name` (after freeing one held before); false with Error() set.
    bool Load(std::string_view name);
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }

    // The export `symbol`, or null with Error() set.
    void* Symbol(const char* symbol);
    template <class Function>
    Function* Get(const char* symbol)
    {
        return reinterpret_cast<Function*>(Symbol(symbol));
    }

    // The file that was loaded, and the text of the last failure.
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};

// The same as calls on a handle, for code that keeps a raw handle.
using ModuleHandle = void*;
// Null on failure; ModuleError() says why.
ModuleHandle LoadLibrary(std::string_view name);
// Null when the module has no such export; ModuleError() says why.
void* GetProcAddress(ModuleHandle module, const char* symbol);
void FreeLibrary(ModuleHandle module);
// The text of this thread's last failure of the calls above.
std::string ModuleError();

// The file name a module name maps to: "AirTunnel" -> "libAirTunnel.so"; empty if the
// name is not a plain file name.
std::string ModuleFileName(std::string_view name);
// The folders searched, in order, without repeats.
std::vector<std::string> ModuleFolders();

} // namespace platform
