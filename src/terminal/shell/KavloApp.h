#pragma once
// CKavloApp: the one application object of Kavlo3. It owns the start-up road (InitInstance,
// one method per step so tests can run a step alone), the shutdown (ExitInstance), the
// settings block every window reads, the session-title map and the message box of the
// program. UI thread only, except where a member says otherwise.

#include "inputengine/ScreenRecords.h"
#include "settings/SetupStore.h"
#include "terminal/records/ConfigHost.h"
#include "terminal/web/WebHost.h"
#include "terminal/records/PassportHistory.h"
#include "terminal/session/core/BatchJob.h"
#include "terminal/session/core/SessionSlots.h"

#include "SessionTitles.h"
#include "terminal/web/panels/HtmlPanels.h"
#include "terminal/web/panels/ScriptObjects.h"

#include <array>
#include <map>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMainFrame;
class QPrinter;
class QMdiArea;
class QWidget;
namespace platform {
class BrowserView;
}
class CSplashWnd;
class ComServer;
class InstanceMutex;

// The settings records the settings library fills at start; all windows read them here.
struct AppSettings {
    MUL_KAVLO_INFO mulKavlo{};
    MAIL_INFO mail{};
    DB_INFO db{};
    PROXY_INFO proxy{};
    IERSettings ier{};
    DIRECT_PRINT_INFO directPrint{};
    OTHERS_INFO others{};
    WORK_LOG_INFO workLog{};
    std::array<KEY_MAP_ITEM, kKeyMapCount> keyMap{};
    std::array<FUNCTION_MAP_ITEM, kFunctionMapCount> functionMap{};
    std::array<PLUGIN_INFO, kMaxPlugIns> plugIns{};
    int plugInCount = 0;
};

// A document kind by its resource id; the documents themselves come with their windows.
struct DocTemplateSlot {
    uint32_t resourceId = 0;
    const char* kind = "";  // "SessionDoc", "LogDoc", ...
};

class CKavloApp : public ConfigHost, public IScriptHost, public WebHost, public IHtmlPanelHost {
public:
    // The caption of every box of the program, in every language.
    static constexpr const char* kCaption = "Kavlo 3";
    // The main window's class name: other processes and libraries look for it.
    static constexpr const char* kMainWindowClass = "Kavlo3-C5E9A707-5D62-4C96-A1B0-3DA8B719AA0D";

    // args: the program's arguments after its name.
    explicit CKavloApp(std::vector<std::string> args);
    ~CKavloApp() override;
    CKavloApp(const CKavloApp&) = delete;
    CKavloApp& operator=(const CKavloApp&) = delete;

    // The application object of the process; null before one is made.
    static CKavloApp* Instance();

    // False: the program ends before its event loop.
    bool InitInstance();
    int ExitInstance();

    // --- start-up steps, in their order ---
    void TakeProgramFolder();                  // 1
    void LoadResourceLibrary();                // 2
    bool CheckRunningInstance();               // 3: false ends
    bool CreateInstanceMutex();                // 4
    bool StartComServer();                     // 6
    bool CheckRegistered();                    // 8
    bool CheckLauncher();                      // 9
    bool HandleRemoveConfig();                 // 10: false ends
    void ReadUKeyFlag();                       // 12
    void HandVersionsToSettings();             // 14
    void LoadSettings();                       // 15
    void RegisterDocTemplates();               // 18
    bool CreateMainFrame();                    // 20
    void ShowSplash();                         // 24
    void ShowMainWindow();                     // 26
    void ReloadAfterShow();                    // 27
    void WarnSmallScreen();                    // 28

    // Starts the launcher with this process's arguments from the program folder.
    void StartLauncher() const;

    // --- services ---
    // A box owned by the main window once it exists. Text and caption are GBK.
    int ShowMessageBox(std::string_view text, std::string_view caption = kCaption,
                       uint32_t style = 0) const;
    // String `id` of the resource library in a box with the fixed caption.
    int ShowMessageBoxId(uint32_t id, uint32_t style = 0) const;

    // "ClientVersion(buildBuildDate)" of UpdateCache.ini, its number part and its digits.
    std::string GetVersionText() const;
    std::string GetVersionNumber() const override;
    std::string GetVersionDigits() const;
    bool IsUKeyLogin() const { return m_uKeyLogin; }
    // True while the first-run wizard is open (the sign-in waits for it).
    bool IsWizardRunning() const { return m_wizardRunning; }
    // Shows the first-run wizard modally over `parent`, the flag set while it is open.
    void RunWizard(QWidget* parent);

