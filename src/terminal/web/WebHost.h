#pragma once
// WebHost: what the web-service clients ask of the terminal program (the application object
// implements it): the connection flag, the current user with its ids, the proxies of the
// settings and the main window that takes log lines. Also the shared pieces of their error
// reports. The clients call the host from their worker threads, so an implementation answers
// from any thread.

#include "platform/MessageTarget.h"

#include <string>

// A proxy for the web requests; `use` false: direct.
struct WebProxy {
    bool use = false;
    int kind = 0;  // the settings' proxy type, informational: every proxy is an HTTP proxy
    std::string host;
    int port = 0;
    bool auth = false;  // send user and password to the proxy
    std::string user;
    std::string password;
};

class WebHost {
public:
    virtual ~WebHost() = default;
    // The host link or the web-terminal service reported a successful connection.
    virtual bool IsConnected() const = 0;
    // The user name of the application's current settings (GBK).
    virtual std::string CurrentUserName() const = 0;
    // The user id and office id of the main frame's current user account.
    virtual std::string CurrentUserId() const = 0;
    virtual std::string CurrentOfficeId() const = 0;
    // The current account's proxy when its UseProxy is on: its proxy name, the port of its
    // type (first for 0, second for 1, else 0), its NeedCerti, user and password.
    virtual WebProxy AccountProxy() const = 0;
    // The application's proxy record, `use` from the application's use-proxy switch.
    virtual WebProxy ApplicationProxy() const = 0;
    // The main window; kNoTarget when there is none.
    virtual platform::TargetId MainWindow() const = 0;
};

// The process-wide host (the application sets it while it lives; null: none).
void SetWebHost(WebHost* host);
WebHost* GetWebHost();

// Message 1624 to the main window: a log line for the connection log, lParam a message block
// with the NUL-terminated text that the receiver frees.
constexpr uint32_t kMessageLogLine = 1624;
void PostLogLine(const WebHost* host, const std::string& text);

// A stored secret as it is, or opened when it was sealed for this user
// (platform/DataProtection.h); empty when it was sealed and cannot be opened.
std::string OpenStoredSecret(const std::string& stored);

// "3" and the last four decimal digits of a network error number (fewer digits: all of them).
std::string NetworkErrorCode(int errorNumber);
// The error's own text, or string 14 of the language library when it has none.
std::string NetworkErrorText(const std::string& text);
