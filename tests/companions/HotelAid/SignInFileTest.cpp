// The remembered sign-in "IYWB.dat": two lines, the password sealed, the file the user's alone.
#include "companions/HotelAid/SignInFile.h"

#include "platform/DataProtection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace hotelaid;

namespace {

std::string SignInPath()
{
    return testsupport::MakeTempFolder("work") + "/IYWB.dat";
}

TEST(SignInFile, TwoLinesThePasswordSealedModeOwnerOnly)
{
    // "#" is no Base64 letter: the sealed text cannot hold the password by chance.
    const std::string kPassword = "C#D";
    const std::string path = SignInPath();
    ASSERT_TRUE(WriteSignInFile(path, {"AB", kPassword}));
    const std::string text = testsupport::ReadFile(path);
    const size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(0, first), "AB");
    const std::string second = text.substr(first + 1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), '\n');
    EXPECT_EQ(second.find('\n'), second.size() - 1) << "two lines only";
    EXPECT_EQ(second.find(kPassword), std::string::npos) << "the password is not in the clear";
    std::string opened;
    EXPECT_TRUE(platform::UnprotectText(second.substr(0, second.size() - 1), opened));
    EXPECT_EQ(opened, kPassword);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const SignIn read = ReadSignInFile(path);
    EXPECT_EQ(read.user, "AB");
    EXPECT_EQ(read.password, kPassword);
}

TEST(SignInFile, WideFileBecomesOwnerOnlyWhenRewritten)
{
    const std::string path = SignInPath();
    testsupport::WriteFile(path, "old\nold\n");
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(WriteSignInFile(path, {"AB", "CD"}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct ReadCase {
    const char* name;
    const char* content;  // null: no file
    const char* user;
    const char* password;
};

class SignInRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SignInRead, Values)
{
    const std::string path = SignInPath();
    if (GetParam().content) {
        testsupport::WriteFile(path, GetParam().content);
    }
    const SignIn read = ReadSignInFile(path);
    EXPECT_EQ(read.user, GetParam().user);
    EXPECT_EQ(read.password, GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(SignInFile, SignInRead, testing::Values(
    ReadCase{"PlainPasswordStillRead", "AB\nsecret\n", "AB", "secret"},
    ReadCase{"WindowsLineEnds", "AB\r\nsecret\r\n", "AB", "secret"},
    ReadCase{"EmptyLinesSkipped", "\nAB\n\nsecret\n", "AB", "secret"},
    ReadCase{"OneLineLeavesBothEmpty", "AB\n", "", ""},
    ReadCase{"EmptyFile", "", "", ""},
    ReadCase{"NoFile", nullptr, "", ""},
    ReadCase{"SealedUnderAnotherKeyReadsEmpty", "AB\nKDP1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "AB", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