    // --- what the record-file groups take (ConfigHost) ---
    WebSettings GetWebSettings() const override;
    void SetWebSettings(const WebSettings& settings) override;
    std::string GetServerListText() const override;
    void SetServerListText(const std::string& text) override;
    void SetListedServerPort(const std::string& host, int port) override;
    std::string OrderServiceHost() const override;

    // --- what the web-service clients take (WebHost) ---
    bool IsConnected() const override;
    std::string CurrentUserName() const override;
    std::string CurrentUserId() const override;
    std::string CurrentOfficeId() const override;
    WebProxy AccountProxy() const override;
    WebProxy ApplicationProxy() const override;
    platform::TargetId MainWindow() const override;

    // --- the back-office web settings ([Ziviroz] of Kavlo3.ini) ---
    void LoadWebSettings();
    void SaveWebSettings() const;
    bool ShowRemarks() const { return m_showRemarks; }
    void SetShowRemarks(bool on) { m_showRemarks = on; }
    // The web-service servers, host to port.
    const std::map<std::string, int>& ServerList() const { return m_serverList; }
    void SetServerList(std::map<std::string, int> servers) { m_serverList = std::move(servers); }
    // The back-office login object holds a base address.
    bool HasBackOfficeUrl() const;

    // --- the global work log and the history database ---
    // Opens folder/file of the global work-log record: created empty when it does not exist or
    // the record says overwrite, else appended to. A failure shows string 29 and switches the
    // log off.
    bool OpenGlobalLog();
    void CloseGlobalLog();
    bool IsGlobalLogOpen() const { return m_globalLog != nullptr; }
    // Connects the history database of the database record; a failure shows why, switches the
    // log off unless logs are kept per session, and returns false.
    bool ConnectHistoryDb();
    void DisconnectHistoryDb();
    bool IsHistoryDbConnected() const { return m_historyDbConnected; }
    // Switches `enable` off and, for causes 1-14, tells the user which file failed (cause 13:
    // the disk is full). Causes come from FileErrorCause.
    void ReportLogFileError(int32_t& enable, const std::string& fileName, int cause) const;
    // The file-error cause of an errno value: 0 none, 13 disk full, else a cause below 15.
    static int FileErrorCause(int error);
    // "User: <name>" centred between runs of "-" in 80 columns, with its line feed.
    static std::string UserBannerLine(const std::string& userName);
    // The current user's banner into the global log (the documents write their own when logs
    // are kept per session; nothing when only the database keeps them).
    void WriteLogUserBanner();
    // One work-log text into the global log, opened on first use and led by the user's banner
    // after a sign-in or a change of the work-log record. A failed write switches the log off.
    void WriteGlobalLog(const std::string& text);
    // Set when the settings changed the global work-log record; cleared by the banner.
    bool WorkLogChanged() const { return m_workLogChanged; }
    void SetWorkLogChanged(bool on) { m_workLogChanged = on; }

    // The system's text for an errno value; "FormatMessage Netive Error" when it has none.
    static std::string FormatSystemError(int code);

    // --- the About box (command 57664) ---
    void OnAbout();

    // --- the passport history of the current user ---
    // Hands the passport dialog the current user's saved rows; 0 when the dialog has no window.
    int FillPassportDialog();
    // Keeps `rows` in the current user's entry (or the first free one) and saves the table.
    void SavePassportHistory(const std::vector<std::string>& rows);
    PASSPORT_HISTORY* PassportTable();

    // --- the printer selection shared by all printing ("prt.sav") ---
    // Command 57606: the printer dialog in setup mode; OK keeps the choice in "prt.sav".
    void DoPrintSetup();
    // The printer dialog for `printer`, started from the kept selection: IDOK or IDCANCEL.
    int DoPrintDialog(QPrinter& printer);
    // Takes a selection when there is none: the saved one, else the desktop's default queue.
    void UpdatePrinterSelection(bool useDefaults);
    // Writes "prt.sav" in the program folder; false when it cannot be written.
    bool SavePrinterSelection() const;
    // Reads "prt.sav"; a missing file or one whose sizes run past its end leaves no selection.
    void LoadPrinterSelection();
    // Gives `printer` the kept selection; false when there is none.
    bool GetPrinterDeviceDefaults(QPrinter& printer);
    // The selection's two blocks: the printer's name, and its settings as "key=value" lines.
    const std::string& DeviceNames() const { return m_deviceNames; }
    const std::string& DeviceMode() const { return m_deviceMode; }
    bool HasPrinterSelection() const { return m_hasPrinterSelection; }
    // Takes the printer's name and settings as the selection.
    void SetPrinterSelection(const QPrinter& printer);

