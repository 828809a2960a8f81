// The decoder binding: the real "Rillmark", a library without RTDecode, one that cannot load.
#include "ticketdata/RTDecodeBinding.h"

#include "platform/Notice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Notices {
    Notices()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { texts.emplace_back(text); });
    }
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

TEST(RTDecodeBinding, DecodesThroughRillmark)
{
    Notices notices;
    std::string xml = "before";
    EXPECT_EQ(ticketdata::DecodeRtReply(" 1.ZHANG/SAN NX8Q2\n 2.  CA1501 Y   MO12MAR  PEKSHA HK1   0800 1010\n", "",
                                        xml),
              ticketdata::kRTDecodeOk);
    EXPECT_NE(xml.find("<PNRNO>NX8Q2</PNRNO>"), std::string::npos) << xml;
    EXPECT_TRUE(notices.texts.empty());
}

TEST(RTDecodeBinding, LibraryWithoutRTDecodeGivesMinusTwo)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    std::filesystem::copy_file(KAVLO_TEST_NO_DECODER, folder + "/libRillmark.so");
    Notices notices;
    std::string xml = "unchanged";
    EXPECT_EQ(ticketdata::DecodeRtReply("1.A/B", "", xml), ticketdata::kRTDecodeNoExport);
    EXPECT_EQ(xml, "unchanged");
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts[0], "CANNOT FIND PROC RTDecode");
}

TEST(RTDecodeBinding, LibraryThatCannotLoadGivesMinusOne)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    // The program folder's file decides, even when it is broken.
    testsupport::WriteFile(folder + "/libRillmark.so", "not a library");
    Notices notices;
    std::string xml = "unchanged";
    EXPECT_EQ(ticketdata::DecodeRtReply("1.A/B", "", xml), ticketdata::kRTDecodeNoLibrary);
    EXPECT_EQ(xml, "unchanged");
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts[0], "CANNOT LOAD " + folder + "/libRillmark.so");

    notices.texts.clear();
    EXPECT_EQ(ticketdata::DecodeRtReply("1.A/B", "", xml, false), ticketdata::kRTDecodeNoLibrary);
    EXPECT_TRUE(notices.texts.empty());
}

TEST(RTDecodeBinding, MissingLibraryGivesMinusOne)
{
    Notices notices;
    std::string xml;
    EXPECT_EQ(ticketdata::DecodeRtReply("1.A/B", "", xml, true, "RillmarkNowhere"), ticketdata::kRTDecodeNoLibrary);
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts[0].rfind("CANNOT LOAD ", 0), 0u);
    EXPECT_NE(notices.texts[0].find("libRillmarkNowhere.so"), std::string::npos);
}

} // namespace
