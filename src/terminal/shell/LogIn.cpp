/*
 * Builds the log-in dialog from its resource template, fills it from a terminal record and copies
 * the input into members when OK is pressed. The constructor looks up the controls first, because
 * the filling step works through those pointers; one that was not found stays null and is checked
 * at each use. Until accept runs, the values the caller can read are empty and 0, so they mean
 * something only after OK.
 */
#include "terminal/shell/LogIn.h"

#include "platform/Paths.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextLimit.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/OsVersion.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>

#include <cstring>
#include <string_view>

namespace {

const MUL_KAVLO_INFO& ApplicationRecord()
{
    // The record is static because a reference to it is returned. With no application, its zeroed
    // fields give an empty name and an unticked box.
    static const MUL_KAVLO_INFO kNone{};
    CKavloApp* app = CKavloApp::Instance();
    return app ? app->Settings().mulKavlo : kNone;
}

} // namespace

CLogIn::CLogIn(QWidget* parent) : CLogIn(parent, ApplicationRecord()) {}

CLogIn::CLogIn(QWidget* parent, const MUL_KAVLO_INFO& terminalRecord) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    m_userEdit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kIdUserName));
    m_passwordEdit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kIdPassword));
    m_rememberBox = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, kIdRemember));
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 1))) {
        // accept is virtual, so the click runs CLogIn::accept, which takes the input before the
        // dialog closes.
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, kIdCancel))) {
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    OnInitDialog(terminalRecord);
}

void CLogIn::OnInitDialog(const MUL_KAVLO_INFO& terminalRecord)
{
    if (auto* picture = qobject_cast<QLabel*>(platform::GetDlgItem(this, kIdPicture))) {
        // A missing or unreadable file leaves the picture empty.
        QPixmap pixmap(QString::fromStdString(platform::ProgramFile(LoginPictureFile(GetOsVersionCode()))));
        if (!pixmap.isNull()) {
            picture->setPixmap(pixmap);
        }
    }
    const bool saved = terminalRecord.SavePassword != 0;
    // strnlen stops at the size of the field, so a name that fills it without a terminator is not
    // read past its end.
    if (m_userEdit) {
        m_userEdit->setText(platform::GbkToQString(
            std::string_view(terminalRecord.UserName, strnlen(terminalRecord.UserName, sizeof terminalRecord.UserName))));
        platform::LimitTextBytes(m_userEdit, kMaxChars);
    }
    if (m_passwordEdit) {
        // The stored password itself never enters the box. If the user leaves this fixed text
        // untouched, Password() returns it, and the caller has to compare it with
        // kRememberedPassword. Its 15 characters just fit the limit set below.
        m_passwordEdit->setText(saved ? QString::fromLatin1(kRememberedPassword) : QString());
        platform::LimitTextBytes(m_passwordEdit, kMaxChars);
    }
    if (m_rememberBox) {
        m_rememberBox->setChecked(saved);
    }
}

void CLogIn::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring happens on the first show only, so a box the user has moved stays where it is if
    // shown again.
    if (!m_centred) {
        m_centred = true;
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void CLogIn::accept()
{
    // The texts are taken before QDialog::accept, which ends a modal run, so they are ready when
    // the caller continues.
    m_userName = m_userEdit ? platform::QStringToGbk(m_userEdit->text()) : std::string();
    m_password = m_passwordEdit ? platform::QStringToGbk(m_passwordEdit->text()) : std::string();
    m_remember = m_rememberBox && m_rememberBox->isChecked() ? 1 : 0;
    QDialog::accept();
}
