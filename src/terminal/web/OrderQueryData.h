#pragma once
// COrderQueryData: the order model behind the order query page and the order reminders. It
// asks the web-terminal service for an order-list page and turns the service's JSON reply
// into orders with their passengers and flight segments, as display-ready GBK texts. A reply
// that is not a successful order list changes nothing; one whose data carries an
// "errorResult" (a failed exchange) adds no orders. UI thread only.

#include "platform/MessageTarget.h"

#include <array>
#include <string>
#include <vector>

struct cJSON;

// One flight segment: [0] segid, [1] flightNo, [2] takeoffStn, [3] departure time
// "%H:%M:%S", [4] arriveStn, [5] arrival time, [6] cabinCode, [7] departure date "%Y-%m-%d".
struct SegmentRecord {
    std::array<std::string, 8> text;
};

// One passenger: [0] type text, [1] psgName, [2] document type text, [3] certNo, [4]
// ticketNos, [5] psgid, [6] remark.
struct PassengerRecord {
    std::array<std::string, 7> text;
};

// One order: [0] orderNo, [1] pnr, [2] bookDate, [3] updateTime, [4] destine, [5] state
// text, [6] remitter, [7] ticketType, [8] updateAccountName.
struct OrderRecord {
    std::array<std::string, 9> text;
    std::array<int, 3> numbers{};
    std::vector<SegmentRecord> segments;
    std::vector<PassengerRecord> passengers;
};

class COrderQueryData {
public:
    // Keeps the arguments and asks the service for the page (nothing while it is not ready).
    void QueryOrders(const std::string& from, const std::string& to, int page, int perPage, bool outward);
    // Adds the orders of a successful reply ("msg" "Success" or "操作成功") to the list; the
    // total follows "data"."totalResultsNum" when it is there.
    void ParseReply(const std::string& reply);

    int GetTotalResults() const { return m_total; }
    int GetOrderCount() const { return static_cast<int>(m_orders.size()); }
    // Copies order `index` into `out`; out of range leaves `out` as it is.
    void GetOrder(OrderRecord* out, int index) const;
    static int GetSegmentCount(const OrderRecord* order);
    static int GetPassengerCount(const OrderRecord* order);
    const std::string& LastReply() const { return m_reply; }

    void ClearOrders() { m_orders.clear(); }
    static void ClearCurrent(OrderRecord* order);
    void ClearPassenger();
    void ClearSegment();

    void SetOwnerWindow(platform::TargetId owner) { m_owner = owner; }
    platform::TargetId OwnerWindow() const { return m_owner; }

    const std::string& From() const { return m_from; }
    const std::string& To() const { return m_to; }
    int Page() const { return m_page; }
    int PerPage() const { return m_perPage; }
    bool Outward() const { return m_outward; }

private:
    void ParseOrderList(const cJSON* data);
    void ParseOrderFields(const cJSON* item);
    void ParsePassengers(const cJSON* item);
    void ParseSegments(const cJSON* item);

    OrderRecord m_order;
    PassengerRecord m_passenger;
    SegmentRecord m_segment;
    std::string m_reply;
    std::vector<OrderRecord> m_orders;
    platform::TargetId m_owner = platform::kNoTarget;
    std::string m_from;
    std::string m_to;
    int m_page = 0;
    int m_perPage = 0;
    bool m_outward = false;
    int m_total = 0;
};

// The JSON string value of the member (empty for a missing member or a non-string).
void ReadJsonText(const cJSON* object, const char* name, std::string* out);
// "ADULT", "CHILDREN", "BABY" for "0", "1", "2"; empty otherwise.
std::string PassengerTypeText(const std::string& type);
// "ID CARD" for "NI", "PASSPORT" for "PP"; empty otherwise.
std::string CertTypeText(const std::string& certType);
// The text of order state 1-8 (strings 437-444 of the language library); empty otherwise.
std::string OrderStateText(int state);
// Comma-separated items with each run of equal neighbours kept once.
void CollapseRepeats(const std::string& list, std::string* out);
