#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::Hive;
using platform::RegValue;

namespace {

TEST(RegistryImageEdit, EditsTheImageCopyOnly)
{
    const std::string base = "Software\\EditTest";
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, base, "Secret", "pw"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, base + "\\Child", "Secret", "pw2"));
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, base + "\\Child", "Count", 7));

    std::vector<std::string> seen;
    std::string image = platform::RegExportBranch(Hive::CurrentUser, base,
        [&](std::string_view path, std::string_view name, RegValue& value) {
            seen.push_back(std::string(path) + "|" + std::string(name));
            if (name == "Secret") {
                value = RegValue::FromString("");
            }
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"|Secret", "Child|Secret", "Child|Count"}));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, base + "\\Child", "Secret"), "pw2")
        << "the hive is untouched";

    ASSERT_TRUE(platform::RegReplaceBranch(Hive::CurrentUser, "Software\\Copy", image));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Software\\Copy\\Child", "Secret"), "");
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, "Software\\Copy\\Child", "Count"), 7u);
    EXPECT_EQ(platform::RegExportBranch(Hive::CurrentUser, "Software\\Missing",
                                        [](std::string_view, std::string_view, RegValue&) {}),
              "");
}

} // namespace
