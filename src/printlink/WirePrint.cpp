#include "printlink/WirePrint.h"

#include "platform/Beep.h"
#include "platform/Notice.h"
#include "platform/SocketWatch.h"
#include "platform/Text.h"
#include "printlink/PrintLinkNet.h"

#include <array>
#include <cerrno>
#include <memory>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

CWXMsg::~CWXMsg() = default;

namespace {

using printlink::SendBuffer;

constexpr size_t kReceiveChunk = 40960;
// Reading pauses while one frame of the longest kind is buffered and not taken.
constexpr size_t kMaxBuffered = kWXMaxPayload + 5;
constexpr int kAcceptsPerEvent = 64;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

void Box(const char* utf8)
{
    platform::ShowNotice(platform::Utf8ToGbk(utf8), "WirePrint");
}

constexpr const char* kText103 = "到打印服务器的连接失败，请检查通信线路！";
constexpr const char* kText104 = "错误:通信中断!";
constexpr const char* kText107 = "服务器接受用户连接时出现错误!";
constexpr const char* kText108 = "创建新SOCKET时出错!";
constexpr const char* kText109 = "监听端口时出错!";

// One TCP connection: the server link, or one accepted client.
struct Connection {
    int fd = -1;
    std::unique_ptr<platform::SocketWatch> watch;
    bool connected = false;
    bool connecting = false;   // the link, while its attempt runs
    bool readPaused = false;
    SendBuffer unsent;
    std::string received;
    int slot = kWXServerLink;  // the link keeps -1; a client its slot until it closes
    uint32_t serial = 0;       // a client: its number among the clients accepted this run
    in_addr peerAddress{};
    unsigned peerPort = 0;

    ~Connection() { CloseSocket(); }
    void CloseSocket()
    {
        watch.reset();
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
        readPaused = false;
    }
};

// The one transport of the process. Never destroyed: its watches must not outlive their
// dispatchers at exit.
struct Transport {
    bool serverMode = false;
    std::unique_ptr<Connection> link;
    int listenFd = -1;
    std::unique_ptr<platform::SocketWatch> listenWatch;
    std::array<std::unique_ptr<Connection>, kWXSlotCount> slots;
    std::string host = "127.0.0.1";
    int port = 0;
    int clientCount = 0;
    uint32_t lastSerial = 0;  // raised for each client accepted into a slot
    platform::TargetId notify = platform::kNoTarget;
    platform::Dispatcher* dispatcher = nullptr;
};

Transport& State()
{
    static Transport* transport = new Transport;
    return *transport;
}

void Notify(uint32_t message, intptr_t wParam)
{
    if (State().notify != platform::kNoTarget) {
        platform::PostMessage(State().notify, message, static_cast<platform::WParam>(wParam), 0);
    }
}

platform::Dispatcher* OwnerDispatcher()
{
    Transport& t = State();
    if (!t.dispatcher) {
        t.dispatcher = platform::CallingThreadDispatcher();
    }
    return t.dispatcher;
}

int ConnectedClients()
{
    int count = 0;
    for (const auto& c : State().slots) {
        count += c && c->connected;
    }
    return count;
}

// Closes a connection after its peer closed or it failed, with the close notices.
void CloseConnection(Connection& c)
{
    c.CloseSocket();
    c.connected = false;
    if (&c == State().link.get()) {
        c.connecting = false;
        c.unsent.Clear();
        Notify(WM_WX_LINK, 0);
        return;
    }
    c.slot = -1;
    State().clientCount = ConnectedClients();
    Notify(WM_WX_CLIENTS, State().clientCount);
}

// Where the first malformed frame of a buffer starts (length 0, or no ETX after the
// length), or npos when every whole frame is sound.
size_t FirstBadFrame(const std::string& buffer)
{
    size_t at = 0;
    while (buffer.size() - at >= 3) {
        size_t length = uint8_t(buffer[at + 1]) | size_t(uint8_t(buffer[at + 2])) << 8;
        if (length == 0) {
            return at;
        }
        if (buffer.size() - at < length + 4) {
            break;
        }
        if (uint8_t(buffer[at + length + 3]) != kEtx) {
            return at;
        }
        at += length + 4;
    }
    return std::string::npos;
}

void Send(Connection& c)
{
    switch (c.unsent.Flush(c.fd)) {
    case SendBuffer::Result::Done:
        c.watch->SetWriteWatch(false);
        return;
    case SendBuffer::Result::WouldBlock:
        return;
    case SendBuffer::Result::Error:
        CloseConnection(c);
        Box(kText104);
        return;
    }
}

// False when the connection was closed.
bool Receive(Connection& c)
{
    size_t room = kMaxBuffered - c.received.size();
    size_t want = std::min(kReceiveChunk, room);
    size_t before = c.received.size();
    c.received.resize(before + want);
    ssize_t n = recv(c.fd, c.received.data() + before, want, MSG_DONTWAIT);
    c.received.resize(before + (n > 0 ? size_t(n) : 0));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return true;
    }
    if (n <= 0) {
        CloseConnection(c);
        return false;
    }
    Notify(WM_WX_DATA, c.slot);
    size_t bad = FirstBadFrame(c.received);
    if (bad != std::string::npos) {
        c.received.resize(bad);
        CloseConnection(c);
        return false;
    }
    if (c.received.size() >= kMaxBuffered) {
        c.readPaused = true;
        c.watch->SetReadWatch(false);
    }
    return true;
}

