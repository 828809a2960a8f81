// Any bytes as an ini file: every read call over what it lists, then a write, whose
// result must read back without disturbing the other values.
#include "platform/Profile.h"
#include "support/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

using fuzzsupport::Check;

const std::string& IniFile()
{
    static const std::string path = fuzzsupport::PrivateFolder("profilefuzz") + "/fuzz.ini";
    return path;
}

std::string Read(const std::string& section, const std::string& key)
{
    return platform::ReadProfileString(section, key, "", IniFile());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = IniFile();
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        Check(file != nullptr, "cannot write the input file");
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }

    std::map<std::pair<std::string, std::string>, std::string> before;
    char small[7];
    char big[4096];
    platform::GetPrivateProfileString(nullptr, nullptr, "d", small, sizeof small, path.c_str());
    platform::GetPrivateProfileString(nullptr, nullptr, "d", big, sizeof big, path.c_str());
    for (const std::string& section : platform::ReadProfileSections(path)) {
        platform::GetPrivateProfileString(section.c_str(), nullptr, "", small, sizeof small, path.c_str());
        for (const std::string& key : platform::ReadProfileKeys(section, path)) {
            uint32_t n = platform::GetPrivateProfileString(section.c_str(), key.c_str(), "", small, sizeof small,
                                                           path.c_str());
            Check(n < sizeof small && small[n] == '\0', "value not cut to the buffer");
            platform::GetPrivateProfileInt(section.c_str(), key.c_str(), 5, path.c_str());
            before[{section, key}] = Read(section, key);
        }
    }

    // The C calls end a name at its first NUL, which a file may hold.
    std::string section = before.empty() ? "Fuzz" : before.begin()->first.first.c_str();
    if (platform::WritePrivateProfileString(section.c_str(), "FuzzKey", "v", path.c_str())) {
        Check(Read(section, "FuzzKey") == "v", "written value does not read back");
        for (const auto& [where, value] : before) {
            // The written key itself may have been in the file under any spelling.
            bool same = strcasecmp(where.first.c_str(), section.c_str()) == 0 &&
                        strcasecmp(where.second.c_str(), "FuzzKey") == 0;
            if (!same) {
                Check(Read(where.first, where.second) == value, "a write changed another value");
            }
        }
        Check(platform::WritePrivateProfileString(section.c_str(), "FuzzKey", nullptr, path.c_str()),
              "delete failed");
        Check(Read(section, "FuzzKey").empty(), "deleted key still reads");
    }
    return 0;
}
