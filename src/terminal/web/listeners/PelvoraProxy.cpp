/*
 * Takes one request per connection, turns the last segment of its target into at most one notice
 * for the frame, and sends no reply. The connection then posts its own address as a kind 2 notice,
 * because its watch thread cannot join itself; RemoveSocket takes such an address and closes and
 * deletes the connection on the caller's thread. The instance pointer has a global mutex, while
 * the connection list and id counter share m_mutex, which is released before threads are joined.
 */
#include "terminal/web/listeners/PelvoraProxy.h"

#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/common/AnsiText.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>

#include <netinet/in.h>
#include <unistd.h>

namespace {

constexpr int kCallerListenerPool = 1, kConnectionPool = 3, kCallerGroup = 1;

std::mutex g_instanceMutex;
CPelvoraProxy* g_instance = nullptr;

// A value as the frame takes it: URL-decoded, UTF-8 to GBK.
std::string DecodeValue(const std::string& value) { return Utf8ToAnsi(colorscreen::UrlDecode(value)); }

bool HasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and GBK
        // text would count as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace

// --- a connection ---

std::vector<CPelvoraSocket::Notice> CPelvoraSocket::HandleRequest(std::string_view request)
{
    const std::string_view target = listeners::RequestTarget(request);
    // The segment runs from the last slash to the end, query included: "/a/b?ID=7" gives "b?ID=7".
    const size_t slash = target.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string segment(target.substr(slash + 1));
    if (segment.empty() || segment.size() > kMaxSegment)
        return {};
    std::map<std::string, std::string> params;
    if (!ParseUrlQuery(segment, params))
        return {};
    // A missing key still gives a notice, with empty text; a value holding, say, an encoded line
    // feed (0x0A) gives none.
    auto notice = [&](int kind, const char* key) -> std::vector<Notice> {
        auto it = params.find(key);
        std::string text = it == params.end() ? std::string() : DecodeValue(it->second);
        // A value with control bytes could not be typed or sent on: it is dropped.
        if (HasControlBytes(text))
            return {};
        return {Notice{kind, std::move(text)}};
    };
    // Tested first, so a request with both "callid" and "ID" gives kind 0. "Fun" without "callid"
    // gives kind 0 with empty text.
    if (params.count("callid") || params.count("Fun"))
        return notice(0, "callid");
    if (params.count("ID") || params.count("f"))
        return notice(1, "ID");
    return {};
}

void CPelvoraSocket::OnReceive(bool)
{
    char chunk[CPelvoraProxy::kReadChunk];
    const int read = Receive(chunk, sizeof chunk, 0);
    if (read <= 0 || m_done)
        return;
    using State = listeners::RequestAssembly::State;
    const State state = m_assembly.Feed(std::string_view(chunk, static_cast<size_t>(read)));
    if (state == State::kWaiting)
        return;
    // Any state but waiting ends the connection; an oversized or malformed request goes straight
    // to the done notice.
    if (state == State::kComplete && m_proxy) {
        for (const Notice& notice : HandleRequest(m_assembly.TakeRequest()))
            listeners::PostTextBlock(m_proxy->Frame(), listeners::kMsgCallerNotice, notice.kind, notice.text);
    }
    m_assembly.Reset();
    PostDone();
}

void CPelvoraSocket::OnClose(bool)
{
    CBaseSocket::OnClose(false);
    // OnReceive may have posted the done notice already, and the frame should get this address
    // once.
    if (!m_done)
        PostDone();
}

void CPelvoraSocket::PostDone()
{
    m_done = true;
    if (m_proxy)
        platform::PostMessage(m_proxy->Frame(), listeners::kMsgCallerNotice, 2, reinterpret_cast<platform::LParam>(this));
}

// --- the listener ---

CPelvoraProxy* CPelvoraProxy::GetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CPelvoraProxy;
    return g_instance;
}

// Unlike GetInstance this creates nothing, so the result may be null.
CPelvoraProxy* CPelvoraProxy::Existing()
{
    std::lock_guard lock(g_instanceMutex);
    return g_instance;
}

void CPelvoraProxy::DeleteInstance()
{
    CPelvoraProxy* instance = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        // The pointer is taken out under the lock and deleted after it, since the destructor stops
        // and joins threads and would hold up callers of GetInstance.
        std::swap(instance, g_instance);
    }
    delete instance;
}

CPelvoraProxy::~CPelvoraProxy() { Stop(); }

