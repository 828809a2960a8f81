#pragma once
// Dialog 103 "邮件 NolkMail Component" with menu 201: the component's only top-level
// window. The automation object opens it modally with the caller's text and attachments;
// from it the user picks recipients, edits, sends (SendingDialog), prints, reuses filed
// messages, and opens the address book and the settings dialogs. Main thread only.

#include "mail/core/MailSettings.h"
#include "mail/core/Recipients.h"

#include "platform/Printer.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace mail {

// What the automation object hands through to every sending session of the window.
struct SendOverrides {
    std::string server;
    std::string port;  // decimal text
    std::string user;
    std::string password;
    bool needsAuthentication = false;
};

class ComposeDialog : public QDialog {
    Q_OBJECT
public:
    // Loads its settings record from "nolkmail.ini" for its whole life.
    ComposeDialog(std::string content, SendOverrides overrides, std::vector<std::string> attachments,
                  QWidget* parent = nullptr);
    ~ComposeDialog() override;

    // Where the print command's pages go (the desktop's default printer unless set).
    static void SetPrintTarget(platform::PrintTarget target);

    void OnCommand(uint32_t id);
    void OnSend();
    void OnNew();
    void OnMailOptions();
    void OnAccount();
    void OnAddressBook();
    void OnRecipients();
    void OnAddAttachment();
    void OnRemoveAttachment();
    void OnRemoveAllAttachments();
    void OnFindSentMail();
    void OnPrint();
    void OnAbout();
    void OnExit();

    const MailSettings& Settings() const { return m_settings; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeTexts();
    void ShowTexts();
    void EnableAttachmentControls();
    void FillAttachmentList();

    std::string m_content;
    SendOverrides m_overrides;
    MailSettings m_settings;
    RecipientPicks m_picks;
    std::vector<std::string> m_attachments;
    std::string m_toText;
    std::string m_ccText;
    std::string m_subject;
    std::string m_body;
    bool m_exiting = false;

    QLineEdit* m_to = nullptr;
    QLineEdit* m_cc = nullptr;
    QLineEdit* m_subjectEdit = nullptr;
    QComboBox* m_attachmentList = nullptr;
    QPlainTextEdit* m_bodyEdit = nullptr;
};

} // namespace mail
