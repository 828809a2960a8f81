#pragma once
// CDlgRtkt: the RTKT dialog (template 352): the host's answer to an RTKT entry in a
// terminal-coloured pane beside the list of ticket numbers that were on the session's screen;
// a double click on a number asks the host for that ticket's record (message 1128 to the main
// window). The main frame makes it hidden at its creation and keeps it for its life; the
// session views and their reply handling fill and show it; closing hides it, empties the list
// and tells the notify window (1126). UI thread only.

#include "platform/MessageTarget.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QTextEdit;

class CDlgRtkt : public QDialog {
public:
    static constexpr unsigned kTemplateId = 352;
    enum ControlId : int { IDC_REPLY = 1018, IDC_TICKETS = 1116, IDC_HINT = 1121 };
    static constexpr uint32_t WM_RTKT_CLOSED = 1126;        // no parameters
    static constexpr uint32_t WM_RTKT_QUERY_TICKET = 1128;  // lParam: a message block with the ticket
    static constexpr uint32_t kMsgFaceName = 719;

    CDlgRtkt();

    // Makes the dialog window, centred and hidden, under `parent`; false without the template.
    bool Create(QWidget* parent);
    // Where a double-clicked ticket goes (message 1128).
    void SetMainWindow(platform::TargetId window) { m_mainWindow = window; }
    void SetNotifyWindow(platform::TargetId window) { m_notifyWindow = window; }
    platform::TargetId NotifyWindow() const { return m_notifyWindow; }
    void SetReplyText(const std::string& text) { m_replyText = text; }
    const std::string& ReplyText() const { return m_replyText; }
    void SetRequestedTicket(const std::string& ticket) { m_requestedTicket = ticket; }
    const std::string& RequestedTicket() const { return m_requestedTicket; }
    void AddTicketNumber(const std::string& ticket) { m_ticketNumbers.push_back(ticket); }
    void ClearTicketNumbers() { m_ticketNumbers.clear(); }
    const std::vector<std::string>& TicketNumbers() const { return m_ticketNumbers; }

    // The list refilled, the reply shown, the dialog shown and the requested ticket selected.
    void ShowReply();
    // A double click on the list: the selected ticket is asked for.
    void OnTicketDoubleClick();

    QListWidget* TicketList() const;
    QTextEdit* ReplyPane() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void FillTicketList();
    void SelectRequestedTicket();
    void LayoutControls();

    std::string m_replyText;
    std::vector<std::string> m_ticketNumbers;
    std::string m_requestedTicket;
    platform::TargetId m_notifyWindow = platform::kNoTarget;
    platform::TargetId m_mainWindow = platform::kNoTarget;
};
