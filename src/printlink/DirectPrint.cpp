#include "printlink/DirectPrint.h"

#include "platform/MessageTarget.h"
#include "platform/Notice.h"
#include "platform/SocketWatch.h"
#include "platform/Text.h"
#include "printlink/PrintLinkNet.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using printlink::SendBuffer;

constexpr size_t kServerReadChunk = 2048;
constexpr size_t kClientReadChunk = 32;
constexpr size_t kHeaderLength = 4;
constexpr int kAcceptsPerEvent = 64;

constexpr const char* kText102 = "到打印服务器的windows通信端口被关闭！";
constexpr const char* kText103 = "到打印服务器的连接失败，请检查通信线路！";
constexpr const char* kText104 = "错误:通信中断!";
constexpr const char* kText105 = "和服务器之间的Windows通信端口建立失败!";
constexpr const char* kText107 = "服务器接受用户连接时出现错误!";
constexpr const char* kText108 = "Error at Create!";
constexpr const char* kText109 = "Error at Listen!";
constexpr const char* kText110 = "The network subsystem failed!";
constexpr const char* kText111 = "没有设置服务器地址，请输入正确的服务器IP地址";
constexpr const char* kText112 = "错误的SOCKET的号码";
constexpr const char* kText113 = "打印服务器指定的SOCKET不存在。";
constexpr const char* kTooLong = "打印数据过长，未能发送!";
constexpr const char* kServerPrintError = "server print error";
constexpr const char* kClientPrintError = "client print error!";

void Box(const char* utf8)
{
    platform::ShowNotice(platform::Utf8ToGbk(utf8), "DirectPrint");
}

// One TCP connection: the client's link to the print host, or one accepted client.
struct RelayConnection {
    int fd = -1;
    std::unique_ptr<platform::SocketWatch> watch;
    int slot = -1;
    bool connecting = false;
    bool connected = false;
    std::string assembly;       // server: bytes of the frame being assembled
    size_t frameLength = 0;     // 0 while unknown
    SendBuffer unsent;

    ~RelayConnection()
    {
        watch.reset();
        if (fd >= 0) {
            close(fd);
        }
    }
};

struct Relay {
    bool serverMode = false;
    DirectPrintDataCallback data = nullptr;
    DirectPrintStateCallback state = nullptr;
    unsigned char connected = 0;
    uint64_t generation = 0;    // changes when a call starts over; callers of callbacks check it
    platform::Dispatcher* dispatcher = nullptr;
    std::unique_ptr<RelayConnection> client;
    int listenFd = -1;
    std::unique_ptr<platform::SocketWatch> listenWatch;
    bool acceptPaused = false;
    std::vector<std::unique_ptr<RelayConnection>> slots = std::vector<std::unique_ptr<RelayConnection>>(kDirectPrintSlots);
};

// Never destroyed: its watches must not outlive their dispatchers at exit.
Relay& State()
{
    static Relay* relay = new Relay;
    return *relay;
}

void ReportState(int up)
{
    if (State().state) {
        State().state(up);
    }
}

bool ParseAddress(const std::string& text, in_addr& address)
{
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Whether `server` names this desktop: any interface's IPv4 address, or an address its host
// name resolves to (127.0.1.1 on Debian, which no interface lists).
bool IsOwnAddress(const std::string& server, const std::string& hostName)
{
    in_addr wanted{};
    if (!ParseAddress(server, wanted)) {
        return false;
    }
    ifaddrs* list = nullptr;
    bool own = false;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i && !own; i = i->ifa_next) {
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
                own = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == wanted.s_addr;
            }
        }
        freeifaddrs(list);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!own && getaddrinfo(hostName.c_str(), nullptr, &hints, &found) == 0) {
        for (addrinfo* a = found; a && !own; a = a->ai_next) {
            own = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == wanted.s_addr;
        }
        freeaddrinfo(found);
    }
    return own;
}

void StopServer()
{
    Relay& r = State();
    r.listenWatch.reset();
    if (r.listenFd >= 0) {
        close(r.listenFd);
    }
    r.listenFd = -1;
    r.acceptPaused = false;
    for (auto& slot : r.slots) {
        slot.reset();
    }
}

void FreeSlot(int slot)
{
    Relay& r = State();
    r.slots[slot].reset();
    if (r.acceptPaused && r.listenWatch) {
        r.acceptPaused = false;
        r.listenWatch->SetReadWatch(true);
    }
}

// ---- server side ----

