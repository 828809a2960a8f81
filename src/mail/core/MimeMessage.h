#pragma once
// The message as the lists of lines a sending session hands to the socket one by one:
// header lines, text-part lines, attachment lines and the closing boundary. Texts are GBK.

#include <functional>
#include <string>
#include <vector>

namespace mail {

// Shows a message to the user (GBK); the sending window shows it as a box.
using MailNotify = std::function<void(const std::string& text)>;

struct MimeInputs {
    std::string from;                      // the sender address
    std::string to;                        // the one To address
    std::vector<std::string> cc;           // CC addresses in order
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;  // full paths
    bool attachmentsAllowed = false;
    std::string guid;                      // MakeShortGuid, once per message
};

struct MimeLines {
    std::vector<std::string> header;
    std::vector<std::string> text;
    std::vector<std::string> attachments;
    std::string closing;
};

constexpr size_t kMaxAttachmentItems = 1048576;
constexpr long long kMaxAttachmentBytes = 10485760;

MimeLines BuildMimeMessage(const MimeInputs& inputs, const MailNotify& notify);

// Appends the part of one attachment file (and the blank item after it) to `lines`.
void BuildAttachmentPart(const std::string& path, const std::string& guid, std::vector<std::string>& lines,
                         const MailNotify& notify);

// The Base64 items of `bytes`: one per 57-byte piece with its line end; "\r\n" when empty.
std::vector<std::string> Base64Lines(const std::string& bytes);

} // namespace mail
