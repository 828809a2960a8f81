// The order model over order-list replies as the service sends them: orders with their
// passengers and segments, the code tables, local times in two zones, the total, and the
// replies that must change nothing.
#include "WebTestSupport.h"

#include "terminal/web/OrderQueryData.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Two orders: the first with two passengers and a segment, the second without segments.
const std::string kTwoOrders = R"({"msg":"Success","data":{"totalResultsNum":41,"resultVOList":[
 {"orderNo":"A1","pnr":"HX1234","bookDate":"2015-01-01","updateTime":"2015-01-02 08:00:00","destine":"AGENT1",
  "ordState":"4","remitter":"R","ticketType":"BSP","updateAccountName":"OP1",
  "passengerVOList":[
   {"psgid":"11","type":"0","psgName":"ZHANG/SAN","certType":"NI","certNo":"G1234,G1234,E5678","ticketNos":"999-1","remark":"VIP"},
   {"psgid":"12","type":"7","psgName":"LI/SI","certType":"XX","certNo":"A,B,A"}],
  "segmentVOList":[{"segid":"7","flightNo":"CA1501","takeoffStn":"PEK","arriveStn":"SHA",
   "takeoffTime":1420070400000,"arriveTime":1420077600000,"cabinCode":"Y"}, {"segid":"8"}]},
 {"orderNo":"A2","ordState":"9","passengerVOList":[{"psgid":"21","type":"2","certType":"PP"}]}]}})";

// gtest builds a new fixture for each test and with it a new model, so orders added by one test
// are not counted in the next.
class OrderModel : public testing::Test {
protected:
    void SetUp() override { webtest::LoadLanguage(); }
    // The time zone belongs to the whole process, so it is taken back even after a test that never
    // set it; tzset makes the C library read the change.
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    OrderRecord Order(int index) const
    {
        OrderRecord order;
        // GetOrder leaves the record alone when the index is out of range, so a wrong index shows
        // up here as blank texts and not as an error.
        m_model.GetOrder(&order, index);
        return order;
    }
    COrderQueryData m_model;
};

TEST_F(OrderModel, ARepliedPageBecomesOrdersWithTheirPassengersAndSegments)
{
    UseZone("UTC");
    m_model.ParseReply(kTwoOrders);
    ASSERT_EQ(m_model.GetOrderCount(), 2);
    // The total is the service's totalResultsNum, not the number of orders received: 41 against 2.
    EXPECT_EQ(m_model.GetTotalResults(), 41);

    const OrderRecord first = Order(0);
    const std::array<std::string, 9> texts = {"A1",  "HX1234", "2015-01-01", "2015-01-02 08:00:00", "AGENT1",
                                              "Refunding", "R", "BSP", "OP1"};
    EXPECT_EQ(first.text, texts);
    ASSERT_EQ(COrderQueryData::GetPassengerCount(&first), 2);
    const std::array<std::string, 7> zhang = {"ADULT", "ZHANG/SAN", "ID CARD", "G1234,E5678", "999-1", "11", "VIP"};
    EXPECT_EQ(first.passengers[0].text, zhang);
    // Unknown codes give empty texts; only neighbours collapse; nothing carries over.
    const std::array<std::string, 7> li = {"", "LI/SI", "", "A,B,A", "", "12", ""};
    EXPECT_EQ(first.passengers[1].text, li);
    ASSERT_EQ(COrderQueryData::GetSegmentCount(&first), 2);
    // takeoffTime counts milliseconds: 1420070400 seconds is 2015-01-01 00:00:00 UTC, and the
    // arrival 7200 seconds later gives 02:00:00. The day goes into the last text.
    const std::array<std::string, 8> leg = {"7", "CA1501", "PEK", "00:00:00", "SHA", "02:00:00", "Y", "2015-01-01"};
    EXPECT_EQ(first.segments[0].text, leg);
    // A segment without times keeps empty texts; it must not show the start of 1970.
    const std::array<std::string, 8> bare = {"8", "", "", "", "", "", "", ""};
    EXPECT_EQ(first.segments[1].text, bare);

    const OrderRecord second = Order(1);
    EXPECT_EQ(second.text[0], "A2");
    EXPECT_EQ(second.text[5], "");  // state 9 has no text
    // This order has no segmentVOList at all, which counts as no segments and does not spoil the
    // rest of the order.
    EXPECT_EQ(COrderQueryData::GetSegmentCount(&second), 0);
    ASSERT_EQ(COrderQueryData::GetPassengerCount(&second), 1);
    EXPECT_EQ(second.passengers[0].text[0], "BABY");
    EXPECT_EQ(second.passengers[0].text[2], "PASSPORT");

    // Out of range leaves the copy as it was.
    OrderRecord untouched;
    untouched.text[0] = "keep";
    m_model.GetOrder(&untouched, 2);
    EXPECT_EQ(untouched.text[0], "keep");
}

