// Run alone under valgrind (CMakeLists.txt): a list that built the code index is gone
// before the next lookup, so any record the index still pointed into would be freed memory.
#include "terminal/common/AirportList.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(AirportIndex, OutlivesTheListThatBuiltIt)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    testsupport::WriteFile(
        folder + "/airports.txt",
        platform::Utf8ToGbk("10,BJS,中国,China,北京,首都,Beijing,北京,Capital Airport,a,bj,PEK\r\n"
                            "20,BJS,中国,China,大兴,大兴,Beijing,北京,Daxing Airport,b,bj,PKX\r\n"
                            "30,SHA,中国,China,虹桥,虹桥,Shanghai,上海,Hongqiao Airport,c,sh,SHA\r\n"));
    ResetAirportListsForTests();
    {
        auto shortLived = std::make_unique<CAirportList>(kAirportListAirports);
        ASSERT_NE(shortLived->FindByCode("PEK"), nullptr);
    }
    CAirportList kept(kAirportListAirports);
    const TAirportInfo* pek = kept.FindByCode("PEK");
    ASSERT_NE(pek, nullptr);
    EXPECT_EQ(pek->code, "PEK");
    EXPECT_EQ(pek->localName, platform::Utf8ToGbk("中国北京"));
    std::vector<TAirportInfo*> out;
    kept.GetSameCityAirports("pek", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->code, "PKX");
    EXPECT_EQ(out[1]->code, "PEK");
}

} // namespace
