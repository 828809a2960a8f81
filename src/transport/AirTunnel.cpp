// The host transport: one link to the reservation host over ProxyGate, the sign-in block,
// session open and confirmation, Type A data and the host's vendor packets. Every callback and
// letter of a connection comes from that connection's I/O thread, one at a time; a later
// connection hands out nothing until the one before has handed out its last.
#include "transport/AirTunnel.h"

#include "outside/ProxyGate/ProxyGate.h"
#include "platform/MessageTarget.h"
#include "transport/LinkChannel.h"
#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using matip::Packet;

// Status letters of the transport's own events.
constexpr char kLetterRefused = 'K';
constexpr char kLetterSocketSetup = '@';
constexpr char kLetterSocket = 'a';
constexpr char kLetterTls = 'H';
constexpr char kLetterProxyUnreachable = 'M';
constexpr char kLetterConnectRefused = 'J';
constexpr char kLetterSocksFailure = 'I';
constexpr char kLetterAuthNeeded = 'N';
constexpr char kLetterAuthFailed = 'O';
constexpr char kLetterAuthUnknown = 'R';
constexpr char kLetterUnresolved = 'Q';
constexpr char kLetterEofBeforeConfirm = 'b';
constexpr char kLetterPacketBeforeConfirm = 'c';
constexpr char kLetterReadError = 'd';
constexpr char kLetterDropped = '=';
constexpr char kLetterSendError = 'e';
constexpr char kLetterBadRecord = '>';
constexpr char kLetterMalformed = '?';
constexpr char kLetterOpenRefused = ':';
constexpr char kLetterSignedIn = '6';

enum class Phase { Idle, Connecting, AwaitConfirm, Up };

// What a handler decided, carried out after the lock is released (the receive callback may
// block on the terminal's user-interface thread, which may be calling in here).
struct Output {
    enum Kind : uint8_t { Block, Letter, Notice };
    const char* inPlace; // a block made in the reassembler's buffer, or null
    uint32_t offset;     // else into Link::bytes
    uint32_t size;
    Kind kind;
};

// One connection's side of the link. Its outputs are built and handed out on that
// connection's I/O thread only, into buffers reused from one read to the next.
struct Link {
    std::shared_ptr<Link> previous; // the connection before: it hands out everything first
    std::mutex mutex;
    std::condition_variable finishedCv;
    bool finished = false; // its last event has been handed out

    // Under the transport's lock: closed from outside while sessions were up, so its I/O
    // thread still owes the link-down, after whatever it is delivering now.
    bool linkDownOwed = false;
    AirTunnelReceive receiveAtClose = nullptr;

    matip::Reassembler reassembler; // host data blocks are made in place in its buffer
    std::string bytes; // the other outputs of one event, back to back
    std::vector<Output> outputs;

    void WaitPrevious()
    {
        if (!previous) {
            return;
        }
        {
            std::unique_lock lock(previous->mutex);
            previous->finishedCv.wait(lock, [this] { return previous->finished; });
        }
        previous.reset();
    }

    void Finish()
    {
        std::lock_guard lock(mutex);
        finished = true;
        finishedCv.notify_all();
    }

    void Clear()
    {
        bytes.clear();
        outputs.clear();
    }

    // Filled where it lies: a record built aside and copied in costs more than the block.
    void Push(Output::Kind kind, const char* inPlace, size_t offset, size_t size)
    {
        Output& out = outputs.emplace_back();
        out.inPlace = inPlace;
        out.offset = static_cast<uint32_t>(offset);
        out.size = static_cast<uint32_t>(size);
        out.kind = kind;
    }

    void Add(Output::Kind kind, std::string_view text)
    {
        Push(kind, nullptr, bytes.size(), text.size());
        bytes.append(text);
    }

    // Host block [length BE][type][payload], written straight into the buffer; a text
    // gets its terminating NUL unless it has one.
    void AddBlock(uint8_t type, std::string_view payload, bool text = false)
    {
        const bool addNul = text && (payload.empty() || payload.back() != '\0');
        const size_t size = matip::kHostHeaderSize + payload.size() + (addNul ? 1 : 0);
        if (size > 0xFFFF) {
            return;
        }
        Push(Output::Block, nullptr, bytes.size(), size);
        const char header[matip::kHostHeaderSize] = {static_cast<char>(size >> 8), static_cast<char>(size & 0xFF),
                                                     static_cast<char>(type)};
        bytes.append(header, sizeof header);
        bytes.append(payload);
        if (addNul) {
            bytes.push_back('\0');
        }
    }

