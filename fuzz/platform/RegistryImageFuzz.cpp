// Any bytes as a branch image (settings imported from a file) and as a hive file: nothing
// may crash, and an image that is taken must export again as a stable, valid image.
#include "platform/Registry.h"
#include "support/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using fuzzsupport::Check;

// The hives of this process live in a folder of its own, removed at exit.
void UsePrivateConfigFolder()
{
    fuzzsupport::PrivateFolder("registryfuzz", {"XDG_CONFIG_HOME"});
}

size_t CountKeys(platform::Hive hive, const std::string& key, int depth)
{
    size_t count = 1;
    platform::RegEnumValues(hive, key);
    if (depth < 64) {
        for (const std::string& child : platform::RegEnumKeys(hive, key)) {
            count += CountKeys(hive, key + "\\" + child, depth + 1);
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UsePrivateConfigFolder();
    std::string input(reinterpret_cast<const char*>(data), size);

    if (platform::RegIsValidImage(input)) {
        Check(platform::RegReplaceBranch(platform::Hive::CurrentUser, "Fuzz", input), "valid image refused");
        std::string image = platform::RegExportBranch(platform::Hive::CurrentUser, "Fuzz");
        Check(platform::RegIsValidImage(image), "export is not a valid image");
        Check(platform::RegReplaceBranch(platform::Hive::CurrentUser, "Again", image), "export refused");
        Check(platform::RegExportBranch(platform::Hive::CurrentUser, "Again") == image, "export not stable");
        CountKeys(platform::Hive::CurrentUser, "Fuzz", 0);
    } else {
        Check(!platform::RegReplaceBranch(platform::Hive::CurrentUser, "Fuzz", input), "invalid image taken");
    }

    // The same bytes as a whole hive file: read as it is, or as empty.
    std::string hive = platform::RegHivePath(platform::Hive::LocalMachine);
    std::filesystem::create_directories(std::filesystem::path(hive).parent_path());
    if (FILE* file = std::fopen(hive.c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    CountKeys(platform::Hive::LocalMachine, "", 0);
    return 0;
}
