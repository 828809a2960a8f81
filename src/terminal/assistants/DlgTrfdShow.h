#pragma once
// CDlgTrfdShow: the refund form (template 305), the graphical twin of the host's full-screen
// refund form. It reads the host's form screen or an automatic refund's labelled display
// into its record, shows the record in 77 fields laid out like the host's form, and types
// the fields back into the host's form on the session screen before pressing the form's
// function key. One object for the process (GetTrfdShowDlg); its window is re-created for
// each refund (ReopenTrfdShowDlg). The main frame destroys it when minimised (the field texts
// kept) and makes it again when restored. UI thread only.

#include "platform/MessageTarget.h"
#include "terminal/session/core/RefundParsers.h"

#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CKavloDoc;
class QLineEdit;

namespace platform {
class QtDispatcher;
}

class CDlgTrfdShow : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 305;
    enum ControlId : int {
        IDC_FORM_NUMBER = 5000,
        IDC_PRINTER_NUMBER = 5001,
        IDC_OK = 1086,
        IDC_RESET = 1087,
        IDC_STATUS = 1088,
        IDC_CLOSE = 1089,
        IDC_TITLE = 1090,
    };
    static constexpr uint32_t WM_TRFD_RELAYOUT = 1124;    // no parameters
    static constexpr uint32_t WM_TRFD_FOCUS_FIELD = 1125; // lParam: the control id
    static constexpr uint32_t WM_TRFD_STATUS = 1126;      // lParam: a message block with the GBK text
    // The form's states: the host's form came, filled and waiting for OK, complete, none,
    // opened from the international ticket data.
    enum FormState : int { kHostForm = 1, kFilled = 2, kComplete = 3, kNoExchange = 4, kTicketForm = 5 };
    // Virtual keys of the form's function keys.
    static constexpr unsigned kKeyF3 = 114, kKeyF5 = 116, kKeyF12 = 123;
    // Status texts: "提交指令完成", "错误提示: ", "正在输入指令".
    static constexpr uint32_t kMsgSubmitted = 278, kMsgErrorPrefix = 279, kMsgTyping = 446;
    // The delay between the host's blank form and typing the fields into it.
    static constexpr int kSubmitDelayMs = 300;

    CDlgTrfdShow();
    ~CDlgTrfdShow() override;

    // The window from template 305 (destroyed first when it exists); false without the template.
    bool Create();
    bool HasWindow() const { return m_hasWindow; }
    // WM_CLOSE / WM_NCDESTROY: the exchange's end (the entry dialog back in ticket-check mode,
    // F3 unless the refund is complete; only the state in state 5), then the document's frame
    // is activated and forgotten.
    void DestroyWindow();

    void SetDocument(CKavloDoc* doc) { m_doc = doc; }
    CKavloDoc* StoredDocument() const { return m_doc; }
    CKavloDoc* GetFormDocument();
    // The session document goes away: forgotten when it is the form's own.
    void ForgetDocument(const CKavloDoc& doc);
    void SetPrinterNo(const std::string& printer) { m_printerNo = printer; }
    std::string GetPrinterNo() const { return m_printerNo; }

    void ParseFormScreen(const std::vector<std::string>& lines);
    void ParseRefundDisplay(const std::string& reply);
    void ShowFormRecord();
    void LoadTicketDataFromEntry();
    void ApplyTicketData();
    void ApplyFieldLocks();
    void SetDefaultValues();
    void TypeFieldsIntoForm();
    void PressFormKey(unsigned virtualKey);
    std::string GetTicketDisplay() const;
    void SaveFieldTexts();
    void RestoreFieldTexts();
    void LayoutForm();
    // Button 1087: every field emptied, then the defaults.
    void OnReset();

    // The host exchange: replies while it is active (states 1-3) and in state 5, OK (1086),
    // the delayed international submission (the view's timer 1003).
    void OnHostReply(const std::string& reply);
    void OnRefundFormReply(const std::string& reply);
    void OnConfirm();
    void OnSubmitTimer();

    const DetrTicketInfo& FormRecord() const { return m_record; }
    void SetFormRecord(const DetrTicketInfo& record) { m_record = record; }
    const DetrTicketInfo& SavedTicketData() const { return m_saved; }
    void SetSavedTicketData(const DetrTicketInfo& data) { m_saved = data; }

    bool IsFormExchangeActive() const { return m_state != kNoExchange; }
    int GetFormState() const { return m_state; }
    void SetFormState(int state) { m_state = state; }
    void SetAutoUnlockPid(bool on) { m_autoUnlockPid = on; }
    bool GetAutoUnlockPid() const { return m_autoUnlockPid; }
    bool IsWaitingForConfirmation() const { return m_waitingForConfirmation; }
    void SetWaitingForConfirmation(bool waiting) { m_waitingForConfirmation = waiting; }
    bool IsSubmitted() const { return m_submitted; }
    void SetSubmitted(bool submitted) { m_submitted = submitted; }

    // A field's text (GBK); empty without the window.
    std::string FieldText(int controlId) const;
    void SetFieldText(int controlId, const std::string& text);
    QLineEdit* Field(int controlId) const;
    // The red status line's text (GBK).
    std::string StatusText() const;
    // How many times message 1124 laid the form out.
    int LayoutRequests() const { return m_layoutRequests; }
    platform::TargetId Target() const { return m_target; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void ReplaceControls();
    void OnFieldEdited(int controlId);
    // The window replaced by a new one: no end of the exchange.
    void DestroyWindowOnly();
    void PostStatus(const std::string& text);
    // State 3: the entry dialog takes the ticket, the form closes, and F5 leaves the host's
    // form when the refund was typed into it.
    void CompleteRefund(bool pressF5);
    void PressFormKeyIn(CKavloDoc* doc, unsigned virtualKey);
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    bool m_hasWindow = false;
    bool m_waitingForConfirmation = false;
    CKavloDoc* m_doc = nullptr;
    DetrTicketInfo m_record;
    DetrTicketInfo m_saved;
    int m_state = kNoExchange;
    bool m_submitted = false;
    bool m_autoUnlockPid = false;
    std::string m_formNumber = "0";
    std::string m_printerNo;
    std::map<int, std::string> m_keptTexts;
    int m_layoutRequests = 0;
};

// The one instance, made on first use.
CDlgTrfdShow* GetTrfdShowDlg();
// The window made again under the main window and laid out.
void ReopenTrfdShowDlg();
// Message 1124 posted to the form when its window exists (a session view or the main frame
// moved or resized).
void PostTrfdFormRelayout();
// Both refund dialogs' windows destroyed (the frame closes all sessions or is minimised).
void DestroyRefundDialogs();
// Both refund dialogs hidden (a user switch).
void HideRefundDialogs();
// Both objects deleted (tests run many cases in one process).
void ResetTrfdShowDlgForTests();