    // A block that stays in place until the reassembler is fed again.
    void AddInPlace(std::string_view block)
    {
        Push(Output::Block, block.data(), 0, block.size());
    }

    void AddLetter(char letter) { Add(Output::Letter, std::string_view(&letter, 1)); }
    void AddLinkDown() { AddBlock(matip::kHostLinkState, std::string_view("\0", 1)); }
};

struct Transport {
    std::mutex mutex;
    uint8_t* record = nullptr;
    AirTunnelReceive receive = nullptr;
    airtunnel::ChannelFactory factory; // empty: ProxyGate
    std::shared_ptr<airtunnel::LinkChannel> connection;
    std::shared_ptr<Link> link;     // the open connection's
    std::shared_ptr<Link> lastLink; // the newest, open or not: the next one hands out after it
    Phase phase = Phase::Idle;
    bool challengeSeen = false;
    matip::SignInBlock signIn{};
    matip::SessionParams session;
    std::string sessionTable; // from the host's confirmation, reported again on a reopen
    std::string packetBuffer; // the one buffer AirTunnelSend builds in
};

// Made when the library loads, before any entry point can run: no guard on every read.
Transport g_transport;

Transport& T()
{
    return g_transport;
}

class ProxyChannel final : public airtunnel::LinkChannel {
public:
    explicit ProxyChannel(proxygate::Events events) : m_connection(std::move(events)) {}
    void Open(const std::string& host, uint16_t port, const proxygate::ProxySettings& proxy, bool tls) override
    {
        m_connection.Open(host, port, proxy, tls);
    }
    bool Send(std::string_view bytes) override { return m_connection.Send(bytes); }
    bool Post(std::function<void()> task) override { return m_connection.Post(std::move(task)); }
    void Close() override { m_connection.Close(); }

private:
    proxygate::Connection m_connection;
};

