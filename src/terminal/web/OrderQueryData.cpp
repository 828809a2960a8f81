/*
 * Requests order-list pages and turns the JSON replies into order records. ParseReply checks the
 * outer shape of a reply, then ParseOrderList fills the scratch members m_order, m_passenger and
 * m_segment, copies each finished record into its list and clears the scratch for the next one.
 * Orders pile up over several replies until ClearOrders is called. Request and reply are not tied
 * together: QueryOrders only keeps its arguments and passes them on, and ParseReply does not
 * consult them.
 */
#include "terminal/web/OrderQueryData.h"

#include "terminal/web/QxWebService.h"

#include "terminal/colorscreen/core/WebReplyItems.h"

#include "platform/Resources.h"
#include "platform/Text.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// "操作成功" in GBK: the service's other success text.
constexpr const char* kSuccessGbk = "\xB2\xD9\xD7\xF7\xB3\xC9\xB9\xA6";

// Strings of states 1 to 8; 4 and 6 are 442 and 440.
constexpr uint32_t kStateStrings[8] = {437, 438, 439, 442, 441, 440, 443, 444};

std::string Text(const cJSON* object, const char* name)
{
    std::string out;
    ReadJsonText(object, name, &out);
    return out;
}

// A number of milliseconds since 1970 as local time in `format`.
std::string LocalTime(const cJSON* number, const char* format)
{
    // The fraction of a second is cut off: 1700000000123 becomes 1700000000.
    const std::time_t seconds = static_cast<std::time_t>(cJSON_GetNumberValue(number) / 1000.0);
    std::tm local{};
    // A time that cannot be converted gives an empty text, as a missing one does.
    if (!localtime_r(&seconds, &local))
        return {};
    char text[32] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace

// `out` is cleared before the lookup, so a reused string cannot keep its old text when the member
// is not found.
void ReadJsonText(const cJSON* object, const char* name, std::string* out)
{
    out->clear();
    colorscreen::GetJsonString(object, name, *out);
}

std::string PassengerTypeText(const std::string& type)
{
    if (type == "0")
        return "ADULT";
    if (type == "1")
        return "CHILDREN";
    if (type == "2")
        return "BABY";
    return {};
}

std::string CertTypeText(const std::string& certType)
{
    if (certType == "NI")
        return "ID CARD";
    if (certType == "PP")
        return "PASSPORT";
    return {};
}

// The range check comes before the table index: state 4 reads entry 3 (string 442), while 0 or 9
// gives an empty text.
std::string OrderStateText(int state)
{
    return state >= 1 && state <= 8 ? platform::LoadString(kStateStrings[state - 1]) : std::string();
}

// Compares an item only with the last one kept, so "A,A,B,A" becomes "A,B,A". `out` must not be
// the same string as `list`, because it is cleared before `list` is read.
void CollapseRepeats(const std::string& list, std::string* out)
{
    out->clear();
    if (list.empty())
        return;
    std::string last;
    // Needed beside `last` because an empty first item would equal the empty `last` and be
    // dropped; with the flag ",A" stays ",A".
    bool first = true;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (first || item != last) {
            if (!first)
                *out += ',';
            *out += item;
            last = item;
            first = false;
        }
        if (comma == std::string::npos)
            break;
        // After a trailing comma `from` equals the length, which substr still accepts; it yields
        // one empty item, so "A," stays "A,".
        from = comma + 1;
    }
}

// Leaves m_orders and m_total alone; a caller that wants only the new page in the list calls
// ClearOrders itself.
void COrderQueryData::QueryOrders(const std::string& from, const std::string& to, int page, int perPage, bool outward)
{
    m_from = from;
    m_to = to;
    m_page = page;
    m_perPage = perPage;
    m_outward = outward;
    CQxWebService::GetInstance()->QueryOrderList(from, to, page, perPage, outward);
}

void COrderQueryData::ParseReply(const std::string& reply)
{
    // Kept before any check, so LastReply also returns a reply that is rejected below.
    m_reply = reply;
    if (reply.empty())
        return;
    // The service's replies reach here in GBK; cJSON reads the bytes as they are.
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(reply.c_str()), &cJSON_Delete);
    // `root` owns the whole tree. The nodes handed to the parse methods are borrowed from it, so
    // only copied texts may be kept after this method returns.
    if (!root || !cJSON_IsObject(root.get()))
        return;
    const std::string msg = Text(root.get(), "msg");
    if (msg != "Success" && msg != kSuccessGbk)
        return;
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
    if (!cJSON_IsObject(data))
        return;
    // A failed exchange is told in this shape; it holds no orders.
    if (cJSON_GetObjectItemCaseSensitive(data, "errorResult"))
        return;
    // Without a numeric total m_total keeps its previous value, and the orders are still read.
    const cJSON* total = cJSON_GetObjectItemCaseSensitive(data, "totalResultsNum");
    if (cJSON_IsNumber(total))
        colorscreen::GetJsonInt(data, "totalResultsNum", m_total);
    ParseOrderList(data);
}

