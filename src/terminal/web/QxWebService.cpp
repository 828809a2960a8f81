/*
 * Feeds requests to the web service through three queues, each drained by a worker thread that
 * starts on demand and ends when its queue is empty. A request enters as a command node, is
 * admitted and routed by its type, then becomes a URL and form that the HTTP client exchanges
 * before the next node of that queue goes out. Replies, titles and timer requests reach the main
 * window as posted messages, not as direct calls. Account, cookie, queues and counters have
 * separate locks, since workers and callers share them. An account must be present before anything
 * is sent; until then a worker ends and leaves its node queued.
 */
#include "terminal/web/QxWebService.h"

#include "terminal/web/QxHttpClient.h"

#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/WebClock.h"
#include "terminal/colorscreen/core/WebLoginForm.h"
#include "terminal/common/Deployment.h"
#include "terminal/common/MainIniFile.h"

#include "platform/HttpClient.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

using colorscreen::CommandNode;
using colorscreen::CommandNodeManager;

namespace {

// Starts and ends with a slash because the base URL ends in the port number and the paths in
// BuildRequest start without one.
constexpr const char* kApiPath = "/zavivorizaza/api/";
constexpr uint32_t kCaptionString = 0xE000;
// The window of the order poll, whatever the timer's interval.
constexpr int64_t kPollWindowSeconds = 300;
// Nodes the service made itself are remembered up to this many.
constexpr size_t kMaxOwnNodes = 64;

// Slot i holds the switch of function type i + 1. All start at 1, so functions count as enabled
// until Set or Parse changes them.
std::array<std::atomic<int>, QxFunctionSwitches::kCount> g_switches{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The codes of rights 1 to 11 in a sign-in reply; 10 and 11 have none.
constexpr std::array<const char*, QxFunctionSwitches::kCount> kRightCodes = {
    "1029", "1030", "1031", "1032", "1033", "1034", "1035", "1003", "emd/test", "", ""};

// Gives local time, not UTC. localtime_r fills the caller's own struct, so threads formatting at
// the same time don't overwrite each other as they could with localtime.
std::string LocalTimeText(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Changes the first occurrence only and leaves the text alone when there is none, so each
// placeholder in a template needs its own call.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

} // namespace

// --- QxFunctionSwitches ---

void QxFunctionSwitches::Set(const std::array<int, kCount>& values)
{
    // Each switch is atomic by itself but the set is not: a reader running alongside can see some
    // new values next to old ones.
    for (int i = 0; i < kCount; ++i)
        g_switches[i] = values[i];
}

// Types count from 1, so type 1 reads slot 0 and type 11 reads slot 10. Type 0, 12 or a negative
// number gives 0, the same answer as a disabled function.
int QxFunctionSwitches::Get(int type) { return type >= 1 && type <= kCount ? g_switches[type - 1].load() : 0; }

// Looks for each code as plain text anywhere in the reply, without parsing its structure. The
// result replaces the former switches: a listed code that is absent from this reply turns its
// function off, even if an earlier sign-in had turned it on.
void QxFunctionSwitches::Parse(const std::string& loginReply)
{
    for (int i = 0; i < kCount; ++i)
        g_switches[i] = loginReply.find(kRightCodes[i]) != std::string::npos ? 1 : 0;
}

// --- CQxWebService ---

CQxWebService* CQxWebService::GetInstance()
{
    // Never deleted: workers may still end after static destruction begins.
    static CQxWebService* service = new CQxWebService();
    return service;
}

CQxWebService::CQxWebService() : m_http(std::make_unique<CQXHttpClient>(*this)) {}

void CQxWebService::SetAccountSource(AccountSource source)
{
    std::lock_guard lock(m_accountLock);
    m_accountSource = std::move(source);
}

void CQxWebService::SetAccount(const QxAccount& account)
{
    {
        std::lock_guard lock(m_accountLock);
        m_account = account;
    }
    // Called after the lock is released, so no outside code runs while the account is held. An
    // account that isn't present clears the published name.
    colorscreen::SetCurrentAccountUserName(account.present ? account.userName : std::string());
}

// Returns a copy, so a caller sees one consistent account even if SetAccount runs while it is
// being used.
QxAccount CQxWebService::Account() const
{
    std::lock_guard lock(m_accountLock);
    return m_account;
}

void CQxWebService::SetServerKind(int kind) const
{
    m_serverKind = kind;
    colorscreen::SetWebServerKind(kind);
}

// Classifies the server by the account the source supplies, not by the one SetAccount stored. The
// deployment host must match exactly and is tried first; the configured host matches in any letter
// case. A missing source, an absent account or a different user name gives the unknown kind, which
// is stored as well before false is returned.
bool CQxWebService::CheckServerHost(const std::string& userName) const
{
    const std::string configured = colorscreen::ReadWebServerHost();
    AccountSource source;
    {
        std::lock_guard lock(m_accountLock);
        // The source is copied here and called after unlocking, so it may itself use the account
        // methods without waiting on this lock.
        source = m_accountSource;
    }
    const QxAccount account = source ? source() : QxAccount{};
    int kind = colorscreen::kServerKindUnknown;
    if (account.present && userName == account.userName) {
        if (account.serverName == deployment::WebServiceHost())
            kind = colorscreen::kServerKindDefaultHost;
        else if (!configured.empty() && strcasecmp(account.serverName.c_str(), configured.c_str()) == 0)
            kind = colorscreen::kServerKindConfiguredHost;
    }
    SetServerKind(kind);
    return kind != colorscreen::kServerKindUnknown;
}

int CQxWebService::IsFunctionEnabled(int type) const { return QxFunctionSwitches::Get(type); }

// --- queues ---

int CQxWebService::Index(int queue) { return queue == 1 ? 0 : queue == 3 ? 2 : 1; }

// Queue numbers are 1 to 3, and any number other than 1 or 3 selects queue 2.
CQxWebService::Queue& CQxWebService::QueueOf(int queue) { return m_queues[Index(queue)]; }

const CQxWebService::Queue& CQxWebService::QueueOf(int queue) const { return m_queues[Index(queue)]; }

// Records the new node so that Admits accepts it although the node manager may not know it. The
// record doesn't own the node: the caller must keep the returned pointer or queue it, or the node
// is gone.
std::shared_ptr<CommandNode> CQxWebService::MakeOwnNode(const std::string& command, int type)
{
    std::shared_ptr<CommandNode> node = type == colorscreen::kNodeAvStructSwitch
                                            ? std::make_shared<colorscreen::AvCommandNode>(command)
                                            : std::make_shared<CommandNode>(command, type);
    std::lock_guard lock(m_ownLock);
    m_own.push_back(node);
    // Recording a 65th node drops the oldest record. That node stays alive if someone holds it,
    // but from then on it is admitted only through one of the other tests in Admits.
    while (m_own.size() > kMaxOwnNodes)
        m_own.pop_front();
    return node;
}

// A node may be queued if it is a sign-in for queue 1, is known to the manager, or was made by the
// service itself. The test runs on entry and again when the node reaches the front, because a node
// can lose its place in the manager while it waits.
bool CQxWebService::Admits(const CommandNode* node, int queue) const
{
    if (!node)
        return false;
    if (Index(queue) == 0 && node->GetType() == colorscreen::kNodeSignIn)
        return true;
    if (CommandNodeManager::Instance()->Contains(node))
        return true;
    std::lock_guard lock(m_ownLock);
    return std::any_of(m_own.begin(), m_own.end(), [node](const auto& own) { return own.lock().get() == node; });
}

// A refused node is dropped without any sign to the caller. Admission is tested before the queue
// lock is taken, so the manager's and the own-node checks never run inside it.
void CQxWebService::PushBack(const std::shared_ptr<CommandNode>& node, int queue)
{
    if (!Admits(node.get(), queue))
        return;
    Queue& q = QueueOf(queue);
    std::lock_guard lock(q.lock);
    q.nodes.push_back(node);
}

void CQxWebService::PushFront(const std::shared_ptr<CommandNode>& node, int queue)
{
    if (!Admits(node.get(), queue))
        return;
    Queue& q = QueueOf(queue);
    std::lock_guard lock(q.lock);
    q.nodes.push_front(node);
}

void CQxWebService::PopFront(int queue)
{
    Queue& q = QueueOf(queue);
    std::lock_guard lock(q.lock);
    if (!q.nodes.empty())
        q.nodes.pop_front();
}

// Searches by identity instead of popping the front, because PushFront may have put another node
// ahead while this one was being exchanged. Only the first match goes, so a node queued twice
// keeps its second entry.
void CQxWebService::RemoveNode(const CommandNode* node, int queue)
{
    Queue& q = QueueOf(queue);
    std::lock_guard lock(q.lock);
    if (q.nodes.empty())
        return;
    // A queue emptied meanwhile (ClearQueues) loses nothing else.
    auto it = std::find_if(q.nodes.begin(), q.nodes.end(), [node](const auto& held) { return held.get() == node; });
    if (it != q.nodes.end())
        q.nodes.erase(it);
}

// Returns the front node but leaves it queued; removal follows the exchange. Null means either an
// empty queue or a front node that was no longer admitted and has just been removed, so a caller
// must look again before taking the queue for empty.
std::shared_ptr<CommandNode> CQxWebService::TakeFrontValid(int queue)
{
    Queue& q = QueueOf(queue);
    std::shared_ptr<CommandNode> front;
    {
        std::lock_guard lock(q.lock);
        if (q.nodes.empty())
            return nullptr;
        // The shared pointer copied here keeps the node alive once the lock is released, even if
        // ClearQueues runs before it is examined.
        front = q.nodes.front();
    }
    if (Admits(front.get(), queue))
        return front;
    RemoveNode(front.get(), queue);
    return nullptr;
}

std::shared_ptr<CommandNode> CQxWebService::PeekFront(int queue)
{
    if (IsQueueEmpty(queue))
        return nullptr;
    return TakeFrontValid(queue);
}

bool CQxWebService::IsQueueEmpty(int queue) const { return QueueSize(queue) == 0; }

size_t CQxWebService::QueueSize(int queue) const
{
    const Queue& q = QueueOf(queue);
    std::lock_guard lock(q.lock);
    return q.nodes.size();
}

// The second node ends up ahead of the first: on a queue holding X, the result is second, first,
// X. This lets a node that must go out before a repeated request be passed as the second. An
// unknown kind means queue 1 here, whereas QueueOf would take it as queue 2.
void CQxWebService::Requeue(int queueKind, const std::shared_ptr<CommandNode>& first,
                            const std::shared_ptr<CommandNode>& second)
{
    if (!first)
        return;
    const int queue = queueKind == 2 ? 2 : queueKind == 3 ? 3 : 1;
    PushFront(first, queue);
    if (second)
        PushFront(second, queue);
    // Starts a worker for the lowest-numbered queue that holds anything, which need not be the one
    // just filled.
    for (int n = 1; n <= 3; ++n) {
        if (!IsQueueEmpty(n)) {
            StartWorker(n);
            break;
        }
    }
}

void CQxWebService::QueueCommand(const std::shared_ptr<CommandNode>& node)
{
    if (!node)
        return;
    const int type = node->GetType();
    // Order queries go to queue 2, archive queries to queue 3 and the rest to queue 1, so a slow
    // query doesn't hold up host entries. BuildRequest must accept the same pairs of type and
    // queue, or the request gets an empty URL.
    const int queue = type == colorscreen::kNodeOrderQuery || type == colorscreen::kNodeOrderQueryByUpdateTime ? 2
                      : type == colorscreen::kNodeArchiveQueryByName || type == colorscreen::kNodeArchiveQuery ? 3
                                                                                                              : 1;
    PushBack(node, queue);
    // All three queues are looked at, not just the one filled, because a worker that found no
    // account has left its nodes waiting and needs a new start.
    for (int n = 1; n <= 3; ++n)
        if (!IsQueueEmpty(n))
            StartWorker(n);
}

// --- workers ---

bool CQxWebService::IsWorkerRunning(int queue) const { return m_running[Index(queue)].load(); }

// Does nothing while the queue's worker runs. The start lock covers both the check and the
// creation, so two callers can't start two workers for one queue.
void CQxWebService::StartWorker(int queue)
{
    const int i = Index(queue);
    std::lock_guard lock(m_startLock);
    if (m_running[i].load())
        return;
    // Assigning to a std::thread that is still joinable terminates the program, so the old thread
    // is released first. A thread can't join itself, hence the separate case.
    if (m_threads[i].joinable()) {
        // The last worker has left its loop; it is on its way out.
        if (m_threads[i].get_id() == std::this_thread::get_id())
            m_threads[i].detach();
        else
            m_threads[i].join();
    }
    // Set before the thread exists; if the worker set it itself, a second call arriving first
    // would start another.
    m_running[i] = true;
    m_threads[i] = std::thread([this, queue] { WorkerLoop(queue); });
}

// Sends one node per round and ends on an empty queue, a missing account or an exception. Each of
// these exits clears the running flag, without which StartWorker would refuse to start the queue
// again.
void CQxWebService::WorkerLoop(int queue)
{
    const int i = Index(queue);
    for (;;) {
        {
            // Ending under the queue lock: a node pushed after this check finds the worker
            // not running and starts another.
            Queue& q = QueueOf(queue);
            std::lock_guard lock(q.lock);
            if (q.nodes.empty()) {
                m_running[i] = false;
                return;
            }
        }
        std::unique_lock round(m_workerLocks[i]);
        m_busy = 1;
        try {
            const std::shared_ptr<CommandNode> node = PeekFront(queue);
            // Such a node never reaches Execute, which normally takes nodes off the queue, so it
            // has to be removed here or the loop would meet it forever.
            if (node && !IsValidRequest(node.get())) {
                RemoveNode(node.get(), queue);
            } else if (node) {
                m_status = kStatusSending;
                if (!Account().present) {
                    // The request waits for the next start.
                    m_busy = 0;
                    m_running[i] = false;
                    return;
                }
                std::string url;
                std::string body;
                BuildRequest(*node, queue, &url, &body);
                // The loop relies on Execute to take the node off the queue, even when the URL is
                // empty; a node left at the front would be sent again in the next round.
                m_http->Execute(url, body, queue, node);
            }
        } catch (...) {
            // An exception leaving a thread function would terminate the program, so it ends this
            // worker instead. A node still queued is tried again at the next start.
            m_busy = 0;
            m_running[i] = false;
            return;
        }
        m_busy = 0;
    }
}

bool CQxWebService::IsValidRequest(const CommandNode* node) { return node && !node->GetCommand().empty(); }

// True for 1 and for 3 to 8; 2, 0 and 9 upwards give false.
bool CQxWebService::IsDataRequestType(int type)
{
    return type == 1 || (type >= 3 && type <= 8);
}

std::string CQxWebService::GetServiceBaseUrl() const
{
    // Host and port come from one copy, so they belong to the same account even if it is replaced
    // in between.
    const QxAccount account = Account();
    return "http://" + account.firstServer + ":" + std::to_string(account.port);
}

// Turns a node into URL and form by its type, provided that type is allowed on the queue. The
// node's command is the default form; some cases build a different body or send none.
void CQxWebService::BuildRequest(const CommandNode& node, int queue, std::string* url, std::string* body)
{
    const int n = Index(queue) + 1;
    const int type = node.GetType();
    const char* path = nullptr;
    std::string form = node.GetCommand();
    switch (type) {
    case colorscreen::kNodeHostEntry:
        if (n == 1) {
            path = "host/send";
            form = node.BuildRequestBody();
        }
        break;
    case colorscreen::kNodeSignIn:
        // exchange reads and clears the flag in one step, so a pending redirect applies to one
        // sign-in and the following one uses the normal path.
        if (m_redirect.exchange(false)) {
            path = "user/redirectLogin";
            form.clear();
        } else {
            path = "user/login";
        }
        break;
    case colorscreen::kNodeOrderQuery:
        if (n == 1 || n == 2)
            path = "order/queryOrderList";
        break;
    case colorscreen::kNodeOrderQueryByUpdateTime:
        if (n == 2)
            path = "order/queryOrderList";
        break;
    case colorscreen::kNodeAvStructSwitch:
        if (n == 1 || n == 3) {
            path = "host/setStructCmd";
            form = node.BuildRequestBody();
        }
        break;
    case colorscreen::kNodeItineraryConfig:
        if (n == 1) {
            path = "config/routelet";
            form.clear();
        }
        break;
    case colorscreen::kNodeArchiveQueryByName:
        if (n == 3)
            path = "routelet/editArchives";
        break;
    case colorscreen::kNodeArchiveQuery:
        if (n == 3) {
            path = "routelet/queryArchives";
            form.clear();
        }
        break;
    default:
        break;
    }
    // An unknown type or a type on the wrong queue leaves both strings empty. Execute answers an
    // empty URL with 0, so nothing is sent.
    if (!path) {
        url->clear();
        body->clear();
        return;
    }
    *url = GetServiceBaseUrl() + kApiPath + path;
    *body = form;
}

// --- orders and archives ---

void CQxWebService::QueryOrderList(const std::string& from, const std::string& to, int page, int perPage, bool outward)
{
    if (!IsReady())
        return;
    // From A to B, page 2 with 20 per page, the form is bookDate=A@B&currentPage=2&numPerPage=20,
    // with &bookType=out added for outward orders. Nothing is queued while the service isn't
    // ready.
    std::string body = "bookDate=" + from + "@" + to + "&currentPage=" + std::to_string(page) +
                       "&numPerPage=" + std::to_string(perPage);
    if (outward)
        body += "&bookType=out";
    QueueCommand(colorscreen::CreateCommandNode(body, colorscreen::kNodeOrderQuery));
}

void CQxWebService::QueryUpdatedOrders(const std::string& from, const std::string& to)
{
    if (!IsReady())
        return;
    QueueCommand(colorscreen::CreateCommandNode("updateTime=" + from + "@" + to, colorscreen::kNodeOrderQueryByUpdateTime));
}

void CQxWebService::QueryArchives(const std::string& name, const std::string& phoneNumber)
{
    // Coded as the UTF-8 the service reads, so no character of a value ends it.
    const std::string command = "name=" + platform::FormEncode(platform::GbkToUtf8(name)) +
                                "&phoneNumber=" + platform::FormEncode(platform::GbkToUtf8(phoneNumber));
    QueueCommand(colorscreen::CreateCommandNode(command, colorscreen::kNodeArchiveQueryByName));
}

// The command text isn't sent, since BuildRequest clears the form for this type. It must still not
// be empty, because the worker discards nodes with an empty command.
void CQxWebService::QueryAllArchives()
{
    QueueCommand(colorscreen::CreateCommandNode("queryArchives", colorscreen::kNodeArchiveQuery));
}

void CQxWebService::OnOrderQueryTimer()
{
    // The clock is read once so both ends of the window fit together: at 1000 the query covers 700
    // to 1000. A poll that comes sooner than 300 seconds after the last one overlaps it and can
    // return the same orders again.
    const int64_t now = colorscreen::WebClockNow();
    QueryUpdatedOrders(LocalTimeText(now - kPollWindowSeconds), LocalTimeText(now));
}

// Reads the interval at each start, so a changed setting applies from the next start. The timer
// isn't created here; the main window is asked to do it by message.
void CQxWebService::StartOrderQueryTimer()
{
    const int interval = static_cast<int>(platform::GetPrivateProfileInt("QueryOrderTime", "Interval", kDefaultPollIntervalMs,
                                                                          MainIniFilePath().c_str()));
    m_pollInterval = interval;
    PostEffect(kEffectStartOrderPoll, interval);
}

void CQxWebService::StopOrderQueryTimer() { PostEffect(kEffectStopOrderPoll); }

// Takes one queue lock at a time. A node in exchange survives, since its worker holds its own
// shared pointer.
void CQxWebService::ClearQueues()
{
    for (Queue& q : m_queues) {
        std::lock_guard lock(q.lock);
        q.nodes.clear();
    }
}

// The order matters: queues are emptied first so that a worker returning from its cancelled
// exchange finds nothing more to send, and the cancel flag is lifted last so that the service can
// be used again.
void CQxWebService::Shutdown()
{
    ClearQueues();
    m_http->Cancel();
    for (int i = 0; i < 3; ++i) {
        // The bound applies to each worker in turn, so the whole wait can reach three times
        // kJoinBoundMs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJoinBoundMs);
        while (m_running[i].load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Taken only after the wait, so that StartWorker isn't held up for the whole bound.
        std::lock_guard lock(m_startLock);
        if (!m_threads[i].joinable())
            continue;
        if (m_running[i].load())
            m_threads[i].detach();  // never blocks the close; it ends with its cancelled exchange
        else
            m_threads[i].join();
        m_running[i] = false;
    }
    m_http->ResetCancel();
    PostToFrame(kMsgServiceStopped, 0, 0);
}

// --- replies ---

std::string CQxWebService::TitleText() const
{
    std::string title = platform::LoadString(kCaptionString) + " -" + Account().firstServer;
    const WebHost* host = GetWebHost();
    const WebProxy proxy = host ? host->ApplicationProxy() : WebProxy{};
    if (!proxy.use)
        return title + " (Direct)";
    // With an HTTP proxy at host p and port 8080 this becomes (HTTP PROXY : p:8080).
    std::string part = "(<text> : <IP>:<PORT>)";
    if (proxy.kind == 0) {
        Replace(part, "<text>", "SOCKET5 PROXY");
        Replace(part, "<PORT>", std::to_string(static_cast<unsigned>(proxy.port)));
    } else if (proxy.kind == 1) {
        Replace(part, "<text>", "HTTP PROXY");
        Replace(part, "<PORT>", std::to_string(static_cast<unsigned>(proxy.port)));
    } else {
        Replace(part, "<text>", "additive PROXY");
    }
    Replace(part, "<IP>", proxy.host);
    return title + part;
}

void CQxWebService::StoreReply(CommandNode& node, const std::string& reply)
{
    m_status = kStatusReplied;
    node.SetReply(reply);
    const std::string title = TitleText();
    // The extra byte holds the terminating zero. The block belongs to the message from the post
    // on, so it isn't touched or freed here.
    auto* block = static_cast<char*>(platform::AllocMessageBlock(title.size() + 1));
    std::memcpy(block, title.c_str(), title.size() + 1);
    PostToFrame(kMsgServiceEffect, kEffectTitle, reinterpret_cast<platform::LParam>(block), true);
}

void CQxWebService::PostRequestDone(const std::shared_ptr<CommandNode>& node) const
{
    const WebHost* host = GetWebHost();
    const platform::TargetId frame = host ? host->MainWindow() : platform::kNoTarget;
    colorscreen::PostCommandNode(frame, kMsgRequestDone, 0, node);
}

// With block set, lParam is an allocated message block that this method takes over: the receiver
// gets it if the post succeeds, and it is freed here if not. Callers must not use it afterwards.
void CQxWebService::PostToFrame(uint32_t message, platform::WParam wParam, platform::LParam lParam, bool block) const
{
    const WebHost* host = GetWebHost();
    const platform::TargetId frame = host ? host->MainWindow() : platform::kNoTarget;
    // The post has to stay the left operand; with the operands swapped, messages without a block
    // would never be posted.
    if (!platform::PostMessage(frame, message, wParam, lParam, block) && block)
        platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
}

void CQxWebService::PostEffect(QxServiceEffect effect, platform::LParam lParam) const
{
    PostToFrame(kMsgServiceEffect, effect, lParam);
}

void CQxWebService::PostText(uint32_t message, const std::string& text) const
{
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    PostToFrame(message, 0, reinterpret_cast<platform::LParam>(block), true);
}

// --- cookie ---

std::string CQxWebService::GetSessionCookie() const
{
    std::lock_guard lock(m_cookieLock);
    return m_cookie;
}

std::string CQxWebService::GetCookieAddress() const
{
    std::lock_guard lock(m_cookieLock);
    return m_cookieAddress;
}

// Takes the session id from a Set-Cookie value: JSESSIONID=AB12; Path=/ stores AB12 along with
// host:port. Only the part before the first semicolon counts. A blank header, one without a
// semicolon or one without the name leaves the former cookie in place.
void CQxWebService::StoreSessionCookie(const std::string& host, int port, const std::string& setCookie)
{
    std::string header = setCookie;
    const size_t first = header.find_first_not_of(" \t\r\n");
    header = first == std::string::npos ? std::string() : header.substr(first, header.find_last_not_of(" \t\r\n") - first + 1);
    const size_t semicolon = header.find(';');
    if (semicolon == std::string::npos)
        return;
    header.resize(semicolon);
    static constexpr std::string_view kName = "JSESSIONID=";
    // The name is 11 characters long and may stand anywhere in the part, in any letter case.
    // Adding on the left side of the comparison avoids the unsigned wrap-around a subtraction
    // would cause for a shorter header.
    for (size_t at = 0; at + kName.size() <= header.size(); ++at) {
        if (strncasecmp(header.c_str() + at, kName.data(), kName.size()) == 0) {
            // Cookie and address change under one lock, so a reader can't find a new cookie beside
            // the old address half way through the update.
            std::lock_guard lock(m_cookieLock);
            m_cookie = header.substr(at + kName.size());
            m_cookieAddress = host + ":" + std::to_string(port);
            return;
        }
    }
}

// --- no-auth counter ---

int CQxWebService::AddNoAuth()
{
    std::lock_guard lock(m_noAuthLock);
    // The new count is returned under the same lock, so two workers adding at once, with no reset
    // between, get different numbers.
    return ++m_noAuth;
}

void CQxWebService::ResetNoAuth()
{
    std::lock_guard lock(m_noAuthLock);
    m_noAuth = 0;
}

int CQxWebService::NoAuthCount() const
{
    std::lock_guard lock(m_noAuthLock);
    return m_noAuth;
}

// --- code checks ---

int CQxWebService::CharClass(char c)
{
    // Digits are 2, ASCII letters 1 and all other bytes 3, including those above the ASCII range.
    if (c >= '0' && c <= '9')
        return 2;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return 1;
    return 3;
}

// Checks the characters from from up to, but not including, to. The first one is tested even if
// the range is empty, and a range reaching past the end of the text fails.
bool CQxWebService::IsCharClassRun(const std::string& text, int from, int to, int charClass)
{
    if (from < 0 || static_cast<size_t>(from) >= text.size() || CharClass(text[from]) != charClass)
        return false;
    for (int i = from + 1; i < to; ++i)
        if (static_cast<size_t>(i) >= text.size() || CharClass(text[i]) != charClass)
            return false;
    return true;
}

// Checks groups of a, b, c and d characters in turn. Groups a, b and d must each stay within one
// character class, whichever it is; of group c, only the last character is tested, against
// allowed. With lengths 2, 3, 1, 2 and allowed X, AB123X45 matches: AB, 123, X at index 5, then
// 45. Characters after the fourth group are ignored.
bool CQxWebService::MatchesCodePattern(const std::string& text, int a, int b, int c, int d, const std::string& allowed)
{
    // Also protects the indexing below: with each length at least 1 and the text long enough,
    // every group's first character exists.
    if (a < 1 || b < 1 || c < 1 || d < 1 || text.size() < static_cast<size_t>(a + b + c + d))
        return false;
    const auto oneClass = [&text](int from, int count) {
        return IsCharClassRun(text, from, from + count, CharClass(text[from]));
    };
    return oneClass(0, a) && oneClass(a, b) && allowed.find(text[a + b + c - 1]) != std::string::npos &&
           oneClass(a + b + c, d);
}

// --- tests ---

void CQxWebService::ResetForTests()
{
    // Comes first so that the workers are told to stop, and waited for within the bound, before
    // the fields they use are reset.
    Shutdown();
    {
        std::lock_guard lock(m_accountLock);
        m_accountSource = nullptr;
        m_account = QxAccount{};
    }
    {
        std::lock_guard lock(m_cookieLock);
        m_cookie.clear();
        m_cookieAddress.clear();
    }
    {
        std::lock_guard lock(m_ownLock);
        m_own.clear();
    }
    ResetNoAuth();
    m_busy = 0;
    m_status = 0;
    m_loggedIn = false;
    m_ready = false;
    m_reLogin = true;
    m_redirect = false;
    m_serverKind = -1;
    m_pollInterval = kDefaultPollIntervalMs;
    QxFunctionSwitches::Set({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
}

// Installs a source whose server is the deployment host, so CheckServerHost gives the default kind
// for this user name and the unknown kind for others. An empty name removes the source, after
// which the check fails for everyone.
void CQxWebService::SetServiceUserForTests(const std::string& userName)
{
    CQxWebService& service = *GetInstance();
    if (userName.empty()) {
        service.SetAccountSource(nullptr);
        return;
    }
    service.SetAccountSource([userName] {
        QxAccount account;
        account.present = true;
        account.userName = userName;
        account.serverName = std::string(deployment::WebServiceHost());
        return account;
    });
}

void ResetQxWebServiceForTests() { CQxWebService::GetInstance()->ResetForTests(); }
