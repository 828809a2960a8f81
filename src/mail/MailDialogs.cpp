#include "mail/MailDialogs.h"

#include "mail/core/MailTexts.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace mail {

namespace {

using platform::DialogControl;
using platform::DialogTemplate;

constexpr uint32_t kChild = platform::WS_VISIBLE | platform::WS_TABSTOP;

DialogControl Control(uint32_t id, const char* className, uint32_t style, const char* utf8, int x, int y, int cx,
                      int cy)
{
    return DialogControl{id, className, style, platform::Utf8ToGbk(utf8), x, y, cx, cy};
}

DialogControl Label(const char* utf8, int x, int y, int cx, int cy = 8)
{
    return Control(0xFFFF, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, utf8, x, y, cx, cy);
}

DialogTemplate Template(uint32_t id, const char* caption, int cx, int cy, std::vector<DialogControl> controls)
{
    DialogTemplate t;
    t.id = id;
    t.caption = platform::Utf8ToGbk(caption);
    t.fontFace = platform::Utf8ToGbk("宋体");
    t.pointSize = 9;
    t.cx = cx;
    t.cy = cy;
    t.controls = std::move(controls);
    return t;
}

constexpr uint32_t kEdit = kChild;
constexpr uint32_t kCheck = kChild | platform::BS_AUTOCHECKBOX;
constexpr uint32_t kGroup = platform::WS_VISIBLE | platform::BS_GROUPBOX;

} // namespace

DialogTemplate MailDialogTemplate(uint32_t id)
{
    switch (id) {
    case IDD_ACCOUNT:
        return Template(IDD_ACCOUNT, "帐号设置", 250, 222,
                        {
                            Control(0xFFFF, "BUTTON", kGroup, "账号", 7, 5, 236, 120),
                            Label("邮箱帐号：", 14, 20, 80),
                            Control(208, "EDIT", kEdit, "", 100, 18, 136, 12),
                            Label("邮箱密码：", 14, 36, 80),
                            Control(209, "EDIT", kEdit | platform::ES_PASSWORD, "", 100, 34, 136, 12),
                            Label("邮箱地址：", 14, 52, 80),
                            Control(211, "EDIT", kEdit, "", 100, 50, 136, 12),
                            Label("发信服务器（SMTP）：", 14, 68, 84),
                            Control(210, "EDIT", kEdit, "", 100, 66, 90, 12),
                            Label("端口", 194, 68, 16),
                            Control(247, "EDIT", kEdit, "", 212, 66, 24, 12),
                            Control(244, "BUTTON", kCheck, "是否需要身份验证", 14, 84, 100, 10),
                            Control(224, "BUTTON", kCheck, "是否可以带附件", 14, 100, 90, 10),
                            Label("最大附件数：", 120, 101, 56),
                            Control(243, "EDIT", kEdit | platform::WS_DISABLED, "", 178, 98, 30, 12),
                            Control(0xFFFF, "BUTTON", kGroup, "代理服务器", 7, 130, 236, 62),
                            Control(206, "BUTTON", kCheck, "是否使用代理服务器", 14, 144, 100, 10),
                            Label("(SOCK5)", 118, 145, 40),
                            Label("地址：", 14, 162, 30),
                            Control(240, "EDIT", kEdit | platform::WS_DISABLED, "", 46, 160, 110, 12),
                            Label("端口：", 162, 162, 30),
                            Control(241, "EDIT", kEdit | platform::WS_DISABLED, "", 194, 160, 42, 12),
                            Control(1, "BUTTON", kChild | platform::BS_DEFPUSHBUTTON, "确定", 130, 200, 50, 14),
                            Control(2, "BUTTON", kChild, "取消", 190, 200, 50, 14),
                        });
    case IDD_MAILOPTION:
        return Template(IDD_MAILOPTION, "邮件设置", 250, 190,
                        {
                            Label("邮件头：", 7, 9, 40),
                            Control(201, "EDIT", kEdit, "", 50, 7, 193, 12),
                            Label("邮件尾：", 7, 27, 40),
                            Control(202, "EDIT", kEdit, "", 50, 25, 193, 12),
                            Control(0xFFFF, "BUTTON", kGroup, "效果", 7, 44, 236, 120),
                            Control(204, "EDIT", kEdit | platform::ES_MULTILINE | platform::ES_READONLY, "", 14, 56,
                                    222, 102),
                            Control(1, "BUTTON", kChild | platform::BS_DEFPUSHBUTTON, "确定", 130, 170, 50, 14),
                            Control(2, "BUTTON", kChild, "取消", 190, 170, 50, 14),
                        });
    case IDD_WAIT:
        return Template(IDD_WAIT, "NolkMail", 160, 40,
                        {Control(1000, "STATIC", platform::WS_VISIBLE | platform::SS_CENTER, "创建EMail，经稍候.......",
                                 7, 16, 146, 10)});
    case IDD_SENDING:
        return Template(IDD_SENDING, "发邮件 NolkMail Component", 220, 86,
                        {
                            Control(217, "STATIC", platform::WS_VISIBLE, "", 7, 7, 24, 24),
                            Control(248, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, "", 38, 10, 175, 10),
                            Control(203, "msctls_progress32", platform::WS_VISIBLE, "", 38, 26, 175, 10),
                            Control(255, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, "", 38, 44, 175, 10),
                            Control(1, "BUTTON", platform::BS_DEFPUSHBUTTON, "停止", 163, 64, 50, 14),
                        });
    default:
        return {};
    }
}