int32_t ReadInt32(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void WriteInt32(uint8_t* at, int32_t v)
{
    std::memcpy(at, &v, sizeof v);
}

std::string FixedText(const uint8_t* at, size_t width)
{
    return matip::FieldText(std::string_view(reinterpret_cast<const char*>(at), width));
}

void PostText(uint32_t message, uint8_t type, std::string_view text)
{
    platform::TargetId target = platform::FindWindow(airtunnel::kMainWindowClass);
    if (target == platform::kNoTarget) {
        return;
    }
    size_t size = matip::kHostHeaderSize + text.size() + 1;
    auto* block = static_cast<uint8_t*>(platform::AllocMessageBlock(size));
    if (!block) {
        return;
    }
    block[0] = static_cast<uint8_t>((size >> 8) & 0xFF);
    block[1] = static_cast<uint8_t>(size & 0xFF);
    block[2] = type;
    std::memcpy(block + 3, text.data(), text.size());
    block[size - 1] = 0;
    platform::PostMessage(target, message, 0, reinterpret_cast<platform::LParam>(block), true);
}

// On the link's I/O thread, without the transport's lock.
void Emit(const Link& link, AirTunnelReceive receive)
{
    for (const Output& out : link.outputs) {
        const char* at = out.inPlace ? out.inPlace : link.bytes.data() + out.offset;
        switch (out.kind) {
        case Output::Block:
            if (receive) {
                receive(reinterpret_cast<const unsigned char*>(at), static_cast<int>(out.size));
            }
            break;
        case Output::Letter:
            PostText(airtunnel::kMsgStatusLetter, matip::kHostLetter, std::string_view(at, out.size));
            break;
        case Output::Notice:
            PostText(airtunnel::kMsgNotice, matip::kHostNotice, std::string_view(at, out.size));
            break;
        }
    }
}

// Ends the link under the lock; the caller closes the connection after unlocking.
std::shared_ptr<airtunnel::LinkChannel> EndLink(Transport& t)
{
    t.phase = Phase::Idle;
    t.link.reset();
    return std::move(t.connection);
}

char LetterFor(proxygate::Failure failure)
{
    using proxygate::Failure;
    switch (failure) {
    case Failure::SocketSetup: return kLetterSocketSetup;
    case Failure::Unresolved: case Failure::Unreachable: return kLetterRefused;
    case Failure::Socket: return kLetterSocket;
    case Failure::Tls: return kLetterTls;
    case Failure::ProxyUnresolved: return kLetterUnresolved;
    case Failure::ProxyUnreachable: return kLetterProxyUnreachable;
    case Failure::ProxyRefused: return kLetterConnectRefused;
    case Failure::SocksFailure: return kLetterSocksFailure;
    case Failure::AuthNeeded: return kLetterAuthNeeded;
    case Failure::AuthFailed: return kLetterAuthFailed;
    case Failure::AuthUnsupported: return kLetterAuthUnknown;
    case Failure::Eof: return kLetterDropped;
    case Failure::ReadError: return kLetterReadError;
    case Failure::SendError: return kLetterSendError;
    }
    return kLetterSocket;
}

// Handles one packet from the host under the lock. False when the link must end.
bool HandlePacket(Transport& t, Link& link, const Packet& p)
{
    const bool up = t.phase == Phase::Up;
    auto fail = [&](char letter) {
        link.AddLetter(letter);
        if (up) {
            link.AddLinkDown();
        }
        return false;
    };
    if (!p.IsControl()) {
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        if (!matip::ParseData(p)) {
            return fail(kLetterMalformed);
        }
        // Type 1: the packet from its fifth byte on, made where the packet lies.
        link.AddInPlace(matip::HostBlockInPlace(p, matip::kHostData));
        return true;
    }
    switch (p.command) {
    case matip::kCommandOpenConfirm: {
        auto confirm = matip::ParseOpenConfirm(p);
        if (!confirm) {
            return fail(kLetterMalformed);
        }
        if (confirm->cause != 0) {
            return fail(kLetterOpenRefused);
        }
        t.sessionTable.assign(confirm->sessionTable);
        link.AddBlock(matip::kHostSessionTable, confirm->sessionTable);
        if (!up) {
            link.AddBlock(matip::kHostLinkState, "\x01");
            t.phase = Phase::Up;
        }
        return true;
    }
    case matip::kCommandSessionOpen:
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        if (!matip::ParseSessionOpen(p)) {
            return fail(kLetterMalformed);
        }
        // The host reset the open session: confirm it and report its sessions again.
        if (t.connection) {
            t.connection->Send(matip::BuildOpenConfirm(0));
        }
        link.AddBlock(matip::kHostSessionTable, t.sessionTable);
        return true;
    case matip::kCommandSessionClose:
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        link.AddLinkDown();
        return false;
    case matip::kVendorVerifyCode:
        link.AddInPlace(matip::HostBlockInPlace(p, matip::kHostVerifyCode));
        return true;
    case matip::kVendorType9:
        link.AddInPlace(matip::HostBlockInPlace(p, matip::kHostType9));
        return true;
    case matip::kVendorChallenge:
        if (p.body.size() < matip::kChallengeSize) {
            return fail(kLetterMalformed);
        }
        // Only the first challenge of a connection counts.
        if (!t.challengeSeen) {
            t.challengeSeen = true;
            link.AddBlock(matip::kHostChallenge, p.body.substr(0, matip::kChallengeSize));
        }
        return true;
    case matip::kVendorServerText:
        if (!p.body.empty() && p.body.back() == '\0') {
            link.AddInPlace(matip::HostBlockInPlace(p, matip::kHostServerText));
        } else {
            link.AddBlock(matip::kHostServerText, p.body, true);
        }
        return true;
    case matip::kVendorLogMark:
        link.AddBlock(matip::kHostLogText, std::string_view("\0", 1));
        return true;
    case matip::kVendorLetter:
        if (p.body.empty()) {
            return fail(kLetterMalformed);
        }
        link.AddLetter(p.body[0]);
        // A refused sign-in ends the link here; the letter says why.
        return up || p.body[0] == kLetterSignedIn;
    case matip::kVendorNotice:
        link.Add(Output::Notice, p.body.substr(0, p.body.find('\0')));
        return true;
    default:
        // Unknown control packets are tolerated once sessions are open.
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        return true;
    }
}

void OnConnected(const std::shared_ptr<Link>& link)
{
    link->WaitPrevious();
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    if (t.link != link || !t.connection) {
        return;
    }
    t.phase = Phase::AwaitConfirm;
    std::string hello(reinterpret_cast<const char*>(t.signIn.data()), t.signIn.size());
    hello += matip::BuildSessionOpen(t.session);
    t.connection->Send(hello);
}

void OnReceived(const std::shared_ptr<Link>& link, std::string_view bytes)
{
    link->WaitPrevious();
    link->Clear();
    Transport& t = T();
    std::shared_ptr<airtunnel::LinkChannel> toClose;
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        if (t.link != link) {
            return;
        }
        receive = t.receive;
        struct {
            Transport& t;
            Link& link;
            bool keep;
        } feed{t, *link, true};
        auto result = link->reassembler.Feed(bytes, [&feed](const Packet& p) {
            if (feed.keep && !HandlePacket(feed.t, feed.link, p)) {
                feed.keep = false; // nothing behind the packet that ended the link is read
            }
        });
        if (feed.keep && result == matip::Reassembler::Result::Malformed) {
            link->AddLetter(kLetterMalformed);
            if (t.phase == Phase::Up) {
                link->AddLinkDown();
            }
            feed.keep = false;
        }
        if (!feed.keep) {
            toClose = EndLink(t);
        }
    }
    Emit(*link, receive);
    if (toClose) {
        toClose->Close();
    }
}

