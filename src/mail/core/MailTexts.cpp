#include "mail/core/MailTexts.h"

#include "platform/Text.h"

#include <map>

namespace mail {

namespace {

const std::map<int, std::string>& Table()
{
    static const std::map<int, std::string> table = [] {
        const std::map<int, const char*> utf8 = {
            {kTextSocketInitFailed, "Windows 通信端口初始化失败。"},
            {kTextProxyAddressEmpty, "代理服务器地址为空!"},
            {kTextProxyPortEmpty, "代理服务器端口为空!"},
            {kTextMaxAttachmentsUnset, "最大附件数没有设置!"},
            {kTextColumnName, "姓名"},
            {kTextColumnEmail, "电子邮箱"},
            {kTextColumnId, "编码"},
            {kTextRecipientPicked, "你选的收信人已存在!"},
            {kTextNameEmpty, "姓名不能为空!"},
            {kTextEmailEmpty, "邮箱不能为空!"},
            {kTextRemarkTooLong, "备注太长，备注最大250个字节（128汉字）!"},
            {kTextMale, "男"},
            {kTextFemale, "女"},
            {114, "用户不在本地"},
            {115, "服务器不可用"},
            {116, "命令参数错"},
            {117, "命令没有实现/执行"},
            {118, "错误的命令序列"},
            {119, "没有这个用户"},
            {120, "请求指令不正确：系统内存不足"},
            {121, "请求指令不正确：超出存储范围"},
            {122, "请求指令不正确：邮箱名不对"},
            {123, "传输失败"},
            {kTextTooManyAttachments, "是否继续？继续将提取前%d个附件，多余的省略!"},
            {kTextTooManyCaption, "附件太多"},
            {kTextSubjectTooLong, "邮件主题太长，请修正!"},
            {kTextBodyTooLong, "邮件内容太长，请修正!"},
            {kTextNoRecipient, "请添入收件人!"},
            {kTextFileExists, "文件已存在"},
            {kTextDateFormat, "%Y 年%m 月%d 日"},
            {kTextBodyPlaceholder, "正文内容                "},
            {kTextColumnPhone, "电话"},
            {kTextColumnFax, "传真"},
            {kTextWriteContactFailed, "写入用户信息错!"},
            {kTextAskDeleteContact, "真的要删除此项吗?"},
            {kTextPrompt, "提示"},
            {kTextAskClearContacts, "真的要清空通讯录吗?"},
            {kTextReadContactFailed, "读取信息文件错!"},
            {kTextStartingOutlook, "启动OUTLOOK服务器..."},
            {kTextCreateDispatchFailed, "CreateDispatch() failed w/error 0x%08lx"},
            {kTextImportingOutlook, "导入OUTLOOK通讯簿..."},
            {kTextExportingOutlook, "导出通讯簿到OUTLOOK中..."},
            {kTextOpenFileFailed, "打开文件错!"},
            {kTextContactStoreBroken, "发生不可预料的错误,请重新启动通讯簿!\""},
            {kTextPrintFileFailed, "创建打印缓冲文件错!"},
            {kTextPrintBegin, "--------------------NOLK MAIL PRINT BEGIN-----------\r\n"},
            {kTextPrintTo, "收件人: "},
            {kTextPrintCc, "抄  送: "},
            {kTextPrintSubject, "主  题: "},
            {kTextPrintBody, "内  容: \r\n\r\n"},
            {kTextPrintAttachments, "附  件: \r\n"},
            {kTextPrintEnd, "\r\n\r\n--------------------NOLK MAIL PRINT END-----------\r\n"},
            {kTextColumnRecipient, "收件人"},
            {kTextColumnSubject, "主题"},
            {kTextColumnDate, "发送日期"},
            {kTextColumnSize, "大小"},
            {kTextAskDeleteMail, "真的要删除此邮件吗?"},
            {kTextAskClearMail, "真的要清空已发邮件吗?"},
            {kTextFilingDateFormat, "%Y年%m月%d日 %H:%M:%S"},
            {kTextSaveMailFailed, "保存邮件错（不影响使用）!"},
            {kTextReadMailFailed, "读取邮件错!"},
            {kTextOpenMailFailed, "打开邮件错!"},
            {kTextSendingWait, "正在发送邮件，请稍候......."},
            {kTextSocketFailed, "Socket套错!"},
            {kTextTimedOut, "连接超时!"},
            {kTextProxyReplyError, "代理响应错误!"},
            {kTextProxyError, "连接代理发生错误!"},
            {kTextProxyConnectFailed, "通过代理连接服务器失败!"},
            {kTextUnknownError, "未知错误!"},
            {kTextSending, "正在发送邮件，请稍候......"},
            {kTextTimeoutCounter, "累计超时计时：<TIME> (120)"},
            {kTextAskPrint, "确实要打印此邮件吗?"},
            {kTextBadAttachmentList, "错!附件列表为空或类型不对!"},
            {kTextBadAddress, "非法邮件地址!"},
            {kTextOpenFile, "打开文件"},
            {kTextOpenFileError, "错!"},
            {kTextAttachment, "附件"},
            {kTextAttachmentTooLarge, "超过10M，未附上!"},
            {kTextTlsFailed, "建立加密连接失败!"},
            {kTextCreatingMail, "创建EMail，经稍候......."},
            {kTextSendingCaption, "发邮件 NolkMail Component"},
            {kTextAccountCaption, "帐号设置"},
            {kTextOptionsCaption, "邮件设置"},
            {kTextPrintFailed, "打印邮件错!"},
        };
        std::map<int, std::string> gbk;
        for (const auto& [id, text] : utf8) {
            gbk.emplace(id, platform::Utf8ToGbk(text));
        }
        return gbk;
    }();
    return table;
}

} // namespace

const std::string& MailText(int id)
{
    static const std::string empty;
    auto it = Table().find(id);
    return it == Table().end() ? empty : it->second;
}

const std::string& ReplyCodeMessage(int code)
{
    static const std::map<int, int> byCode = {{251, 114}, {421, 115}, {501, 116}, {502, 117}, {503, 118},
                                              {550, 119}, {551, 120}, {552, 121}, {553, 122}, {554, 123}};
    auto it = byCode.find(code);
    return MailText(it == byCode.end() ? kTextUnknownError : it->second);
}

} // namespace mail
