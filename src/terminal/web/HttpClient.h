#pragma once
// CHttpClient: the terminal's plain HTTP(S) client for form posts to web services (the
// token server of the sign-in; the statistics client derives from it). Every request opens
// its own connection and closes it before it returns. TLS follows the URL's scheme, with the
// server's certificate and name checked; a plain request follows no redirect, a TLS one only
// to https. Post reports its failures in the connection log and in a box. One thread at a
// time; a call blocks it until the reply is read or a time-out ends the request.
// Also the update checks' long-lived session: InitUpdateSession, HttpGetText,
// CloseUpdateSession.

#include "platform/HttpClient.h"
#include "terminal/web/WebHost.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

// Every proxy of the settings is an HTTP proxy at host:port (its kind is informational); the
// user and password go to it only when it asks for them. `proxy.password` is the opened one.
void ApplyWebProxy(platform::HttpClient& client, const WebProxy& proxy);

class CHttpClient {
public:
    CHttpClient();
    virtual ~CHttpClient() = default;

    // kind is kept, not used: every proxy is an HTTP proxy at host:port. With `auth` the
    // user and password go to the proxy (never into a URL or a log).
    void SetProxy(bool useProxy, int proxyKind, const std::string& host, int port, bool proxyAuth,
                  const std::string& user, const std::string& password);
    // Where Post's error lines go (default: message 1624 to the host's main window) and the
    // owner of its boxes.
    void SetLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }
    void SetBoxOwner(QWidget* owner) { m_boxOwner = owner; }
    // A PEM bundle of authorities trusted in place of the system's.
    void SetCaFile(const std::string& path) { m_caFile = path; }

    // POSTs `formData` (sent as it is) as application/x-www-form-urlencoded; the reply body,
    // also for a status of 400 or more (reported as "KRN Post Error : 30<status>"). A network
    // error is reported as "KRN Post Error 3<digits> : <text>" and gives what had arrived.
    std::string Post(const std::string& url, const std::string& formData);
    // A GET without headers or body; reports nothing.
    std::string Get(const std::string& url);

    // Ends a running request at once (any thread), and every later one.
    void Cancel() { m_client.Cancel(); }
    // Requests run again after a Cancel.
    void ResetCancel() { m_client.ResetCancel(); }

protected:
    // A client with this object's proxy, CA file and the redirect rule.
    platform::HttpClient MakeClient() const;
    void Report(const std::string& text);

    platform::HttpClient m_client;  // carries the cancel flag to each request's client

private:
    WebProxy m_proxy;
    std::string m_caFile;
    std::function<void(const std::string&)> m_log;
    QWidget* m_boxOwner = nullptr;
};

// The update checks' session: agent "brimquell-kavlo-update", connect time-out 5 s, a
// request that receives nothing for 10 s ends.
using UpdateSession = std::unique_ptr<platform::HttpSession>;
void InitUpdateSession(UpdateSession& session);
// Appends the whole body of `url` (bytes as they are, NULs too) to `out` when the status is
// 200. FALSE for another status (out unchanged) or a network error (out keeps what arrived
// after a 200).
bool HttpGetText(UpdateSession& session, const std::string& url, std::string& out);
void CloseUpdateSession(UpdateSession& session);
