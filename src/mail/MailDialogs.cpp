/*
 * Describes the component's dialogs and menus as data and gives the simpler dialogs their
 * behaviour. MailDialogTemplate lists the controls, platform::BuildDialog turns them into widgets
 * on a QDialog, and the dialog classes then find each widget by its number through GetDlgItem.
 * Those lookups are followed by unchecked casts, so a control's id, class name and style must stay
 * in step with the code that uses it. Texts are UTF-8 literals here, GBK in templates and
 * settings, and QString in widgets. The account and option dialogs fill their widgets in the
 * constructor and write back only on OK, so Cancel changes nothing.
 */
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
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace mail {

namespace {

using platform::DialogControl;
using platform::DialogTemplate;

// Base style of the controls the user can tab to. A template entry without WS_VISIBLE, such as
// button 2 of IDD_PROGRESS with style 0, describes a control that starts hidden.
constexpr uint32_t kChild = platform::WS_VISIBLE | platform::WS_TABSTOP;

DialogControl Control(uint32_t id, const char* className, uint32_t style, const char* utf8, int x, int y, int cx,
                      int cy)
{
    return DialogControl{id, className, style, platform::Utf8ToGbk(utf8), x, y, cx, cy};
}

// Labels share the id 0xFFFF, so they can't be looked up one by one; a static text that code must
// change needs its own id, as 248 has in IDD_SENDING. SS_NOPREFIX keeps an ampersand in the text
// from being taken as a shortcut mark.
DialogControl Label(const char* utf8, int x, int y, int cx, int cy = 8)
{
    return Control(0xFFFF, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, utf8, x, y, cx, cy);
}

// Every dialog made here gets the same face and point size, so a change to either affects the look
// of all of them at once. The control list is taken by value and moved into the result.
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

// The low style bits mean different things for each window class, so a style constant is only
// valid with its own class name: an ES_ bit belongs with "EDIT", a BS_ bit with "BUTTON". kEdit
// and kButton add no such bit and equal kChild.
constexpr uint32_t kEdit = kChild;
constexpr uint32_t kCheck = kChild | platform::BS_AUTOCHECKBOX;
constexpr uint32_t kGroup = platform::WS_VISIBLE | platform::BS_GROUPBOX;
constexpr uint32_t kButton = kChild;
constexpr uint32_t kMultiEdit = kChild | platform::ES_MULTILINE;
constexpr uint32_t kDropList = kChild | platform::CBS_DROPDOWNLIST;

DialogControl Button(uint32_t id, const char* utf8, int x, int y, int cx, int cy = 14)
{
    return Control(id, "BUTTON", kButton, utf8, x, y, cx, cy);
}

// Carries no columns or rows; a template can't describe them, so the dialog's code has to add them
// after the build.
DialogControl ListView(uint32_t id, int x, int y, int cx, int cy)
{
    return Control(id, "SysListView32", kChild, "", x, y, cx, cy);
}

platform::MenuItem Command(uint32_t id, const char* utf8)
{
    platform::MenuItem item;
    item.id = id;
    item.text = platform::Utf8ToGbk(utf8);
    return item;
}

// A popup has no command id of its own; the popup flag, not the id, tells it from a command, and
// only its nested items are given ids.
platform::MenuItem Popup(const char* utf8, std::vector<platform::MenuItem> items)
{
    platform::MenuItem item;
    item.text = platform::Utf8ToGbk(utf8);
    item.popup = true;
    item.items = std::move(items);
    return item;
}

} // namespace

// Control ids are unique only within one dialog: 211 is the mail address edit in IDD_ACCOUNT and
// IDD_CONTACT but the list in IDD_PICKER and IDD_SENTMAIL. A lookup must therefore go through the
// right dialog. Ids 1 and 2 follow the Windows values for OK and Cancel, whatever the button's
// caption says.
DialogTemplate MailDialogTemplate(uint32_t id)
{
    switch (id) {
    // Edits 243, 240 and 241 start disabled because each depends on a check box;
    // CAccountDlg::OnAttachBox and OnProxyBox enable them to match boxes 224 and 206.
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
    // The button row starts at y 4, which leaves no room for a menu bar; AddDialogMenuBar makes
    // that room by moving the controls down and enlarging the dialog.
    case IDD_COMPOSE:
        return Template(IDD_COMPOSE, "邮件 NolkMail Component", 400, 300,
                        {
                            Button(258, "发送", 4, 4, 44, 26),
                            Button(257, "新建", 50, 4, 44, 26),
                            Button(256, "邮件设置", 96, 4, 52, 26),
                            Button(214, "帐号设置", 150, 4, 52, 26),
                            Button(215, "通讯簿", 204, 4, 44, 26),
                            Button(219, "收件人", 4, 36, 42, 13),
                            Control(221, "EDIT", kEdit, "", 50, 36, 346, 13),
                            Button(220, "抄送人", 4, 52, 42, 13),
                            Control(222, "EDIT", kEdit, "", 50, 52, 346, 13),
                            Label("主题：", 4, 70, 42),
                            Control(223, "EDIT", kEdit, "", 50, 68, 346, 13),
                            Label("附件：", 4, 86, 42),
                            Control(226, "COMBOBOX", kDropList, "", 50, 84, 190, 80),
                            Button(224, "添加附件", 244, 84, 48, 13),
                            Button(228, "删除附件", 294, 84, 48, 13),
                            Button(229, "删除所有附件", 344, 84, 52, 13),
                            Control(227, "EDIT", kMultiEdit, "", 4, 102, 392, 194),
                        });
    case IDD_ADDRESSBOOK:
        return Template(IDD_ADDRESSBOOK, "通讯簿", 340, 220,
                        {
                            Button(205, "添加", 4, 4, 40, 24),
                            Button(206, "删除", 46, 4, 40, 24),
                            Button(207, "清空", 88, 4, 40, 24),
                            Button(208, "修改", 130, 4, 40, 24),
                            Button(209, "帮助", 172, 4, 40, 24),
                            ListView(231, 4, 32, 332, 184),
                        });
    // Both delete buttons, 217 for the recipient list 215 and 218 for the copy list 216, start
    // disabled, since the lists are empty in the template and there is nothing to delete yet.
    case IDD_PICKER:
        return Template(IDD_PICKER, "添加", 360, 220,
                        {
                            Label("输入名称", 7, 9, 36),
                            Control(245, "EDIT", kEdit, "", 46, 7, 110, 12),
                            Button(246, "查找", 160, 6, 36, 14),
                            ListView(211, 7, 26, 190, 164),
                            Button(212, "收件人->", 202, 40, 46, 14),
                            Label("邮件收件人", 252, 26, 100),
                            Control(215, "LISTBOX", kChild, "", 252, 36, 100, 60),
                            Control(217, "BUTTON", kButton | platform::WS_DISABLED, "<- 删除", 202, 60, 46, 14),
                            Button(213, "抄送 ->", 202, 112, 46, 14),
                            Label("抄送人", 252, 100, 100),
                            Control(216, "LISTBOX", kChild, "", 252, 110, 100, 60),
                            Control(218, "BUTTON", kButton | platform::WS_DISABLED, "<- 删除", 202, 132, 46, 14),
                            Control(1, "BUTTON", kChild | platform::BS_DEFPUSHBUTTON, "确定", 240, 198, 50, 14),
                            Control(2, "BUTTON", kChild, "取消", 300, 198, 50, 14),
                        });
    // Drop-down 232 has no entries in the template; the dialog's code has to add them before a
    // value can be selected.
    case IDD_CONTACT:
        return Template(IDD_CONTACT, "添加/修改", 260, 236,
                        {
                            Control(0xFFFF, "BUTTON", kGroup, "个人信息", 7, 4, 246, 46),
                            Label("姓名：", 14, 18, 30),
                            Control(237, "EDIT", kEdit, "", 46, 16, 80, 12),
                            Label("年龄：", 134, 18, 30),
                            Control(238, "EDIT", kEdit, "", 166, 16, 30, 12),
                            Label("性别：", 14, 34, 30),
                            Control(232, "COMBOBOX", kDropList, "", 46, 32, 40, 40),
                            Control(0xFFFF, "BUTTON", kGroup, "联系信息", 7, 54, 246, 96),
                            Label("家庭住址", 14, 68, 40),
                            Control(233, "EDIT", kEdit, "", 56, 66, 190, 12),
                            Label("电话：", 14, 84, 40),
                            Control(234, "EDIT", kEdit, "", 56, 82, 190, 12),
                            Label("手机：", 14, 100, 40),
                            Control(235, "EDIT", kEdit, "", 56, 98, 190, 12),
                            Label("传真：", 14, 116, 40),
                            Control(236, "EDIT", kEdit, "", 56, 114, 190, 12),
                            Label("电子邮件：", 14, 132, 40),
                            Control(211, "EDIT", kEdit, "", 56, 130, 190, 12),
                            Control(0xFFFF, "BUTTON", kGroup, "备注", 7, 154, 246, 56),
                            Control(239, "EDIT", kMultiEdit, "", 14, 166, 232, 38),
                            Control(1, "BUTTON", kChild | platform::BS_DEFPUSHBUTTON, "确定", 140, 216, 50, 14),
                            Control(2, "BUTTON", kChild, "取消", 200, 216, 50, 14),
                        });
    case IDD_SENTMAIL:
        return Template(IDD_SENTMAIL, "已发过的邮件", 420, 260,
                        {
                            Label("查询：", 7, 9, 26),
                            Control(245, "EDIT", kEdit, "", 34, 7, 110, 12),
                            Control(253, "COMBOBOX", kDropList, "", 148, 7, 56, 60),
                            Button(254, "导出", 212, 6, 46, 14),
                            Button(249, "清空", 262, 6, 46, 14),
                            Button(250, "删除", 312, 6, 46, 14),
                            Button(251, "编辑", 362, 6, 46, 14),
                            ListView(211, 7, 26, 406, 130),
                            Control(202, "EDIT", kMultiEdit | platform::ES_READONLY, "", 7, 160, 406, 94),
                        });
    // Control 203 reserves the place of the bar and is meant to be swapped by PlaceProgressBar.
    // Button 2 has no style bits at all, so it is neither visible nor a tab stop until code
    // changes that.
    case IDD_PROGRESS:
        return Template(IDD_PROGRESS, "导入导出", 200, 60,
                        {
                            Control(252, "STATIC", platform::WS_VISIBLE | platform::SS_CENTER | platform::SS_NOPREFIX,
                                    "", 7, 8, 186, 10),
                            Control(203, "msctls_progress32", platform::WS_VISIBLE, "", 7, 24, 186, 10),
                            Control(2, "BUTTON", 0, "取消", 75, 40, 50, 14),
                        });
    case IDD_ABOUT:
        return Template(IDD_ABOUT, "关于", 180, 84,
                        {
                            Control(0xFFFF, "BUTTON", kGroup, "NOLK 邮件组件", 7, 4, 166, 52),
                            Label("Mail Send Component", 20, 20, 140),
                            Label("Version   1.0.0", 20, 36, 140),
                            Control(1, "BUTTON", kChild | platform::BS_DEFPUSHBUTTON, "确定", 65, 64, 50, 14),
                        });
    // Button 1, the OK id, carries the caption for stopping here, and it lacks WS_VISIBLE, so code
    // has to show it. Control 203 is again the place holder for PlaceProgressBar.
    case IDD_SENDING:
        return Template(IDD_SENDING, "发邮件 NolkMail Component", 220, 86,
                        {
                            Control(217, "STATIC", platform::WS_VISIBLE, "", 7, 7, 24, 24),
                            Control(248, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, "", 38, 10, 175, 10),
                            Control(203, "msctls_progress32", platform::WS_VISIBLE, "", 38, 26, 175, 10),
                            Control(255, "STATIC", platform::WS_VISIBLE | platform::SS_NOPREFIX, "", 38, 44, 175, 10),
                            Control(1, "BUTTON", platform::BS_DEFPUSHBUTTON, "停止", 163, 64, 50, 14),
                        });
    // An unknown id gives an empty template with no controls, so a lookup in a dialog built from
    // it would find nothing.
    default:
        return {};
    }
}

// An unknown id gives a menu that carries that id but has no items. ID_HELP_ABOUT appears in both
// menus, so a trigger for either window receives the same number for the about command.
platform::MenuTemplate MailMenuTemplate(uint32_t id)
{
    platform::MenuTemplate menu;
    menu.id = id;
    const char* about = "    关于    ";
    switch (id) {
    case IDR_COMPOSE_MENU:
        menu.items = {
            Popup("邮件", {Command(ID_MAIL_SEND, "发邮件"), Command(ID_MAIL_NEW, "新邮件"),
                           Command(ID_MAIL_FINDSENT, "查找已发送邮件"), Command(ID_MAIL_PRINT, "打印邮件"),
                           Command(ID_MAIL_EXIT, "退出")}),
            Popup("工具", {Command(ID_TOOLS_ACCOUNT, "账号设置"), Command(ID_TOOLS_OPTIONS, "邮件设置"),
                           Command(ID_TOOLS_ADDRESSBOOK, "通讯簿")}),
            Popup("帮助", {Command(ID_HELP_ABOUT, about)}),
        };
        break;
    case IDR_ADDRESSBOOK_MENU:
        menu.items = {
            Popup(" 文件 ", {Command(ID_BOOK_NEWUSER, "新建用户"), Command(ID_BOOK_IMPORT, "导入用户信息"),
                             Command(ID_BOOK_EXPORT, "导出用户信息"), Command(ID_BOOK_EXIT, "退出")}),
            Popup("帮助", {Command(ID_HELP_ABOUT, about)}),
        };
        break;
    default:
        break;
    }
    return menu;
}

// Expects a dialog whose controls are already built; a control added later is not shifted. Call it
// once per dialog, as a second call would add another bar and move everything again, the first bar
// included. The dialog owns the returned bar.
QMenuBar* AddDialogMenuBar(QDialog& dialog, uint32_t menuId, const std::function<void(uint32_t)>& trigger)
{
    // Taken before the bar is created, so the bar itself is not in the list and stays at the top.
    // Only direct children are collected, because nested widgets move along with their parent and
    // would otherwise be shifted twice.
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* bar = new QMenuBar(&dialog);
    platform::BuildMenuBar(*bar, MailMenuTemplate(menuId), trigger);
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, 0, dialog.width(), height);
    // With a bar 22 pixels high, a control at y 30 goes to y 52 and a dialog 400 high becomes 422,
    // so the distances between the controls and to the bottom edge stay the same.
    for (QWidget* control : controls) {
        control->move(control->x(), control->y() + height);
    }
    dialog.setFixedSize(dialog.width(), dialog.height() + height);
    return bar;
}

