#include "TransportHarness.h"

#include "platform/Module.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace transporttest {
namespace {

std::mutex g_blockMutex;
std::vector<std::string> g_blocks;
std::function<void(const std::string&)> g_blockHook;

void Receive(const unsigned char* block, int length)
{
    std::string hex = testsupport::ToHex(std::string(reinterpret_cast<const char*>(block), length));
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(g_blockMutex);
        hook = g_blockHook;
    }
    if (hook) {
        hook(hex);
    }
    std::lock_guard lock(g_blockMutex);
    g_blocks.push_back(hex);
}

template <typename F>
F Resolve(platform::ModuleHandle module, const char* name)
{
    void* symbol = platform::GetProcAddress(module, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

void PutText(uint8_t* at, const std::string& text)
{
    std::memcpy(at, text.data(), text.size());
}

void PutInt(uint8_t* at, int32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

void SetBlockHook(std::function<void(const std::string& hex)> hook)
{
    std::lock_guard lock(g_blockMutex);
    g_blockHook = std::move(hook);
}

const AirTunnelApi& LoadAirTunnel()
{
    static AirTunnelApi api = [] {
        AirTunnelApi a;
        // By name, as the terminal binds it: the program folder's libAirTunnel.so.
        platform::ModuleHandle module = platform::LoadLibrary("AirTunnel");
        EXPECT_NE(module, nullptr) << platform::ModuleError();
        if (!module) {
            return a;
        }
        a.SendHash = Resolve<AirTunnelSendBlockFn>(module, "AirTunnelSendHash");
        a.Init = Resolve<AirTunnelInitFn>(module, "AirTunnelInit");
        a.Close = Resolve<AirTunnelCloseFn>(module, "AirTunnelClose");
        a.Connect = Resolve<AirTunnelConnectFn>(module, "AirTunnelConnect");
        a.Disconnect = Resolve<AirTunnelDisconnectFn>(module, "AirTunnelDisconnect");
        a.Send = Resolve<AirTunnelSendFn>(module, "AirTunnelSend");
        a.KeepAlive = Resolve<AirTunnelKeepAliveFn>(module, "AirTunnelKeepAlive");
        a.QueryNews = Resolve<AirTunnelQueryNewsFn>(module, "AirTunnelQueryNews");
        a.SendImgIdentify = Resolve<AirTunnelSendBlockFn>(module, "AirTunnelSendImgIdentify");
        return a;
    }();
    return api;
}

Terminal::Terminal() : api(LoadAirTunnel())
{
    m_target = platform::RegisterTarget(
        airtunnel::kMainWindowClass,
        [this](uint32_t message, platform::WParam, platform::LParam lParam) -> platform::LResult {
            auto* block = reinterpret_cast<const uint8_t*>(lParam);
            size_t length = (block[0] << 8) | block[1];
            std::string text(reinterpret_cast<const char*>(block) + 3);
            uint8_t type = block[2];
            EXPECT_EQ(length, 3 + text.size() + 1);
            EXPECT_EQ(type, message == airtunnel::kMsgStatusLetter ? 2 : 4);
            platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::to_string(message) + " " + text);
            return 0;
        },
        m_dispatcher);
    testsupport::SetWaitPump([this] { m_dispatcher.ProcessPending(); });
    std::lock_guard lock(g_blockMutex);
    g_blocks.clear();
    PutText(clientInfo, "secret");
    PutText(clientInfo + 16, "127.0.0.1      ");
    PutText(clientInfo + 31, "3901");
    PutText(clientInfo + 35, "110");
    PutText(clientInfo + 39, "000000");
}

Terminal::~Terminal()
{
    if (api.Close) {
        api.Close();
    }
    testsupport::SetWaitPump({});
    platform::UnregisterTarget(m_target);
}

void Terminal::SetProxy(int kind, const std::string& host, uint16_t port, const std::string& user,
                        const std::string& password, bool auth)
{
    std::memset(proxy, 0, sizeof proxy);
    PutText(proxy + airtunnel::kProxyHostOffset, host);
    PutInt(proxy + airtunnel::kProxyPortOffset, port);
    PutText(proxy + airtunnel::kProxyUserOffset, user);
    PutText(proxy + airtunnel::kProxyPasswordOffset, password);
    PutInt(proxy + airtunnel::kProxyKindOffset, kind);
    PutInt(proxy + airtunnel::kProxyAuthOffset, auth ? 1 : 0);
}

void Terminal::Connect(uint16_t port, bool encrypted, const std::string& host, bool preset)
{
    PutInt(record.data() + airtunnel::kPresetFlagOffset, preset ? 1 : 0);
    ASSERT_EQ(api.Init(record.data(), Receive), 1);
    std::string server = host + ":" + std::to_string(port);
    ASSERT_EQ(api.Connect(server.c_str(), "AGENT1", clientInfo, proxy, encrypted ? 1 : 0), 1);
}

std::vector<std::string> Terminal::Blocks() const
{
    std::lock_guard lock(g_blockMutex);
    return g_blocks;
}

std::vector<std::string> Terminal::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

size_t Terminal::Count(const std::string& blockHex) const
{
    size_t n = 0;
    for (const std::string& b : Blocks()) {
        n += b == blockHex;
    }
    return n;
}

void Terminal::Settle()
{
    api.Disconnect();
    m_dispatcher.ProcessPending();
}

bool Terminal::WaitBlock(const std::string& hex)
{
    return testsupport::WaitUntil([&] { return Count(hex) > 0; });
}

bool Terminal::WaitMessage(const std::string& text)
{
    return testsupport::WaitUntil([&] {
        for (const std::string& m : Messages()) {
            if (m == text) {
                return true;
            }
        }
        return false;
    });
}

RawPeer::RawPeer(uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return; // a fixed port may need privileges: Listening() says so
    }
    EXPECT_EQ(listen(m_listener, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] {
        int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_client = fd;
        }
        char buf[65536];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            std::lock_guard lock(m_mutex);
            m_received.append(buf, static_cast<size_t>(n));
        }
    });
}

RawPeer::~RawPeer()
{
    shutdown(m_listener, SHUT_RDWR);
    CloseClient();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    close(m_listener);
    std::lock_guard lock(m_mutex);
    if (m_client >= 0) {
        close(m_client);
    }
}

std::string RawPeer::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool RawPeer::WaitReceived(size_t bytes)
{
    return testsupport::WaitUntil([&] { return Received().size() >= bytes; });
}

void RawPeer::Write(const std::string& bytes)
{
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_client;
    }
    ASSERT_GE(fd, 0) << "no client connected";
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void RawPeer::ResetClient()
{
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = std::exchange(m_client, -1);
    }
    ASSERT_GE(fd, 0) << "no client connected";
    // The reader must let go of the socket first, or closing it sends nothing.
    shutdown(fd, SHUT_RD);
    m_thread.join();
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

void RawPeer::CloseClient()
{
    std::lock_guard lock(m_mutex);
    if (m_client >= 0) {
        shutdown(m_client, SHUT_RDWR);
    }
}

} // namespace transporttest