void MailMessageBox(QWidget* owner, const std::string& text)
{
    platform::ShowMessageBox(owner, text, "NolkMail", platform::MB_OK);
}

CAccountDlg::CAccountDlg(MailSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_ACCOUNT));
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int id : {247, 243}) {
        Edit(id)->setValidator(digits);
    }
    connect(Box(206), &QCheckBox::clicked, this, &CAccountDlg::OnProxyBox);
    connect(Box(224), &QCheckBox::clicked, this, &CAccountDlg::OnAttachBox);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 1)), &QPushButton::clicked, this, &CAccountDlg::OnOK);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 2)), &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

QLineEdit* CAccountDlg::Edit(int id) const
{
    return static_cast<QLineEdit*>(platform::GetDlgItem(this, id));
}

QCheckBox* CAccountDlg::Box(int id) const
{
    return static_cast<QCheckBox*>(platform::GetDlgItem(this, id));
}

void CAccountDlg::OnInitDialog()
{
    auto set = [&](int id, const std::string& gbk) { Edit(id)->setText(platform::GbkToQString(gbk)); };
    set(208, m_settings.AccountName());
    set(209, m_settings.Password());
    set(211, m_settings.Email());
    set(210, m_settings.Server());
    set(247, m_settings.Port());
    Box(244)->setChecked(m_settings.NeedsAuthentication() == 1);
    const bool attach = m_settings.AttachmentsAllowed() == 1;
    Box(224)->setChecked(attach);
    Edit(243)->setText(attach ? QString::number(m_settings.MaxAttachments()) : QString());
    const bool proxy = m_settings.UseProxy() == 1;
    Box(206)->setChecked(proxy);
    set(240, proxy ? m_settings.ProxyAddress() : std::string());
    set(241, proxy ? m_settings.ProxyPort() : std::string());
    OnProxyBox();
    OnAttachBox();
}

void CAccountDlg::OnProxyBox()
{
    const bool on = Box(206)->isChecked();
    Edit(240)->setEnabled(on);
    Edit(241)->setEnabled(on);
}

void CAccountDlg::OnAttachBox()
{
    Edit(243)->setEnabled(Box(224)->isChecked());
}

void CAccountDlg::OnOK()
{
    auto text = [&](int id) { return platform::QStringToGbk(Edit(id)->text()); };
    const bool proxy = Box(206)->isChecked();
    const bool attach = Box(224)->isChecked();
    if (proxy && text(240).empty()) {
        MailMessageBox(this, MailText(kTextProxyAddressEmpty));
        return;
    }
    if (attach && text(243).empty()) {
        MailMessageBox(this, MailText(kTextMaxAttachmentsUnset));
        return;
    }
    if (proxy && text(241).empty()) {
        MailMessageBox(this, MailText(kTextProxyPortEmpty));
        return;
    }
    m_settings.SetAccountName(text(208));
    m_settings.SetPassword(text(209));
    m_settings.SetEmail(text(211));
    m_settings.SetServer(text(210));
    m_settings.SetPort(text(247));
    m_settings.SetNeedsAuthentication(Box(244)->isChecked() ? 1 : 0);
    m_settings.SetAttachmentsAllowed(attach ? 1 : 0);
    m_settings.SetUseProxy(proxy ? 1 : 0);
    // An unticked box keeps what is stored: its edits are shown empty, not meant as empty.
    if (attach) {
        m_settings.SetMaxAttachments(static_cast<int>(std::min(std::strtol(text(243).c_str(), nullptr, 10), 999999L)));
    }
    if (proxy) {
        m_settings.SetProxyAddress(text(240));
        m_settings.SetProxyPort(text(241));
    }
    accept();
}

CMailOptionDlg::CMailOptionDlg(std::string& head, std::string& foot, QWidget* parent)
    : QDialog(parent), m_head(head), m_foot(foot)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_MAILOPTION));
    auto* headEdit = static_cast<QLineEdit*>(platform::GetDlgItem(this, 201));
    auto* footEdit = static_cast<QLineEdit*>(platform::GetDlgItem(this, 202));
    headEdit->setText(platform::GbkToQString(head));
    footEdit->setText(platform::GbkToQString(foot));
    connect(headEdit, &QLineEdit::textChanged, this, &CMailOptionDlg::UpdatePreview);
    connect(footEdit, &QLineEdit::textChanged, this, &CMailOptionDlg::UpdatePreview);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 1)), &QPushButton::clicked, this,
            &CMailOptionDlg::OnOK);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 2)), &QPushButton::clicked, this, &QDialog::reject);
    UpdatePreview();
}

std::string CMailOptionDlg::PreviewText(const std::string& head, const std::string& foot)
{
    return head + "\r\n\r\n" + std::string(19, ' ') + MailText(kTextBodyPlaceholder) + "\r\n\r\n" +
           std::string(16, ' ') + std::string(15, ' ') + foot;
}

void CMailOptionDlg::UpdatePreview()
{
    auto gbk = [&](int id) {
        return platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, id))->text());
    };
    QString preview = platform::GbkToQString(PreviewText(gbk(201), gbk(202)));
    static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 204))
        ->setPlainText(preview.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void CMailOptionDlg::OnOK()
{
    m_head = platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, 201))->text());
    m_foot = platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, 202))->text());
    accept();
}

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_WAIT));
    setModal(false);
}

} // namespace mail
