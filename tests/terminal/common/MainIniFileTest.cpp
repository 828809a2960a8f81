#include "terminal/common/MainIniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using testsupport::Hex;
using testsupport::ReadFile;
using testsupport::WriteFile;

class MainIniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::UseTempProgramFolder();
        m_path = m_folder + "/Kavlo3.ini";
        std::filesystem::remove(m_path);
        CMainIniFile::ReleaseInstance();
    }
    void TearDown() override { CMainIniFile::ReleaseInstance(); }

    std::string m_folder;
    std::string m_path;
};

TEST_F(MainIniFileTest, OneInstanceHoldsThePathComposedAtCreation)
{
    CMainIniFile* first = CMainIniFile::Instance();
    EXPECT_EQ(first->Path(), m_path);
    EXPECT_EQ(CMainIniFile::Instance(), first);

    const std::string other = testsupport::MakeTempFolder("other");
    setenv("KAVLO_HOME", other.c_str(), 1);
    EXPECT_EQ(CMainIniFile::Instance()->Path(), m_path);
    CMainIniFile::ReleaseInstance();
    CMainIniFile::ReleaseInstance();
    EXPECT_EQ(CMainIniFile::Instance()->Path(), other + "/Kavlo3.ini");
}

TEST_F(MainIniFileTest, MissingFileReadsVisibleAndHidingCreatesIt)
{
    EXPECT_TRUE(CMainIniFile::Instance()->IsRightBarVisible());
    EXPECT_FALSE(std::filesystem::exists(m_path));

    CMainIniFile::Instance()->SetRightBarVisible(false);
    EXPECT_EQ(ReadFile(m_path), "[BarVisible]\r\nRightBar=No\r\n");
    EXPECT_FALSE(CMainIniFile::Instance()->IsRightBarVisible());

    CMainIniFile::Instance()->SetRightBarVisible(true);
    EXPECT_EQ(ReadFile(m_path), "[BarVisible]\r\nRightBar=Yes\r\n");
    EXPECT_TRUE(CMainIniFile::Instance()->IsRightBarVisible());
}

// A hand-written file: GBK comments and values, blank lines, other sections around ours.
const std::string kHandWritten = "; " + Hex("D6 D5 B6 CB C9 E8 D6 C3") + "\r\n"
                                 "[MultiLanguage]\r\n"
                                 "CurLang=0\r\n"
                                 "\r\n"
                                 "[Session Title]\r\n"
                                 "0000=" + Hex("D6 D0 CE C4") + "\r\n"
                                 "; " + Hex("D7 A2 CA CD") + " comment\r\n"
                                 "[BarVisible]\r\n"
                                 "; keep me\r\n"
                                 "RightBar=Yes\r\n"
                                 "Other=Yes\r\n"
                                 "[Ziviroz]\r\n"
                                 "Username=" + Hex("D5 C5 C8 FD") + "\r\n";

TEST_F(MainIniFileTest, HidingChangesOnlyTheOneValueOfAHandWrittenFile)
{
    WriteFile(m_path, kHandWritten);
    EXPECT_TRUE(CMainIniFile::Instance()->IsRightBarVisible());

    CMainIniFile::Instance()->SetRightBarVisible(false);
    std::string expected = kHandWritten;
    expected.replace(expected.find("RightBar=Yes"), 12, "RightBar=No");
    EXPECT_EQ(testsupport::ToHex(ReadFile(m_path)), testsupport::ToHex(expected));
    EXPECT_FALSE(CMainIniFile::Instance()->IsRightBarVisible());

    CMainIniFile::Instance()->SetRightBarVisible(true);
    EXPECT_EQ(testsupport::ToHex(ReadFile(m_path)), testsupport::ToHex(kHandWritten));
}

struct ReadCase {
    const char* name;
    std::optional<std::string> file; // nullopt: no file
    bool visible;
};

class RightBarReadTest : public MainIniFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(RightBarReadTest, OnExactlyForYes)
{
    if (GetParam().file) {
        WriteFile(m_path, *GetParam().file);
    }
    EXPECT_EQ(CMainIniFile::Instance()->IsRightBarVisible(), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightBarReadTest,
    testing::Values(ReadCase{"NoFile", std::nullopt, true},
                    ReadCase{"NoSection", "[Other]\r\nRightBar=No\r\n", true},
                    ReadCase{"NoKey", "[BarVisible]\r\nLeftBar=No\r\n", true},
                    ReadCase{"Yes", "[BarVisible]\r\nRightBar=Yes\r\n", true},
                    ReadCase{"LowerCase", "[BarVisible]\r\nRightBar=yes\r\n", false},
                    ReadCase{"UpperCase", "[BarVisible]\r\nRightBar=YES\r\n", false},
                    ReadCase{"No", "[BarVisible]\r\nRightBar=No\r\n", false},
                    ReadCase{"Empty", "[BarVisible]\r\nRightBar=\r\n", false},
                    ReadCase{"NamesWithoutCase", "[barvisible]\nrightbar=No\n", false},
                    ReadCase{"OtherText", "[BarVisible]\r\nRightBar=1\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
