// The pages of the selected user: users, login, proxy, mail and database.
#include "settings/qt/SetupPages.h"

#include "platform/MessageBox.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace setupsheet {
namespace {

constexpr int kMaxPort = 65535;

void SetPassword(QLineEdit* edit, const char* field, size_t size)
{
    edit->setText(FromField(field, size));
}

class UsersPage : public SetupPage {
public:
    explicit UsersPage(SheetState& state) : SetupPage(state, 0)
    {
        m_list = new QListWidget;
        m_list->setObjectName("users.list");
        SetLabel(m_list, T(kPageTitle));
        m_add = new QPushButton(T(kAdd));
        m_add->setObjectName("users.add");
        m_delete = new QPushButton(T(kDelete));
        m_delete->setObjectName("users.delete");
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(m_add);
        buttons->addWidget(m_delete);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_list);
        layout->addLayout(buttons);
        QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) {
                m_state.userIndex = m_list->item(row)->data(Qt::UserRole).toInt();
            }
        });
        QObject::connect(m_add, &QPushButton::clicked, this, [this] { AddUser(); });
        QObject::connect(m_delete, &QPushButton::clicked, this, [this] { DeleteUser(); });
    }

    bool Commit(Problem&) override { return true; }

    // Every user read or edited on the user pages goes back; the selected one last, so it
    // becomes the terminal's record.
    bool Store() override
    {
        for (auto& [index, user] : m_state.users) {
            if (index != m_state.userIndex) {
                StoreUser(index, user);
            }
        }
        if (m_state.users.count(m_state.userIndex)) {
            StoreUser(m_state.userIndex, m_state.users[m_state.userIndex]);
        }
        setUserIndex(m_state.userIndex);
        return true;
    }

protected:
    void Load() override
    {
        bool hidden = isAddDelHidden() == 1;
        m_add->setVisible(!hidden);
        m_delete->setVisible(!hidden);
        Fill();
    }

private:
    static void StoreUser(int index, const EXTERNAL_USER_INFO& user)
    {
        setUserIndex(index);
        SetKavloInfo(&user.KavloInfo);
        SetMailInfo(&user.MailInfo);
        SetDBInfo(&user.DBInfo);
        SetProxyInfo(&user.ProxyInfo);
    }

    void Fill()
    {
        QSignalBlocker block(m_list);
        m_list->clear();
        int count = kBuiltInUsers + getExternalUserCount();
        int inUse = getCurUsingIndex();
        for (int i = 0; i < count; ++i) {
            QString name = FromField(m_state.User(i).KavloInfo.UserName);
            QString text = T(kUserRow).arg(i + 1).arg(name.isEmpty() ? T(kUnnamedUser) : name);
            if (i == inUse) {
                text += " " + T(kInUse);
            }
            auto* item = new QListWidgetItem(text);
            item->setData(Qt::UserRole, i);
            m_list->addItem(item);
            if (i == m_state.userIndex) {
                m_list->setCurrentItem(item);
            }
        }
    }

    void AddUser()
    {
        int index = allocateUser();
        if (index < kBuiltInUsers) {
            platform::ShowMessageBox(this, platform::QStringToGbk(T(kNoMoreUsers)),
                                     platform::QStringToGbk(T(kCaption)), platform::MB_OK);
            return;
        }
        m_state.userIndex = index;
        Fill();
        m_state.usersChanged();
    }

    void DeleteUser()
    {
        int index = m_state.userIndex;
        if (index < kBuiltInUsers || index == getCurUsingIndex() || !deleteUser(index)) {
            platform::ShowMessageBox(this, platform::QStringToGbk(T(kUserInUse)),
                                     platform::QStringToGbk(T(kCaption)), platform::MB_OK);
            return;
        }
        // The copies of the users behind it move down one place.
        std::map<int, EXTERNAL_USER_INFO> moved;
        for (auto& [i, user] : m_state.users) {
            if (i < index) {
                moved.emplace(i, user);
            } else if (i > index) {
                moved.emplace(i - 1, user);
            }
        }
        m_state.users = std::move(moved);
        m_state.userIndex = getCurUsingIndex();
        Fill();
        // The user pages may show a user whose place has changed.
        m_state.usersChanged();
    }

    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
};

