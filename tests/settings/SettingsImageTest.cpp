#include "settings/SetupStore.h"

#include "StoreTestSupport.h"
#include "platform/Notice.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using platform::Hive;

namespace {

constexpr const char* kSettings = "Software\\Brimquell\\Kavlo3\\Settings";

class SettingsImageTest : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        storetest::StoreTest::SetUp();
        platform::SetNoticeSink([this](std::string_view text, std::string_view) {
            m_boxes.emplace_back(text);
        });
        static int count = 0;
        m_file = testsupport::MakeTempFolder("export" + std::to_string(++count)) + "/settings.img";
    }
    void TearDown() override { platform::SetNoticeSink({}); }

    // A user with a saved login password, a mail password and a session font.
    void MakeSettings(const char* user, const char* password)
    {
        setUserIndex(0);
        MUL_KAVLO_INFO login;
        GetMulKavloInfo(&login);
        std::strcpy(login.UserName, user);
        std::strcpy(login.Password, password);
        login.SavePassword = 1;
        SetKavloInfo(&login);
        MAIL_INFO mail;
        GetMailInfo(&mail);
        std::strcpy(mail.Password, "mail-pw");
        SetMailInfo(&mail);
        FONT_COLOR font;
        GetFont_Color(1, &font);
        font.Text = 0xABCDEF;
        SetFont_Color(1, &font);
        allocateUser();
    }

    std::vector<std::string> m_boxes;
    std::string m_file;
};

TEST_F(SettingsImageTest, ExportThenImportRestoresTheBranch)
{
    MakeSettings("agent1", "login-pw-1");
    ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
    std::string image = testsupport::ReadFile(m_file);

    // The live password stays; the image holds none.
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.Password, "login-pw-1");

    // Change everything, then import.
    MakeSettings("other", "other-pw");
    FONT_COLOR font;
    GetFont_Color(1, &font);
    font.Text = 0x111111;
    SetFont_Color(1, &font);
    ASSERT_EQ(ImportInfoFromFile(m_file.c_str()), 1);

    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "agent1");
    EXPECT_STREQ(login.Password, "") << "no login password comes back";
    EXPECT_EQ(login.SavePassword, 0);
    MAIL_INFO mail;
    GetMailInfo(&mail);
    EXPECT_STREQ(mail.Password, "mail-pw");
    GetFont_Color(1, &font);
    EXPECT_EQ(font.Text, 0xABCDEFu);
    EXPECT_EQ(getExternalUserCount(), 1);
    EXPECT_TRUE(m_boxes.empty());
}

// Import replaces the settings only: the install and version markers beside them stay, and
// the key-login flag comes back from the image.
TEST_F(SettingsImageTest, ImportKeepsTheMarkersBesideTheSettings)
{
    const std::string pwd = "Software\\Brimquell\\Kavlo3\\PWD";
    const std::string version = "Software\\Brimquell\\Kavlo3\\version";
    const std::string ukey = std::string(kSettings) + "\\UKey";
    MakeSettings("agent1", "pw");
    ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
    // The USB-key flag is not the settings' own: an image without it leaves it as it is.
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, ukey, "enable", 1));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, pwd, "path", "/opt/kavlo"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, version, "shortVer", "3.9.8.10"));
    ASSERT_EQ(ImportInfoFromFile(m_file.c_str()), 1);
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, ukey, "enable"), 1u);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, pwd, "path"), "/opt/kavlo");
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, version, "shortVer"), "3.9.8.10");
    EXPECT_TRUE(m_boxes.empty());

    // Nor does an image that holds it change it.
    ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, ukey, "enable", 0));
    ASSERT_EQ(ImportInfoFromFile(m_file.c_str()), 1);
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, ukey, "enable"), 0u);
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "agent1");
}

// A store that never wrote a setting exports an image that imports again.
TEST_F(SettingsImageTest, EmptyStoreRoundTrips)
{
    ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
    EXPECT_EQ(ImportInfoFromFile(m_file.c_str()), 1);
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0]);
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_EQ(login.ServerPort, 350);
}

TEST_F(SettingsImageTest, ImageHoldsNoLoginPassword)
{
    MakeSettings("agent1", "UniqueLoginSecret");
    ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the image still holds the other passwords";
    std::string image = testsupport::ReadFile(m_file);
    std::string scrambled = "UniqueLoginSecret";
    ScrambleText(scrambled.data(), scrambled.size());
    // Inside a whole scrambled field every byte of the text takes the first mask.
    std::string inField = "UniqueLoginSecret";
    for (char& c : inField) {
        c = static_cast<char>(c ^ kScrambleMask);
    }
    for (const std::string& form : {std::string("UniqueLoginSecret"), scrambled, inField}) {
        std::string hex = testsupport::ToHex(form);
        std::string compact;
        for (char c : hex) {
            if (c != ' ') {
                compact.push_back(c);
            }
        }
        std::string lower = compact;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(image.find(form), std::string::npos);
        EXPECT_EQ(image.find(compact), std::string::npos);
        EXPECT_EQ(image.find(lower), std::string::npos);
        EXPECT_EQ(image.find(hex), std::string::npos);
    }
}

struct BadImageCase {
    const char* name;
    std::string content;
};

class BadImport : public SettingsImageTest, public testing::WithParamInterface<BadImageCase> {};

TEST_P(BadImport, FailsAfterABoxAndLosesNothing)
{
    MakeSettings("keeper", "keep-pw");
    if (GetParam().content == "<truncated>") {
        ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
        std::string image = testsupport::ReadFile(m_file);
        testsupport::WriteFile(m_file, image.substr(0, image.size() / 2));
    } else if (GetParam().content == "<flipped>") {
        ASSERT_EQ(ExportInfoToFile(m_file.c_str()), 1);
        std::string image = testsupport::ReadFile(m_file);
        image[image.size() / 2] ^= 0x01;
        testsupport::WriteFile(m_file, image);
    } else if (GetParam().content != "<missing>") {
        testsupport::WriteFile(m_file, GetParam().content);
    }
    EXPECT_EQ(ImportInfoFromFile(m_file.c_str()), -1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("code"), std::string::npos) << "the box names the failing call and its code";
    MUL_KAVLO_INFO login;
    GetMulKavloInfo(&login);
    EXPECT_STREQ(login.UserName, "keeper");
    EXPECT_STREQ(login.Password, "keep-pw");
    EXPECT_EQ(getExternalUserCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(SetupStore, BadImport,
    testing::Values(BadImageCase{"MissingFile", "<missing>"},
                    BadImageCase{"Empty", ""},
                    BadImageCase{"NotAnImage", "{{VERSION,7}}\r\n3.9.0.0"},
                    BadImageCase{"Truncated", "<truncated>"},
                    BadImageCase{"OneBitFlipped", "<flipped>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsImageTest, ExportToAnUnwritablePlaceFails)
{
    EXPECT_EQ(ExportInfoToFile((testsupport::TempRoot() + "/no/such/folder/x.img").c_str()), -1);
    EXPECT_EQ(m_boxes.size(), 1u);
}

} // namespace
