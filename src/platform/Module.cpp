/*
 * Turns plain module names into library files, opens them with dlopen and looks up their exports.
 * ModuleFileName and ModuleFolders supply the candidates, while LoadInto and SymbolOf do the work
 * for both interfaces: Module passes its own members for the handle and error text, the free
 * functions a raw handle and a per-thread text. Failures come back as false or null plus that
 * text.
 */
#include "platform/Module.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

thread_local std::string t_lastError;

// dlerror forgets its text once it has handed it out, so it is called a single time here. It may
// return null, from which no std::string can be built, hence the fallback.
std::string DlError(const char* fallback)
{
    const char* text = dlerror();
    return text ? text : fallback;
}

// Loads into handle/path or sets error.
bool LoadInto(std::string_view name, void*& handle, std::string& path, std::string& error)
{
    std::string file = ModuleFileName(name);
    if (file.empty()) {
        error = "bad module name \"" + std::string(name) + "\"";
        return false;
    }
    std::vector<std::string> folders = ModuleFolders();
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + file;
        if (access(candidate.c_str(), F_OK) != 0) {
            continue;
        }
        // The first folder that has the file decides: a broken library there is an error,
        // not a reason to take another one.
        dlerror();
        // The candidate contains a slash, so dlopen opens that very file and searches no library
        // path. RTLD_NOW makes an unresolved function fail here instead of at its first call.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = "cannot load module \"" + std::string(name) + "\": " + DlError("unknown loader error");
            return false;
        }
        path = candidate;
        error.clear();
        return true;
    }
    error = "module \"" + std::string(name) + "\" not found: no " + file + " in";
    for (size_t i = 0; i < folders.size(); ++i) {
        error += (i == 0 ? " " : ", ") + folders[i];
    }
    return false;
}

// A null handle is refused first, because dlsym can take it as the default search scope and find
// the symbol in another library. An export whose address is null counts as missing.
void* SymbolOf(void* handle, const char* symbol, std::string& error)
{
    if (!handle) {
        error = "module not loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) {
        error = "no export \"" + std::string(symbol ? symbol : "") + "\": " + DlError("null symbol");
        return nullptr;
    }
    return address;
}

} // namespace

std::string ModuleFileName(std::string_view name)
{
    // "AirTunnel.DLL" becomes "libAirTunnel.so"; the bare name ".dll" is not longer than 4, so it
    // keeps its text and becomes "lib.dll.so".
    if (name.size() > 4) {
        std::string tail(name.substr(name.size() - 4));
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        if (tail == ".dll") {
            name.remove_suffix(4);
        }
    }
    // The set's length is given as 4 because it holds a NUL, which would otherwise end the literal
    // early.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0:", 4)) != std::string_view::npos) {
        return {};
    }
    return "lib" + std::string(name) + ".so";
}

std::vector<std::string> ModuleFolders()
{
    std::vector<std::string> folders;
    std::string program = ProgramFolder();
    if (!program.empty()) {
        folders.push_back(program);
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFolders), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

Module::Module(Module&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error))
{
}

Module& Module::operator=(Module&& other) noexcept
{
    // Without this test a self-assignment would unload the library it is meant to keep.
    if (this != &other) {
        Free();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool Module::Load(std::string_view name)
{
    Free();
    return LoadInto(name, m_handle, m_path, m_error);
}

void Module::Free()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_path.clear();
}

void* Module::Symbol(const char* symbol)
{
    return SymbolOf(m_handle, symbol, m_error);
}

ModuleHandle LoadLibrary(std::string_view name)
{
    void* handle = nullptr;
    std::string path;
    if (!LoadInto(name, handle, path, t_lastError)) {
        return nullptr;
    }
    return handle;
}

// Success leaves an older text in place, so read ModuleError only after a null result.
void* GetProcAddress(ModuleHandle module, const char* symbol)
{
    return SymbolOf(module, symbol, t_lastError);
}

void FreeLibrary(ModuleHandle module)
{
    if (module) {
        dlclose(module);
    }
}

std::string ModuleError()
{
    return t_lastError;
}

} // namespace platform
