#pragma once
// CLogIn: the log-in box of a password sign-in (template 133). It shows the terminal record's
// user name and, when the password is remembered, a fixed placeholder in its place; the
// caller runs it modally and reads what was typed after OK. UI thread only.

#include "settings/SetupStore.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

class CLogIn : public QDialog {
public:
    static constexpr unsigned kTemplateId = 133;
    static constexpr int kIdUserName = 1000;
    static constexpr int kIdPassword = 1001;
    static constexpr int kIdRemember = 1006;
    static constexpr int kIdCancel = 1007;
    static constexpr int kIdPicture = 1032;
    // Both boxes take at most this many bytes, as the record's fields are read back.
    static constexpr int kMaxChars = 15;
    // Shown in place of a remembered password; a caller that gets it back uses the stored one.
    static constexpr const char* kRememberedPassword = "7A3E8B6F4D21E9C";

    // Fills the boxes from the application's terminal record.
    explicit CLogIn(QWidget* parent);
    CLogIn(QWidget* parent, const MUL_KAVLO_INFO& terminalRecord);

    // What was typed, taken at OK (GBK).
    const std::string& UserName() const { return m_userName; }
    const std::string& Password() const { return m_password; }
    int Remember() const { return m_remember; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnInitDialog(const MUL_KAVLO_INFO& terminalRecord);

    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    std::string m_userName;
    std::string m_password;
    int m_remember = 0;
    bool m_centred = false;
};
