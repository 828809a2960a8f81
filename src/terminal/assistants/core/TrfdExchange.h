#pragma once
// What a host reply means to the refund form while its exchange runs (the host's form or
// display came, a submission was answered), without a window. GBK texts; no state; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace trfd {

constexpr std::string_view kUpdateRefundText = "UPDATE REFUND";
constexpr int kCompleteLineCount = 18;  // non-blank lines of the host's answer to a finished form

// The reply's lines as the screen shows them: cut at CR and LF, empty lines dropped, and the
// blank rows below the reply's last text dropped (the rest of the screen, not the reply).
std::vector<std::string> ReplyScreenLines(std::string_view reply);

enum class FormReply {
    kIgnore,     // empty, "SESSION PATH DOWN", too short in state 1, no submission in states 2-3
    kFilled,     // state 1: the host's form or display came; state 2
    kComplete,   // a submission's answer finishing the refund: state 3
    kShowError,  // a submission's answer that is none: the last line shown, the form stays
    kNothing,    // a submission's answer of 18 lines outside state 2
};
struct FormReplyResult {
    FormReply action = FormReply::kIgnore;
    bool readFormScreen = false;  // kFilled: a semi-automatic refund's host form is read
    bool readDisplay = false;     // kFilled: an automatic refund's display is read
    std::string errorLine;        // kShowError: the reply's last non-blank line, trimmed
    std::vector<std::string> lines;  // ReplyScreenLines of the reply
};
// The form's states are those of CDlgTrfdShow (1 the host's form came, 2 filled, 3 complete).
// A submitted automatic refund is finished by the rules of the others: "UPDATE REFUND", a
// refund number, or 18 lines in state 2; any other answer is an error.
FormReplyResult ClassifyFormReply(int state, bool submitted, bool automatic, bool semiAutomatic,
                                  std::string_view reply);

// What the form does with a reply while it waits for the host's blank form of an
// international refund (state 5), once the entry dialog is in its state 5 too.
enum class BlankFormReply {
    kRequery,     // the host asks to refresh: the ticket queries run again
    kBlankForm,   // the blank form came: the fields are typed after the submit timer
    kWaitAgain,   // a bare mark or not conversational: the entry dialog waits again
    kError,       // any other text: shown ("错误提示:" + text), the form closes
    kShortSi,     // a short "SI" reply: "错误提示:" alone, the exchange ends
    kLongSi,      // a longer "SI" reply: the exchange ends
};
struct BlankFormResult {
    BlankFormReply action = BlankFormReply::kError;
    std::string text;  // kError: the shown text after "错误提示:"
};
BlankFormResult ClassifyBlankFormReply(std::string_view reply, bool traditional);

} // namespace trfd
