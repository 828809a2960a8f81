#pragma once
// CLeftView: the function panel, the left pane of the frame. The user picks a function, types
// a PNR or ticket numbers (and by function receipt numbers or a fare) and starts the job; the
// list shows one line per entry or document of the run. The panel checks the input, picks the
// host command for the function and the kind of entry, and hands the job to the frame. Its
// controls are Qt widgets carrying their control ids (platform::GetDlgItem finds them).
// UI thread only.

#include "platform/MessageTarget.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QLabel;
class QPushButton;
class QComboBox;
class QTableWidget;
class CEditDer;

namespace platform {
class QtDispatcher;
}

class CLeftView : public QWidget {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int kInfoEdit = 1014, kInfoButton = 1015, kSessionLabel = 1000, kSessionList = 1001,
                         kFunctionLabel = 1002, kFunctionList = 1040, kEntryLabel = 1011, kTicketLabel = 1018,
                         kEntry = 1003, kFareLabel = 1017, kFare = 1016, kReceiptLabel = 1012, kReceipts = 1010,
                         kCounters = 1013, kHint = 1019, kCreate = 1004, kPrint = 1005, kPrintAll = 1006,
                         kImport = 1020, kList = 1007;
    // Kinds of entry ValidateInput gives.
    static constexpr int kEntryPnr = 61235, kEntryTicket = 61236;
    static constexpr const char* kTargetClass = "CLeftView";

    explicit CLeftView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CLeftView() override;

    // First display: the saved function selected and the controls laid out. Runs once.
    void OnInitialUpdate();
    QWidget* Control(int id) const;
    platform::TargetId Target() const { return m_target; }

    void EnableControls(bool enabled);
    // Whether the create button is enabled (the controls switch together).
    bool ControlsEnabled() const;
    void SetConnectedState(bool connected);
    void ShowSessionText(const std::string& text);
    void ShowReceiptCounters(const std::string& next, const std::string& remaining);
    void AddListLine(const std::string& line);
    void ClearList();
    // Every line holding `item` gets " *" unless it has a "*".
    void MarkPrinted(const std::string& item);
    std::vector<std::string> ListLines() const;
    int GetSelectedIndex() const;
    void SelectFunctionByName(const std::string& name);
    // Selects the name of `function` (61209's for 61485, which the list does not offer) and
    // makes it the current function.
    void SelectFunction(int function);
    void SetEntryText(const std::string& text);
    void SetFareBoxText(const std::string& text);
    void SetReceiptBoxText(const std::string& text);
    // Only when the fare box is shown.
    void SetFareText(const std::string& text);
    void ShowInfoText(const std::string& text);
    std::string EntryText() const;
    std::string FareBoxText() const;
    std::string ReceiptBoxText() const;
    int GetFunction() const { return m_function; }
    void SetFunction(int function) { m_function = function; }
    std::string GetDefaultFileName() const;
    // The names the function list offers, in order.
    std::vector<std::string> FunctionNames() const;

    void UpdateControls();
    // Checks the input as typed (the "-" and "/" taken out of entry and receipts); a refusal
    // shows its message and gives false.
    bool ValidateInput(std::string& entry, std::string& receipts, const std::string& fare, int& mode);
    // The create command: check, choose the host command, run. True when a request went out.
    bool OnCreateJob();
    void OnPrint();
    void OnPrintAllOrGetFare();
    void OnReceiptUserInfo();
    void StartItineraryForTickets(const std::string& tickets);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void CreateControls();
    void RefuseInput(uint32_t messageId);

    CMainFrame* m_frame;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    bool m_initialised = false;
    int m_function = 0;

    QWidget* m_info = nullptr;
    QPushButton* m_infoButton = nullptr;
    QLabel* m_sessionLabel = nullptr;
    QComboBox* m_sessions = nullptr;
    QLabel* m_functionLabel = nullptr;
    QComboBox* m_functions = nullptr;
    QLabel* m_entryLabel = nullptr;
    QLabel* m_ticketLabel = nullptr;
    CEditDer* m_entry = nullptr;
    QLabel* m_fareLabel = nullptr;
    CEditDer* m_fare = nullptr;
    QLabel* m_receiptLabel = nullptr;
    CEditDer* m_receipts = nullptr;
    QLabel* m_counters = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_printAll = nullptr;
    QPushButton* m_import = nullptr;
    QTableWidget* m_list = nullptr;
};
