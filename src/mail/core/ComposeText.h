#pragma once
// The texts the compose window builds: the body of a new message, the checks before a
// send, and the text of a printed message. GBK; no Qt.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

constexpr size_t kMaxSubjectBytes = 60;
constexpr size_t kMaxBodyBytes = 65536;

// The head, the caller's text, the foot, the account name and today's date under string
// 130 ("%Y 年%m 月%d 日"), with the blank runs the window lays them out with.
std::string ComposeBody(const std::string& head, const std::string& content, const std::string& foot,
                        const std::string& accountName, std::time_t now = std::time(nullptr));

// The message id of the first check a send fails (subject 126, body 127, no To 128), or 0.
int CheckBeforeSend(std::string_view subject, std::string_view body, std::string_view toText);

// Every occurrence of `what` replaced by `with`; an empty `what` replaces nothing.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

// The printed form of a message: banner, To, CC, subject, body (every "%TONAME" replaced by
// `lastToPickName`, or removed when it is empty), attachments each in "<" ">", end banner.
std::string BuildPrintText(const std::string& toText, const std::string& ccText, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachments,
                           const std::string& lastToPickName);

} // namespace mail
