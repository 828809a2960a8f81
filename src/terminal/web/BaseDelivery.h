#pragma once
// CBaseDelivery: the common base of the terminal's small web-service clients. A delivery runs
// one HTTP(S) request on a worker thread of its own (StartThread): it loads its proxy, lets
// the concrete class build URL and body (PrepareRequest), sends them through its embedded
// DeliveryHttpClient and lets the concrete class read the reply (OnReply). Results reach the
// notify window as messages: each class posts its own on success; a failed request sends
// 1227. The delivery mutex serialises the requests of one delivery; different deliveries run
// side by side. URL, body, options and notify window are set on the UI thread before a start.
// Every delivery is registered while it lives, so that the program's exit can cancel what
// runs and join the workers before the deliveries go.

#include "platform/HttpClient.h"
#include "terminal/web/WebHost.h"
#include "platform/MessageTarget.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class CBaseDelivery;

// The delivery's own proxy record.
struct DeliveryProxyInfo {
    std::string host;
    int port = 0;
    int auth = 0;  // non-zero: user name and password go to the proxy
    std::string user;
    std::string password;
};

// The HTTP client of one delivery: every request a fresh connection with connect time-out
// 5 s, two connect retries 1 s apart and a stall limit of 5 s.
class DeliveryHttpClient {
public:
    void SetOwner(CBaseDelivery* owner) { m_owner = owner; }
    void SetProxy(int use, int kind, const std::string& host, int port, int auth, const std::string& user,
                  const std::string& password);
    void SetPostMode(bool post) { m_post = post; }
    bool GetPostMode() const { return m_post; }
    void SetAddHeaders(int add) { m_addHeaders = add; }
    int GetAddHeaders() const { return m_addHeaders; }
    void SetUtf8Request(bool on) { m_utf8Request = on; }
    void SetUtf8Reply(bool on) { m_utf8Reply = on; }
    // A PEM bundle of authorities trusted in place of the system's.
    void SetCaFile(const std::string& path) { m_caFile = path; }

    // 1 with the reply in `reply` for status 200; 0 otherwise (reply untouched). A network
    // error also posts "BaseDelivery Post Error 3<digits> : <text>" to the main window's log.
    int Post(const std::string& url, const std::string& form, std::string* reply);
    // Any thread: the running request ends at once, and so does every later one.
    void Cancel() const { m_client.Cancel(); }

private:
    void ApplySessionOptions(platform::HttpClient& client) const;
    void ChooseProxy();

    platform::HttpClient m_client;  // holds the cancel flag
    WebProxy m_proxy;  // the password opened
    int m_addHeaders = 0;
    bool m_post = false;
    bool m_utf8Request = false;
    bool m_utf8Reply = false;
    std::string m_caFile;
    CBaseDelivery* m_owner = nullptr;
};

class CBaseDelivery {
public:
    // Message sent (wParam 0, lParam 0) when a run's request fails.
    static constexpr uint32_t kMessageRequestFailed = 1227;

    CBaseDelivery();
    // Cancels a running request and joins the worker.
    virtual ~CBaseDelivery();
    CBaseDelivery(const CBaseDelivery&) = delete;
    CBaseDelivery& operator=(const CBaseDelivery&) = delete;

    virtual bool Post();
    // Builds URL, body and request options; the base builds nothing.
    virtual bool PrepareRequest() { return true; }
    // Reads the reply and posts the result message; the base does nothing.
    virtual bool OnReply() { return true; }
    // The base turns the own proxy off.
    virtual void LoadProxySetting();

    void SetUrl(const std::string& url);
    std::string GetUrl() const;
    void SetFormData(const std::string& form);
    std::string GetFormData() const;
    void SetReply(const std::string& reply);
    std::string GetReply() const;
    void SetNotifyWnd(platform::TargetId target) { m_notifyWnd = target; }
    platform::TargetId GetNotifyWnd() const { return m_notifyWnd; }
    void SetPostMode(bool post) { m_http.SetPostMode(post); }
    void SetAddHeaders(int add) { m_http.SetAddHeaders(add); }
    void SetUtf8Request(bool on) { m_http.SetUtf8Request(on); }
    void SetUtf8Reply(bool on) { m_http.SetUtf8Reply(on); }
    DeliveryHttpClient& HttpClient() { return m_http; }

    // Starts the worker running Run, unless a run is in progress.
    void StartThread();
    bool IsRunning() const { return m_running.load(); }
    // Cancels the running request and waits for the worker (messages the worker sends to
    // this thread meanwhile are handled).
    void StopAndJoin();
    // StopAndJoin for every delivery alive (the program's exit).
    static void StopAll();

    void PostNotify(uint32_t message, platform::WParam wParam, platform::LParam lParam) const;
    void SendNotify(uint32_t message, platform::WParam wParam, platform::LParam lParam) const;

    // A request on the caller's thread: the reply, empty for an empty URL or a failure. The
    // delivery's own reply stays as it is.
    std::string PostForm(const std::string& url, const std::string& form);

    // The current account's proxy when it has one switched on, else [HttpProxy] of
    // "Kavlo3.ini" when its "Proxy" is exactly "YES".
    void LoadProxyFromSettings();
    bool UsesOwnProxy() const { return m_ownProxy != 0; }
    const DeliveryProxyInfo& OwnProxy() const { return m_proxy; }

    // In place: "\r" becomes "\r\n", 0x1E the screen's start-of-entry mark 0x10, the full-width
    // brackets "[" and "]", the full-width parentheses "( " and " )". GBK text.
    static void NormalizeReplyText(std::string& text);
    // Under 23 lines (split at "\r\n"): `out` gets the text as it is, false. Otherwise the
    // first 22 lines, each cut to 80 bytes (never inside a double-byte character) and ended
    // with "\r\n", true.
    static bool CutToScreen(const char* text, std::string* out);

protected:
    void Run();

    int m_ownProxy = 0;
    DeliveryProxyInfo m_proxy;

private:
    DeliveryHttpClient m_http;
    platform::TargetId m_notifyWnd = platform::kNoTarget;
    std::mutex m_deliveryMutex;
    mutable std::mutex m_textMutex;  // URL, body and reply between the UI thread and the worker
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::string m_url;
    std::string m_formData;
    std::string m_reply;
};
