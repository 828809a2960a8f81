#pragma once
// DirectPrint: several desktops print through the printer of one of them. Each is given the
// same print host address; the desktop that owns that address becomes the relay server
// (TCP port 50000 on every address, up to 1,024 clients) and hands every reassembled frame
// to its data callback; every other desktop connects to it and sends its print data there.
// Frames are 01 00, the total length (header included) 16-bit big-endian, the data. The
// server answers with single error bytes.
//
// One process-wide state, used from one thread: the thread that calls
// DirectPrintInitialize must own a message target (the main window), whose dispatcher
// reports the sockets' readiness (platform/SocketWatch.h); the callbacks run on it. Call
// Disconnect (client) or DirectPrintInitialize again before that dispatcher goes away.
//
// The server admits only the clients the HKCU value "DirectPrintClients" under
// "Software\Brimquell\PrintLink" lists (addresses or a.b.c.d/n, ";" or blanks between); an
// absent or empty value admits everyone. Boxes go through platform::ShowNotice.

#include <cstdint>

// One whole frame, header included; valid only during the call.
using DirectPrintDataCallback = void (*)(int slot, const unsigned char* frame, int length);
// 1: the server listens, or the client connection is up; 0: either failed.
using DirectPrintStateCallback = void (*)(int up);

constexpr uint16_t kDirectPrintPort = 50000;
constexpr int kDirectPrintSlots = 1024;
constexpr int kDirectPrintLocalSlot = 5000;   // data printed on the server desktop itself
constexpr int kDirectPrintMaxData = 65531;    // the length field counts the 4 header bytes

extern "C" {

// Server mode when `server` is one of this desktop's IPv4 addresses (any interface's, or
// one its host name resolves to), else client mode.
void DirectPrintInitialize(const char* server, DirectPrintDataCallback data, DirectPrintStateCallback state);
// Frames the data. Server: the data callback gets it at once with slot 5000. Client: it is
// queued while the connection is up or connecting; without one, box 103.
void LocalToPrint(const char* data, int length);
// Server only: an error byte (the low byte of code) to the client of `slot`.
void DirectPrintError(int slot, int code);
unsigned char IsConnected();
// Client only: closes the connection.
void Disconnect();

} // extern "C"
