/*
 * Asks for a server's address and port, and also holds two helpers that other dialogs use: the
 * number reading and the OK/Cancel wiring. The edits are copied to the members only on OK, so
 * after Cancel the address is empty and the port 80.
 */
#include "terminal/shell/DlgAddServer.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

int ReadDecimal(const std::string& text)
{
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would spoil a good
    // number. "8080x" gives 8080; "99999999999" gives 0.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

void ConnectOkCancel(QDialog& dialog)
{
    // accept is virtual, so a click runs the dialog's own override.
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(&dialog, 1)))
        QObject::connect(ok, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    if (auto* cancel = qobject_cast<QAbstractButton*>(platform::GetDlgItem(&dialog, 2)))
        QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
}

CDlgAddServer::CDlgAddServer(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplate);
    ConnectOkCancel(*this);
    m_addressEdit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kAddressEdit));
    m_portEdit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kPortEdit));
    if (m_portEdit)
        m_portEdit->setText(QString::number(m_port));
}

void CDlgAddServer::accept()
{
    if (m_addressEdit)
        m_address = platform::QStringToGbk(m_addressEdit->text());
    if (m_portEdit)
        m_port = ReadDecimal(platform::QStringToGbk(m_portEdit->text()));
    QDialog::accept();
}