TEST_F(OrderModel, TimesAreShownInTheLocalZone)
{
    // The same reply eight hours ahead of UTC: the take-off at 00:00:00 UTC becomes 08:00:00,
    // still on 2015-01-01.
    UseZone("Asia/Shanghai");
    m_model.ParseReply(kTwoOrders);
    const OrderRecord first = Order(0);
    EXPECT_EQ(first.segments[0].text[7], "2015-01-01");
    EXPECT_EQ(first.segments[0].text[3], "08:00:00");
    EXPECT_EQ(first.segments[0].text[5], "10:00:00");
}

TEST_F(OrderModel, RepliesThatAreNoSuccessfulOrderListChangeNothing)
{
    // The model starts with 2 orders and a total of 41, so a reply wrongly taken in would show:
    // the third one would make them 3 and 3. It is refused because "success" differs from
    // "Success" in case.
    m_model.ParseReply(kTwoOrders);
    const std::string replies[] = {
        "",
        "not json",
        R"({"msg":"success","data":{"totalResultsNum":3,"resultVOList":[{"orderNo":"X"}]}})",
        R"({"msg":"Success"})",
        // A failed exchange in the success shape.
        R"({"code":"EC_NONE","msg":"Success","data":{"errorResult":"QxCmd Post Error 32029 : x type:3","resultVOList":[{"orderNo":"X"}]}})",
    };
    for (const std::string& reply : replies) {
        m_model.ParseReply(reply);
        EXPECT_EQ(m_model.GetOrderCount(), 2) << reply;
        EXPECT_EQ(m_model.GetTotalResults(), 41) << reply;
        // The text is kept even when it is refused, so LastReply belongs to the last call and not
        // to the orders held.
        EXPECT_EQ(m_model.LastReply(), reply);
    }
}

TEST_F(OrderModel, AnotherPageAddsItsOrdersAndKeepsATotalItDoesNotCarry)
{
    m_model.ParseReply(kTwoOrders);
    // "操作成功" as the service client hands it on, in GBK.
    m_model.ParseReply(platform::Utf8ToGbk(R"({"msg":"操作成功","data":{"resultVOList":[{"orderNo":"A3","ordState":"6"}]}})"));
    ASSERT_EQ(m_model.GetOrderCount(), 3);
    EXPECT_EQ(m_model.GetTotalResults(), 41);
    EXPECT_EQ(Order(2).text[5], "Drew out ticket");
    // ParseReply adds to the orders held, so a new query has to clear them first or its page would
    // follow the old ones.
    m_model.ClearOrders();
    EXPECT_EQ(m_model.GetOrderCount(), 0);
}

TEST(OrderTables, StatesAndRepeats)
{
    webtest::LoadLanguage();
    const char* states[] = {"",           "Without a ticket", "ticket request", "Drawing out ticket", "Refunding",
                            "Apply for refund", "Drew out ticket", "Refunded", "Canceled", ""};
    // The index is the state itself. 0 and 9 lie outside the known states and give an empty text.
    for (int state = 0; state <= 9; ++state)
        EXPECT_EQ(OrderStateText(state), states[state]) << state;
    struct Case {
        const char* list;
        const char* out;
    };
    // "A,," has the parts "A", "" and "": the two empty neighbours become one, which leaves "A,".
    const Case cases[] = {{"G1234,G1234,E5678", "G1234,E5678"}, {"A,A,B", "A,B"}, {"A,B,A", "A,B,A"}, {"", ""},
                          {"A,,", "A,"},                        {"X", "X"}};
    for (const Case& c : cases) {
        // The old content shows that the result replaces it, also for the empty list.
        std::string out = "old";
        CollapseRepeats(c.list, &out);
        EXPECT_EQ(out, c.out) << c.list;
    }
}

} // namespace
