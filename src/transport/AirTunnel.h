#pragma once
// The host transport's entry points, resolved by name from libAirTunnel.so. One link per
// process. The library has no thread of its own: host blocks reach the receive callback, and
// status letters and notices are posted to the terminal's main window, from the connection's
// I/O thread only, one at a time; after a disconnect the link-down comes after the last host
// block. AirTunnelSend may be called from several threads; the calls are serialised here.

#include <cstddef>
#include <cstdint>

extern "C" {

// Host block: [length BE, header included][type][payload].
typedef void (*AirTunnelReceive)(const unsigned char* block, int length);

int AirTunnelInit(void* linkRecord, AirTunnelReceive receive);
#ifndef KAVLO_AIRTUNNEL_KEY
int AirTunnelConnect(const char* server, const char* user, const void* clientInfo, const void* proxyRecord,
                     int encrypted);
#endif
int AirTunnelDisconnect();
void AirTunnelClose();
void AirTunnelSend(const void* frame, int length, int id, int flag);
int AirTunnelKeepAlive();
int AirTunnelQueryNews(int kind, int code, int language);
int AirTunnelSendHash(const void* block, int length);
int AirTunnelSendImgIdentify(const void* block, int length);

typedef int (*AirTunnelInitFn)(void*, AirTunnelReceive);
typedef int (*AirTunnelConnectFn)(const char*, const char*, const void*, const void*, int);
// libAirTunnelKey.so, the USB-key login's module, has the same entry points but for its
// connect, which takes the sign-in token (32 characters) before the proxy record.
typedef int (*AirTunnelKeyConnectFn)(const char*, const char*, const void*, const char*, const void*, int);
typedef int (*AirTunnelDisconnectFn)();
typedef void (*AirTunnelCloseFn)();
typedef void (*AirTunnelSendFn)(const void*, int, int, int);
typedef int (*AirTunnelKeepAliveFn)();
typedef int (*AirTunnelQueryNewsFn)(int, int, int);
typedef int (*AirTunnelSendBlockFn)(const void*, int);
}

namespace airtunnel {

// Link configuration record: the head holds the session parameters, the last 32-bit word
// is the preset flag.
constexpr size_t kLinkRecordSize = 18968;
constexpr size_t kPresetFlagOffset = kLinkRecordSize - 4;
constexpr size_t kModeOffset = 0;   // int32: 0 Type A on 350, 1 Type B on 351
constexpr size_t kTypeOffset = 4;   // int32: coding, 4 = ASCII
constexpr size_t kStypOffset = 8;
constexpr size_t kMpxOffset = 9;
constexpr size_t kHdrOffset = 10;
constexpr size_t kPresOffset = 11;
constexpr uint16_t kTypeAPort = 350;
constexpr uint16_t kTypeBPort = 351;

// Proxy record handed to AirTunnelConnect.
constexpr size_t kProxyRecordSize = 780;
constexpr size_t kProxyHostOffset = 0;      // 255 bytes
constexpr size_t kProxyPortOffset = 256;    // int32
constexpr size_t kProxyUserOffset = 260;    // 255 bytes
constexpr size_t kProxyPasswordOffset = 515; // 255 bytes
constexpr size_t kProxyKindOffset = 772;    // int32: 0 none, 3 SOCKS5, 4 HTTP
constexpr size_t kProxyAuthOffset = 776;    // int32

// Window class of the terminal's main window and the messages posted to it.
constexpr const char* kMainWindowClass = "Kavlo3-C5E9A707-5D62-4C96-A1B0-3DA8B719AA0D";
constexpr uint32_t kMsgStatusLetter = 1074;
constexpr uint32_t kMsgNotice = 1075;

} // namespace airtunnel