void FailConnect(Connection& link)
{
    platform::Beep(1500, 1000);
    link.CloseSocket();
    link.connected = false;
    link.connecting = false;
    link.unsent.Clear();
    Notify(WM_WX_LINK, 0);
    Box(kText103);
}

void FinishConnect(Connection& link, int error)
{
    if (error == 0) {
        error = printlink::PendingError(link.fd);
    }
    if (error != 0) {
        FailConnect(link);
        return;
    }
    link.connecting = false;
    link.connected = true;
    platform::Beep(1000, 200);
    Notify(WM_WX_LINK, 1);
    link.watch->SetWriteWatch(!link.unsent.Empty());
}

void OnConnectionEvent(Connection* c, unsigned events, int error)
{
    if (c->connecting) {
        if (events & (platform::kSocketWrite | platform::kSocketClosed)) {
            FinishConnect(*c, events & platform::kSocketClosed ? (error ? error : ECONNRESET) : 0);
        }
        return;
    }
    if (events & platform::kSocketClosed) {
        CloseConnection(*c);
        return;
    }
    if ((events & platform::kSocketRead) && !Receive(*c)) {
        return;
    }
    if (events & platform::kSocketWrite) {
        Send(*c);
    }
}

void Watch(Connection& c)
{
    Connection* raw = &c;
    c.watch = platform::WatchSocket(c.fd, *State().dispatcher,
                                    [raw](unsigned events, int error) { OnConnectionEvent(raw, events, error); });
}

void StartConnect()
{
    Transport& t = State();
    if (!t.link) {
        t.link = std::make_unique<Connection>();
    }
    Connection& link = *t.link;
    link.CloseSocket();
    link.received.clear();
    link.unsent.Clear();
    if (!OwnerDispatcher()) {
        return; // no thread to report on: like a socket that cannot be made
    }
    if (t.port <= 0 || t.port > 65535) {
        FailConnect(link);
        return;
    }
    bool created = false;
    int fd = printlink::ConnectTcp(t.host, uint16_t(t.port), created);
    if (!created) {
        return;
    }
    if (fd < 0) {
        // Linux refuses a loopback attempt at once; it is a failed attempt all the same.
        FailConnect(link);
        return;
    }
    link.fd = fd;
    link.connecting = true;
    Watch(link);
    link.watch->SetWriteWatch(true);
}

void DropClients()
{
    Transport& t = State();
    for (auto& c : t.slots) {
        c.reset();
    }
    t.clientCount = 0;
}

void StopListening()
{
    Transport& t = State();
    t.listenWatch.reset();
    if (t.listenFd >= 0) {
        close(t.listenFd);
    }
    t.listenFd = -1;
}

