#pragma once
// Exports of HotelAid, the hotel booking panel a host terminal program loads by name to
// show beside one of its sessions. The panel builds host hotel commands and keeps each in
// a queue of its kind; the host's message target is told WM_HOTEL_COMMAND (wParam the kind)
// and fetches the text with GetHC. C linkage, UI thread only; a QApplication must exist
// when the library is loaded, since the panel is made (hidden) then. The panel and its
// files "CITY1.csv", "城市地标.csv" and "IYWB.dat" live in the process's current folder.

#include "platform/MessageTarget.h"

class QWidget;

#define HOTELAID_EXPORT __attribute__((visibility("default")))

// Told to the host's target: a command of kind wParam waits (-1 with every bit set, 1, 2
// or 3), and the user closed the panel.
constexpr uint32_t WM_HOTEL_COMMAND = platform::WM_USER + 100;
constexpr uint32_t WM_HOTEL_CLOSED = platform::WM_USER + 101;

extern "C" {

// `host` becomes the panel's parent (the panel lies inside it) and `target` receives its
// messages; may be called again with another host. False, changing nothing, for a null
// widget or kNoTarget.
HOTELAID_EXPORT bool SetDlgParent(QWidget* host, platform::TargetId target);

// True (once a host is set): shows the panel and its open sub-window and sends the target
// WM_MDIACTIVATE (0x0222, wParam the panel widget's address). False: hides both.
HOTELAID_EXPORT void ShowDlg(bool show);

// Puts the panel's left edge at x and its bottom edge at y, in the host's coordinates.
HOTELAID_EXPORT void SetPos(int x, int y);

// Ends the open sub-window without a result and hides the panel; ShowDlg(true) shows it again.
HOTELAID_EXPORT void CloseDlg();

// True from loading until the first ShowDlg(true), and again after the user closed the panel.
HOTELAID_EXPORT bool IsDlgClosed();

// Zeroes `size` bytes of `buffer` and moves the oldest command of `kind` into it, cut to
// `size` bytes without a terminating zero: pass one less than the buffer holds. False for
// a kind other than -1, 1, 2, 3 or an empty queue.
HOTELAID_EXPORT bool GetHC(int kind, char* buffer, unsigned size);

}

// The exports as a host binds them.
using SetDlgParentFunction = bool(QWidget*, platform::TargetId);
using ShowDlgFunction = void(bool);
using SetPosFunction = void(int, int);
using CloseDlgFunction = void();
using IsDlgClosedFunction = bool();
using GetHCFunction = bool(int, char*, unsigned);