class LoginPage : public SetupPage {
public:
    explicit LoginPage(SheetState& state) : SetupPage(state, 1)
    {
        Form form(this);
        m_servers = new QTableWidget(kServerCount, 1);
        m_servers->setObjectName("login.servers");
        m_servers->horizontalHeader()->setStretchLastSection(true);
        m_servers->horizontalHeader()->hide();
        m_servers->setMinimumHeight(160);
        QStringList rows;
        for (int i = 0; i < kServerCount; ++i) {
            rows << T(kServerRow).arg(i + 1);
        }
        m_servers->setVerticalHeaderLabels(rows);
        form.Row(kServers, m_servers);
        m_serverNo = form.Combo("login.serverNo", kSelectedServer, rows);
        m_port = form.Edit("login.port", kPort);
        m_user = form.Edit("login.user", kUserName);
        m_password = form.Edit("login.password", kPassword, true);
        m_save = form.Check("login.savePassword", kSavePassword);
        m_certi = form.Combo("login.certiMode", kCertiMode, {T(kCertiPassword), T(kCertiUsbKey)});
        m_proxy = form.Check("login.useProxy", kUseProxy);
        m_encrypted = form.Check("login.encrypted", kEncrypted);
        m_mark = form.Edit("login.userMark", kUserMark);
        m_salesman = form.Edit("login.salesmanName", kSalesmanName);
        m_phone = form.Edit("login.salesmanPhone", kSalesmanPhone);
    }

    bool Commit(Problem& p) override
    {
        MUL_KAVLO_INFO r = m_state.User(m_index).KavloInfo;
        for (int i = 0; i < kServerCount; ++i) {
            QTableWidgetItem* item = m_servers->item(i, 0);
            if (!TextInto(r.ServerName[i], kTextLen, item ? item->text().trimmed() : QString(),
                          m_servers, p)) {
                m_servers->setCurrentCell(i, 0);
                return false;
            }
        }
        r.ServerNo = m_serverNo->currentIndex();
        if (r.ServerName[r.ServerNo][0] == '\0') {
            return Fail(m_serverNo, T(kEmpty), p);
        }
        if (!NumberFrom(m_port->text(), 1, kMaxPort, r.ServerPort, m_port, p) ||
            !TextInto(r.UserName, m_user, p) || !TextInto(r.Password, m_password, p) ||
            !TextInto(r.UserMrak, m_mark, p) || !TextInto(r.SalesmanName, m_salesman, p) ||
            !TextInto(r.SalesmanPhone, m_phone, p)) {
            return false;
        }
        r.SavePassword = m_save->isChecked();
        r.CertiMode = m_certi->currentIndex();
        r.UseProxy = m_proxy->isChecked();
        r.Encrypted = m_encrypted->isChecked();
        m_state.User(m_index).KavloInfo = r;
        return true;
    }

    bool Store() override { return true; }   // the users page stores the users

protected:
    void Load() override
    {
        m_index = m_state.userIndex;
        const MUL_KAVLO_INFO& r = m_state.User(m_index).KavloInfo;
        for (int i = 0; i < kServerCount; ++i) {
            m_servers->setItem(i, 0, new QTableWidgetItem(FromField(r.ServerName[i])));
        }
        m_serverNo->setCurrentIndex(r.ServerNo >= 0 && r.ServerNo < kServerCount ? r.ServerNo : 0);
        m_port->setText(PortText(r.ServerPort));
        m_user->setText(FromField(r.UserName));
        SetPassword(m_password, r.Password, sizeof r.Password);
        m_save->setChecked(r.SavePassword != 0);
        m_certi->setCurrentIndex(r.CertiMode == 1 ? 1 : 0);
        m_proxy->setChecked(r.UseProxy != 0);
        m_encrypted->setChecked(r.Encrypted != 0);
        m_mark->setText(FromField(r.UserMrak));
        m_salesman->setText(FromField(r.SalesmanName));
        m_phone->setText(FromField(r.SalesmanPhone));
    }

private:
    int m_index = 0;
    QTableWidget* m_servers;
    QComboBox* m_serverNo;
    QLineEdit *m_port, *m_user, *m_password, *m_mark, *m_salesman, *m_phone;
    QCheckBox *m_save, *m_proxy, *m_encrypted;
    QComboBox* m_certi;
};

