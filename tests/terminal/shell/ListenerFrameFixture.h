#pragma once
// The real frame with its tunnel on a free loopback port, linked up to the host simulator
// with its web service; curl as the client; the caller listener on a free port of its own.
#include "HostLinkFixture.h"

#include "../web/listeners/ListenerTestSupport.h"
#include "support/TestSupport.h"
#include "terminal/web/listeners/MyProxy.h"
#include "terminal/web/listeners/PelvoraProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace listenerframe {

class ListenerFrame : public hostlinktest::HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        m_port = testsupport::FreeLoopbackPort();
        setenv("KAVLO_TUNNEL_PORT", std::to_string(m_port).c_str(), 1);
    }

    CMainFrame& Frame() { return *m_app->MainFrame(); }

    // The simulator with `hostTxt` and its files, the frame linked up, its tunnel listening.
    void StartWithWeb(const std::string& hostTxt, const std::map<std::string, std::string>& files)
    {
        StartHost(hostTxt, files);
        CMainFrame& frame = Create();
        ConnectFrame(frame);
        ASSERT_TRUE(hostlinktest::WaitUntil([&] { return frame.CanSendToHost() && frame.Tunnel()->HasSocket(); }));
    }

    std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(m_port) + target; }

    // curl with `args` (output as it came, headers first), run while this thread's loop turns.
    testsupport::ProgramRun Curl(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"curl", "-sS", "--raw", "-i", "--max-time", "30"});
        if (std::find(args.begin(), args.end(), "-w") != args.end())
            args.erase(std::find(args.begin(), args.end(), "-i"));
        testsupport::ProgramRun run;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            run = testsupport::RunProgram(args);
            done = true;
        });
        EXPECT_TRUE(hostlinktest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
        worker.join();
        return run;
    }

    // The data packets of the tunnel's id that reached the simulator.
    std::vector<hostsim::HostSim::DataFrame> TunnelFrames() const
    {
        std::vector<hostsim::HostSim::DataFrame> frames;
        for (auto& frame : m_host->DataFrames())
            if (frame.id == 41)
                frames.push_back(frame);
        return frames;
    }

    int CountWeb(const std::string& line) const
    {
        return static_cast<int>(hostlinktest::CountOf(m_host->Events(), line));
    }

    // The caller listener on a free port, its notices to the frame; the port.
    uint16_t StartCallerListener()
    {
        const uint16_t port = testsupport::FreeLoopbackPort();
        CPelvoraProxy::GetInstance()->SetPort(port);
        CPelvoraProxy::GetInstance()->Start();  // listening when it returns
        return port;
    }

    uint16_t m_port = 0;
};

} // namespace listenerframe
