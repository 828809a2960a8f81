#pragma once
// CQxWebService: the terminal's client of the web-terminal service. Callers hand it command
// nodes (colorscreen/core/CommandNode.h); it keeps them in three locked queues (1 host
// commands, sign-in, structured requests and configuration; 2 order queries; 3 archives),
// each served by a worker thread started on demand that ends when its queue is empty. A
// worker posts its node's form to the endpoint of the node's type (CQXHttpClient), stores
// the reply in the node and posts the node to the main window (1246). It also tells whether
// a user signs in through the service (CheckServerHost), keeps the function rights of the
// sign-in and polls the order service for changed orders on the frame's timer 122.
// The frame hands the service a snapshot of its signed-in account (SetAccount) at each
// sign-in and switch; workers read only that snapshot. Every effect of an exchange on the
// frame reaches the main window posted: 1040, 1246, 1624, 1626, 1628 and kMsgServiceEffect.
// Queues, workers and posted messages hold shared nodes, so a purge of the node manager
// frees none in use. The UI thread queues, reads the flags and handles the messages.

#include "terminal/web/WebHost.h"

#include "terminal/colorscreen/core/CommandNode.h"

#include "platform/MessageTarget.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CQXHttpClient;

// The eleven function rights (types 1 to 11) of the signed-in user, as the service's sign-in
// grants them or the frame's fixed patterns set them. Read on the UI thread, parsed on a
// worker: each right is an atomic.
class QxFunctionSwitches {
public:
    static constexpr int kCount = 11;
    static void Set(const std::array<int, kCount>& values);
    // The right of `type` (1-11); 0 outside that range.
    static int Get(int type);
    // Each right becomes 1 when its code occurs anywhere in the sign-in reply, else 0; rights
    // 10 and 11 have no code and become 1.
    static void Parse(const std::string& loginReply);
};

// What the service knows of the frame's signed-in account, copied on the UI thread.
struct QxAccount {
    bool present = false;     // the frame has a signed-in (current) account
    std::string userName;     // exactly as the account holds it
    std::string password;     // the sign-in password, for a re-sign-in
    std::string serverName;   // the account's server of index ServerNo
    std::string firstServer;  // the first entry of the frame's server address list (host)
    int port = 0;             // the account's ServerPort
    WebProxy proxy;           // the account's proxy when its UseProxy is on
};

// Effects of an exchange on the frame, posted to the main window as kMsgServiceEffect with the
// effect in wParam.
enum QxServiceEffect : platform::WParam {
    kEffectConnected = 1,      // the frame's connected flag is set
    kEffectSignedIn = 2,       // mark the user slot signed in, user-switch timer, user index,
                               // per-session texts, signed in through the service
    kEffectStartOrderPoll = 3, // timer 122 every lParam milliseconds
    kEffectStopOrderPoll = 4,  // kill timer 122
    kEffectFirstLogin = 5,     // timer 123 in 500 ms
    kEffectTitle = 6,          // lParam a message block: the frame's new title text (GBK)
    kEffectGiveUp = 7,         // the side bar's remembered tab, then string 415 in a box
    kEffectHideConnecting = 8, // hide the connection dialog
    kEffectEndBrowserSession = 9,  // the shared browser profile's session cookies end
};

class CQxWebService {
public:
    // Messages to the main window.
    static constexpr uint32_t kMsgLinkStatus = 1040;
    static constexpr uint32_t kMsgRequestDone = 1246;    // lParam a node (PostCommandNode)
    static constexpr uint32_t kMsgSignInFailure = 1626;  // lParam a message block, the text
    static constexpr uint32_t kMsgServiceStopped = 1628;
    static constexpr uint32_t kMsgServiceEffect = platform::WM_USER + 0x746;
    // Main-frame timers.
    static constexpr int kTimerOrderPoll = 122;
    static constexpr int kTimerFirstLogin = 123;
    static constexpr int kFirstLoginDelayMs = 500;
    static constexpr int kDefaultPollIntervalMs = 300000;
    // Statuses of the last request.
    enum Status : int { kStatusReplied = 1, kStatusSending = 2, kStatusTransportFailure = 3, kStatusHttpError = 4 };
    // A worker that does not end within this bound at shutdown is left to end by itself.
    static constexpr int kJoinBoundMs = 3000;

    static CQxWebService* GetInstance();

