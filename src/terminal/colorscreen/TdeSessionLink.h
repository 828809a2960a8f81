#pragma once
// What the TDE control host needs of its session, implemented by the TDE view: sending,
// the frame's hot keys, the document's key handling, waiting state and stored form, the
// cursor report, the click dispatch of object events, the work log and the cancel of
// pending requests. User-interface thread.

#include <string>

namespace colorscreen {

class CTdeEvent;
struct FullScreenForm;

class ITdeSessionLink {
public:
    virtual ~ITdeSessionLink() = default;

    // False while the view has no session document: host output is then not shown.
    virtual bool HasDocument() const = 0;
    // The text through the session document; a full-screen text goes as a form's command.
    virtual void Send(const std::string& text, bool functionKey, bool fullScreen) = 0;
    // The main frame's hot-key text ("XMIT=F12;...").
    virtual std::string GetHotKeyText() = 0;
    // A key the screen left over ("F7"), for the document's key handling.
    virtual void OnHotKey(const std::string& name) = 0;
    virtual void SetWaitingReply(bool waiting) = 0;
    // The last full-screen form the session received; null when it has none.
    virtual FullScreenForm* StoredForm() = 0;
    virtual void ClearStoredForm() = 0;
    // Cursor row and column from 0.
    virtual void ReportCursor(int row, int col) = 0;
    virtual void DispatchEvent(const CTdeEvent& event) = 0;
    // The work log of the current user account; false when there is none.
    virtual bool WriteSessionLog(const std::string& line) = 0;
    // Ctrl+F12: forget the requests queued for the web terminal and the live command nodes.
    virtual void CancelPendingRequests() = 0;
    // The main frame's command-tip switch.
    virtual bool CommandTipsOn() = 0;
};

} // namespace colorscreen