// Swaps the template's control for a real QProgressBar in the same place and under the same id.
// Run it before the dialog is shown, since Qt doesn't show a child added to an already visible
// parent by itself. If no control has the id, the bar is still made but keeps Qt's default
// geometry.
QProgressBar* PlaceProgressBar(QDialog& dialog, int id)
{
    QWidget* slot = platform::GetDlgItem(&dialog, id);
    auto* bar = new QProgressBar(&dialog);
    if (slot) {
        bar->setGeometry(slot->geometry());
        // Deleted before the bar takes over the id, so that two children never carry it at once
        // and later GetDlgItem calls find the bar. Pointers to the old control are invalid from
        // here on.
        delete slot;
    }
    bar->setTextVisible(false);
    platform::SetDlgCtrlID(bar, id);
    return bar;
}

// Qt separates lines with a bare \n while the mail texts use \r\n, so "a\nb" in the edit comes out
// as "a\r\nb".
std::string PlainTextOf(const QPlainTextEdit* edit)
{
    return platform::QStringToGbk(edit->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

// Counterpart of PlainTextOf. A lone \n in the input also becomes a line break, so it comes back
// from PlainTextOf as \r\n; the round trip is exact only for text that uses \r\n throughout.
void SetPlainText(QPlainTextEdit* edit, const std::string& gbk)
{
    edit->setPlainText(platform::GbkToQString(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MailMessageBox(QWidget* owner, const std::string& text)
{
    platform::ShowMessageBox(owner, text, "NolkMail", platform::MB_OK);
}

// Anything but the OK button counts as a refusal, so callers can put the action to be confirmed
// behind a true result.
bool AskOkCancel(QWidget* owner, const std::string& text)
{
    return platform::ShowMessageBox(owner, text, MailText(kTextPrompt), platform::MB_OKCANCEL) == platform::IDOK;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_ABOUT));
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 1)), &QPushButton::clicked, this, &QDialog::accept);
}

