#pragma once
// CConnManager: the printing program's link to the terminal's automation objects. It finds
// or starts the terminal (its bus name, by bus activation), subscribes to its events, picks
// the session of address word 12 to work through, types host commands into it and unlocks
// it once a reply is handled, and keeps the terminal's user name for the print log.
// Failed calls are shown with the terminal's error text. UI thread only.

#include "TerminalEvents.h"

#include "platform/qt/Automation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CConnManager {
public:
    static constexpr const char* kTerminalName = "Kavlo3.Application";
    // How long an activated terminal may take to hold its name.
    static constexpr int kActivationTimeoutMs = 10000;
    // Texts of the Connect call.
    static constexpr const char* kConnectFiller = "*";

    // `endProcess` runs when the terminal says it is closing; by default the process ends
    // at once with code 0.
    explicit CConnManager(QDBusConnection bus = QDBusConnection::sessionBus(),
                          std::function<void()> endProcess = {});
    ~CConnManager();
    CConnManager(const CConnManager&) = delete;
    CConnManager& operator=(const CConnManager&) = delete;

    // Where the sinks post (the frame's message target).
    void SetFrame(platform::TargetId frame) { m_frame = frame; }

    // 0 attached, -1 the event subscription failed, -2 the terminal's host link is not up,
    // -3 a failed call (its text shown).
    int AttachTerminal();
    void DetachTerminal();
    // 1 when a current session is ready, else 0.
    int OnStatusChange(uint32_t word);
    // False when a failed call detached everything.
    bool AttachSession(std::unique_ptr<CSession> session);
    void DetachSessions();
    // 1 sent, 0 not sent.
    int SendHostCommand(const std::string& command);
    void ReleaseSession();

    int IsAttached() const { return m_attached; }
    void SetAttached(int attached) { m_attached = attached; }
    int IsBusy() const { return m_busy; }
    void SetBusy(int busy) { m_busy = busy; }
    std::string GetUserName() const { return m_userName; }
    CSession* GetCurrentSession() const { return m_currentSession; }
    long GetCurrentSessionIndex() const { return m_currentIndex; }
    const std::vector<std::unique_ptr<CSession>>& Sessions() const { return m_sessions; }
    bool HoldsApplication() const { return m_application; }
    platform::AutomationClient& Client() { return m_client; }

private:
    // A failed session call: its text and the restart hint, then everything is dropped.
    void SessionCallFailed(const platform::AutomationReply& reply);
    void ReleaseApplication();
    platform::AutomationReply CallApplication(const char* method, const QVariantList& args = {});

    platform::AutomationClient m_client;
    std::function<void()> m_endProcess;
    platform::TargetId m_frame = platform::kNoTarget;

    int m_attached = 0;
    std::string m_userName;
    bool m_eventCookie = false;
    std::vector<std::unique_ptr<CSession>> m_sessions;
    CSession* m_currentSession = nullptr;
    long m_currentIndex = 0;
    int m_busy = 0;
    QString m_sessionsObject;
    std::unique_ptr<CAppEvents> m_appEvents;
    bool m_application = false;
};
