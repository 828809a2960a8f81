#pragma once
// What the refund-functions dialog works out without a window: the six follow-up entries of
// a submitted refund, where its buttons stand, and the refund number in a host reply. GBK
// texts; no state; any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace trfd {

// The dialog's buttons, by control id.
enum FunctionButton : int {
    kFnRefundLeg = 1135,   // "Refund航段"
    kFnTicketFace = 1136,  // "Detr  票面"
    kFnOpenLeg = 1137,     // "Open航段"
    kFnViewForm = 1138,    // "查看退票单"
    kFnFormList = 1139,    // "退票单列表"
    kFnDeleteForm = 1140,  // "删除退票单"
};
constexpr std::array<int, 6> kFunctionButtons = {kFnRefundLeg, kFnTicketFace, kFnOpenLeg,
                                                 kFnViewForm, kFnFormList, kFnDeleteForm};

struct FunctionEntry {
    std::string text;
    bool transmit = false;  // false: left on the screen for the agent to check and send
};

// The entry of a button ("" for an id that is none of the six). Every refund covers leg 1;
// the kind letter is "I" or "D"; an unknown form number leaves the entry ending in "/".
FunctionEntry BuildFunctionEntry(int button, std::string_view ticket, std::string_view printer,
                                 bool international, std::string_view formNumber);

// A button's place in a client area of cx by cy pixels: a grid of ninths and eighths.
struct ButtonRect {
    int x = 0, y = 0, width = 0, height = 0;
};
ButtonRect FunctionButtonRect(int button, int cx, int cy);

// The refund number of a reply that answers a submitted refund. Either
//   "UPDATE REFUND:" <number> ","        (trimmed), or
//   "Rfd Number:" <number> "Refund Type:" (kept with its blanks);
// the first rule that gives an all-digit number wins. A rule whose markers stand in the reply
// logs its text even when the number is not all digits.
struct RefundNumber {
    bool found = false;
    std::string number;
    std::vector<std::string> logLines;
};
RefundNumber ParseRefundNumber(std::string_view reply);

} // namespace trfd
