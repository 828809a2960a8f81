#pragma once
// The mail component's settings dialogs and its wait window, each built from a dialog
// template the component holds (controls keep their ids for GetDlgItem).

#include "mail/core/MailSettings.h"

#include "platform/Resources.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QMenuBar;
class QProgressBar;
class QLineEdit;
class QPlainTextEdit;

namespace mail {

// Dialog ids and the ids of their controls.
enum : uint32_t {
    IDD_COMPOSE = 103,
    IDD_SENDING = 202,
    IDD_MAILOPTION = 203,
    IDD_ACCOUNT = 204,
    IDD_ADDRESSBOOK = 205,
    IDD_PICKER = 207,
    IDD_CONTACT = 208,
    IDD_WAIT = 211,
    IDD_SENTMAIL = 212,
    IDD_PROGRESS = 213,
    IDD_ABOUT = 216,
};

// Menus and their commands.
enum : uint32_t {
    IDR_COMPOSE_MENU = 201,
    IDR_ADDRESSBOOK_MENU = 206,
    ID_MAIL_NEW = 32768,
    ID_TOOLS_ACCOUNT = 32769,
    ID_MAIL_SEND = 32772,
    ID_TOOLS_OPTIONS = 32773,
    ID_HELP_ABOUT = 32774,
    ID_TOOLS_ADDRESSBOOK = 32775,
    ID_MAIL_FINDSENT = 32776,
    ID_MAIL_PRINT = 32777,
    ID_BOOK_NEWUSER = 32778,
    ID_BOOK_IMPORT = 32779,
    ID_BOOK_EXPORT = 32780,
    ID_BOOK_EXIT = 32781,
    ID_MAIL_EXIT = 32786,
};

// The component's own template `id` (GBK texts); an empty template for an unknown id.
platform::DialogTemplate MailDialogTemplate(uint32_t id);
// The component's own menu `id`; an empty menu for an unknown id.
platform::MenuTemplate MailMenuTemplate(uint32_t id);

// Puts a menu bar above a dialog built from a template: the controls move down by its
// height and the dialog grows by it.
QMenuBar* AddDialogMenuBar(QDialog& dialog, uint32_t menuId, const std::function<void(uint32_t)>& trigger);

// A real progress bar in place of the template's placeholder control `id`.
QProgressBar* PlaceProgressBar(QDialog& dialog, int id);

// A multi-line edit's text as GBK with "\r\n" line ends, and such a text put into one.
std::string PlainTextOf(const QPlainTextEdit* edit);
void SetPlainText(QPlainTextEdit* edit, const std::string& gbk);

// A plain box of the component asking OK or cancel under "提示"; true for OK.
bool AskOkCancel(QWidget* owner, const std::string& text);

// Dialog 204 "帐号设置": account, server and proxy of a settings record.
class CAccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAccountDlg(MailSettings& settings, QWidget* parent = nullptr);

    void OnInitDialog();
    // Checks the fields in order; on the first failure shows its message and stays open.
    void OnOK();

private:
    QLineEdit* Edit(int id) const;
    QCheckBox* Box(int id) const;
    void OnProxyBox();
    void OnAttachBox();

    MailSettings& m_settings;
};

// Dialog 203 "邮件设置": the head and foot texts with a preview.
class CMailOptionDlg : public QDialog {
    Q_OBJECT
public:
    CMailOptionDlg(std::string& head, std::string& foot, QWidget* parent = nullptr);

    void OnOK();
    // The preview text for a head and a foot (GBK).
    static std::string PreviewText(const std::string& head, const std::string& foot);

private:
    void UpdatePreview();

    std::string& m_head;
    std::string& m_foot;
};

// Dialog 211: "创建EMail，经稍候......." while a message is built.
class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);
};

// Dialog 216 "关于".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// Shows a plain box of the component (GBK text).
void MailMessageBox(QWidget* owner, const std::string& text);

} // namespace mail
