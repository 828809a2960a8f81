#pragma once
// The refund entry dialog's work without a window: the host's refund entries ("TRFD:A/",
// "TRFD:L/", "TRFD:Z/"), the ticket and printer checks with their message ids, the ticket
// queries of an international refund, what a host reply means in each state of the dialog,
// and the merging of parsed ticket data. GBK texts; no state; any thread.

#include "terminal/session/core/BatchJob.h"
#include "terminal/session/core/RefundParsers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trfd {

// The refund way (radios 1060-1062) and the ticket kind (radios 1063-1064).
enum RefundWay : int { kWayManual = 0, kWaySemiAutomatic = 1, kWayAutomatic = 2 };
enum TicketKind : int { kKindDomestic = 0, kKindInternational = 1 };

// String ids of the input checks.
constexpr uint32_t kMsgTicketEmpty = 239;    // "票号不能为空"
constexpr uint32_t kMsgTicketBad = 240;      // "票号输入格式不合法"
constexpr uint32_t kMsgPrinterEmpty = 241;   // "打票机号不能为空"
constexpr uint32_t kMsgPrinterBad = 242;     // "打票机号输入数据不合法"

// The host's marks and texts the dialogs look for.
constexpr char kStartOfEntry = '\x10';
constexpr std::string_view kRefundFormTitle = "AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM";
constexpr std::string_view kXmitModeText = "ENSURE XMIT MODE IS VAR AND USE REF: TO REFRESH SCREEN";
constexpr std::string_view kNotConversational = "USER NOT IN CONVERSATIONAL MODE";
constexpr std::string_view kPathDown = "SESSION PATH DOWN";
constexpr std::string_view kBatchName = "Trfd";

// manual "TRFD:A/" printer "/" kind letter; semi-automatic "TRFD:L/" ticket "/A/" printer
// "/" kind letter; automatic "TRFD:Z/" ticket "/" printer. The letter is "D" or "I".
std::string BuildRefundCommand(int way, int kind, std::string_view ticket, std::string_view printer);

// Every "-" removed, 13 digits must be left; a good number becomes "ddd-dddddddddd" in place.
bool NormalizeTicketNo(std::string& ticket);

// The input check's messages, ticket first: with a way other than manual the ticket is
// trimmed (in place) and must be there and good (normalised in place); the printer number is
// trimmed (in place) and must be there and all digits. Empty when the input is good.
std::vector<uint32_t> CheckRefundInput(int way, std::string& ticket, std::string& printer);

// The last refund entry, trimmed and upper-cased in place, begins "TRFD:L" / "TRFD:Z".
bool IsSemiAutomaticCommand(std::string& command);
bool IsAutomaticCommand(std::string& command);

// The text cut at every character of `delimiters`; with `trim` each part is trimmed. Empty
// parts are dropped.
std::vector<std::string> CutText(std::string_view text, std::string_view delimiters, bool trim);

// The reply's lines, cut at CR and LF; with `trim` each is trimmed. Empty lines are dropped.
inline std::vector<std::string> ReplyLines(std::string_view reply, bool trim) { return CutText(reply, "\r\n", trim); }

// The international ticket queries, one batch played one entry per reply: an extra
// "CVOF: " first when the host asked to unlock, then "CVOF: ", DETR, DETR ",X" and RTKT.
BatchJob BuildTicketQueries(std::string_view ticket, bool autoUnlock);

// What the entry dialog does with a reply in its waiting states (1 entry sent, 2 sent
// again, 3 ticket state asked).
enum class EntryReply {
    kIgnore,          // "SESSION PATH DOWN", or a long "SI" reply in state 1
    kSendCvof,        // state 1: the host asks to leave its form ("CVOF: "), state stays
    kOpenForm,        // the host's form came (state 1), or any reply in state 2: state 0
    kResend,          // state 1: a bare mark or not conversational: send again, state 2
    kShowError,       // state 1: "错误提示:" + text in the status line, state stays
    kShowErrorIdle,   // state 1: a short "SI" reply shown the same way, state 0
    kRefunded,        // state 3: message 174, state 0
    kOpenForUse,      // state 3: message 175, state 0
    kStateOnly,       // state 3 with neither: state 0
};
struct EntryReplyResult {
    EntryReply action = EntryReply::kIgnore;
    std::string text;  // the shown text for kShowError / kShowErrorIdle (after "错误提示:")
};
// `traditional`: the interface is traditional Chinese, so the host's simplified
// "请先删除PNR,重新退票" shows in traditional characters.
EntryReplyResult ClassifyEntryReply(int state, std::string_view reply, bool traditional);

// The shown error for a host text: the traditional form of the PNR hint when asked.
std::string ErrorTextOf(std::string_view trimmedReply, std::string_view reply, bool traditional);

// Parsed ticket data into the stored: passenger, gross refund and commission when not
// empty, the taxes when there are any; airline and ticket number from the dialog's ticket
// ("ddd-dddddddddd": first 3 and last 10) when it is not empty.
void MergeTicketInfo(DetrTicketInfo& stored, const DetrTicketInfo& parsed, std::string_view ticket);

} // namespace trfd