    CQxWebService(const CQxWebService&) = delete;
    CQxWebService& operator=(const CQxWebService&) = delete;

    // --- the account ---
    // Where CheckServerHost reads the frame's account (UI thread); none: no account.
    using AccountSource = std::function<QxAccount()>;
    void SetAccountSource(AccountSource source);
    // The snapshot the workers use; also tells the node layer the user name.
    void SetAccount(const QxAccount& account);
    QxAccount Account() const;

    // True when `userName` is the signed-in account's user and its server is the built-in
    // service host (kind 1) or the [QXHttpServer] Url host in any letter case (kind 0);
    // otherwise false and kind -1. The kind goes to the node layer too.
    bool CheckServerHost(const std::string& userName) const;
    int GetServerKind() const { return m_serverKind.load(); }
    void SetServerKind(int kind) const;

    // The right of `type` (QxFunctionSwitches::Get).
    int IsFunctionEnabled(int type) const;

    // --- flags ---
    void SetLoggedIn(bool on) { m_loggedIn = on; }
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    // Ready for commands: a sign-in listed the user's functions; cleared when the link drops.
    void SetReady(bool on) { m_ready = on; }
    bool IsReady() const { return m_ready.load(); }
    // The first-login flag: while set, a sign-in starts timer 123.
    void SetReLogin(bool on) { m_reLogin = on; }
    bool NeedsReLogin() const { return m_reLogin.load(); }
    void SetBusy(int busy) { m_busy = busy; }
    int GetBusy() const { return m_busy.load(); }
    void SetStatus(int status) { m_status = status; }
    int GetStatus() const { return m_status.load(); }
    void SetRedirect(bool on) { m_redirect = on; }
    bool IsRedirect() const { return m_redirect.load(); }

    // --- requests ---
    // Queues by type (3, 4: queue 2; 7, 8: queue 3; others queue 1) and starts the workers of
    // queues 1 and 2 when they have work. Nothing for a null node.
    void QueueCommand(const std::shared_ptr<colorscreen::CommandNode>& node);
    // While ready: a type-3 node "bookDate=from@to&currentPage=..&numPerPage=..[&bookType=out]".
    void QueryOrderList(const std::string& from, const std::string& to, int page, int perPage, bool outward);
    // While ready: a type-4 node "updateTime=from@to".
    void QueryUpdatedOrders(const std::string& from, const std::string& to);
    // A type-7 node "name=..&phoneNumber=.." (GBK values as form-coded UTF-8); queue 3's worker starts.
    void QueryArchives(const std::string& name, const std::string& phoneNumber);
    // A type-8 node "queryArchives".
    void QueryAllArchives();

    // Timer 122: the orders changed in the last 300 seconds of local time.
    void OnOrderQueryTimer();
    // Reads [QueryOrderTime] Interval of "Kavlo3.ini" (default 300000) and has the frame set
    // timer 122 with it; Stop has it killed.
    void StartOrderQueryTimer();
    void StopOrderQueryTimer();
    int PollInterval() const { return m_pollInterval.load(); }

    // Empties the three queues (the nodes stay with the node manager).
    void ClearQueues();
    // ClearQueues, the running exchanges cancelled, each worker joined within kJoinBoundMs,
    // then 1628. Later requests run again.
    void Shutdown();

    // --- queue operations (queue 1, 2 or 3; any other number is queue 2) ---
    void PushBack(const std::shared_ptr<colorscreen::CommandNode>& node, int queue);
    void PushFront(const std::shared_ptr<colorscreen::CommandNode>& node, int queue);
    void PopFront(int queue);
    // Takes the node off the queue where it stands first; the first node when it is not there.
    void RemoveNode(const colorscreen::CommandNode* node, int queue);
    std::shared_ptr<colorscreen::CommandNode> PeekFront(int queue);
    std::shared_ptr<colorscreen::CommandNode> TakeFrontValid(int queue);
    bool IsQueueEmpty(int queue) const;
    size_t QueueSize(int queue) const;
    // `first` then `second` at the front of the queue of the kind (2, 3, else 1), then the
    // worker of the first queue with work starts.
    void Requeue(int queueKind, const std::shared_ptr<colorscreen::CommandNode>& first,
                 const std::shared_ptr<colorscreen::CommandNode>& second);
    bool IsWorkerRunning(int queue) const;
    // A node the service made itself on a worker (a re-sign-in, the availability node of a
    // redirect): queued like a live one while the service holds it in a queue.
    std::shared_ptr<colorscreen::CommandNode> MakeOwnNode(const std::string& command, int type);

