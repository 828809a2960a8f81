// Shared by the fuzz targets: a broken property stops the run with its name, and a target's
// files live in one private folder per process, removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Made on the first call; each variable named (KAVLO_HOME, XDG_CONFIG_HOME) is set to it
// then. The name outlives static strings, since the removal runs at exit.
inline const std::string& PrivateFolder(const char* prefix, std::initializer_list<const char*> variables = {})
{
    static const std::string* folder = [&] {
        static std::string name;
        name = std::string("/tmp/") + prefix + "-XXXXXX";
        Check(mkdtemp(name.data()) != nullptr, "no temporary folder");
        std::atexit([] { std::filesystem::remove_all(name); });
        for (const char* variable : variables) {
            setenv(variable, name.c_str(), 1);
        }
        return new std::string(name);
    }();
    return *folder;
}

inline void WriteAll(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, "open");
    // An empty input may come with no buffer at all.
    Check(size == 0 || std::fwrite(data, 1, size, f) == size, "write");
    std::fclose(f);
}

} // namespace fuzzsupport
