#include "terminal/fares/core/CustCodeStore.h"

#include "terminal/records/FileOpertor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Codes = std::vector<std::string>;

std::string Stored()
{
    std::string value;
    FileOpertor::GetInstance()->ReadCustCode(value);
    return value;
}

// A kavlo.cfg of the test's own home, read back through the record file's own reader.
class CustCodeStore : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileOpertor::GetInstance()->WriteCustCode(" ab1; XAB ;;c3;Ab4 ")); }
};

TEST_F(CustCodeStore, FilterOffersTheOldestTenOrEveryCodeHoldingTheText)
{
    CCustCodeStore store;
    EXPECT_EQ(store.Filter("  "), (Codes{"ab1", "XAB", "c3", "Ab4"}));
    EXPECT_EQ(store.Filter(" aB "), (Codes{"ab1", "XAB", "Ab4"}));
    EXPECT_EQ(store.Filter("zz"), Codes{});
    for (int i = 0; i < 12; ++i) {
        store.RememberCode("AB" + std::to_string(10 + i));
    }
    EXPECT_EQ(store.Filter("").size(), 10u);
    EXPECT_EQ(store.Filter("")[0], "ab1");
    // Every code that holds the text, not only ten.
    EXPECT_EQ(store.Filter("ab").size(), 15u);
}

TEST_F(CustCodeStore, RememberKeepsAHundredAndNoneTwice)
{
    CCustCodeStore store;
    // A store that has not read the file yet still finds the code there.
    store.RememberCode("c3");
    EXPECT_EQ(store.AllCodes(), (Codes{"ab1", "XAB", "c3", "Ab4"}));
    EXPECT_EQ(Stored(), " ab1; XAB ;;c3;Ab4 ");
    store.RememberCode("C3");   // another code: the comparison is exact
    EXPECT_EQ(Stored(), "ab1;XAB;c3;Ab4;C3");
    for (int i = 0; i < 95; ++i) {
        store.RememberCode("K" + std::to_string(i));
    }
    ASSERT_EQ(store.AllCodes().size(), 100u);
    store.RememberCode("NEW");
    ASSERT_EQ(store.AllCodes().size(), 100u);
    EXPECT_EQ(store.AllCodes().front(), "XAB");
    EXPECT_EQ(store.AllCodes().back(), "NEW");
    EXPECT_EQ(Stored().substr(0, 7), "XAB;c3;");
}

TEST_F(CustCodeStore, RemoveDropsEveryCaseOfTheCodeFromTheFile)
{
    CCustCodeStore store;
    store.RememberCode("AB1");
    store.Filter("ab");
    store.RemoveCode("Ab1");
    EXPECT_EQ(Stored(), "XAB;c3;Ab4");
    EXPECT_EQ(store.ShownCodes(), (Codes{"XAB", "Ab4"}));
    // A missing record keeps the list in memory.
    CCustCodeStore fresh;
    ASSERT_TRUE(FileOpertor::GetInstance()->WriteCustCode(""));
    store.LoadCodes();
    EXPECT_EQ(store.AllCodes().size(), 3u);
    EXPECT_EQ(fresh.Filter(""), Codes{});
}

} // namespace
