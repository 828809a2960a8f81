#pragma once
// CLoginIEDlg: the web login page the token server redirects to, in a browser view filling
// dialog template 287. The page ends the login by calling window.external.LoginSucc(text)
// (also reachable as window.kavlo.external.LoginSucc); the dialog then keeps the text and
// ends with OK. Only a page of the login origin (the token server's) is heard: a call from
// any other page is logged and ignored. Closing the dialog is Cancel. When shown, it sets the
// process's proxy for web requests from the settings (UseProxy of the terminal record and
// the proxy record), then opens the address. Runs modally on the UI thread, on the caller's stack.

#include "settings/SetupStore.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class QNetworkProxy;
class QShowEvent;
namespace platform {
class BrowserView;
}

class CLoginIEDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 287;
    static constexpr int kBrowserId = 1045;

    explicit CLoginIEDlg(QWidget* parent = nullptr);
    ~CLoginIEDlg() override;

    // The page to open; its origin is the login origin unless SetLoginOrigin names another.
    void SetUrl(const QString& url);
    void SetLoginOrigin(const QUrl& origin);
    // Applied when the dialog is shown; without a call the proxy is left as it is.
    void SetProxy(const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy);
    // Where refused LoginSucc calls are told (the connection log); none set: stderr.
    void SetLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

    // The text the page handed back; empty until LoginSucc.
    const QString& Result() const { return m_result; }
    platform::BrowserView* Browser() const { return m_browser; }

    // Keeps `text` as the result and ends the dialog with OK, when the page showing is one of
    // the login origin.
    void OnLoginSucc(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyProxy() const;

    platform::BrowserView* m_browser = nullptr;
    QString m_url;
    QUrl m_loginOrigin;
    QString m_result;
    bool m_proxyGiven = false;
    bool m_navigated = false;
    MUL_KAVLO_INFO m_terminal{};
    PROXY_INFO m_proxy{};
    std::function<void(const std::string&)> m_log;
};

// The page's window.external: what its script calls reaches the dialog.
class CLoginExternal : public QObject {
    Q_OBJECT
public:
    explicit CLoginExternal(CLoginIEDlg& dialog) : QObject(&dialog), m_dialog(dialog) {}
    Q_INVOKABLE void LoginSucc(const QString& text) { m_dialog.OnLoginSucc(text); }

private:
    CLoginIEDlg& m_dialog;
};

// The proxy CLoginIEDlg gives the process: none unless UseProxy; SOCKS5 for proxy type 0, an
// HTTP proxy otherwise, on ServerPort[1] for type 1 and ServerPort[0] for any other; the
// proxy user and password only when NeedCerti is set.
QNetworkProxy LoginProxyFor(const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy);
