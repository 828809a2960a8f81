// The host link as far as creation and close reach it. Binding, the send queue and the
// link-status report come with the host-link work.
#include "MainFrame.h"

bool CMainFrame::BindHostLink()
{
    LaterCall("BindHostLink");  // TODO(K14): load AirTunnel (AirTunnelKey for the USB key) and init it
    return false;
}

void CMainFrame::OnLinkStatus(platform::WParam kind, platform::LParam value)
{
    LaterCall(("OnLinkStatus(" + std::to_string(kind) + "," + std::to_string(value) + ")").c_str());
    // TODO(K14): the status word, the automation event and the link-up actions
}

void CMainFrame::OnSignInRequest()
{
    LaterCall("OnSignInRequest");  // TODO(K15): sign the current user in
}

void CMainFrame::FreeSendQueue()
{
    LaterCall("FreeSendQueue");  // TODO(K14): free every queued frame
}

void CMainFrame::DisconnectHostLink()
{
    LaterCall("AirTunnelDisconnect");  // TODO(K14)
}

void CMainFrame::FinishWebService()
{
    LaterCall("FinishWebService");  // TODO(K46): web terminal queues, statistics upload
}
