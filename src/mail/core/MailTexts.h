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
    kTextColumnName = 105,
    kTextColumnEmail = 106,
    kTextColumnId = 107,
    kTextRecipientPicked = 108,
    kTextNameEmpty = 109,
    kTextEmailEmpty = 110,
    kTextRemarkTooLong = 111,
    kTextMale = 112,
    kTextFemale = 113,
    kTextTooManyAttachments = 124,   // "...提取前%d个附件..."
    kTextTooManyCaption = 125,
    kTextSubjectTooLong = 126,
    kTextBodyTooLong = 127,
    kTextNoRecipient = 128,
    kTextFileExists = 129,
    kTextDateFormat = 130,           // "%Y 年%m 月%d 日"
    kTextBodyPlaceholder = 131,      // "正文内容" and 16 blanks
    kTextColumnPhone = 132,
    kTextColumnFax = 133,
    kTextWriteContactFailed = 134,
    kTextAskDeleteContact = 135,
    kTextPrompt = 136,               // "提示"
    kTextAskClearContacts = 137,
    kTextReadContactFailed = 138,
    kTextStartingOutlook = 139,
    kTextCreateDispatchFailed = 140, // "CreateDispatch() failed w/error 0x%08lx"
    kTextImportingOutlook = 141,
    kTextExportingOutlook = 142,
    kTextOpenFileFailed = 143,       // "打开文件错!"
    kTextContactStoreBroken = 144,
    kTextPrintFileFailed = 145,
    kTextPrintBegin = 146,
    kTextPrintTo = 147,
    kTextPrintCc = 148,
    kTextPrintSubject = 149,
    kTextPrintBody = 150,
    kTextPrintAttachments = 151,
    kTextPrintEnd = 152,
    kTextColumnRecipient = 153,
    kTextColumnSubject = 154,
    kTextColumnDate = 155,
    kTextColumnSize = 156,
    kTextAskDeleteMail = 157,
    kTextAskClearMail = 158,
    kTextFilingDateFormat = 159,     // "%Y年%m月%d日 %H:%M:%S"
    kTextSaveMailFailed = 160,
    kTextReadMailFailed = 161,
    kTextOpenMailFailed = 162,
    kTextSendingWait = 163,
    kTextSocketFailed = 165,
    kTextTimedOut = 166,
    kTextProxyReplyError = 167,
    kTextProxyError = 168,
    kTextProxyConnectFailed = 169,
    kTextUnknownError = 170,
    kTextSending = 171,
    kTextTimeoutCounter = 172,       // "累计超时计时：<TIME> (120)"
    kTextAskPrint = 173,
    kTextBadAttachmentList = 174,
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
    kTextPrintFailed,                // "打印邮件错!" and the reason
};

// The text of `id` in GBK; empty for an unknown id.
const std::string& MailText(int id);

// The message for an SMTP reply code that did not match (114-123), else "未知错误!".
const std::string& ReplyCodeMessage(int code);

} // namespace mail
