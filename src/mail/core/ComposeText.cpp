#include "mail/core/ComposeText.h"

#include "mail/core/MailTexts.h"

namespace mail {

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
    if (what.empty()) {
        return text;
    }
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string ComposeBody(const std::string& head, const std::string& content, const std::string& foot,
                        const std::string& accountName, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char date[128];
    const size_t length = std::strftime(date, sizeof date, MailText(kTextDateFormat).c_str(), &local);
    return head + "\r\n\r\n" + content + "\r\n\r\n" + std::string(44, ' ') + foot + "\r\n\r\n" +
           std::string(68, ' ') + accountName + "\r\n" + std::string(62, ' ') + std::string(date, length);
}

int CheckBeforeSend(std::string_view subject, std::string_view body, std::string_view toText)
{
    if (subject.size() > kMaxSubjectBytes) {
        return kTextSubjectTooLong;
    }
    if (body.size() > kMaxBodyBytes) {
        return kTextBodyTooLong;
    }
    if (toText.find_first_not_of(' ') == std::string_view::npos) {
        return kTextNoRecipient;
    }
    return 0;
}

std::string BuildPrintText(const std::string& toText, const std::string& ccText, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachments,
                           const std::string& lastToPickName)
{
    std::string text = MailText(kTextPrintBegin);
    text += MailText(kTextPrintTo) + toText + "\r\n";
    text += MailText(kTextPrintCc) + ccText + "\r\n";
    text += MailText(kTextPrintSubject) + subject + "\r\n";
    text += MailText(kTextPrintBody) + ReplaceAll(body, "%TONAME", lastToPickName) + "\r\n\r\n";
    text += MailText(kTextPrintAttachments);
    for (const std::string& path : attachments) {
        text += "<" + path + ">";
    }
    text += MailText(kTextPrintEnd);
    return text;
}

} // namespace mail