class ProxyPage : public SetupPage {
public:
    explicit ProxyPage(SheetState& state) : SetupPage(state, 2)
    {
        Form form(this);
        m_name = form.Edit("proxy.server", kProxyServer);
        m_socks = form.Edit("proxy.socksPort", kSocksPort);
        m_http = form.Edit("proxy.httpPort", kHttpPort);
        m_type = form.Combo("proxy.type", kProxyType, {T(kSocks), T(kHttp)});
        m_certi = form.Check("proxy.needCerti", kProxyCerti);
        m_user = form.Edit("proxy.user", kUserName);
        m_password = form.Edit("proxy.password", kPassword, true);
        m_save = form.Check("proxy.savePassword", kSavePassword);
    }

    bool Commit(Problem& p) override
    {
        PROXY_INFO r = m_state.User(m_index).ProxyInfo;
        if (!TextInto(r.ProxyName, m_name, p) ||
            !NumberFrom(m_socks->text(), 1, kMaxPort, r.ServerPort[0], m_socks, p) ||
            !NumberFrom(m_http->text(), 1, kMaxPort, r.ServerPort[1], m_http, p) ||
            !TextInto(r.UserName, m_user, p) || !TextInto(r.Password, m_password, p)) {
            return false;
        }
        // A link through the proxy needs one to go to.
        if (m_state.User(m_index).KavloInfo.UseProxy && !Required(m_name->text(), m_name, p)) {
            return false;
        }
        if (m_certi->isChecked() && !Required(m_user->text(), m_user, p)) {
            return false;
        }
        r.Type = m_type->currentIndex();
        r.NeedCerti = m_certi->isChecked();
        r.SavePassword = m_save->isChecked();
        m_state.User(m_index).ProxyInfo = r;
        return true;
    }

    bool Store() override { return true; }

protected:
    void Load() override
    {
        m_index = m_state.userIndex;
        const PROXY_INFO& r = m_state.User(m_index).ProxyInfo;
        m_name->setText(FromField(r.ProxyName));
        m_socks->setText(PortText(r.ServerPort[0]));
        m_http->setText(PortText(r.ServerPort[1]));
        m_type->setCurrentIndex(r.Type == 1 ? 1 : 0);
        m_certi->setChecked(r.NeedCerti != 0);
        m_user->setText(FromField(r.UserName));
        SetPassword(m_password, r.Password, sizeof r.Password);
        m_save->setChecked(r.SavePassword != 0);
    }

private:
    int m_index = 0;
    QLineEdit *m_name, *m_socks, *m_http, *m_user, *m_password;
    QComboBox* m_type;
    QCheckBox *m_certi, *m_save;
};

class MailPage : public SetupPage {
public:
    explicit MailPage(SheetState& state) : SetupPage(state, 3)
    {
        Form form(this);
        m_system = form.Check("mail.useSystem", kMailSystem);
        m_server = form.Edit("mail.server", kMailServer);
        m_port = form.Edit("mail.port", kPort);
        m_certi = form.Check("mail.needCerti", kMailCerti);
        m_user = form.Edit("mail.user", kUserName);
        m_password = form.Edit("mail.password", kPassword, true);
        m_save = form.Check("mail.savePassword", kSavePassword);
    }

    bool Commit(Problem& p) override
    {
        MAIL_INFO r = m_state.User(m_index).MailInfo;
        if (!TextInto(r.ServerName, m_server, p) ||
            !NumberFrom(m_port->text(), 1, kMaxPort, r.ServerPort, m_port, p) ||
            !TextInto(r.UserName, m_user, p) || !TextInto(r.Password, m_password, p)) {
            return false;
        }
        // Sending by ourselves needs a server.
        if (!m_system->isChecked() && !Required(m_server->text(), m_server, p)) {
            return false;
        }
        r.UseSystemDfault = m_system->isChecked();
        r.NeedCerti = m_certi->isChecked();
        r.SavePassword = m_save->isChecked();
        m_state.User(m_index).MailInfo = r;
        return true;
    }