void SendOnSlot(RelayConnection& c)
{
    switch (c.unsent.Flush(c.fd)) {
    case SendBuffer::Result::Done:
        c.watch->SetWriteWatch(false);
        return;
    case SendBuffer::Result::WouldBlock:
        return;
    case SendBuffer::Result::Error:
        FreeSlot(c.slot);
        return;
    }
}

// Reassembles and hands on the frames of one read; false when the slot was freed or the
// library started over in a callback.
bool ReceiveOnSlot(RelayConnection& c)
{
    Relay& r = State();
    char chunk[kServerReadChunk];
    ssize_t n = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return true;
    }
    if (n == 0) {
        FreeSlot(c.slot);
        return false;
    }
    if (n < 0) {
        FreeSlot(c.slot);
        Box(kText110);
        return false;
    }
    c.assembly.append(chunk, size_t(n));
    const int slot = c.slot;
    const uint64_t generation = r.generation;
    for (;;) {
        RelayConnection* now = r.slots[slot].get();
        if (r.generation != generation || now != &c) {
            return false;
        }
        if (c.frameLength == 0 && c.assembly.size() >= kHeaderLength) {
            c.frameLength = size_t(uint8_t(c.assembly[2])) << 8 | uint8_t(c.assembly[3]);
            if (c.frameLength < kHeaderLength) {
                FreeSlot(slot); // no frame is that short: the stream cannot be followed
                return false;
            }
        }
        if (c.frameLength == 0 || c.assembly.size() < c.frameLength) {
            return true;
        }
        std::string frame = c.assembly.substr(0, c.frameLength);
        c.assembly.erase(0, c.frameLength);
        c.frameLength = 0;
        if (r.data) {
            r.data(slot, reinterpret_cast<const unsigned char*>(frame.data()), int(frame.size()));
        }
    }
}

void OnSlotEvent(RelayConnection* c, unsigned events, int error)
{
    if (events & platform::kSocketClosed) {
        FreeSlot(c->slot);
        if (error != 0) {
            Box(kText110);
        }
        return;
    }
    if ((events & platform::kSocketRead) && !ReceiveOnSlot(*c)) {
        return;
    }
    if (events & platform::kSocketWrite) {
        SendOnSlot(*c);
    }
}

void OnAccept()
{
    Relay& r = State();
    for (int i = 0; i < kAcceptsPerEvent && r.listenFd >= 0; ++i) {
        sockaddr_in peer{};
        int fd = printlink::AcceptTcp(r.listenFd, peer);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            if (errno == ECONNABORTED || errno == EINTR) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: wait until a slot frees instead of failing again at once.
                r.acceptPaused = true;
                r.listenWatch->SetReadWatch(false);
            }
            Box(kText107);
            return;
        }
        if (!printlink::ReadAllowList("DirectPrintClients").Admits(peer.sin_addr)) {
            close(fd);
            continue;
        }
        int slot = -1;
        for (int s = 0; s < kDirectPrintSlots; ++s) {
            if (!r.slots[s]) {
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            close(fd); // all slots in use
            continue;
        }
        auto c = std::make_unique<RelayConnection>();
        c->fd = fd;
        c->slot = slot;
        c->connected = true;
        RelayConnection* raw = c.get();
        c->watch = platform::WatchSocket(fd, *r.dispatcher,
                                         [raw](unsigned events, int error) { OnSlotEvent(raw, events, error); });
        r.slots[slot] = std::move(c);
    }
}

void StartServer()
{
    Relay& r = State();
    r.serverMode = true;
    printlink::ListenFailure failure = printlink::ListenFailure::Create;
    int fd = r.dispatcher ? printlink::ListenTcp(kDirectPrintPort, 5, failure) : -1;
    if (fd < 0) {
        ReportState(0);
        Box(failure == printlink::ListenFailure::Listen ? kText109 : kText108);
        return;
    }
    r.listenFd = fd;
    r.listenWatch = platform::WatchSocket(fd, *r.dispatcher, [](unsigned events, int) {
        if (events & platform::kSocketRead) {
            OnAccept();
        }
    });
    ReportState(1);
}

// ---- client side ----

void DropClient()
{
    Relay& r = State();
    r.client.reset();
    r.connected = 0;
}

