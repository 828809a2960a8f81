// The print result payload written and read back, short payloads, and a job file's text as it
// travels to the print server.
#include "printserver/common/NetMessages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using printserver::ReadResultPayload;
using printserver::WriteResultPayload;

std::optional<printserver::ResultPayload> Read(const std::string& bytes)
{
    return ReadResultPayload(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(NetMessages, ResultPayloadIsFourFieldsThenTheText)
{
    const std::string bsp = WriteResultPayload(3, 12, 0, printserver::WXK_BSP_RESULT, "BSPOK");
    EXPECT_EQ(bsp, "0003001200000004BSPOK");
    EXPECT_EQ(bsp.size(), 21u);
    EXPECT_EQ(WriteResultPayload(0, -1, 7, 6, ""), "0000-00100070006");
    // A number too wide for its field would move every later field.
    EXPECT_EQ(WriteResultPayload(0, 123456, -5000, 6, "x"), "00009999-9990006x");

    const auto read = Read(bsp);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->nSlot, 3);
    EXPECT_EQ(read->nJob, 12);
    EXPECT_EQ(read->nStatus, 0);
    EXPECT_EQ(read->nKind, 4);
    EXPECT_EQ(read->text, "BSPOK");
    EXPECT_EQ(Read(WriteResultPayload(0, -1, 0, 6, ""))->nJob, -1);
}

TEST(NetMessages, ReadingTakesEachFieldOnItsOwn)
{
    const struct {
        const char* payload;
        int job;
        int status;
        const char* text;
    } cases[] = {
        {"0000  12 -3 0006", 12, -3, ""},        // blanks before a number are skipped
        {"0000ab12+0070006Z", 0, 7, "Z"},        // no digit: 0; one text byte from 17 bytes
        {"000012340099000612345", 1234, 99, "12345"},
        {"0000 -1 12x40006report", -1, 12, "report"},  // a number ends at its first non-digit
    };
    for (const auto& c : cases) {
        const auto read = Read(c.payload);
        ASSERT_TRUE(read) << c.payload;
        EXPECT_EQ(read->nJob, c.job) << c.payload;
        EXPECT_EQ(read->nStatus, c.status) << c.payload;
        EXPECT_EQ(read->text, c.text) << c.payload;
    }
    EXPECT_TRUE(Read(std::string(16, '0')));
    EXPECT_EQ(Read(std::string(16, '0'))->text, "");
    EXPECT_FALSE(Read(std::string(15, '0'))) << "too short to hold its numbers";
    EXPECT_FALSE(ReadResultPayload(nullptr, 0));
}

TEST(NetMessages, JobFileTextEndsEachLineWithCrLf)
{
    const std::string path = testsupport::TempRoot() + "/job.out";
    testsupport::WriteFile(path, "PNR=ABC123\nNAME=<NULL>\r\nLAST");
    std::string text;
    EXPECT_EQ(printserver::ReadJobFileText(path, text), printserver::JobText::Read);
    EXPECT_EQ(text, "PNR=ABC123\r\nNAME=<NULL>\r\nLAST\r\n");
    EXPECT_EQ(printserver::ReadJobFileText("", text), printserver::JobText::NoFileName);
    EXPECT_EQ(text, "");
    EXPECT_EQ(printserver::ReadJobFileText(path + ".missing", text), printserver::JobText::CannotOpen);
}

} // namespace