void OnAccept()
{
    Transport& t = State();
    for (int i = 0; i < kAcceptsPerEvent && t.listenFd >= 0; ++i) {
        sockaddr_in peer{};
        int fd = printlink::AcceptTcp(t.listenFd, peer);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            if (errno == ECONNABORTED || errno == EINTR) {
                continue;
            }
            Box(kText107);
            return;
        }
        if (!printlink::ReadAllowList("WirePrintClients").Admits(peer.sin_addr)) {
            close(fd);
            continue;
        }
        platform::Beep(2000, 10);
        int slot = -1;
        for (int s = 0; s < kWXSlotCount; ++s) {
            if (!t.slots[s] || !t.slots[s]->connected) {
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            close(fd); // every slot holds a connected client
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->connected = true;
        c->slot = slot;
        c->serial = ++t.lastSerial;
        c->peerAddress = peer.sin_addr;
        c->peerPort = ntohs(peer.sin_port);
        t.slots[slot] = std::move(c);
        Watch(*t.slots[slot]);
        platform::Beep(1000, 200);
        t.clientCount = ConnectedClients();
        Notify(WM_WX_CLIENTS, t.clientCount);
    }
}

void StartServer()
{
    Transport& t = State();
    if (t.listenFd >= 0) {
        return;
    }
    platform::Dispatcher* dispatcher = OwnerDispatcher();
    printlink::ListenFailure failure = printlink::ListenFailure::Create;
    int fd = dispatcher && t.port >= 0 && t.port <= 65535 ? printlink::ListenTcp(uint16_t(t.port), 5, failure) : -1;
    if (fd < 0) {
        Box(failure == printlink::ListenFailure::Listen ? kText109 : kText108);
        return;
    }
    t.listenFd = fd;
    t.listenWatch = platform::WatchSocket(fd, *dispatcher, [](unsigned events, int) {
        if (events & platform::kSocketRead) {
            OnAccept();
        }
    });
}

// The frame of msg, or empty when its payload is too long.
std::string Frame(const CWXMsg& msg)
{
    size_t length = msg.m_payload.size() + 1;
    std::string frame;
    frame.reserve(length + 4);
    frame += char(kStx);
    frame += char(length & 0xFF);
    frame += char(length >> 8);
    frame += char(msg.m_nKind & 0xFF);
    frame.append(reinterpret_cast<const char*>(msg.m_payload.data()), msg.m_payload.size());
    frame += char(kEtx);
    return frame;
}

int Queue(Connection& c, const CWXMsg& msg)
{
    if (!c.connected && !c.connecting) {
        return 0;
    }
    if (!c.unsent.Append(Frame(msg))) {
        return -3;
    }
    if (c.connected) {
        c.watch->SetWriteWatch(true);
    }
    return 0;
}

void TakeFrame(Connection& c, CWXMsg& msg)
{
    const std::string& b = c.received;
    if (b.size() < 5) {
        return;
    }
    size_t length = uint8_t(b[1]) | size_t(uint8_t(b[2])) << 8;
    if (length == 0 || b.size() < length + 4 || uint8_t(b[length + 3]) != kEtx) {
        return;
    }
    msg.m_bValid = 1;
    msg.m_nSlot = c.slot;
    msg.m_nKind = uint8_t(b[3]);
    msg.m_payload.assign(b.begin() + 4, b.begin() + 3 + long(length));
    c.received.erase(0, length + 4);
    if (c.readPaused && c.received.size() < kMaxBuffered && c.watch) {
        c.readPaused = false;
        c.watch->SetReadWatch(true);
    }
}

} // namespace

extern "C" {

int WX_Init(const char* host, int port)
{
    Transport& t = State();
    t.host = host ? host : "";
    t.port = port;
    if (!t.dispatcher) {
        t.dispatcher = platform::CallingThreadDispatcher();
    }
    if (t.host.empty()) {
        t.serverMode = true;
        t.link.reset();
        DropClients();
        StartServer();
        return 0;
    }
    t.serverMode = false;
    StopListening();
    DropClients();
    if (t.link && (t.link->connected || t.link->connecting)) {
        CloseConnection(*t.link);
    }
    StartConnect();
    return 0;
}

void WX_Cleanup()
{
    Transport& t = State();
    StopListening();
    DropClients();
    t.link.reset();
    t.dispatcher = nullptr;
}

int WX_SendToServer(CWXMsg* msg)
{
    if (!msg) {
        return 0;
    }
    if (msg->m_payload.size() > kWXMaxPayload) {
        return -3;
    }
    Transport& t = State();
    if (!t.link || (!t.link->connected && !t.link->connecting)) {
        StartConnect();
    }
    return t.link ? Queue(*t.link, *msg) : 0;
}

int WX_SendToClient(CWXMsg* msg)
{
    if (!msg || msg->m_nSlot < 0 || msg->m_nSlot >= kWXSlotCount) {
        return -2;
    }
    Connection* c = State().slots[msg->m_nSlot].get();
    if (!c) {
        return 1;
    }
    if (msg->m_payload.size() > kWXMaxPayload) {
        return -3;
    }
    return Queue(*c, *msg);
}

CWXMsg* WX_GetMsg(int slot)
{
    Transport& t = State();
    Connection* c = nullptr;
    if (slot == kWXServerLink) {
        c = t.link.get();
    } else {
        for (auto& entry : t.slots) {
            if (entry && entry->slot == slot) {
                c = entry.get();
                break;
            }
        }
        if (!c) {
            return nullptr;
        }
    }
    auto* msg = new CWXMsg;
    if (c) {
        TakeFrame(*c, *msg);
    }
    return msg;
}

void WX_FreeTempMsg(CWXMsg* msg)
{
    delete msg;
}

int WX_GetClientIPList(WXClientAddress* entries, int maxEntries)
{
    if (!entries || maxEntries <= 0) {
        return 0;
    }
    int filled = 0;
    for (const auto& c : State().slots) {
        if (filled == maxEntries) {
            break;
        }
        if (c && c->connected) {
            entries[filled].Address = printlink::DottedAddress(c->peerAddress);
            entries[filled].Port = c->peerPort;
            ++filled;
        }
    }
    return filled;
}

uint32_t WX_GetClientSerial(int slot)
{
    if (slot < 0 || slot >= kWXSlotCount) {
        return 0;
    }
    const Connection* c = State().slots[slot].get();
    return c && c->connected ? c->serial : 0;
}

int WX_GetClientNumber()
{
    return ConnectedClients();
}

int WX_RegisterNotify(platform::TargetId window)
{
    State().notify = window;
    return 0;
}

} // extern "C"