    bool Store() override { return true; }

protected:
    void Load() override
    {
        m_index = m_state.userIndex;
        const MAIL_INFO& r = m_state.User(m_index).MailInfo;
        m_system->setChecked(r.UseSystemDfault != 0);
        m_server->setText(FromField(r.ServerName));
        m_port->setText(PortText(r.ServerPort));
        m_certi->setChecked(r.NeedCerti != 0);
        m_user->setText(FromField(r.UserName));
        SetPassword(m_password, r.Password, sizeof r.Password);
        m_save->setChecked(r.SavePassword != 0);
    }

private:
    int m_index = 0;
    QLineEdit *m_server, *m_port, *m_user, *m_password;
    QCheckBox *m_system, *m_certi, *m_save;
};

class DatabasePage : public SetupPage {
public:
    explicit DatabasePage(SheetState& state) : SetupPage(state, 4)
    {
        Form form(this);
        m_source = form.Edit("db.dataSource", kDataSource);
        m_table = form.Edit("db.table", kTable);
        m_certi = form.Check("db.needCerti", kDbCerti);
        m_user = form.Edit("db.user", kUserName);
        m_password = form.Edit("db.password", kPassword, true);
        m_save = form.Check("db.savePassword", kSavePassword);
        m_handle = form.Combo("db.handlePI", kHandlePI, {"NO", "YES"});
        m_server = form.Edit("db.server", kDbServer);
        m_database = form.Edit("db.database", kDbDatabase);
        m_uid = form.Edit("db.uid", kDbUid);
        m_pwd = form.Edit("db.pwd", kDbPwd, true);
    }

    bool Commit(Problem& p) override
    {
        DB_INFO r = m_state.User(m_index).DBInfo;
        if (!TextInto(r.DataSourceName, m_source, p) || !TextInto(r.TableName, m_table, p) ||
            !TextInto(r.UserName, m_user, p) || !TextInto(r.Password, m_password, p) ||
            !TextInto(r.DBServer, m_server, p) || !TextInto(r.DBDatabase, m_database, p) ||
            !TextInto(r.DBUID, m_uid, p) || !TextInto(r.DBPWD, m_pwd, p)) {
            return false;
        }
        r.NeedCerti = m_certi->isChecked();
        r.SavePassword = m_save->isChecked();
        if (!TextInto(r.HandlePI, sizeof r.HandlePI, m_handle->currentText(), m_handle, p)) {
            return false;
        }
        m_state.User(m_index).DBInfo = r;
        return true;
    }

    bool Store() override { return true; }

protected:
    void Load() override
    {
        m_index = m_state.userIndex;
        const DB_INFO& r = m_state.User(m_index).DBInfo;
        m_source->setText(FromField(r.DataSourceName));
        m_table->setText(FromField(r.TableName));
        m_certi->setChecked(r.NeedCerti != 0);
        m_user->setText(FromField(r.UserName));
        SetPassword(m_password, r.Password, sizeof r.Password);
        m_save->setChecked(r.SavePassword != 0);
        QString handle = FromField(r.HandlePI);
        if (m_handle->findText(handle) < 0) {
            m_handle->addItem(handle);
        }
        m_handle->setCurrentText(handle);
        m_server->setText(FromField(r.DBServer));
        m_database->setText(FromField(r.DBDatabase));
        m_uid->setText(FromField(r.DBUID));
        SetPassword(m_pwd, r.DBPWD, sizeof r.DBPWD);
    }

private:
    int m_index = 0;
    QLineEdit *m_source, *m_table, *m_user, *m_password, *m_server, *m_database, *m_uid, *m_pwd;
    QCheckBox *m_certi, *m_save;
    QComboBox* m_handle;
};

} // namespace

SetupPage* MakeUsersPage(SheetState& s) { return new UsersPage(s); }
SetupPage* MakeLoginPage(SheetState& s) { return new LoginPage(s); }
SetupPage* MakeProxyPage(SheetState& s) { return new ProxyPage(s); }
SetupPage* MakeMailPage(SheetState& s) { return new MailPage(s); }
SetupPage* MakeDatabasePage(SheetState& s) { return new DatabasePage(s); }

} // namespace setupsheet
