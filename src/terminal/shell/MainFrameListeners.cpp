// The frame's local listeners: the tunnel it owns and hands the host's tunnel replies to, and
// the caller listener it starts, stops and tells where its notices go.
#include "KavloApp.h"
#include "MainFrame.h"

#include "platform/browser/BrowserView.h"
#include "terminal/web/listeners/MyProxy.h"
#include "terminal/web/listeners/PelvoraProxy.h"

#include <QUrl>

#include <cstdlib>
#include <mutex>

namespace {

// The tunnel the receive road reaches from the transport's thread, while its frame lives.
std::mutex g_tunnelMutex;
CMyProxy* g_tunnel = nullptr;

// 4000, or what KAVLO_TUNNEL_PORT names (0: no listener, so that test frames leave the fixed
// port alone).
uint16_t TunnelPort()
{
    const char* text = std::getenv("KAVLO_TUNNEL_PORT");
    if (!text || !*text)
        return CMyProxy::kPort;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text, &end, 10);
    return *end == '\0' && port <= 65535 ? static_cast<uint16_t>(port) : CMyProxy::kPort;
}

} // namespace

void DeliverTunnelReply(int connection, const std::string& payload)
{
    std::lock_guard lock(g_tunnelMutex);
    if (g_tunnel)
        g_tunnel->DeliverReply(connection, payload.data(), static_cast<int>(payload.size()));
}

void CMainFrame::CreateListeners()
{
    listeners::ListenerHost host;
    host.isLinkConnected = [this] { return m_linkUp.load(); };
    host.frame = m_target;
    m_tunnel = std::make_unique<CMyProxy>(
        host, [this](const void* frame, int length) { SendTunnelFrame(frame, length); }, listeners::MakeRunToken(),
        TunnelPort());
    const QUrl origin(QStringLiteral("http://127.0.0.1:%1").arg(m_tunnel->Port()));
    platform::BrowserView::SetTunnelRequestHeader(origin, listeners::kTokenHeader,
                                                  QByteArray::fromStdString(m_tunnel->Token()));
    CPelvoraProxy::GetInstance()->SetHost(host);
    std::lock_guard lock(g_tunnelMutex);
    g_tunnel = m_tunnel.get();
}

void CMainFrame::StopListeners()
{
    if (m_tunnel)
        m_tunnel->Stop();
    if (CPelvoraProxy* caller = CPelvoraProxy::Existing())
        caller->Stop();
}

void CMainFrame::DestroyListeners()
{
    if (!m_tunnel)
        return;
    {
        std::lock_guard lock(g_tunnelMutex);
        if (g_tunnel == m_tunnel.get())
            g_tunnel = nullptr;
    }
    StopListeners();
    // The caller listener may outlive this frame (the exit deletes it first); nothing it
    // posts comes here any more.
    if (CPelvoraProxy* caller = CPelvoraProxy::Existing())
        caller->SetHost({});
    m_tunnel.reset();
}

void CMainFrame::FollowLinkWithListeners(bool up)
{
    if (!m_tunnel)
        return;
    if (up) {
        if (!m_tunnel->HasSocket())
            m_tunnel->Start();
        return;
    }
    if (m_tunnel->HasSocket())
        m_tunnel->Stop();
    if (m_app.HasBackOfficeUrl())
        CPelvoraProxy::GetInstance()->Stop();
}
