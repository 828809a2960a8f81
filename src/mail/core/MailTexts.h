#pragma once
// The mail component's own texts (GBK). Their ids overlap the terminal's string ids, so they
// are held here rather than read from a language module.

#include <string>

namespace mail {

enum MailTextId {
    kTextSocketInitFailed = 101,     // "Windows 通信端口初始化失败。"
    kTextProxyAddressEmpty = 102,
    kTextProxyPortEmpty = 103,
    kTextMaxAttachmentsUnset = 104,
    kTextBodyPlaceholder = 131,      // "正文内容" and 16 blanks
    kTextSaveMailFailed = 160,
    kTextSendingWait = 163,
    kTextSocketFailed = 165,
    kTextTimedOut = 166,
    kTextProxyReplyError = 167,
    kTextProxyError = 168,
    kTextProxyConnectFailed = 169,
    kTextUnknownError = 170,
    kTextSending = 171,
    kTextTimeoutCounter = 172,       // "累计超时计时：<TIME> (120)"
};

// Texts without an id of their own.
enum MailExtraText {
    kTextBadAddress = 1000,          // "非法邮件地址!"
    kTextOpenFile,                   // "打开文件"
    kTextOpenFileError,              // "错!"
    kTextAttachment,                 // "附件"
    kTextAttachmentTooLarge,         // "超过10M，未附上!"
    kTextTlsFailed,                  // "建立加密连接失败!"
    kTextCreatingMail,               // "创建EMail，经稍候......."
    kTextSendingCaption,             // "发邮件 NolkMail Component"
    kTextAccountCaption,             // "帐号设置"
    kTextOptionsCaption,             // "邮件设置"
};

// The text of `id` in GBK; empty for an unknown id.
const std::string& MailText(int id);

// The message for an SMTP reply code that did not match (114-123), else "未知错误!".
const std::string& ReplyCodeMessage(int code);

} // namespace mail
