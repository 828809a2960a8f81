#pragma once
// The rules a browser view's site gives its page, by site kind:
//   CNoErrMsgSite      common, back-office and express panels: key filter, the engine's menu,
//                      window.external = CImpIDispatchNoErr (externalClose)
//   CCustomControlSite plain panels: key filter, the engine's menu,
//                      window.external = g_CustDisp (GetExePath, Send2Kavlo)
//   CCustomControlSite2 the web login dialog: key filter, the engine's menu,
//                      window.external = CImpIDispatch2 (LoginSucc)
//   CStyleControlSite  web dialogs: no key filter, no menu, window.external = CStyleImpIDispatch
// The key filter swallows F5 (no reload) and Ctrl+O, Ctrl+P and Ctrl+N; other keys reach the
// page. Script errors never open a dialog and alert boxes show as the engine shows them.
// window.external exists only on pages of a trusted origin (the local listeners and the
// registered servers): elsewhere it stays the engine's own, and calls that still arrive are
// refused. The first touch of window.external by a page makes the view's host the object's
// host (the page "asks for" the object); for plain panels the view also becomes the one the
// terminal's page-script calls go to. UI thread only.

#include <functional>

class QKeyEvent;
class QWidget;
namespace platform {
class BrowserView;
}

enum class ControlSiteKind { NoErrMsg, Custom, Custom2, Style };

// Installs the kind's rules on `view`, before it navigates; `host` is the window handed to
// the script object (the panel view or the dialog; none for the style kind). `ctrlN`, when
// given, runs for the Ctrl+N the filter swallows (the plain panel's new-window command).
void InstallControlSite(platform::BrowserView& view, ControlSiteKind kind, QWidget* host,
                        std::function<void()> ctrlN = {});

// The key filter of every kind but the style kind: true for a key the page must not see.
bool IsSwallowedPanelKey(const QKeyEvent& key);
