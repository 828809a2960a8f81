#pragma once
// The settings sheet COption (dialog 130) with its pages CReceiptOption (132), CItinOption
// (131) and CSystemOption (133), and the agent dialog CAgentOption (134). The values live
// in "Itinerary.ini" (combrel/core/ItineraryIni.h); the pages read them, show them, and
// write them only on the sheet's OK. The main frame makes the sheet once, hidden, and shows
// it; its OK posts 1028 to the frame. UI thread only.

#include "combrel/core/ItineraryIni.h"
#include "platform/MessageTarget.h"

#include <QDialog>

#include <array>
#include <string>

class QTabBar;

// One page: a dialog template shown inside the sheet's tab control.
class COptionPage : public QDialog {
    Q_OBJECT
public:
    COptionPage(uint32_t templateId, QWidget* parent);
    QWidget* Item(int id) const;
    // GBK text of an edit or combo box.
    std::string ItemText(int id) const;
    void SetItemText(int id, const std::string& gbk);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void EnableItem(int id, bool enabled);
};

class CReceiptOption : public COptionPage {
    Q_OBJECT
public:
    explicit CReceiptOption(QWidget* parent);

    void LoadSettings();
    // Loads, then fills (the lists the first time only) and sets every control.
    void InitControls();
    // Reads the controls back and writes the RECEIPT keys.
    bool SaveSettings();
    // 3 when the run mode, server address or port differ from what was loaded, else 0.
    int ChangeMark() const { return m_changeMark; }
    const combrel::ReceiptSettings& Values() const { return m_values; }

private:
    void OnPrintMode(bool windowsPrinter);
    void OnRunMode(int mode);
    void OnRangeEditLeft();
    void ReadControls();

    combrel::ReceiptSettings m_values;
    int m_loadedRunMode = 0;
    std::string m_loadedIp, m_loadedPort;
    int m_changeMark = 0;
    bool m_listsFilled = false;
};

class CSystemOption : public COptionPage {
    Q_OBJECT
public:
    explicit CSystemOption(QWidget* parent);
    void LoadSettings();
    void InitControls();
    bool SaveSettings();
    const std::string& PnrSystem() const { return m_values.pnrSystem; }

private:
    combrel::SystemSettings m_values;
};

class CAgentOption : public COptionPage {
    Q_OBJECT
public:
    explicit CAgentOption(QWidget* parent);
    // An empty code means "CHS".
    void SetLanguage(const std::string& code) { m_prefix = code.empty() ? "CHS" : code; }
    // Rereads the keys of the language and fills the edits (each time the dialog opens).
    void OnInitDialog();
    // name, address, telephone, fax, logo path, remarks, prefix.
    std::array<std::string, 7> GetValues() const;
    int DoModal();

    void accept() override; // OK: writes the six keys
    void OnBrowse();

private:
    combrel::AgentInfo m_values;
    std::string m_prefix = "CHS";
};

class CItinOption : public COptionPage {
    Q_OBJECT
public:
    explicit CItinOption(QWidget* parent);
    void LoadSettings();
    void OnInitDialog();
    bool SaveSettings();
    void ResetControls();
    void OnAgentInfo();

    const combrel::ItinSettings& Values() const { return m_values; }
    CAgentOption& AgentDialog() { return *m_agent; }
    const std::array<std::string, 7>& AgentCopy() const { return m_agentCopy; }

private:
    void ShowChoices();
    void ShowChecks();

    combrel::ItinSettings m_values;
    CAgentOption* m_agent = nullptr;
    std::array<std::string, 7> m_agentCopy;
};

class COption : public QDialog {
    Q_OBJECT
public:
    // frame: where 1028 and the close go.
    COption(platform::TargetId frame, QWidget* parent);

    void SelectTab(int index);
    int CurrentTab() const;
    void OnOK();
    void OnCancel();
    // The close box: Cancel, and with the mark set (the pipe's "-s:") the program ends.
    void OnClose();
    void SetExitOnClose(bool exit) { m_exitOnClose = exit; }
    bool ExitOnClose() const { return m_exitOnClose; }

    CReceiptOption& ReceiptPage() { return *m_receipt; }
    CItinOption& ItinPage() { return *m_itin; }
    CSystemOption& SystemPage() { return *m_system; }
    QTabBar* Tabs() const { return m_tabs; }

    void reject() override; // Escape: as Cancel

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    platform::TargetId m_frame;
    QTabBar* m_tabs = nullptr;
    CReceiptOption* m_receipt = nullptr;
    CItinOption* m_itin = nullptr;
    CSystemOption* m_system = nullptr;
    bool m_exitOnClose = false;
};
