#pragma once
// CItineraryApp: the printing program's application object. InitInstance reads the language
// value, loads the language module it names (the built-in simplified-Chinese tables when
// that fails), keeps one instance per desktop and shows the main frame. Lives for the whole
// process, on the Qt main thread.

#include <QDialog>

#include <memory>

class CMainFrame;
class QTranslator;

class CItineraryApp {
public:
    static constexpr const char* kMainWindowClass = "T4-C5E9A707-5D62-4C96-A1B0-3DA8B719CCCC";

    CItineraryApp();
    ~CItineraryApp();

    // False ends the program before any window exists (a second instance).
    bool InitInstance();
    int ExitInstance();

    // True when no other instance runs; otherwise brings it forward and gives false.
    bool ActivateRunningInstance();
    // Command 57664.
    void OnAppAbout();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    // Whether the language module loaded (else the built-in tables are current).
    bool LanguageModuleLoaded() const { return m_moduleLoaded; }

    // Makes Qt's own texts (box buttons among them) follow the language value: zh_CN,
    // zh_TW or English. Replaces what an earlier call installed.
    static bool InstallQtTranslations(int languageValue);
    // Installs the built-in simplified-Chinese tables as the current language.
    static void InstallBuiltInTables();

private:
    bool m_moduleLoaded = false;
    std::unique_ptr<CMainFrame> m_frame;
};

// Modal dialog 100: the program title and version.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
