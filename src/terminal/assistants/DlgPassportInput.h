#pragma once
// CDlgPassportInput: the passport dialog (template 308). The agent types the travel documents
// of up to nine passengers; the dialog checks the ticked rows, asks the active session for
// the PNR display to learn its segments' airlines, and builds one name entry and one
// "SSR:DOCS" entry per passenger and airline, shown in CDlgPreviewCmd (template 309) or typed
// and transmitted a batch per host reply. The application hands it the rows saved for the
// current login and takes them back. One dialog per program; UI thread only.

#include "terminal/assistants/core/PassportEntry.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CDlgPassportInput;
class CKavloDoc;
class CPromptEdit;
class QCheckBox;
class QFont;
class QPlainTextEdit;

// The entry preview beside the passport dialog; closing it shows the dialog again.
class CDlgPreviewCmd : public QDialog {
public:
    static constexpr unsigned kTemplateId = 309;
    enum ControlId : int { IDC_PREVIEW_TEXT = 1018 };

    explicit CDlgPreviewCmd(CDlgPassportInput* owner);
    void SetOwner(CDlgPassportInput* owner) { m_owner = owner; }
    // GBK text, lines ended by CR LF.
    void SetPreviewText(const std::string& text);
    std::string PreviewText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CDlgPassportInput* m_owner;
    QPlainTextEdit* m_edit = nullptr;
};

class CDlgPassportInput : public QDialog {
public:
    static constexpr unsigned kTemplateId = 308;
    enum ControlId : int {
        IDC_FIRST_EDIT = 1018,  // + 9 * column + row
        IDC_STATUS = 1089,
        IDC_PREVIEW = 1092,
        IDC_GENERATE = 1093,
        IDC_CLEAR = 1126,
        IDC_FIRST_TICK = 1127,  // + row
    };
    static constexpr int kGridRows = 9;
    static constexpr int kPromptColorGray = 2;

    // The dialog once its window is made; null before.
    static CDlgPassportInput* Existing();
    // Makes the window over `parent` when there is none; the one dialog.
    static CDlgPassportInput* Create(QWidget* parent);
    ~CDlgPassportInput() override;

    // The saved rows: emptied, read from the grid (all nine), written to it.
    void ClearRows() { m_savedRows.clear(); }
    void ReadRows();
    // Takes the history's strings (two a row) when no rows are held; how many rows it holds.
    void LoadRows(const std::vector<std::string>& rows);
    // Writes the held rows' fields into the grid; how many rows it holds.
    int ShowRows();
    void SaveRows(std::vector<std::string>& out) const { out = PassportRowsToStrings(m_savedRows); }
    std::vector<std::string> SaveRows() const { return PassportRowsToStrings(m_savedRows); }
    bool WasClosed() const { return m_wasClosed; }
    // Where a close puts the rows: the application's passport history of the login.
    void SetHistorySaver(std::function<void(const std::vector<std::string>&)> save) { m_saveHistory = std::move(save); }
    void SetWasClosed(bool closed) { m_wasClosed = closed; }

    // The dialog asked for a PNR display and takes the next reply itself.
    bool IsWaitingForPnr() const { return m_waitingForPnr; }
    void SetWaitingForPnr(bool waiting) { m_waitingForPnr = waiting; }

    // The buttons.
    void OnPreview();
    void OnGenerate();
    void OnClear();

    CPromptEdit* Edit(int column, int row) const;
    QCheckBox* Tick(int row) const;
    CDlgPreviewCmd* Preview() const { return m_preview; }
    std::string StatusText() const;
    bool IsRetrieving() const { return m_retrievalTimer.isActive(); }
    bool IsSending() const { return m_sendTimer.isActive(); }
    const PassportEntries& Pending() const { return m_built; }
    // The clock the ages are counted against.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    // The preview was closed: the dialog again at its home position.
    void ShowAtHome();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit CDlgPassportInput(QWidget* parent);
    void OnInitDialog();
    bool RequestPnr();
    void OnRetrievalTick();
    void OnSendTick();
    void BuildEntries();
    void ShowPreview();
    bool TypeAndTransmit(const std::string& text);
    void SetStatus(const std::string& text);
    void ShowMessage(const std::string& text);
    std::vector<PassportFields> TickedRows() const;

    std::array<CPromptEdit*, kPassportColumnCount * kGridRows> m_edits{};
    std::array<QCheckBox*, kGridRows> m_ticks{};
    CDlgPreviewCmd* m_preview = nullptr;
    std::vector<PassportRow> m_savedRows;
    std::vector<PassengerDocInfo> m_validated;
    std::vector<std::string> m_airlines;
    PassportEntries m_built;
    QTimer m_retrievalTimer;  // timer 17
    QTimer m_sendTimer;       // timer 16
    bool m_waitingForPnr = false;
    bool m_generateMode = false;
    bool m_positionSet = false;
    bool m_wasClosed = false;
    QPoint m_home;
    std::function<std::time_t()> m_clock;
    std::function<void(const std::vector<std::string>&)> m_saveHistory;
};

// The one dialog, made over `parent` on first use.
CDlgPassportInput* GetPassportInputDlg(QWidget* parent);
// Clears the was-closed flag; a visible dialog stays as it is, a hidden one is made again;
// the dialog is shown at its home position.
CDlgPassportInput* ShowPassportInputDlg(QWidget* parent);
