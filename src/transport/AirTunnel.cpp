// The host transport: one link to the reservation host over ProxyGate, the sign-in block,
// session open and confirmation, Type A data and the host's vendor packets.
#include "transport/AirTunnel.h"

#include "outside/ProxyGate/ProxyGate.h"
#include "platform/MessageTarget.h"
#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <string>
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
    enum Kind { Block, Letter, Notice } kind;
    std::string bytes;
};

struct Transport {
    std::mutex mutex;
    uint8_t* record = nullptr;
    AirTunnelReceive receive = nullptr;
    std::shared_ptr<proxygate::Connection> connection;
    uint64_t generation = 0;
    Phase phase = Phase::Idle;
    bool challengeSeen = false;
    matip::SignInBlock signIn{};
    matip::SessionParams session;
    matip::Reassembler reassembler;
    std::string packetBuffer; // the one buffer AirTunnelSend builds in
};

Transport& T()
{
    static Transport transport;
    return transport;
}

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

void Emit(AirTunnelReceive receive, const std::vector<Output>& outputs)
{
    for (const Output& out : outputs) {
        switch (out.kind) {
        case Output::Block:
            if (receive) {
                receive(reinterpret_cast<const unsigned char*>(out.bytes.data()), static_cast<int>(out.bytes.size()));
            }
            break;
        case Output::Letter:
            PostText(airtunnel::kMsgStatusLetter, matip::kHostLetter, out.bytes);
            break;
        case Output::Notice:
            PostText(airtunnel::kMsgNotice, matip::kHostNotice, out.bytes);
            break;
        }
    }
}

void AddBlock(std::vector<Output>& out, uint8_t type, std::string_view payload)
{
    if (auto block = matip::BuildHostBlock(type, payload)) {
        out.push_back({Output::Block, *block});
    }
}

void AddLetter(std::vector<Output>& out, char letter)
{
    out.push_back({Output::Letter, std::string(1, letter)});
}

void AddLinkDown(std::vector<Output>& out)
{
    AddBlock(out, matip::kHostLinkState, std::string(1, '\0'));
}

std::string WithNul(std::string_view text)
{
    std::string s(text);
    if (s.empty() || s.back() != '\0') {
        s.push_back('\0');
    }
    return s;
}

// Ends the link under the lock; the connection is closed by the caller after unlocking.
std::shared_ptr<proxygate::Connection> EndLink(Transport& t)
{
    t.phase = Phase::Idle;
    ++t.generation;
    return t.connection;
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
bool HandlePacket(Transport& t, const Packet& p, std::vector<Output>& out)
{
    const bool up = t.phase == Phase::Up;
    auto fail = [&](char letter) {
        AddLetter(out, letter);
        if (up) {
            AddLinkDown(out);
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
        out.push_back({Output::Block, matip::HostDataBlock(p)});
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
        AddBlock(out, matip::kHostSessionTable, confirm->sessionTable);
        if (!up) {
            AddBlock(out, matip::kHostLinkState, "\x01");
            t.phase = Phase::Up;
        }
        return true;
    }
    case matip::kCommandSessionClose:
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        AddLinkDown(out);
        return false;
    case matip::kVendorVerifyCode:
        AddBlock(out, matip::kHostVerifyCode, p.body);
        return true;
    case matip::kVendorType9:
        AddBlock(out, matip::kHostType9, p.body);
        return true;
    case matip::kVendorChallenge:
        if (p.body.size() < matip::kChallengeSize) {
            return fail(kLetterMalformed);
        }
        // Only the first challenge of a connection counts.
        if (!t.challengeSeen) {
            t.challengeSeen = true;
            AddBlock(out, matip::kHostChallenge, p.body.substr(0, matip::kChallengeSize));
        }
        return true;
    case matip::kVendorServerText:
        AddBlock(out, matip::kHostServerText, WithNul(p.body));
        return true;
    case matip::kVendorLogMark:
        AddBlock(out, matip::kHostLogText, std::string(1, '\0'));
        return true;
    case matip::kVendorLetter:
        if (p.body.empty()) {
            return fail(kLetterMalformed);
        }
        AddLetter(out, p.body[0]);
        // A refused sign-in ends the link here; the letter says why.
        return up || p.body[0] == kLetterSignedIn;
    case matip::kVendorNotice:
        out.push_back({Output::Notice, matip::FieldText(p.body)});
        return true;
    default:
        // Unknown control packets are tolerated once sessions are open.
        if (!up) {
            return fail(kLetterPacketBeforeConfirm);
        }
        return true;
    }
}

void OnConnected(uint64_t generation)
{
    Transport& t = T();
    std::lock_guard lock(t.mutex);
    if (generation != t.generation || !t.connection) {
        return;
    }
    t.phase = Phase::AwaitConfirm;
    std::string hello(reinterpret_cast<const char*>(t.signIn.data()), t.signIn.size());
    hello += matip::BuildSessionOpen(t.session);
    t.connection->Send(hello);
}

void OnReceived(uint64_t generation, std::string_view bytes)
{
    Transport& t = T();
    std::vector<Output> out;
    std::shared_ptr<proxygate::Connection> toClose;
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        if (generation != t.generation) {
            return;
        }
        receive = t.receive;
        bool keep = true;
        auto result = t.reassembler.Feed(bytes, [&](const Packet& p) {
            if (keep && !HandlePacket(t, p, out)) {
                keep = false; // nothing behind the packet that ended the link is read
            }
        });
        if (keep && result == matip::Reassembler::Result::Malformed) {
            AddLetter(out, kLetterMalformed);
            if (t.phase == Phase::Up) {
                AddLinkDown(out);
            }
            keep = false;
        }
        if (!keep) {
            toClose = EndLink(t);
        }
    }
    Emit(receive, out);
    if (toClose) {
        toClose->Close();
    }
}

