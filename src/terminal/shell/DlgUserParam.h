#pragma once
// CDlgUserParam (template 292): the back-office web service's user, password, server list
// and sign-in parameters. It edits a working copy of the application's settings and hands it
// back, stored through CKavloApp::SaveWebSettings (the password stays out of the file), only
// on OK. Modal on its caller's stack; UI thread only.

#include "terminal/records/ConfigHost.h"

#include <QDialog>

#include <map>
#include <string>

class CKavloApp;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgUserParam : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 292;
    static constexpr int kUserEdit = 1018, kPasswordEdit = 1020, kServerList = 1021, kPortEdit = 1019;
    static constexpr int kRemarkCheck = 1124, kAddButton = 1025, kDeleteButton = 1027, kAdvancedButton = 1057;
    static constexpr size_t kMaxUserName = 30;  // bytes kept of the user name

    // The application's settings as the dialog edits them.
    struct Settings {
        WebSettings web;
        bool showRemarks = false;
        std::map<std::string, int> servers;  // host to port, in host order
    };

    explicit CDlgUserParam(QWidget* parent, CKavloApp* app);
    const Settings& WorkingCopy() const { return m_settings; }

    void accept() override;

    void OnAddServer();
    void OnDeleteServer();
    void OnAdvanced();
    // The host at `index` of the list becomes the server, with its listed port.
    void OnServerChosen(int index);

private:
    void FillServers();
    // Shows the working copy in the fields.
    void ShowFields();
    // Reads the fields into the working copy.
    void ReadFields();

    CKavloApp* m_app;
    Settings m_settings;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_serverList = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_remark = nullptr;
};
