#pragma once
// The mail component's settings dialogs and its wait window, each built from a dialog
// template the component holds (controls keep their ids for GetDlgItem).

#include "mail/core/MailSettings.h"

#include "platform/Resources.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace mail {

// Dialog ids and the ids of their controls.
enum : uint32_t {
    IDD_SENDING = 202,
    IDD_MAILOPTION = 203,
    IDD_ACCOUNT = 204,
    IDD_WAIT = 211,
};

// The component's own template `id` (GBK texts); an empty template for an unknown id.
platform::DialogTemplate MailDialogTemplate(uint32_t id);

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

// Shows a plain box of the component (GBK text).
void MailMessageBox(QWidget* owner, const std::string& text);

} // namespace mail
