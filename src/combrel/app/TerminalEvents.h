#pragma once
// The printing program's sinks of the terminal's events and its holder of one terminal
// session. The sinks only post to the frame: StatusChange becomes 1025 (lParam the word),
// a session's reply of address word 12 becomes 1026 (wParam the session's position, lParam
// an owned copy of the text that the handler frees). Signals count only from the terminal's
// current owner of its bus name. UI thread only.

#include "platform/MessageTarget.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <string>

namespace platform {
class AutomationClient;
}

namespace terminal_link {
constexpr const char* kApplicationPath = "/Application";
constexpr const char* kApplicationInterface = "Kavlo3.IApplication";
constexpr const char* kSessionsInterface = "Kavlo3.ISessions";
constexpr const char* kSessionInterface = "Kavlo3.ISession";
constexpr const char* kMainFramePath = "/MainFrame";
constexpr const char* kMainFrameInterface = "Kavlo3.IMainFrame";
constexpr uint32_t kMsgStatus = platform::WM_USER + 1;
constexpr uint32_t kMsgReply = platform::WM_USER + 2;
// The first address word of the sessions the program works through.
constexpr int kReceiptSessionWord = 12;
} // namespace terminal_link

// The Application events: StatusChange to the frame, ReceiveCurConf ignored.
class CAppEvents {
public:
    CAppEvents(platform::AutomationClient& client, platform::TargetId frame);
    ~CAppEvents();
    CAppEvents(const CAppEvents&) = delete;
    CAppEvents& operator=(const CAppEvents&) = delete;

    void OnStatusChange(const QVariantList& args);
    void OnReceiveCurConf(const QVariantList& args);

private:
    platform::AutomationClient& m_client;
    platform::TargetId m_frame;
    int m_statusId = 0;
    int m_confId = 0;
};

// One session's events: CPReceive of its own object path.
class CSessionEvent {
public:
    CSessionEvent(platform::AutomationClient& client, platform::TargetId frame);
    ~CSessionEvent();
    CSessionEvent(const CSessionEvent&) = delete;
    CSessionEvent& operator=(const CSessionEvent&) = delete;

    long index = -1;

    bool Listen(const QString& path);
    void Stop();
    void OnReceive(const QVariantList& args);

private:
    platform::AutomationClient& m_client;
    platform::TargetId m_frame;
    int m_id = 0;
};

// One terminal session, its sink and its subscription.
class CSession {
public:
    CSession(platform::AutomationClient& client, platform::TargetId frame);
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    long index = -1;
    QString session;  // the session's object path; empty until it is known
    std::unique_ptr<CSessionEvent> events;
    bool cookie = false;  // subscribed

    void SetIndex() { events->index = index; }
    // A failed call shows its text and gives false.
    bool Advise();
    bool Unadvise();

private:
    platform::AutomationClient& m_client;
};