// Relies on m_order being empty at the start of each pass, since passengers and segments are
// appended to it. Without the clearing at the end, an order with one passenger that follows one
// with two would show three.
void COrderQueryData::ParseOrderList(const cJSON* data)
{
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(data, "resultVOList");
    if (!cJSON_IsArray(list))
        return;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list)
    {
        if (!cJSON_IsObject(item))
            continue;
        ParseOrderFields(item);
        ParsePassengers(item);
        ParseSegments(item);
        m_orders.push_back(m_order);
        ClearCurrent(&m_order);
    }
}

void COrderQueryData::ParseOrderFields(const cJSON* item)
{
    // The position of a name is its slot in OrderRecord::text. Slot 5 is null because the state
    // arrives as a code and is translated separately.
    static constexpr const char* kNames[9] = {"orderNo", "pnr", "bookDate", "updateTime", "destine",
                                              nullptr, "remitter", "ticketType", "updateAccountName"};
    for (int i = 0; i < 9; ++i)
        if (kNames[i])
            m_order.text[i] = Text(item, kNames[i]);
    // A missing or non-numeric text becomes 0, which lies outside 1 to 8 and leaves the state text
    // empty.
    m_order.text[5] = OrderStateText(std::atoi(Text(item, "ordState").c_str()));
}

void COrderQueryData::ParsePassengers(const cJSON* item)
{
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(item, "passengerVOList");
    if (!cJSON_IsArray(list))
        return;
    const cJSON* passenger = nullptr;
    cJSON_ArrayForEach(passenger, list)
    {
        auto& text = m_passenger.text;
        text[5] = Text(passenger, "psgid");
        text[0] = PassengerTypeText(Text(passenger, "type"));
        text[1] = Text(passenger, "psgName");
        CollapseRepeats(CertTypeText(Text(passenger, "certType")), &text[2]);
        // A number repeated in the list, such as "123,123", is shown once.
        CollapseRepeats(Text(passenger, "certNo"), &text[3]);
        text[4] = Text(passenger, "ticketNos");
        text[6] = Text(passenger, "remark");
        m_order.passengers.push_back(m_passenger);
        ClearPassenger();
    }
}

void COrderQueryData::ParseSegments(const cJSON* item)
{
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(item, "segmentVOList");
    if (!cJSON_IsArray(list))
        return;
    const cJSON* segment = nullptr;
    cJSON_ArrayForEach(segment, list)
    {
        auto& text = m_segment.text;
        text[0] = Text(segment, "segid");
        text[1] = Text(segment, "flightNo");
        text[2] = Text(segment, "takeoffStn");
        const cJSON* takeoff = cJSON_GetObjectItemCaseSensitive(segment, "takeoffTime");
        // One departure value fills two slots, the date and the time; the arrival below gives a
        // time only. When a value is not a number its slots stay empty, since m_segment was
        // cleared after the previous segment.
        if (cJSON_IsNumber(takeoff)) {
            text[7] = LocalTime(takeoff, "%Y-%m-%d");
            text[3] = LocalTime(takeoff, "%H:%M:%S");
        }
        text[4] = Text(segment, "arriveStn");
        const cJSON* arrive = cJSON_GetObjectItemCaseSensitive(segment, "arriveTime");
        if (cJSON_IsNumber(arrive))
            text[5] = LocalTime(arrive, "%H:%M:%S");
        text[6] = Text(segment, "cabinCode");
        m_order.segments.push_back(m_segment);
        ClearSegment();
    }
}

void COrderQueryData::GetOrder(OrderRecord* out, int index) const
{
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (out && index >= 0 && index < GetOrderCount())
        *out = m_orders[static_cast<size_t>(index)];
}

int COrderQueryData::GetSegmentCount(const OrderRecord* order)
{
    return order ? static_cast<int>(order->segments.size()) : 0;
}

int COrderQueryData::GetPassengerCount(const OrderRecord* order)
{
    return order ? static_cast<int>(order->passengers.size()) : 0;
}

void COrderQueryData::ClearCurrent(OrderRecord* order)
{
    *order = OrderRecord{};
}

// Every text goes, so a passenger or segment without a field never shows its predecessor's.
void COrderQueryData::ClearPassenger() { m_passenger = PassengerRecord{}; }

// Matters above all for slots 3, 5 and 7, which ParseSegments writes only when the time is a
// number.
void COrderQueryData::ClearSegment() { m_segment = SegmentRecord{}; }