// The listener's thread reads m_host without a lock, so this belongs before Start.
void CPelvoraProxy::SetHost(listeners::ListenerHost host)
{
    m_host = std::move(host);
    SetNoticeTarget(m_host.frame);
}

void CPelvoraProxy::Start()
{
    if (m_started)
        return;
    // Stays set when a later step fails, so further Start calls do nothing until Stop.
    m_started = true;
    int unused = 0;
    SetSocketId(CBaseSocketHelper::GetNextId(kCallerListenerPool, unused));
    {
        std::lock_guard lock(m_mutex);
        m_counter = CBaseSocketHelper::GetFirstId(kConnectionPool);
    }
    // Clears the flag of id 500 that an earlier Close may have raised; otherwise the new watch
    // would end at once.
    CBaseSocketHelper::ResetStopFlags(kCallerGroup);
    if (m_port == 0 || !Create())
        return;
    if (!Bind(m_port, INADDR_LOOPBACK) || Listen() != 0) {
        listeners::PostTextBlock(m_host.frame, listeners::kMsgLogLine, 0,
                                 "Caller listener cannot listen on port " + std::to_string(m_port) + ": error " +
                                     std::to_string(GetLastError()));
        return;
    }
    StartWatch();
}

void CPelvoraProxy::Stop()
{
    if (!m_started)
        return;
    // Once this has joined the listener's thread, no connection can be added behind the list taken
    // below.
    Close();
    m_started = false;
    std::vector<std::unique_ptr<CPelvoraSocket>> open;
    {
        std::lock_guard lock(m_mutex);
        open = std::move(m_sockets);
        m_sockets.clear();
    }
    for (auto& socket : open)
        socket->Close();
}

void CPelvoraProxy::RemoveSocket(CPelvoraSocket* socket)
{
    if (!socket)
        return;
    std::unique_ptr<CPelvoraSocket> removed;
    {
        std::lock_guard lock(m_mutex);
        // Compared, never followed, until found: the connection may be gone already.
        auto it = std::find_if(m_sockets.begin(), m_sockets.end(), [socket](const auto& s) { return s.get() == socket; });
        // The done test also covers a new connection that was allocated at the address of a
        // deleted one and is still at work.
        if (it == m_sockets.end() || !(*it)->IsDone())
            return;
        removed = std::move(*it);
        m_sockets.erase(it);
    }
    removed->Close();
}

void CPelvoraProxy::OnAccept(bool)
{
    const int handle = AcceptWhileLinkUp(m_host);
    if (handle == kInvalidSocket)
        return;
    // The object owns the handle before an id is sought, so an early return closes it through the
    // destructor, after the later-declared lock is released.
    auto socket = std::make_unique<CPelvoraSocket>();
    socket->SetProxy(this);
    socket->Attach(handle);
    socket->SetNoticeTarget(m_host.frame);
    std::lock_guard lock(m_mutex);
    const int first = CBaseSocketHelper::GetFirstId(kConnectionPool);
    const int last = CBaseSocketHelper::GetLastId(kConnectionPool);
    int id = CBaseSocketHelper::kNoId;
    // Ids 501 to 899 make 399 tries, enough to test each id once from wherever the counter stands.
    for (int tries = 0; tries <= last - first && id == CBaseSocketHelper::kNoId; ++tries) {
        if (m_counter > last)
            m_counter = first;
        const bool held = std::any_of(m_sockets.begin(), m_sockets.end(),
                                      [this](const auto& s) { return s->SocketId() == m_counter; });
        if (held)
            ++m_counter;
        else
            id = CBaseSocketHelper::GetNextId(kConnectionPool, m_counter);
    }
    if (id == CBaseSocketHelper::kNoId)
        return;  // every id is held: the new connection is closed as it goes
    socket->SetSocketId(id);
    // The lock is held until the connection is listed; a RemoveSocket for it that came sooner
    // would find nothing and leave it in the list.
    if (socket->StartWatch())
        m_sockets.push_back(std::move(socket));
}

size_t CPelvoraProxy::OpenSocketCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sockets.size();
}

void ResetListenersForTests()
{
    // The instance goes first, because stopping it can raise flags again.
    CPelvoraProxy::DeleteInstance();
    // The end is excluded, so this clears ids 0 to 1022 and the last flag needs the call of its
    // own below.
    CBaseSocketHelper::SetStopFlags(0, SocketStopFlags::kCount - 1, false);
    SocketStopFlags::Clear(SocketStopFlags::kCount - 1);
}