    // The process command line: the arguments joined by blanks, trimmed.
    const std::string& CommandLine() const { return m_commandLine; }
    const std::vector<std::string>& Arguments() const { return m_args; }
    bool IsHideRequested() const;
    // Started by the bus for automation ("-Embedding" or "-Automation").
    bool IsAutomationStart() const;
    int CurLang() const { return m_curLang; }
    const std::string& ProgramFolder() const { return m_programFolder; }
    bool PrinterSettingsSaved() const { return m_printerSettingsSaved; }
    bool IsStarted() const { return m_started; }
    // The seal-recall option of the others record (byte 28), as the settings block holds it.
    bool SealRecallOn() const { return m_settings->others.Value[7] == 1; }
    // The others record's value at byte 20 equals 1, as last copied.
    bool OthersFlag() const { return m_othersFlag; }
    // After the settings changed: the byte-20 flag from the others record, and the
    // PassInfo handling from the record file.
    void RefreshOthersFlag() { m_othersFlag = m_settings->others.Value[5] == 1; }
    void ReadPiHandling();
    // After the settings sheet: the batch jobs and the settings records again (the font links
    // stay as the settings library holds them).
    void ReloadSettingsRecords();
    // The batch jobs again from the 20 batch records.
    void ReloadBatchJobs();
    bool PiHandling() const { return m_piHandling; }

    // An automation client holds the Application object; set by the automation objects.
    bool IsApplicationHeld() const { return m_applicationHeld; }
    void SetApplicationHeld(bool held) { m_applicationHeld = held; }

    // --- host sessions ---
    // The program's one transmit area: a session fills it and the frame queues it.
    inputengine::TransmitFrame& TransmitArea() { return *m_transmit; }
    SessionSlotTable& SessionSlots() { return m_slots; }
    // Stores the active session and marks only its slot active.
    void SetActiveSession(int session) { m_slots.SetActiveSession(session); }
    // A document of the session template holds this slot.
    bool IsSessionSlotOpen(int slot) const;
    // Fills the slots from `count` five-byte host entries (terminal sessions first, then
    // kinds 31 and 41, then the others; at most 32) and, unless `noWindows`, opens a
    // window for each filled slot without one.
    void ApplySessionList(int count, const uint8_t* entries, bool noWindows);
    // A window of a document kind by its name; an unknown name opens the log window.
    bool OpenWindowByDocName(std::string_view name);
    // The web-panel names; false for a name that is none of them.
    bool OpenPanelByDocName(std::string_view name);
    int SessionCount() const { return m_sessionCount; }
    void SetSessionCount(int count) { m_sessionCount = count; }
    // The SIDs of the terminal sessions in decimal, joined by ",".
    const std::string& SessionIdList() const { return m_sessionIdList; }
    bool SessionsReady() const { return m_sessionsReady; }
    void SetSessionsReady(bool on) { m_sessionsReady = on; }
    // The sign-in user and the server address of the last connection attempt (the
    // automation object reads both).
    const std::string& SignInUserText() const { return m_signInUserText; }
    const std::string& ServerAddressText() const { return m_serverAddressText; }
    void SetSignInTexts(std::string user, std::string server)
    {
        m_signInUserText = std::move(user);
        m_serverAddressText = std::move(server);
    }
    // Work logs write a user banner before their next line.
    bool BannerPending() const { return m_bannerPending; }
    void SetBannerPending(bool on) { m_bannerPending = on; }
    // Web panels lost their session cookies with the last session table.
    bool IsBrowserSessionEnded() const { return m_browserSessionEnded; }
    void SetBrowserSessionEnded(bool on) { m_browserSessionEnded = on; }
    // --- the web-page bridge ---
    // A command of the page at `pageUrl` (only trusted pages drive the terminal): session id
    // not 0 types `text` into that session and transmits it; 0 with "GetSIDs" answers the
    // registered view's page with the session-id list (empty while the link is down).
    void SendWebCommand(const std::string& pageUrl, int sessionId, const std::string& text);
    // Calls the registered view's page function with one text argument (GBK).
    void CallPageScript(const std::string& function, const std::string& argument);
    // 1-3: the last of the deployment's three web-system titles the page title holds; 0 none.
    static int GetWebSystemKind(std::string_view title);
    // The view whose page last asked for its script object; a destroyed view clears it.
    void SetRegisteredHtmlView(platform::BrowserView* view);
    platform::BrowserView* RegisteredHtmlView() const;
    // --- what window.external calls (IScriptHost) ---
    std::string ScriptProgramFolder() const override { return m_programFolder; }
    void SendScriptCommand(const std::string& pageUrl, int session, const std::string& text) override
    {
        SendWebCommand(pageUrl, session, text);
    }
    void SetScriptView(platform::BrowserView* view) override { SetRegisteredHtmlView(view); }