void OnClientEvent(unsigned events, int error)
{
    Relay& r = State();
    RelayConnection& c = *r.client;
    if (c.connecting) {
        if (!(events & (platform::kSocketWrite | platform::kSocketClosed))) {
            return;
        }
        if (error == 0) {
            error = printlink::PendingError(c.fd);
        }
        if (error != 0) {
            DropClient();
            ReportState(0);
            Box(kText103);
            return;
        }
        c.connecting = false;
        c.connected = true;
        r.connected = 1;
        c.watch->SetWriteWatch(!c.unsent.Empty());
        ReportState(1);
        // A server that accepted and closed at once is told as a closed link, not as a
        // connection that failed.
        if (!(events & platform::kSocketClosed)) {
            return;
        }
    }
    if (events & platform::kSocketClosed) {
        DropClient();
        Box(error != 0 ? kText110 : kText102);
        return;
    }
    if (events & platform::kSocketRead) {
        char replies[kClientReadChunk];
        ssize_t n = recv(c.fd, replies, sizeof replies, MSG_DONTWAIT);
        if (n > 0) {
            Box(kClientPrintError); // modal: the connection may be gone when it returns
            return;
        }
        if (n == 0) {
            DropClient();
            Box(kText102);
            return;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            DropClient();
            Box(kText110);
            return;
        }
    }
    if (events & platform::kSocketWrite) {
        switch (c.unsent.Flush(c.fd)) {
        case SendBuffer::Result::Done:
            c.watch->SetWriteWatch(false);
            return;
        case SendBuffer::Result::WouldBlock:
            return;
        case SendBuffer::Result::Error:
            DropClient();
            Box(kText104);
            return;
        }
    }
}

void StartClient(const std::string& server)
{
    Relay& r = State();
    r.serverMode = false;
    auto c = std::make_unique<RelayConnection>();
    bool created = false;
    int fd = r.dispatcher ? printlink::ConnectTcp(server, kDirectPrintPort, created) : -1;
    if (!created) {
        ReportState(0);
        Box(kText105);
        return;
    }
    if (fd < 0) {
        ReportState(0);
        Box(kText103);
        return;
    }
    c->fd = fd;
    c->connecting = true;
    c->watch = platform::WatchSocket(fd, *r.dispatcher, [](unsigned events, int error) { OnClientEvent(events, error); });
    c->watch->SetWriteWatch(true);
    r.client = std::move(c);
}

std::string Frame(const char* data, int length)
{
    size_t total = size_t(length) + kHeaderLength;
    std::string frame;
    frame.reserve(total);
    frame += char(0x01);
    frame += char(0x00);
    frame += char(total >> 8);
    frame += char(total & 0xFF);
    if (length > 0) {
        frame.append(data, size_t(length));
    }
    return frame;
}

} // namespace

extern "C" {

void DirectPrintInitialize(const char* server, DirectPrintDataCallback data, DirectPrintStateCallback state)
{
    std::string address = server ? server : "";
    if (address.empty()) {
        Box(kText111);
        return;
    }
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return;
    }
    Relay& r = State();
    ++r.generation;
    r.data = data;
    r.state = state;
    r.dispatcher = platform::CallingThreadDispatcher();
    StopServer();
    DropClient();
    if (IsOwnAddress(address, name)) {
        StartServer();
    } else {
        StartClient(address);
    }
}

void LocalToPrint(const char* data, int length)
{
    if (length < 0 || (!data && length > 0)) {
        return;
    }
    if (length > kDirectPrintMaxData) {
        Box(kTooLong);
        return;
    }
    Relay& r = State();
    std::string frame = Frame(data, length);
    if (r.serverMode) {
        if (r.data) {
            r.data(kDirectPrintLocalSlot, reinterpret_cast<const unsigned char*>(frame.data()), int(frame.size()));
        }
        return;
    }
    RelayConnection* c = r.client.get();
    if (!c || (!c->connected && !c->connecting)) {
        Box(kText103);
        return;
    }
    if (!c->unsent.Append(frame)) {
        Box(kTooLong);
        return;
    }
    if (c->connected) {
        c->watch->SetWriteWatch(true);
    }
}

void DirectPrintError(int slot, int code)
{
    Relay& r = State();
    if (!r.serverMode) {
        return;
    }
    if (slot == kDirectPrintLocalSlot) {
        Box(kServerPrintError);
        return;
    }
    if (slot < 0 || slot >= kDirectPrintSlots) {
        Box(kText112);
        return;
    }
    RelayConnection* c = r.slots[slot].get();
    if (!c) {
        Box(kText113);
        return;
    }
    char reply = char(code & 0xFF);
    if (!c->unsent.Append(std::string_view(&reply, 1))) {
        Box(kTooLong);
        return;
    }
    c->watch->SetWriteWatch(true);
}

unsigned char IsConnected()
{
    return State().connected;
}

void Disconnect()
{
    Relay& r = State();
    if (r.serverMode) {
        return;
    }
    ++r.generation;
    DropClient();
}

} // extern "C"
