/*
 * Lets the user edit the web service settings in m_settings, a copy taken from the application
 * when the dialog is built, and writes them back on OK. ShowFields goes from the copy to the
 * widgets, and ReadFields the other way. The add, delete and advanced handlers change just the
 * copy, so Cancel discards their work too. A change of server ends in ShowFields, which redraws
 * the fields from the copy.
 */
#include "terminal/shell/DlgUserParam.h"

#include "terminal/shell/DlgAddServer.h"
#include "terminal/shell/DlgPnrAdvanced.h"
#include "terminal/shell/KavloApp.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first `limit` bytes of a GBK text, without half a character at the end.
std::string CutGbk(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = 0;
    while (end < limit) {
        // A byte from 0x81 up starts a two-byte character. With limit 30 and such a byte at offset
        // 29, end would reach 31, so the cut stays at 29 bytes.
        const bool lead = static_cast<unsigned char>(text[end]) >= 0x81 && end + 1 < text.size();
        const size_t width = lead ? 2 : 1;
        if (end + width > limit)
            break;
        end += width;
    }
    return text.substr(0, end);
}

QString Q(const std::string& gbk) { return platform::GbkToQString(gbk); }
std::string G(const QString& text) { return platform::QStringToGbk(text); }

} // namespace

CDlgUserParam::CDlgUserParam(QWidget* parent, CKavloApp* app) : QDialog(parent), m_app(app)
{
    platform::BuildDialog(*this, kTemplate);
    ConnectOkCancel(*this);
    m_user = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kUserEdit));
    m_password = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kPasswordEdit));
    m_serverList = qobject_cast<QComboBox*>(platform::GetDlgItem(this, kServerList));
    m_port = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kPortEdit));
    m_remark = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, kRemarkCheck));
    if (m_password)
        m_password->setEchoMode(QLineEdit::Password);
    // Without an application the copy keeps its defaults, and ShowFields and ReadFields do
    // nothing.
    if (m_app) {
        m_settings.web = m_app->GetWebSettings();
        m_settings.showRemarks = m_app->ShowRemarks();
        m_settings.servers = m_app->ServerList();
    }
    // The list must be filled before ShowFields, which looks up the current host in it.
    FillServers();
    ShowFields();
    // Typing in the user or password edit goes into the working copy at once.
    if (m_user)
        connect(m_user, &QLineEdit::textEdited, this, [this](const QString& text) { m_settings.web.userName = G(text); });
    // ShowFields rewrites this edit whenever the server changes; without this handler the typed
    // password would be replaced by the old one.
    if (m_password)
        connect(m_password, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_settings.web.password = G(text); });
    // The activated signal comes from a user's choice, not from setCurrentIndex. ShowFields can
    // therefore select an item without coming back here, and OnAddServer and OnDeleteServer have
    // to call OnServerChosen themselves.
    if (m_serverList)
        connect(m_serverList, &QComboBox::activated, this, &CDlgUserParam::OnServerChosen);
    const std::pair<int, void (CDlgUserParam::*)()> buttons[] = {
        {kAddButton, &CDlgUserParam::OnAddServer},
        {kDeleteButton, &CDlgUserParam::OnDeleteServer},
        {kAdvancedButton, &CDlgUserParam::OnAdvanced},
    };
    for (const auto& [id, handler] : buttons)
        if (auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id)))
            connect(button, &QAbstractButton::clicked, this, handler);
}

void CDlgUserParam::FillServers()
{
    if (!m_serverList)
        return;
    // Clearing drops the selection; the callers set it again afterwards.
    m_serverList->clear();
    for (const auto& entry : m_settings.servers)
        m_serverList->addItem(Q(entry.first));
}