    // --- the web panels (KavloAppPanels.cpp) ---
    // The templates of the plain, back-office and common panels, made on first use.
    CHtmlPanelTemplates& HtmlTemplates();
    // The frame of the plain panel "HTMLDoc" opened last, for the web services.
    QWidget* WebFrameWindow() const;
    // The frame of the web panel that became the application's web frame.
    void SetWebFrameWindow(QWidget* frame);
    QMdiArea* PanelArea() const override;
    int PendingSessionIndex() const override;
    void SetPendingSessionIndex(int index) override;
    uint16_t PendingAddress1() const override;
    std::string PanelVersionNumber() const override { return GetVersionNumber(); }
    bool IsHostLinkConnected() const override;
    std::string PanelProgramFolder() const override { return m_programFolder; }
    bool IsLogoPending() const override { return m_browserSessionEnded; }
    void ClearLogoPending() override { m_browserSessionEnded = false; }
    void UpdatePanelTabs() override;
    void ReselectCurrentTab() override;
    void PanelActivated(int session, bool rightBar) override;
    void RefreshLastTabView() override;
    void ShowPanelMessage(uint32_t id) override;
    void PanelLogLine(const std::string& text) override;
    int PanelLanguage() const override { return m_curLang; }
    int PanelWebSystemKind(const std::string& title) const override { return GetWebSystemKind(title); }

    // The application's news switch: the first session table asks the host for news.
    bool NewsSwitch() const { return m_newsSwitch; }
    void SetNewsSwitch(bool on) { m_newsSwitch = on; }
    // The batch jobs of the settings, in key order (Ctrl+F1 ... Ctrl+9).
    const std::vector<BatchJob>& BatchJobs() const { return m_batchJobs; }

    AppSettings& Settings() { return *m_settings; }
    const SessionTitles& Titles() const { return m_titles; }
    const std::array<DocTemplateSlot, 6>& DocTemplates() const { return m_templates; }
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    // Gives up the frame (tests that build one of their own).
    void SetMainFrame(std::unique_ptr<CMainFrame> frame);

private:
    std::string GetWebSettingsDefaultHost() const;
    // The current user's record; null without a frame or current account.
    const MUL_KAVLO_INFO* CurrentUserRecord() const;
    std::string GlobalLogPath() const;
    void StartSessionTitleLoader();
    void LoadSettingsRecords();

    std::vector<std::string> m_args;
    std::string m_commandLine;
    std::string m_programFolder;
    int m_curLang = 0;
    std::unique_ptr<InstanceMutex> m_instanceMutex;
    std::unique_ptr<ComServer> m_comServer;
    bool m_printerSettingsSaved = false;
    bool m_piHandling = false;
    bool m_uKeyLogin = false;
    std::string m_signInUserText, m_serverAddressText;
    bool m_wizardRunning = false;
    bool m_started = false;
    bool m_othersFlag = false;
    bool m_applicationHeld = false;
    int m_exitCode = 0;  // non-zero when start-up ended on a fault (settings that cannot be kept)
    SessionTitles m_titles;
    std::unique_ptr<AppSettings> m_settings;
    std::array<DocTemplateSlot, 6> m_templates{};
    WebSettings m_webSettings;
    std::map<std::string, int> m_serverList;  // host to port, in byte order of the host
    bool m_showRemarks = false;
    std::FILE* m_globalLog = nullptr;
    bool m_historyDbConnected = false;
    bool m_workLogChanged = false;
    std::array<PASSPORT_HISTORY, kPassportEntries> m_passports{};
    bool m_passportsLoaded = false;
    std::string m_deviceNames, m_deviceMode;
    bool m_hasPrinterSelection = false;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<inputengine::TransmitFrame> m_transmit;
    SessionSlotTable m_slots;
    int m_sessionCount = 0;
    std::string m_sessionIdList;
    bool m_sessionsReady = false;
    bool m_bannerPending = false;
    bool m_browserSessionEnded = false;
    bool m_newsSwitch = false;
    // Guarded: a QPointer in KavloAppWeb.cpp, cleared when the view is destroyed.
    struct HtmlViewGuard;
    std::shared_ptr<HtmlViewGuard> m_htmlView;
    std::vector<BatchJob> m_batchJobs;
    std::unique_ptr<CHtmlPanelTemplates> m_panels;
    struct WebFrameGuard;
    std::shared_ptr<WebFrameGuard> m_webFrame;
};
