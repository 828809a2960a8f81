#pragma once
// CDlgAddServer (template 293): the address and port of a server to add to the back-office
// server list. Modal on its caller's stack; the address and port are read after OK. UI
// thread only.

#include <QDialog>

#include <string>

class QLineEdit;

class CDlgAddServer : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 293;
    static constexpr int kAddressEdit = 1018, kPortEdit = 1055;
    static constexpr int kDefaultPort = 80;

    explicit CDlgAddServer(QWidget* parent = nullptr);
    // The address as typed (GBK) and the port (0 for text that is not a number).
    std::string Address() const { return m_address; }
    int GetPort() const { return m_port; }

    void accept() override;

private:
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    std::string m_address;
    int m_port = kDefaultPort;
};

// The decimal number at the start of `text` ("%d" read back), 0 when it begins with none.
int ReadDecimal(const std::string& text);
// Buttons 1 and 2 of a dialog built from a template close it with OK and Cancel.
void ConnectOkCancel(QDialog& dialog);
