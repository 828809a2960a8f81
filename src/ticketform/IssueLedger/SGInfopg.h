#pragma once
// CSGInfopg: the ticketing data program's one window ("本票打印"). It shows one job's ticket
// data, lets the operator correct it, shows the tickets it would give through CouponForm and,
// on print, checks the data, writes the output job file and tells the console. Its helpers:
// CSampleView (the sample text, green on black), CPassengerSelectDlg (who gets tickets),
// CTicketPreviewDlg (the preview control in a window of its own) and the about box. Made by
// the program's main; UI thread only.

#include "ticketdata/JobFile.h"
#include "ticketdata/TicketRecords.h"
#include "ticketdata/TicketSample.h"
#include "ticketform/IssueLedger/TicketDataRules.h"
#include "ticketform/StubGlance/StubGlance.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CHistoryEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;

// The sample on show: black, its text in lines of a set number of bytes, never editable.
class CSampleView : public QWidget {
public:
    explicit CSampleView(QWidget* parent);
    void SetSample(const std::string& gbk, int lineLength, int fontPixels);
    const std::string& Text() const { return m_text; }
    int LineLength() const { return m_lineLength; }
    int FontPixels() const { return m_fontPixels; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_text;
    int m_lineLength = 80;
    int m_fontPixels = 16;
};

// Dialog 130 "出票旅客": every name with its mark, names editable, menu 131 on a right click.
class CPassengerSelectDlg : public QDialog {
public:
    struct Entry {
        std::string name;  // GBK
        bool selected = false;
    };
    CPassengerSelectDlg(const std::vector<Entry>& entries, QWidget* parent);
    std::vector<Entry> Entries() const;
    QListWidget* List() const { return m_list; }
    // The commands of menu 131.
    enum class Pick { Adults, Children, Infants, All, None };
    void Select(Pick pick);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QListWidget* m_list;
};

// Dialog 3005: the preview control filling the window, menu 136 on a right click.
class CTicketPreviewDlg : public QDialog {
public:
    CTicketPreviewDlg(int kind, const std::vector<ticketdata::Brimquell_Ticket_Sample>& samples, QWidget* parent);
    ~CTicketPreviewDlg() override;
    stubglance::IStubGlance* Control() const { return m_control.get(); }
    int TicketIndex() const { return m_index; }
    // The commands of menu 136.
    void NextTicket();
    void SetBackground(int mode);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<stubglance::IStubGlance> m_control;
    int16_t m_passengers = 0;
    int16_t m_perPassenger = 0;
    int m_index = 0;
};

// Dialog 100 "关于 IssueLedger".
class CLedgerAboutDlg : public QDialog {
public:
    explicit CLedgerAboutDlg(QWidget* parent);
};

class CSGInfopg : public QDialog {
public:
    // Control ids.
    enum : int {
        IDC_START_PRINT = 1002,
        IDC_PASSENGER_COUNT = 1003,
        IDC_PRINTED_WARNING = 1004,
        IDC_PASSENGERS = 1008,
        IDC_TITLE = 1010,
        IDC_FUEL = 1020,
        IDC_FARE = 3011,
        IDC_CASH = 3012,
        IDC_FORM = 3013,
        IDC_EQUIV = 3014,
        IDC_TOTAL = 3015,
        IDC_TAX1 = 3016,
        IDC_TAX2 = 3017,
        IDC_TAX3 = 3018,
        IDC_CURRENCY = 3020,
        IDC_FARE_CALC = 3021,
        IDC_COMMISSION = 3022,
        IDC_ENDORSEMENT = 3023,
        IDC_TOUR_CODE = 3024,
        IDC_EXCHANGE = 3025,
        IDC_ORIGINAL_ISSUE = 3026,
        IDC_CONJUNCTION = 3027,
        IDC_SELL_FLAG = 3028,
        IDC_TICKET_NO = 3029,
        IDC_ISSUE_DATE = 3030,
        IDC_PNR_NO = 3040,
        IDC_GRID_SPIN = 3042,
        IDC_ROW_LABEL = 3043,  // 3043-3047
        IDC_SAMPLE = 3048,
        IDC_SAMPLE_SPIN = 3049,
        IDC_IATA = 3051,
        IDC_PLACE = 3052,
        IDC_OFFICE = 3053,
        IDC_PRINTER_NO = 3054,
        IDC_AGENT = 3055,
        IDC_ORIGIN_DEST = 3056,
        IDC_CELL = 1000,  // 1000 + 16 x row + column
        IDC_MARK = 1500,  // 1500 + row
        IDCANCEL_PRINT = 2,
        IDC_CONFIG = 5,
        IDC_REFRESH = 6,
        IDC_PREVIEW = 7,
    };

