#pragma once
// CConnManager: the printing program's link to the terminal's automation objects and its
// receipt link to the other desktops of the office. It finds or starts the terminal (its bus
// name, by bus activation), subscribes to its events, picks the session of address word 12
// to work through, types host commands into it and unlocks it once a reply is handled, and
// keeps the terminal's user name for the print log. Failed calls are shown with the
// terminal's error text. As receipt client it sends requests to the receipt server over
// WirePrint; as receipt server it keeps the requests of other desks waiting for their
// replies. UI thread only.

#include "TerminalEvents.h"

#include "platform/qt/Automation.h"

#include <cstdint>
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

    // Run modes of the receipt link.
    static constexpr int kStandAlone = 0, kReceiptClient = 1, kReceiptServer = 2;
    // Message kinds of the receipt link as they arrive (the reply's -1 travels as 0xFF).
    static constexpr int kRequestKind = 5, kReplyKind = -1;
    // The most requests of other desks a server keeps waiting; more are refused.
    static constexpr size_t kPendingLimit = 200;

    // `endProcess` runs when the terminal says it is closing; by default the process ends
    // at once with code 0. Reads the receipt link's settings; the run mode they give holds
    // until the program ends.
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

    // --- the receipt link between desktops ---
    // RUNMODE, RECEIPTSERVERIP and RECEIPTSERVERPORT of section RECEIPT again; a changed run
    // mode, address or port takes effect at the next start.
    void LoadSettings();
    // The run mode read at construction: 0 stand-alone, 1 receipt client, 2 receipt server.
    int GetRunMode() const { return m_linkMode; }
    // As client connects to the receipt server, as server listens for clients; stand-alone
    // makes no link. Once, on the thread of the frame's target, which the link reports to.
    void StartPrintLink();
    // A request as the server takes it: a 13-digit ticket number, optionally a comma and a
    // fare of the fare box's form.
    static bool IsReceiptRequest(const std::string& text);
    // Client: 1 sent, 0 not sent.
    int SendToServer(const std::string& request);
    // Server: one waiting request, "<queued request>|<slot>"; false when too many wait.
    bool AddPending(const std::string& entry);
    // Server: 1 when the reply went to the desk whose waiting request contains `key`, else 0
    // (no such request, or its desk has left the link).
    int ReplyToClient(const std::string& reply, const std::string& key);
    // Server: the error document to a desk whose request was refused.
    void RefuseRequest(int slot, const std::string& document);
    void ClearPending();
    std::vector<std::string> Pending() const;

private:
    struct PendingRequest {
        std::string entry;
        uint32_t serial = 0;  // the desk in the slot when it asked
    };
    int SendToClient(int slot, const std::string& text);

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

    int m_runMode = kStandAlone;
    int m_linkMode = kStandAlone;
    bool m_linkStarted = false;
    std::string m_serverAddress = "0";
    std::string m_serverPort = "0";
    std::vector<PendingRequest> m_pending;
};