// Keeps a reference to the caller's settings, which must outlive the dialog. The order matters:
// widgets have to exist before validators and signals are attached, and OnInitDialog, which fills
// them, comes last.
CAccountDlg::CAccountDlg(MailSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_ACCOUNT));
    // One validator, owned by the dialog, serves both edits. The pattern also matches empty text,
    // which is why OnOK has to check for an empty attachment count itself.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int id : {247, 243}) {
        Edit(id)->setValidator(digits);
    }
    // The clicked signal comes from the user's clicks and not from setChecked, so filling the
    // boxes in OnInitDialog doesn't run these handlers; it calls them directly instead.
    connect(Box(206), &QCheckBox::clicked, this, &CAccountDlg::OnProxyBox);
    connect(Box(224), &QCheckBox::clicked, this, &CAccountDlg::OnAttachBox);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 1)), &QPushButton::clicked, this, &CAccountDlg::OnOK);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 2)), &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

// The cast is unchecked and callers use the result at once, so the id must name a single-line
// "EDIT" of IDD_ACCOUNT.
QLineEdit* CAccountDlg::Edit(int id) const
{
    return static_cast<QLineEdit*>(platform::GetDlgItem(this, id));
}

// Valid only for ids built with kCheck. Push buttons and group boxes share the class name
// "BUTTON", so the class name alone doesn't make the cast right.
QCheckBox* CAccountDlg::Box(int id) const
{
    return static_cast<QCheckBox*>(platform::GetDlgItem(this, id));
}

