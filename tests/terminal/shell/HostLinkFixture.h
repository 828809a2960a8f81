#pragma once
// The real main frame with its host link against the host simulator on 127.0.0.1: the frame
// made over a fresh application, scripted simulators, packets written as annotated hex and
// the transport's receive callback run from a thread of its own.
#include "peers/HostSim.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "support/Peers.h"
#include "support/TestSupport.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hostlinktest {

using testsupport::Hex;
using testsupport::WaitUntil;


inline bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

inline size_t CountOf(const std::vector<std::string>& list, const std::string& item)
{
    return static_cast<size_t>(std::count(list.begin(), list.end(), item));
}

// A packet written as annotated hex: "#" starts a comment, "|" only separates fields.
inline std::string Packet(const std::string& annotated)
{
    std::string hex;
    size_t at = 0;
    while (at < annotated.size()) {
        size_t end = annotated.find('\n', at);
        if (end == std::string::npos)
            end = annotated.size();
        std::string line = annotated.substr(at, end - at);
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), '|', ' ');
        hex += line + " ";
        at = end + 1;
    }
    return Hex(hex);
}

// A host control packet of `type` around `payload`, its length field filled in.
inline std::string HostPacket(uint8_t type, const std::string& payload)
{
    const size_t length = 3 + payload.size();
    std::string packet;
    packet.push_back(static_cast<char>(length >> 8));
    packet.push_back(static_cast<char>(length & 0xFF));
    packet.push_back(static_cast<char>(type));
    return packet + payload;
}

// A type-1 packet for RID/SID/DID carrying `frame` from byte 10 on.
inline std::string HostData(uint8_t rid, uint8_t sid, uint8_t did, const std::string& frame)
{
    std::string payload = Hex("00 01 00 01");  // header bytes A and B, two bytes not read
    payload += static_cast<char>(rid);
    payload += static_cast<char>(sid);
    payload += static_cast<char>(did);
    return HostPacket(1, payload + frame);
}

// A block of the receive road for the link tunnel (bytes 2, 3 = 1, 41) of `length` bytes:
// connection `id` at bytes 16-17, letters from byte 139 on.
inline std::string TunnelBlock(size_t length, int id)
{
    std::string b(length, '\0');
    b[0] = static_cast<char>(length >> 8);
    b[1] = static_cast<char>(length & 0xFF);
    b[2] = 1;
    b[3] = 41;
    b[16] = static_cast<char>(id >> 8);
    b[17] = static_cast<char>(id & 0xFF);
    for (size_t i = 139; i < length; ++i)
        b[i] = static_cast<char>('a' + i % 26);
    return b;
}

inline bool LogHas(const CMainFrame& frame, const std::string& text)
{
    return frame.ConnectionLog().find(text) != std::string::npos;
}

class HostLinkFrame : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }
    void TearDown() override
    {
        m_app.reset();
        if (m_host)
            m_host->Stop();
    }

    CMainFrame& Create(std::vector<std::string> args = {"-KavloStartOuter"})
    {
        m_app = std::make_unique<CKavloApp>(std::move(args));
        m_app->TakeProgramFolder();
        Configure(m_app->Settings());
        auto frame = std::make_unique<CMainFrame>(*m_app);
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }
    virtual void Configure(AppSettings&) {}

    // With `tls`, the simulator speaks TLS with that certificate, as the host on the secure port.
    void StartHost(const std::string& hostTxt, const std::map<std::string, std::string>& files = {},
                   const testsupport::Certificates* tls = nullptr)
    {
        const std::string folder = testsupport::MakeTempFolder("hostsim");
        testsupport::WriteFile(folder + "/host.txt", hostTxt);
        for (const auto& [name, content] : files)
            testsupport::WriteFile(folder + "/" + name, content);
        hostsim::Options options;
        options.scriptFolder = folder;
        if (tls) {
            options.tlsCert = tls->certFile;
            options.tlsKey = tls->keyFile;
        }
        m_host = std::make_unique<hostsim::HostSim>(options);
        std::string error;
        ASSERT_TRUE(m_host->Start(&error)) << error;
    }

    // Connects the frame's bound transport as the sign-in will (K15 builds that road).
    void ConnectFrame(CMainFrame& frame)
    {
        uint8_t clientInfo[100] = {};
        std::memcpy(clientInfo, "secret", 6);
        std::memcpy(clientInfo + 16, "127.0.0.1      ", 15);
        uint8_t proxy[airtunnel::kProxyRecordSize] = {};
        const std::string server = "127.0.0.1:" + std::to_string(m_host->Port());
        ASSERT_NE(frame.HostLink().connect, nullptr);
        ASSERT_EQ(frame.HostLink().connect(server.c_str(), "AGENT1", clientInfo, proxy, 0), 1);
    }

    // The current account signs in as `user` to `server` on `port` (the simulator's when -1),
    // its only server.
    CUserAccount& GiveAccount(CMainFrame& frame, const std::string& user = "AGENT1",
                              const std::string& password = "secret", const std::string& server = "127.0.0.1",
                              int port = -1, int savePassword = 1)
    {
        CUserAccount* account = frame.CurrentAccount();
        MUL_KAVLO_INFO& record = account->Records().KavloInfo;
        record = MUL_KAVLO_INFO{};
        std::strncpy(record.ServerName[0], server.c_str(), sizeof record.ServerName[0] - 1);
        record.ServerPort = port < 0 ? m_host->Port() : port;
        std::strncpy(record.UserName, user.c_str(), sizeof record.UserName - 1);
        std::strncpy(record.Password, password.c_str(), sizeof record.Password - 1);
        record.SavePassword = savePassword;
        account->SetCredentialsComplete(1);
        return *account;
    }

    bool WaitHost(const std::string& event)
    {
        return WaitUntil([&] { return Contains(m_host->Events(), event); });
    }

    // Fills the transmit area with an entry frame of the terminal kind and queues it.
    void QueueEntry(CMainFrame& frame, const std::string& text, uint8_t stx = 2, uint16_t word1 = 0)
    {
        inputengine::TransmitFrame& area = m_app->TransmitArea();
        const std::string bytes = std::string("\x01\x01\x01\x00", 4) + char(stx) + text + "\x03";
        std::memcpy(area.frame, bytes.data(), bytes.size());
        area.length = static_cast<uint16_t>(bytes.size());
        area.address1 = word1;
        area.address2 = 1;
        frame.QueueOutgoingMessage();
    }

    // Runs the receive callback from a thread of its own, as the transport does.
    static void Receive(const std::string& block)
    {
        std::atomic<bool> done{false};
        std::thread transport([&] {
            CMainFrame::HostLinkReceive(reinterpret_cast<const unsigned char*>(block.data()),
                                        static_cast<int>(block.size()));
            done = true;
        });
        // The callback's synchronous send needs this thread's event loop.
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        transport.join();
    }

    std::vector<CKavloDoc*> Documents() { return m_app->MainFrame()->SessionTemplate().Documents(); }

    std::unique_ptr<CKavloApp> m_app;
    std::unique_ptr<hostsim::HostSim> m_host;
    platform::MessageBoxScript m_boxes;
};

} // namespace hostlinktest
