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
            {kTextBodyPlaceholder, "正文内容                "},
            {kTextSaveMailFailed, "保存邮件错（不影响使用）!"},
            {kTextSendingWait, "正在发送邮件，请稍候......."},
            {kTextSocketFailed, "Socket套错!"},
            {kTextTimedOut, "连接超时!"},
            {kTextProxyReplyError, "代理响应错误!"},
            {kTextProxyError, "连接代理发生错误!"},
            {kTextProxyConnectFailed, "通过代理连接服务器失败!"},
            {kTextUnknownError, "未知错误!"},
            {kTextSending, "正在发送邮件，请稍候......"},
            {kTextTimeoutCounter, "累计超时计时：<TIME> (120)"},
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