// Flags count as set only when the stored number is 1. For a feature that is off, the dependent
// edits are left empty even if a value is stored: with attachments off and a stored limit of 5,
// edit 243 shows nothing.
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
    // Bring the enabled state of the dependent edits in line with the boxes just set; without
    // these calls a ticked box would open with its edits still disabled.
    OnProxyBox();
    OnAttachBox();
}

// Changes only whether the edits can be used, not their text, so an address typed before unticking
// is there again after ticking. If the box was off when the dialog opened, the edits are empty and
// the user has to fill them in before OK succeeds.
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

// All checks come before the first setter, so a failed one leaves the settings untouched and the
// dialog open. Only one message appears per press, in the order proxy address, attachment limit,
// proxy port. Values that belong to an unticked box are not checked.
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
        // The validator allows digits only, so the number can't be negative. "20" gives 20 and
        // "12345678" is cut to 999999; a number too long for strtol yields LONG_MAX and is cut the
        // same way, so the value fits an int before the cast.
        m_settings.SetMaxAttachments(static_cast<int>(std::min(std::strtol(text(243).c_str(), nullptr, 10), 999999L)));
    }
    if (proxy) {
        m_settings.SetProxyAddress(text(240));
        m_settings.SetProxyPort(text(241));
    }
    accept();
}