// The link-down a close from outside left to this thread, if any. Under the lock.
AirTunnelReceive TakeOwedLinkDown(Link& link)
{
    if (!std::exchange(link.linkDownOwed, false)) {
        return nullptr;
    }
    link.AddLinkDown();
    return link.receiveAtClose;
}

void OnFailed(const std::shared_ptr<Link>& link, proxygate::Failure failure)
{
    link->WaitPrevious();
    link->Clear();
    Transport& t = T();
    std::shared_ptr<airtunnel::LinkChannel> ended;
    AirTunnelReceive receive = nullptr;
    {
        std::lock_guard lock(t.mutex);
        if (t.link == link) {
            receive = t.receive;
            const bool up = t.phase == Phase::Up;
            const bool beforeConfirm = t.phase == Phase::AwaitConfirm;
            ended = EndLink(t);
            using proxygate::Failure;
            if (failure == Failure::Eof && beforeConfirm) {
                link->AddLetter(kLetterEofBeforeConfirm);
            } else {
                link->AddLetter(LetterFor(failure));
                if (failure == Failure::ReadError) {
                    link->AddLetter(kLetterDropped);
                }
            }
            if (up) {
                link->AddLinkDown();
            }
        } else {
            receive = TakeOwedLinkDown(*link);
        }
    }
    Emit(*link, receive);
    link->Finish();
}

void OnClosed(const std::shared_ptr<Link>& link)
{
    link->WaitPrevious();
    link->Clear();
    Transport& t = T();
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        receive = TakeOwedLinkDown(*link);
    }
    Emit(*link, receive);
    link->Finish();
}

// A log text for the terminal, handed out on the link's I/O thread.
void OnLogText(const std::shared_ptr<Link>& link, const std::string& text)
{
    link->WaitPrevious();
    link->Clear();
    Transport& t = T();
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        if (t.link != link) {
            return;
        }
        receive = t.receive;
        link->AddBlock(matip::kHostLogText, text, true);
    }
    Emit(*link, receive);
}

// Closes the link: SC first when sessions are open. The link-down follows on the
// connection's I/O thread, after any callback running there. Returns whether one was open.
bool CloseLink()
{
    Transport& t = T();
    std::shared_ptr<airtunnel::LinkChannel> connection;
    bool wasOpen;
    {
        std::lock_guard lock(t.mutex);
        wasOpen = t.phase != Phase::Idle;
        if (t.link && t.phase == Phase::Up) {
            if (t.connection) {
                t.connection->Send(matip::BuildSessionClose());
            }
            t.link->linkDownOwed = true;
            t.link->receiveAtClose = t.receive;
        }
        connection = EndLink(t);
    }
    if (connection) {
        // Waits until the session close has left, unless a callback of the link is running.
        connection->Close();
    }
    return wasOpen;
}

matip::MacAddress AdapterAddress(const std::string& localAddress)
{
    matip::MacAddress mac{};
    in_addr wanted{};
    if (inet_pton(AF_INET, localAddress.c_str(), &wanted) != 1) {
        return mac;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return mac;
    }
    std::string name;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == wanted.s_addr) {
            name = a->ifa_name;
            break;
        }
    }
    for (ifaddrs* a = list; a && !name.empty(); a = a->ifa_next) {
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET && name == a->ifa_name) {
            auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
            if (ll->sll_halen == mac.size()) {
                std::memcpy(mac.data(), ll->sll_addr, mac.size());
            }
            break;
        }
    }
    freeifaddrs(list);
    return mac;
}