    // How a print reaches the console: (token, job); the program's default calls LedgerDone
    // on the session bus.
    using Notifier = std::function<void(uint32_t token, int job)>;

    CSGInfopg(QWidget* parent, int kind, std::string printerKey);
    ~CSGInfopg() override;

    // The job: its record, and where the output goes and whom to tell.
    void SetRecord(const ticketdata::PnrRecord& record);
    void SetJob(const ticketdata::LedgerCommandLine& job) { m_job = job; }
    void SetNotifier(Notifier notifier) { m_notifier = std::move(notifier); }
    // Fills the controls from the record and builds the first samples.
    void OnInitDialog();

    QWidget* GetDlgItem(int id) const;
    CHistoryEdit* Cell(int row, int column) const;
    const ticketdata::PnrRecord& Record() const { return m_record; }
    const std::vector<ticketdata::Brimquell_Ticket_Sample>& Samples() const { return m_samples; }
    int SampleIndex() const { return m_sampleIndex; }
    int FirstVisibleRow() const { return m_firstRow; }
    CTicketPreviewDlg* Preview() const { return m_preview; }

    // The buttons' handlers.
    bool SaveFields();
    void OnRefreshSamples();
    void OnStartPrint();
    void OnConfigPrinter();
    void OnPreview();
    void OnPassengerSelect();
    void OnAbout();
    void ScrollGrid(int firstRow);
    void ShowSample(int index);

    // The mail address behind the about box's maker link.
    static constexpr const char* kContactMail = "mailto:rd@brimquell.example";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildControls();
    QWidget* MakeGridPanel();
    QLineEdit* Field(int id) const;
    std::string FieldText(int id) const;
    void SetFieldText(int id, const std::string& gbk);
    issueledger::SegmentGrid ReadGrid(bool* complete = nullptr) const;
    void FillGrid(const issueledger::SegmentGrid& grid);
    void EnableByKind();
    void ListPassengers(const std::vector<ticketdata::PassengerEntry>& passengers, const std::vector<bool>& marks);
    void OnFareChanged();
    void OnAmountChanged();
    void OnFareFocus();
    void ShowPrinterTexts(const std::string& key);
    void BuildSamples(const std::string& key);
    void Notify();

    int m_kind;
    bool m_domestic;
    std::string m_printerKey;
    ticketdata::PnrRecord m_record;
    ticketdata::LedgerCommandLine m_job;
    Notifier m_notifier;
    std::vector<ticketdata::Brimquell_Ticket_Sample> m_samples;
    int m_sampleIndex = 0;
    int m_firstRow = 0;
    bool m_ready = false;
    std::map<int, QWidget*> m_items;
    std::array<std::array<CHistoryEdit*, issueledger::kGridColumns>, issueledger::kGridRows> m_cells{};
    std::array<QCheckBox*, issueledger::kGridRows> m_marks{};
    QWidget* m_gridPanel = nullptr;
    CSampleView* m_sampleView = nullptr;
    QListWidget* m_passengerList = nullptr;
    CTicketPreviewDlg* m_preview = nullptr;
};

// LedgerDone(token, job) to the console on the session bus; nothing for token 0.
void NotifyConsole(uint32_t token, int job);