// Head and foot are references to the caller's strings, which must outlive the dialog and are
// changed only by OnOK.
CMailOptionDlg::CMailOptionDlg(std::string& head, std::string& foot, QWidget* parent)
    : QDialog(parent), m_head(head), m_foot(foot)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_MAILOPTION));
    auto* headEdit = static_cast<QLineEdit*>(platform::GetDlgItem(this, 201));
    auto* footEdit = static_cast<QLineEdit*>(platform::GetDlgItem(this, 202));
    headEdit->setText(platform::GbkToQString(head));
    footEdit->setText(platform::GbkToQString(foot));
    // Connected after the initial texts are set, so filling the edits doesn't trigger the preview
    // twice; the call at the end of the constructor draws it once with both texts in place.
    connect(headEdit, &QLineEdit::textChanged, this, &CMailOptionDlg::UpdatePreview);
    connect(footEdit, &QLineEdit::textChanged, this, &CMailOptionDlg::UpdatePreview);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 1)), &QPushButton::clicked, this,
            &CMailOptionDlg::OnOK);
    connect(static_cast<QPushButton*>(platform::GetDlgItem(this, 2)), &QPushButton::clicked, this, &QDialog::reject);
    UpdatePreview();
}

// Joins head, placeholder and foot with a blank line between them. The placeholder is indented by
// 19 spaces and the foot by 16 + 15 = 31. An empty head or foot keeps its line, so the layout
// doesn't jump while the user types.
std::string CMailOptionDlg::PreviewText(const std::string& head, const std::string& foot)
{
    return head + "\r\n\r\n" + std::string(19, ' ') + MailText(kTextBodyPlaceholder) + "\r\n\r\n" +
           std::string(16, ' ') + std::string(15, ' ') + foot;
}

// Reads the edits rather than m_head and m_foot, which still hold the old texts until OK. The text
// passes through GBK on its way, so the preview shows it as OnOK would store it. QPlainTextEdit is
// given \n for each \r\n, as in SetPlainText.
void CMailOptionDlg::UpdatePreview()
{
    auto gbk = [&](int id) {
        return platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, id))->text());
    };
    QString preview = platform::GbkToQString(PreviewText(gbk(201), gbk(202)));
    static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 204))
        ->setPlainText(preview.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Nothing is checked: empty texts are accepted and overwrite the caller's strings, which is how a
// head or foot is removed.
void CMailOptionDlg::OnOK()
{
    m_head = platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, 201))->text());
    m_foot = platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, 202))->text());
    accept();
}

// Meant to be opened with show(), which returns at once so the caller can go on working; exec()
// would block whatever setModal says. The text is painted only when events are processed, so a
// caller that stays busy must let them run.
CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_WAIT));
    setModal(false);
}

} // namespace mail
