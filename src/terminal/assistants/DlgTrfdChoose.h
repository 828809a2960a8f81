#pragma once
// CDlgTrfdChoose: the refund entry dialog (template 306). The agent picks the refund way and
// the ticket kind and types the printer and ticket numbers; the dialog checks them, types
// the host's refund entry into the active session and reads the session's replies, which
// the session hands it while it waits (TrfdSessionHooks). The host's refund form goes to
// the refund form (CDlgTrfdShow); an international ticket first runs the ticket queries.
// After a refund it comes back in ticket-check mode. One object for the process
// (GetTrfdChooseDlg); its window is made and destroyed. UI thread only.

#include "platform/MessageTarget.h"
#include "terminal/session/core/BatchJob.h"
#include "terminal/session/core/RefundParsers.h"

#include <QDialog>

#include <memory>
#include <string>

class CKavloDoc;
class CKavloView;
class QAbstractButton;
class QEvent;
class QLineEdit;

namespace platform {
class QtDispatcher;
}

class CDlgTrfdChoose : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 306;
    enum ControlId : int {
        IDC_PRINTER_NO = 1018,
        IDC_TICKET_NO = 1019,
        IDC_REENTER = 1026,
        IDC_CHECK_TICKET = 1027,
        IDC_WAY_MANUAL = 1060,
        IDC_WAY_SEMI = 1061,
        IDC_WAY_AUTO = 1062,
        IDC_KIND_DOMESTIC = 1063,
        IDC_KIND_INTERNATIONAL = 1064,
        IDC_CONFIRM = 1065,
        IDC_STATUS = 1091,
    };
    // lParam: a message block holding the GBK text for the status line.
    static constexpr uint32_t WM_TRFD_SHOW_ERROR = 1124;
    // Message ids of the shown texts.
    static constexpr uint32_t kMsgRefunded = 174;
    static constexpr uint32_t kMsgOpenForUse = 175;
    static constexpr uint32_t kMsgErrorPrefix = 176;
    // States: no window, idle, entry sent, sent again, ticket state asked, ticket queries or
    // the form opened from their data.
    enum State : int { kIdle = 0, kEntrySent = 1, kEntryResent = 2, kStateAsked = 3, kNoWindow = 4, kTicketQueries = 5 };

    CDlgTrfdChoose();
    ~CDlgTrfdChoose() override;

    // The window from template 306 (destroyed first when it exists); false without the template.
    bool Create();
    bool HasWindow() const { return m_hasWindow; }
    // WM_DESTROY and WM_NCDESTROY: the members are reset and the window's controls go.
    void DestroyWindow();

    std::string GetTicketNo() const { return m_ticketNo; }
    void SetTicketNo(const std::string& ticket) { m_ticketNo = ticket; }
    void SetQueryKind(int way) { m_way = way; }
    void SetInternational(bool international);
    bool IsInternational() const;
    bool IsSemiAutomatic();
    bool IsAutomatic();
    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    bool IsWaitingForReply() const { return m_state == kEntrySent || m_state == kEntryResent || m_state == kStateAsked; }
    bool IsWaitingForDetr() const { return m_waitingForDetr; }
    void SetWaitingForDetr(bool waiting) { m_waitingForDetr = waiting; }
    void SetTicketInfo(const DetrTicketInfo& info);
    DetrTicketInfo GetTicketInfo() const { return m_ticketInfo; }
    const std::string& LastRefundCommand() const { return m_lastCommand; }
    std::string GetPrinterNo() const { return m_printerNo; }
    void SetPrinterNo(const std::string& printer) { m_printerNo = printer; }
    int GetWay() const { return m_way; }
    int GetKind() const { return m_kind; }

    void OnHostReply(const std::string& reply);
    void OpenRefundForm();
    // True when the queries were typed (a document that is not waiting for a reply).
    bool StartTicketQueries();
    // Validates, builds and sends the refund entry without changing the state; true when it
    // was typed.
    bool ResendRefundCommand();
    CKavloDoc* GetDocument();
    // The session document goes away.
    void ForgetDocument(const CKavloDoc& doc);
    // New line, mark, the text, transmit, new line, mark; true when it was typed (a document
    // that is not waiting for a reply).
    bool SendCommand(const std::string& text);

    // The buttons.
    void OnConfirm();
    void OnReenter();
    void OnCheckTicketState();
    // The members from the controls (true) or into them (false).
    void UpdateData(bool save);
    void UpdateTicketEdit();
    void OnTicketKindChanged();
    // The red status line's text (GBK).
    std::string StatusText() const;
    platform::TargetId Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void ConnectControls();
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    bool ValidateInput();
    const std::string& BuildRefundCommand();
    bool HandOverToForm();
    void OpenFormWithReply(const std::string& reply);
    void PostError(const std::string& text);
    QAbstractButton* Button(int id) const;
    QLineEdit* Edit(int id) const;

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    bool m_hasWindow = false;
    bool m_positioned = false;
    int m_x = 0;
    int m_y = 0;
    std::string m_lastCommand;
    int m_mode = 0;
    int m_state = kNoWindow;
    int m_way = 0;
    int m_kind = 1;
    std::string m_printerNo;
    std::string m_ticketNo;
    CKavloDoc* m_doc = nullptr;
    bool m_waitingForDetr = false;
    DetrTicketInfo m_ticketInfo;
    // The one "Trfd" batch of the ticket queries, kept for the process.
    BatchJob m_batch;
};

// The one instance, made on first use.
CDlgTrfdChoose* GetTrfdChooseDlg();
// Nothing while the form's exchange runs; a box on a host full-screen form; else the window
// again in `mode` (0 refund entry, 1 ticket check).
void OpenTrfdChooseDlg(int mode);
// The first session document whose view is the frame's active one; null for none.
CKavloDoc* FindActiveSessionDocument();
// The window, when it exists, shown again in ticket-check mode.
void ShowTrfdChooseDlgInCheckMode();
// Esc and Enter key-downs, which close neither refund dialog.
bool IsSwallowedKey(const QEvent* event);
// A GBK text posted in a message block the receiver frees.
bool PostTextBlock(platform::TargetId target, uint32_t message, const std::string& text);
// The session's first view of a document, and the document's frame window activated.
CKavloView* SessionViewOf(CKavloDoc* doc);
void ActivateSessionFrame(CKavloDoc* doc);