void OnFailed(uint64_t generation, proxygate::Failure failure)
{
    Transport& t = T();
    std::vector<Output> out;
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        if (generation != t.generation) {
            return;
        }
        receive = t.receive;
        const bool up = t.phase == Phase::Up;
        const bool beforeConfirm = t.phase == Phase::AwaitConfirm;
        EndLink(t);
        using proxygate::Failure;
        if (failure == Failure::Eof && beforeConfirm) {
            AddLetter(out, kLetterEofBeforeConfirm);
        } else {
            AddLetter(out, LetterFor(failure));
            if (failure == Failure::ReadError) {
                AddLetter(out, kLetterDropped);
            }
        }
        if (up) {
            AddLinkDown(out);
        }
    }
    Emit(receive, out);
}

// Closes the link: SC first when sessions are open. Returns whether one was open.
bool CloseLink()
{
    Transport& t = T();
    std::shared_ptr<proxygate::Connection> connection;
    bool wasOpen;
    bool wasUp;
    AirTunnelReceive receive;
    {
        std::lock_guard lock(t.mutex);
        connection = std::move(t.connection);
        wasOpen = t.phase != Phase::Idle;
        wasUp = t.phase == Phase::Up;
        receive = t.receive;
        if (connection && wasUp) {
            connection->Send(matip::BuildSessionClose());
        }
        EndLink(t);
    }
    if (connection) {
        connection->Close();
        connection.reset();
    }
    if (wasUp) {
        std::vector<Output> out;
        AddLinkDown(out);
        Emit(receive, out);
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
    std::vector<Output> out;
    AddLetter(out, kLetterBadRecord);
    Emit(nullptr, out);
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
        t.record[airtunnel::kHdrOffset] = 0;
        t.record[airtunnel::kPresOffset] = 0;
    }
    t.signIn.fill(0);
    t.reassembler.Reset();
    t.packetBuffer.reserve(matip::kMaxPacketSize);
    return 1;
}

__attribute__((visibility("default"))) int AirTunnelConnect(const char* server, const char* user,
                                                            const void* clientInfo, const void* proxyRecord,
                                                            int encrypted)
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
    t.session.coding = static_cast<uint8_t>(coding);
    t.session.styp = t.record[airtunnel::kStypOffset];
    t.session.mpx = t.record[airtunnel::kMpxOffset];
    t.session.hdr = t.record[airtunnel::kHdrOffset];
    t.session.pres = t.record[airtunnel::kPresOffset];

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
    t.signIn = matip::BuildSignInBlock(user ? user : "", info, AdapterAddress(local));

    const uint64_t generation = ++t.generation;
    proxygate::Events events;
    events.connected = [generation] { OnConnected(generation); };
    events.received = [generation](std::string_view bytes) { OnReceived(generation, bytes); };
    events.failed = [generation](proxygate::Failure f) { OnFailed(generation, f); };
    t.connection = std::make_shared<proxygate::Connection>(std::move(events));
    t.phase = Phase::Connecting;
    t.challengeSeen = false;
    t.reassembler.Reset();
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
    AirTunnelReceive receive = nullptr;
    {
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
        receive = t.receive;
    }
    // The 16-bit packet length cannot hold it: nothing goes out, the log says why.
    std::vector<Output> out;
    AddBlock(out, matip::kHostLogText,
             WithNul("AirTunnelSend: frame of " + std::to_string(length) + " bytes is over the limit of " +
                     std::to_string(matip::kMaxFrameSize) + "; not sent"));
    Emit(receive, out);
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
