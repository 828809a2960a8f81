#pragma once
// The RT command built from its XML description, without the component around it (the
// component and the fuzz target call it). No Qt; no shared state.

#include <string>
#include <string_view>

namespace replyparse {

// The command text, or the error text: "ERROR1:请输入RT指令！" when the first child is not
// RT, "ERROR2:输入的指令XML格式错误" for a format element of another name, and
// "ERROR2:输入的指令字符串格式错误！" for text that is not XML, a missing node, or a value
// holding a control byte (below 0x20), which could add entries to the host command. The
// texts are GBK. `option` is set once the format is known: the format1 PNRNO, else "".
std::string BuildRtCommand(std::string_view xmlCmd, std::string& option);

} // namespace replyparse
