#pragma once
// The configuration dialog of QRB_ShowConfigDlg: print mode and server, the printer texts,
// port and options of one (kind, airline), and (with the stock shown) its ticket number
// stock. OnOK writes them to "PrintConfig.ini". Runs on the GUI thread.

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;

class CConfigDlg : public QDialog {
    Q_OBJECT
public:
    CConfigDlg(QWidget* parent, int kind, std::string airline, bool showStock);

    // Saves every field; false (after a message) when the file cannot be written.
    bool Save();

private slots:
    void OnOK();

private:
    // The section a printer value goes to: where it is read from now, else the most specific.
    std::string PrinterSectionFor(const std::string& key) const;

    // Each field's object name is its ini key ("IATA", "Next", ...).
    QComboBox* m_mode = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_iata = nullptr;
    QLineEdit* m_issuePlace = nullptr;
    QLineEdit* m_office = nullptr;
    QLineEdit* m_device = nullptr;
    QLineEdit* m_agent = nullptr;
    QLineEdit* m_port = nullptr;
    QSpinBox* m_printOption = nullptr;
    QSpinBox* m_convertOption = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_next = nullptr;
    QLineEdit* m_last = nullptr;
    int m_kind;
    std::string m_airline;
    bool m_showStock;
};
