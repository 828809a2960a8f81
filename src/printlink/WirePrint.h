#pragma once
// WirePrint: print messages between desktops over TCP. A process is either the server (up to
// 20 client slots, listening on the port WX_Init is given) or a client (one link to the
// server). Frames are STX, length (kind + payload) 16-bit little-endian, kind, payload, ETX.
// The library queues what it sends, reassembles what it receives and posts WM_WX_DATA,
// WM_WX_CLIENTS and WM_WX_LINK to the target given to WX_RegisterNotify (lParam 0).
//
// One process-wide state, used from one thread: the thread that calls WX_Init must own a
// message target (its notify window), whose dispatcher reports the sockets' readiness
// (platform/SocketWatch.h). Call WX_Cleanup before that dispatcher goes away.
//
// The server admits only the clients the HKCU value "WirePrintClients" under
// "Software\Brimquell\PrintLink" lists (addresses or a.b.c.d/n, ";" or blanks between); an
// absent or empty value admits everyone. Boxes go through platform::ShowNotice, beeps
// through platform::Beep.

#include "platform/MessageTarget.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t WM_WX_DATA = 1125;     // wParam: slot id that received bytes (-1 the link)
constexpr uint32_t WM_WX_CLIENTS = 1126;  // wParam: number of connected clients
constexpr uint32_t WM_WX_LINK = 1127;     // wParam: 1 link up, 0 link down

constexpr int kWXSlotCount = 20;
constexpr int kWXServerLink = -1;          // m_nSlot of the server link
constexpr size_t kWXMaxPayload = 65534;    // longer payloads would wrap the length field

// One message: a kind and a payload. Made by the caller to send, or by WX_GetMsg.
class CWXMsg {
public:
    CWXMsg() = default;
    virtual ~CWXMsg();

    uint8_t m_bValid = 0;           // 1 when it holds a complete frame taken from a connection
    int32_t m_nSlot = kWXServerLink;
    int32_t m_nKind = -1;           // only the low 8 bits travel
    std::vector<uint8_t> m_payload;
};

// One element of the caller's array for WX_GetClientIPList.
struct WXClientAddress {
    std::string Address;  // dotted text
    unsigned Port = 0;
};

extern "C" {

// Empty host: server mode, listening on `port` (clients of an earlier call are dropped).
// Otherwise client mode: a connection attempt to host:port; a live link is closed first,
// with WM_WX_LINK 0. Always 0.
int WX_Init(const char* host, int port);
// Closes every socket without a notice.
void WX_Cleanup();
// Queues msg on the server link, starting a connection attempt when the link is down; what
// is queued while connecting goes out once it is up. 0, or -3 when the payload is longer
// than kWXMaxPayload or the link already holds 4 MiB unsent.
int WX_SendToServer(CWXMsg* msg);
// Queues msg on the client of msg->m_nSlot: -2 for a slot outside 0-19, 1 for an empty slot,
// -3 as for WX_SendToServer, else 0 (dropped when that client has closed).
int WX_SendToClient(CWXMsg* msg);
// A new message holding the next frame of `slot` (-1 the link), invalid while no whole
// frame is buffered; null when no client holds that slot id. Free it with WX_FreeTempMsg.
CWXMsg* WX_GetMsg(int slot);
void WX_FreeTempMsg(CWXMsg* msg);
// Fills up to maxEntries elements with connected clients, in slot order; the count filled.
int WX_GetClientIPList(WXClientAddress* entries, int maxEntries);
int WX_GetClientNumber();
// The serial of the client connected in `slot`: a number raised with each client accepted
// into any slot, so a desk that takes a freed slot has another serial than the one before.
// 0 for an empty slot or one outside 0-19.
uint32_t WX_GetClientSerial(int slot);
// Sets the target the notices are posted to. Always 0.
int WX_RegisterNotify(platform::TargetId window);

} // extern "C"
