#pragma once
// CKavloTDEView: one window of a TDE session. It owns the control host that covers it, shows
// each answered node (raw, as a colour screen by the kind of entry, in the RTKT dialog, or not
// at all), relays between the control host and the document (deferring a command while a
// batch runs), keeps its frame's status panes, the list of commands sent from it, and carries
// out the commands of the ticket and record-locator menus. It draws nothing itself.
// UI thread only.

#include "terminal/colorscreen/TdeSessionLink.h"

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class CKavloTDEChildFrame;

namespace colorscreen {

class CKavloTDEDoc;
class CTdeControl;
class CommandNode;
class ITdeHost;

class CKavloTDEView : public QWidget, public ITdeSessionLink {
    Q_OBJECT
public:
    // Status-bar pane id the panes are set with.
    static constexpr unsigned kPaneId = 41474;
    static constexpr int kDeferMs = 300;
    static constexpr int kTicketCheckMs = 3000;
    // Menu commands.
    enum Command : uint32_t {
        kCmdPutSoe = 32785,
        kCmdPutTabStop = 32787,
        kCmdXmit = 32789,
        kCmdSessionFont = 32847,
        kCmdNewWindow = 57648,
        kCmdTicketCopy = 32901,
        kCmdTicketRefund = 32888,
        kCmdTicketItinerary = 32890,
        kCmdTicketExpress = 32891,
        kCmdTicketRtkt = 32906,
        kCmdTicketDetr = 32907,
        kCmdTicketBackOffice = 32919,
        kCmdPnrRt = 32923,
        kCmdPnrCopy = 32913,
        kCmdPnrExpress = 32914,
        kCmdPnrSeat = 32917,
        kCmdPnrBaggage = 32918,
    };

    CKavloTDEView(ITdeHost& host, CKavloTDEDoc* doc, QWidget* parent = nullptr);
    ~CKavloTDEView() override;

    // The control host made, the view registered with its document, settings loaded, the
    // first text shown, the structured-availability request asked for.
    void OnInitialUpdate(CKavloTDEChildFrame* frame);

    // --- ITdeSessionLink ---
    bool HasDocument() const override { return m_doc != nullptr; }
    void Send(const std::string& text, bool functionKey, bool fullScreen) override { SendCommand(text, functionKey, fullScreen); }
    std::string GetHotKeyText() override;
    void OnHotKey(const std::string& name) override;
    void SetWaitingReply(bool waiting) override;
    FullScreenForm* StoredForm() override;
    void ClearStoredForm() override;
    void ReportCursor(int row, int col) override;
    void DispatchEvent(const CTdeEvent& event) override;
    bool WriteSessionLog(const std::string& line) override;
    void CancelPendingRequests() override;
    bool CommandTipsOn() override;

    // --- the reply ---
    // Message 2024: the answered node shown; 1 without document.
    int OnHostReply(CommandNode* node);

    // --- relays ---
    void SendCommand(const std::string& text, bool functionKey, bool fullScreen);
    void AddPendingCommand(const std::string& cmd) { m_sentCommands.push_back(cmd); }
    int GetPendingCommandCount() const { return static_cast<int>(m_sentCommands.size()); }
    const std::vector<std::string>& SentCommands() const { return m_sentCommands; }
    void PassHostText(const std::string& text);
    void TypeText(const std::string& text, int flag);
    void TransmitControl();
    void SetControlLocked(bool locked);
    bool IsControlLocked() const;
    int GetControlRefundKind() const;
    bool IsControlReceiving() const;
    void ApplyControlConfig(const std::string& hotKeys);
    void ApplySessionSettings();
    void SetPendingFlag(bool pending) { m_locatorRedisplayPending = pending; }
    bool IsPendingFlag() const { return m_locatorRedisplayPending; }
    void FocusControl();
    void UpdateStatusPanes();
    void StartTicketTimer() { m_timer22.start(kTicketCheckMs); }
    void StopTicketTimer() { m_timer22.stop(); }
    bool IsTicketTimerRunning() const { return m_timer22.isActive(); }

    // --- commands and menus ---
    void OnCommand(uint32_t id);
    void SetSelectedTicket(const std::string& ticket) { m_selectedTicket = ticket; }
    void SetSelectedLocator(const std::string& locator) { m_selectedLocator = locator; }
    const std::string& SelectedTicket() const { return m_selectedTicket; }
    const std::string& SelectedLocator() const { return m_selectedLocator; }

    CKavloTDEDoc* Document() const { return m_doc; }
    CTdeControl* ControlHost() const { return m_control; }
    CKavloTDEChildFrame* ChildFrame() const { return m_frame; }
    int ViewIndex() const { return m_viewIndex; }
    void SetViewIndex(int index) { m_viewIndex = index; }
    const std::string& LastColourKind() const { return m_lastColourKind; }
    bool IsRtktPaging() const { return m_rtktPaging; }
    // The document is going: the view keeps no pointer to it.
    void DetachDocument() { m_doc = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The focus came into this window (its screen control holds it): the view becomes its
    // document's current view.
    void OnSetFocus();
    void SendSoe();
    void ClearKinds();
    void CollectRtkt(const std::string& text);
    void SealRecall(CommandNode* node, const std::string& text);
    void OnDeferredCommand();
    void OnTicketCheckTimeout();
    void CopyToClipboard(const std::string& text);
    void NewWindow();
    void OpenRefundEntry(const std::string& ticket);

    ITdeHost& m_host;
    CKavloTDEDoc* m_doc;
    CKavloTDEChildFrame* m_frame = nullptr;
    CTdeControl* m_control = nullptr;
    int m_viewIndex = 0;
    CommandNode* m_currentNode = nullptr;
    std::string m_selectedTicket;
    std::string m_selectedLocator;
    bool m_rtktRequested = false;
    int m_cursorRow = 0;
    int m_cursorCol = 0;
    bool m_insertMode = false;
    bool m_deferredFunctionKey = false;
    bool m_deferredFullScreen = false;
    std::string m_deferredText;
    bool m_locatorRedisplayPending = false;
    std::string m_lastColourKind;
    std::string m_rtktMark;
    bool m_rtktPaging = false;
    std::string m_rtktText;
    std::vector<std::string> m_sentCommands;
    QTimer m_timer20;
    QTimer m_timer22;
};

} // namespace colorscreen