    static bool IsValidRequest(const colorscreen::CommandNode* node);
    static bool IsDataRequestType(int type);
    // The URL and body a worker of `queue` sends for the node; an empty URL drops it.
    void BuildRequest(const colorscreen::CommandNode& node, int queue, std::string* url, std::string* body);

    // Status 1, the reply in the node, the frame's title rebuilt (posted).
    void StoreReply(colorscreen::CommandNode& node, const std::string& reply);
    // 1246 with the node to the main window.
    void PostRequestDone(const std::shared_ptr<colorscreen::CommandNode>& node) const;
    // "http://host:port" of the endpoints.
    std::string GetServiceBaseUrl() const;
    // The frame's title text: caption " -" first server and the application's proxy.
    std::string TitleText() const;

    // The JSESSIONID value of the last reply that carried one; empty: none.
    std::string GetSessionCookie() const;
    std::string GetCookieAddress() const;
    // From a Set-Cookie header: the value of a JSESSIONID before the first ";" (name in any
    // case, value as sent); other headers change nothing.
    void StoreSessionCookie(const std::string& host, int port, const std::string& setCookie);

    // The no-auth counter shared by the workers.
    int AddNoAuth();
    void ResetNoAuth();
    int NoAuthCount() const;

    // Posts to the main window (none: dropped).
    void PostToFrame(uint32_t message, platform::WParam wParam, platform::LParam lParam, bool block = false) const;
    void PostEffect(QxServiceEffect effect, platform::LParam lParam = 0) const;
    void PostText(uint32_t message, const std::string& text) const;

    // --- code checks ---
    // 2 for a digit, 1 for a letter, 3 otherwise.
    static int CharClass(char c);
    // The characters from `from` to `to` - 1 (at least the one at `from`) have the class.
    static bool IsCharClassRun(const std::string& text, int from, int to, int charClass);
    // At least a+b+c+d characters; [0,a) of one class, [a,a+b) of one class, the character at
    // a+b+c-1 in `allowed`, [a+b+c, a+b+c+d) of one class.
    static bool MatchesCodePattern(const std::string& text, int a, int b, int c, int d, const std::string& allowed);

    // Forgets queues, flags, account, cookie and rights (tests run many cases in one process).
    void ResetForTests();
    // For tests of callers: an account source whose user `userName` signs in on the built-in
    // service host (empty: no account).
    static void SetServiceUserForTests(const std::string& userName);

private:
    CQxWebService();
    ~CQxWebService() = default;

    struct Queue {
        mutable std::mutex lock;
        std::deque<std::shared_ptr<colorscreen::CommandNode>> nodes;
    };
    Queue& QueueOf(int queue);
    const Queue& QueueOf(int queue) const;
    static int Index(int queue);
    void StartWorker(int queue);
    void WorkerLoop(int queue);
    bool Admits(const colorscreen::CommandNode* node, int queue) const;

    std::array<Queue, 3> m_queues;
    std::array<std::mutex, 3> m_workerLocks;
    std::mutex m_startLock;  // starts and joins of the worker threads
    std::array<std::thread, 3> m_threads;
    std::array<std::atomic<bool>, 3> m_running{};
    std::unique_ptr<CQXHttpClient> m_http;

    std::atomic<int> m_busy{0};
    std::atomic<int> m_status{0};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_reLogin{true};
    std::atomic<bool> m_redirect{false};
    mutable std::atomic<int> m_serverKind{-1};
    std::atomic<int> m_pollInterval{kDefaultPollIntervalMs};

    mutable std::mutex m_accountLock;
    AccountSource m_accountSource;
    QxAccount m_account;

    mutable std::mutex m_cookieLock;
    std::string m_cookie;
    std::string m_cookieAddress;

    mutable std::mutex m_ownLock;
    std::deque<std::weak_ptr<colorscreen::CommandNode>> m_own;

    mutable std::mutex m_noAuthLock;
    int m_noAuth = 0;
};

// The service with no queues, flags, account or cookie, every right 1 (tests).
void ResetQxWebServiceForTests();