std::string Trim(std::string s)
{
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// "host", "host:port" or "[v6]:port"; port 0 when none is given, -1 when it is unusable.
bool SplitServer(const std::string& server, std::string& host, int& port)
{
    port = 0;
    std::string rest;
    if (!server.empty() && server[0] == '[') {
        size_t close = server.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = server.substr(1, close - 1);
        rest = server.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
    } else {
        size_t colon = server.find(':');
        host = server.substr(0, colon);
        rest = colon == std::string::npos ? "" : server.substr(colon);
    }
    if (!rest.empty()) {
        std::string digits = rest.substr(1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        port = std::stoi(digits);
        if (port < 1 || port > 65535) {
            return false;
        }
    }
    return !host.empty();
}

void PostBadRecord()
{
    PostText(airtunnel::kMsgStatusLetter, matip::kHostLetter, std::string_view(&kLetterBadRecord, 1));
}

bool SendControl(std::string_view packet, bool needSessions)
{
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    bool ready = t.phase == Phase::Up || (!needSessions && t.phase == Phase::AwaitConfirm);
    return ready && t.connection && t.connection->Send(packet);
}

int SendVendorBlock(uint8_t code, const void* block, int length)
{
    if (length < 0 || (length > 0 && !block)) {
        return 0;
    }
    auto packet = matip::BuildPacket(code, std::string_view(static_cast<const char*>(block), static_cast<size_t>(length)));
    return packet && SendControl(*packet, false) ? 1 : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int AirTunnelInit(void* linkRecord, AirTunnelReceive receive)
{
    if (!linkRecord) {
        return 0;
    }
    CloseLink();
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    t.record = static_cast<uint8_t*>(linkRecord);
    t.receive = receive;
    if (ReadInt32(t.record + airtunnel::kPresetFlagOffset) != 0) {
        WriteInt32(t.record + airtunnel::kModeOffset, 0);
        WriteInt32(t.record + airtunnel::kTypeOffset, static_cast<int32_t>(matip::Coding::Ascii));
        t.record[airtunnel::kStypOffset] = matip::kStypConversational;
        t.record[airtunnel::kMpxOffset] = matip::kMpxSingleAscu;
        t.record[airtunnel::kHdrOffset] = matip::kHdrNone;
        t.record[airtunnel::kPresOffset] = matip::kPresP1024B;
    }
    t.signIn.fill(0);
    t.packetBuffer.reserve(matip::kMaxPacketSize);
    return 1;
}

#ifdef KAVLO_AIRTUNNEL_KEY
// The USB-key login's module: the sign-in token travels in the sign-in block.
__attribute__((visibility("default"))) int AirTunnelConnect(const char* server, const char* user,
                                                            const void* clientInfo, const char* token,
                                                            const void* proxyRecord, int encrypted)
#else
__attribute__((visibility("default"))) int AirTunnelConnect(const char* server, const char* user,
                                                            const void* clientInfo, const void* proxyRecord,
                                                            int encrypted)
#endif
{
    CloseLink();
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    std::string host;
    int port = 0;
    if (!t.record || !server || !SplitServer(server, host, port)) {
        PostBadRecord();
        return 0;
    }
    int32_t mode = ReadInt32(t.record + airtunnel::kModeOffset);
    int32_t coding = ReadInt32(t.record + airtunnel::kTypeOffset);
    if ((mode != 0 && mode != 1) || coding < 0 || coding > 6 || coding % 2 != 0) {
        PostBadRecord();
        return 0;
    }
    if (port == 0) {
        port = mode == 0 ? airtunnel::kTypeAPort : airtunnel::kTypeBPort;
    }
    matip::SessionParams session;
    session.coding = static_cast<uint8_t>(coding);
    session.styp = t.record[airtunnel::kStypOffset];
    session.mpx = t.record[airtunnel::kMpxOffset];
    session.hdr = t.record[airtunnel::kHdrOffset];
    session.pres = t.record[airtunnel::kPresOffset];
    if (session.pres == 0) {
        session.pres = matip::kPresP1024B; // unassigned: the presentation hosts expect
    }
    if (session.mpx > matip::kMpxSingleAscu || session.pres > matip::kPres3270) {
        PostBadRecord();
        return 0;
    }
    if (session.mpx == matip::kMpxSingleAscu) {
        session.hdr = matip::kHdrNone; // the data carry the vendor prefix, not an ASCU header
    }
    t.session = session;

    proxygate::ProxySettings proxy;
    if (proxyRecord) {
        const auto* p = static_cast<const uint8_t*>(proxyRecord);
        int32_t kind = ReadInt32(p + airtunnel::kProxyKindOffset);
        if (kind != 0 && kind != 3 && kind != 4) {
            PostBadRecord();
            return 0;
        }
        proxy.kind = static_cast<proxygate::ProxyKind>(kind);
        proxy.host = FixedText(p + airtunnel::kProxyHostOffset, 255);
        int32_t proxyPort = ReadInt32(p + airtunnel::kProxyPortOffset);
        proxy.port = proxyPort > 0 && proxyPort <= 65535 ? static_cast<uint16_t>(proxyPort) : 0;
        proxy.user = FixedText(p + airtunnel::kProxyUserOffset, 255);
        proxy.password = FixedText(p + airtunnel::kProxyPasswordOffset, 255);
        proxy.needAuth = ReadInt32(p + airtunnel::kProxyAuthOffset) != 0;
    }

    uint8_t info[matip::kClientInfoSize] = {};
    if (clientInfo) {
        std::memcpy(info, clientInfo, sizeof info);
    }
    std::string local = Trim(FixedText(info + 16, 15));
#ifdef KAVLO_AIRTUNNEL_KEY
    t.signIn = matip::BuildSignInBlock(user ? user : "", info, AdapterAddress(local), token ? token : "");
#else
    t.signIn = matip::BuildSignInBlock(user ? user : "", info, AdapterAddress(local));
#endif

    auto link = std::make_shared<Link>();
    link->previous = t.lastLink;
    t.lastLink = link;
    t.link = link;
    proxygate::Events events;
    events.connected = [link] { OnConnected(link); };
    events.received = [link](std::string_view bytes) { OnReceived(link, bytes); };
    events.failed = [link](proxygate::Failure f) { OnFailed(link, f); };
    events.closed = [link] { OnClosed(link); };
    t.connection = t.factory ? t.factory(std::move(events)) : std::make_shared<ProxyChannel>(std::move(events));
    t.phase = Phase::Connecting;
    t.challengeSeen = false;
    t.sessionTable.clear();
    t.connection->Open(host, static_cast<uint16_t>(port), proxy, encrypted != 0);
    return 1;
}

__attribute__((visibility("default"))) int AirTunnelDisconnect()
{
    return CloseLink() ? 1 : 0;
}

__attribute__((visibility("default"))) void AirTunnelClose()
{
    CloseLink();
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    t.record = nullptr;
    t.receive = nullptr;
    t.signIn.fill(0);
    std::string().swap(t.packetBuffer);
}

__attribute__((visibility("default"))) void AirTunnelSend(const void* frame, int length, int id, int flag)
{
    if (length < 0 || (length > 0 && !frame)) {
        return;
    }
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    if (t.phase != Phase::Up || !t.connection) {
        return;
    }
    if (static_cast<size_t>(length) <= matip::kMaxFrameSize) {
        t.packetBuffer = *matip::BuildData(std::string_view(static_cast<const char*>(frame), length),
                                           static_cast<uint8_t>(id), static_cast<uint8_t>(flag));
        t.connection->Send(t.packetBuffer);
        return;
    }
    // The 16-bit packet length cannot hold it: nothing goes out, the log says why (from the
    // I/O thread, like every other block).
    std::string text = "AirTunnelSend: frame of " + std::to_string(length) + " bytes is over the limit of " +
                       std::to_string(matip::kMaxFrameSize) + "; not sent";
    t.connection->Post([link = t.link, text = std::move(text)] { OnLogText(link, text); });
}

__attribute__((visibility("default"))) int AirTunnelKeepAlive()
{
    return SendControl(*matip::BuildPacket(matip::kVendorKeepAlive, {}), true) ? 1 : 0;
}

__attribute__((visibility("default"))) int AirTunnelQueryNews(int kind, int code, int language)
{
    const char body[3] = {static_cast<char>(kind), static_cast<char>(code), static_cast<char>(language)};
    return SendControl(*matip::BuildPacket(matip::kVendorNews, std::string_view(body, 3)), true) ? 1 : 0;
}

__attribute__((visibility("default"))) int AirTunnelSendHash(const void* block, int length)
{
    return SendVendorBlock(matip::kVendorHash, block, length);
}

__attribute__((visibility("default"))) int AirTunnelSendImgIdentify(const void* block, int length)
{
    return SendVendorBlock(matip::kVendorImageIdentify, block, length);
}

} // extern "C"

namespace airtunnel {

void SetChannelFactory(ChannelFactory factory)
{
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    t.factory = std::move(factory);
}

} // namespace airtunnel