void CDlgUserParam::ShowFields()
{
    if (!m_app)
        return;
    const WebSettings& web = m_settings.web;
    if (m_user)
        m_user->setText(Q(web.userName));
    if (m_password)
        m_password->setText(Q(web.password));
    // findText gives -1 for a host that is not listed, which leaves nothing selected, and
    // ReadFields then keeps that host. The match is on the whole text and case-sensitive, like the
    // keys of the server map.
    if (m_serverList)
        m_serverList->setCurrentIndex(m_serverList->findText(Q(web.host), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    if (m_port)
        m_port->setText(QString::number(web.port));
    if (m_remark)
        m_remark->setChecked(m_settings.showRemarks);
}

void CDlgUserParam::ReadFields()
{
    if (!m_app)
        return;
    WebSettings& web = m_settings.web;
    if (m_user)
        web.userName = G(m_user->text());
    if (m_password)
        web.password = G(m_password->text());
    // A host the list does not hold stays as it was rather than being blanked.
    if (m_serverList && m_serverList->currentIndex() >= 0)
        web.host = G(m_serverList->currentText());
    if (m_port)
        web.port = ReadDecimal(G(m_port->text()));
    if (m_remark)
        m_settings.showRemarks = m_remark->isChecked();
}

void CDlgUserParam::OnServerChosen(int index)
{
    if (!m_serverList || index < 0 || index >= m_serverList->count())
        return;
    const std::string host = G(m_serverList->itemText(index));
    const auto listed = m_settings.servers.find(host);
    m_settings.web.host = host;
    // Port 0 stands for a host that the map does not hold.
    m_settings.web.port = listed == m_settings.servers.end() ? 0 : listed->second;
    ShowFields();
}

void CDlgUserParam::OnAddServer()
{
    CDlgAddServer add(this);
    if (add.exec() != QDialog::Accepted)
        return;
    const std::string address = Trimmed(add.Address());
    // A blank address, or one already listed, ends the add silently, so a listed host keeps its
    // port.
    if (address.empty() || m_settings.servers.count(address))
        return;
    m_settings.servers[address] = add.GetPort();
    FillServers();
    if (m_serverList) {
        // The map sorts by host, so the new one can land anywhere in the refilled list and is
        // looked up by its text.
        const int index = m_serverList->findText(Q(address), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        m_serverList->setCurrentIndex(index);
        OnServerChosen(index);
    }
}

void CDlgUserParam::OnDeleteServer()
{
    if (!m_serverList)
        return;
    const int index = m_serverList->currentIndex();
    if (index < 0)
        return;
    m_settings.servers.erase(G(m_serverList->itemText(index)));
    FillServers();
    // With no server left there is nothing to choose, and OnServerChosen would return at once for
    // index -1, so host and port are cleared here.
    if (m_serverList->count() == 0) {
        m_settings.web.host.clear();
        m_settings.web.port = 0;
        ShowFields();
        return;
    }
    // The items behind the deleted one move up, so the same index now names its follower. After
    // deleting index 2 of three, min(2, 1) picks the new last item.
    const int next = std::min(index, m_serverList->count() - 1);
    m_serverList->setCurrentIndex(next);
    OnServerChosen(next);
}

void CDlgUserParam::OnAdvanced()
{
    CDlgPnrAdvanced advanced(this);
    const WebSettings& web = m_settings.web;
    // The order must be that of the members of Texts: all five are strings, so the compiler would
    // not notice a swap.
    advanced.SetTexts({web.postUrl, web.userParam, web.pswParam, web.centerUrl, web.dispUrl});
    if (advanced.exec() != QDialog::Accepted)
        return;
    const CDlgPnrAdvanced::Texts& texts = advanced.GetTexts();
    m_settings.web.postUrl = texts.postUrl;
    m_settings.web.userParam = texts.userParam;
    m_settings.web.pswParam = texts.pswParam;
    m_settings.web.centerUrl = texts.centerUrl;
    m_settings.web.dispUrl = texts.dispUrl;
}

void CDlgUserParam::accept()
{
    QDialog::accept();
    ReadFields();
    if (!m_app)
        return;
    // The limit counts GBK bytes, so 30 bytes hold 15 Chinese characters.
    m_settings.web.userName = CutGbk(m_settings.web.userName, kMaxUserName);
    // SaveWebSettings takes no arguments, so the new values must be in the application before it
    // runs.
    m_app->SetWebSettings(m_settings.web);
    m_app->SetShowRemarks(m_settings.showRemarks);
    m_app->SetServerList(m_settings.servers);
    m_app->SaveWebSettings();
}
