// Start-up and shutdown of the program, one method per step, in their order.
#include "KavloApp.h"
#include "UpdateManager.h"

#include "ComServer.h"
#include "platform/InstanceGuard.h"
#include "MainFrame.h"
#include "SplashWnd.h"

#include "companions/wizard/KavloWizard.h"
#include "mail/IMail.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/web/BaseDelivery.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/listeners/PelvoraProxy.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/fares/core/QPriceCache.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char* kPwdKey = "Software\\Brimquell\\Kavlo3\\PWD";
constexpr const char* kUKeyKey = "Software\\Brimquell\\Kavlo3\\Settings\\UKey";
constexpr const char* kInstanceMutex = "Kavlo3InstanceMutex";
constexpr const char* kStartOuter = "-KavloStartOuter";
constexpr uint32_t kSplashBitmap = 132;

bool NonEmptyFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Why a file in `folder` could not be written, as a user reads it (UTF-8).
std::string WriteFailureCause(int error, const std::string& folder, bool english)
{
    switch (error) {
    case EROFS:
        return english ? "the folder " + folder + " is read-only" : "文件夹 " + folder + " 是只读的";
    case EACCES:
    case EPERM:
        return english ? "the folder " + folder + " may not be written" : "不允许写入文件夹 " + folder;
    case ENOSPC:
    case EDQUOT:
        return english ? "the disk holding " + folder + " is full" : "文件夹 " + folder + " 所在的磁盘已满";
    default:
        return (english ? "writing in " : "写入文件夹 ") + folder + (english ? " failed: " : " 失败：") +
               std::strerror(error);
    }
}

// The one box of a first start whose settings file was damaged or cannot be written
// (UTF-8): which file, what became of it, and what the program does now.
std::string SettingsProblemText(const platform::RegChangeOutcome& damage, bool written, int writeError,
                                const std::string& hive, bool english)
{
    const std::string folder = hive.substr(0, hive.rfind('/'));
    std::string text;
    if (damage.foundDamaged && !damage.keptAs.empty()) {
        text = english ? "The settings file " + hive + " was damaged; it was kept as " + damage.keptAs +
                             " and the settings start empty.\n"
                       : "设置文件 " + hive + " 已损坏，已另存为 " + damage.keptAs + "，设置从空白开始。\n";
    } else if (damage.foundDamaged) {
        text = english ? "The settings file " + hive + " is damaged and cannot be kept aside.\n"
                       : "设置文件 " + hive + " 已损坏，且无法另存。\n";
    }
    if (written) {
        text += english ? "Kavlo3 has made its settings anew and ends now; the next start opens the main window."
                        : "Kavlo3 已重新作了必要配置，现在退出；下次启动将打开主窗口。";
    } else {
        text += english ? "The settings cannot be saved: " + WriteFailureCause(writeError, folder, true) +
                              ".\nKavlo3 cannot run without them and ends now."
                        : "无法保存设置：" + WriteFailureCause(writeError, folder, false) +
                              "。\nKavlo3 没有设置无法运行，现在退出。";
    }
    return text;
}

} // namespace

bool CKavloApp::InitInstance()
{
    TakeProgramFolder();
    LoadResourceLibrary();
    if (!CheckRunningInstance() || !CreateInstanceMutex() || !StartComServer()) {
        return false;
    }
    // The window class is the frame's message target, registered when the frame is made.
    if (!CheckRegistered() || !CheckLauncher()) {
        return false;
    }
    FileOpertor::SetConfigHost(this);
    if (!HandleRemoveConfig()) {
        return false;
    }
    if (!IsAutomationStart() && !IsHideRequested()) {
        CSplashWnd::DecodeAhead(kSplashBitmap);  // ready by the time the splash shows
    }
    FileOpertor::GetInstance()->ResetIfLanguageChanged();
    ReadUKeyFlag();
    HandVersionsToSettings();
    LoadSettings();
    FileOpertor::GetInstance()->CheckVersionKey();
    RegisterDocTemplates();
    if (!CreateMainFrame()) {
        return false;
    }
    // The bus may start this program for a client: the service file names this build.
    WriteServiceFile(QCoreApplication::applicationFilePath().toStdString());
    if (IsAutomationStart()) {
        return true;
    }
    ShowSplash();
    ShowMainWindow();
    ReloadAfterShow();
    WarnSmallScreen();
    return true;
}

void CKavloApp::TakeProgramFolder() { m_programFolder = platform::ProgramFolder(); }

void CKavloApp::LoadResourceLibrary()
{
    const int value = static_cast<int>(platform::GetPrivateProfileInt(
        "MultiLanguage", "CurLang", 0, platform::JoinPath(m_programFolder, "Kavlo3.ini").c_str()));
    const char* module = "KavloCn";
    m_curLang = 0;
    if (value == 2) {
        module = "KavloEn";
        m_curLang = 2;
    } else if (value == 1) {
        module = "KavloTraCn";
        m_curLang = 1;
    }
    SetInterfaceLanguage(m_curLang);
    if (!platform::LoadLanguageModule(module)) {
        // Not reported to the user (there is no text to say it in); said on stderr.
        std::fprintf(stderr, "Kavlo3: %s\n", platform::LanguageModuleError().c_str());
    }
}

bool CKavloApp::CheckRunningInstance()
{
    switch (FindRunningInstance(kMainWindowClass)) {
    case RunningInstance::None:
        return true;
    case RunningInstance::Visible:
        ActivateRunningInstance(kMainWindowClass);
        return false;
    case RunningInstance::Hidden:
        if (ShowMessageBox(platform::LoadString(61446), platform::LoadString(61447),
                           platform::MB_ICONQUESTION | platform::MB_OKCANCEL) == platform::IDOK) {
            QuitRunningInstance(kMainWindowClass);
        }
        return false;
    }
    return false;
}

bool CKavloApp::CreateInstanceMutex()
{
    m_instanceMutex = std::make_unique<InstanceMutex>();
    if (m_instanceMutex->Acquire(kInstanceMutex)) {
        return true;
    }
    // Another instance is starting. A start that came through the launcher already ends
    // here: handing over again would start the launcher and this program in a loop for as
    // long as the other one is busy starting.
    if (m_commandLine.find(kStartOuter) == std::string::npos) {
        StartLauncher();
    }
    return false;
}

bool CKavloApp::StartComServer()
{
    switch (FindRegistrationSwitch(m_commandLine)) {
    case RegistrationSwitch::Register:
        if (!WriteServiceFile(QCoreApplication::applicationFilePath().toStdString())) {
            std::fprintf(stderr, "Kavlo3: cannot write %s\n", ServiceFilePath().c_str());
        }
        return false;
    case RegistrationSwitch::Unregister:
        RemoveServiceFile();
        return false;
    case RegistrationSwitch::None:
        break;
    }
    m_comServer = std::make_unique<ComServer>();
    m_comServer->Start();  // without a bus the program runs without automation
    return true;
}

void CKavloApp::ReadPiHandling()
{
    bool handlePI = false;
    std::string server, database, uid, pwd;
    if (FileOpertor::GetInstance()->ReadPiSettings(handlePI, server, database, uid, pwd)) {
        m_piHandling = handlePI;
    }
}

void CKavloApp::StartSessionTitleLoader()
{
    ReadPiHandling();
    m_titles.StartLoading(platform::JoinPath(m_programFolder, "Kavlo3.ini"));
}

bool CKavloApp::CheckRegistered()
{
    m_printerSettingsSaved = NonEmptyFile(platform::JoinPath(m_programFolder, platform::LoadString(48)));
    StartSessionTitleLoader();
    using platform::Hive;
    // A damaged settings file is kept aside before anything reads it as empty: the user is
    // told that, not that this is a first use.
    platform::RegSetAsideDamaged(Hive::CurrentUser);
    const platform::RegChangeOutcome damage = platform::RegLastChange();
    const bool keyExists = platform::RegKeyExists(Hive::CurrentUser, kPwdKey);
    const std::optional<std::string> path =
        keyExists ? platform::RegGetString(Hive::CurrentUser, kPwdKey, "path") : std::nullopt;
    if (path && *path == m_programFolder) {
        return true;
    }
    // The folder is recorded before the box, so the box can say whether that worked.
    const bool written = platform::RegSetString(Hive::CurrentUser, kPwdKey, "path", m_programFolder);
    if (!written) {
        m_exitCode = 1;
    }
    if (!written || (!path && damage.foundDamaged)) {
        const std::string text = SettingsProblemText(damage, written, platform::RegLastChange().error,
                                                     platform::RegHivePath(Hive::CurrentUser), m_curLang == 2);
        ShowMessageBox(platform::Utf8ToGbk(text), kCaption,
                       platform::MB_OK | (written ? platform::MB_ICONWARNING : platform::MB_ICONERROR));
        return false;
    }
    if (!path) {
        ShowMessageBoxId(34, platform::MB_OK);
        return false;
    }
    StartLauncher();  // the program folder moved: the launcher starts this one again
    return false;
}

bool CKavloApp::CheckLauncher()
{
    if (m_commandLine.empty() || m_commandLine.find(kStartOuter) == std::string::npos) {
        StartLauncher();
        return false;
    }
    return true;
}

void CKavloApp::StartLauncher() const
{
    QStringList args;
    for (const std::string& arg : m_args) {
        args << QString::fromLocal8Bit(arg.c_str());
    }
    const std::string folder = m_programFolder.empty() ? platform::ProgramFolder() : m_programFolder;
    QProcess::startDetached(QString::fromStdString(platform::JoinPath(folder, "KavloStart")), args,
                            QString::fromStdString(folder));
}

bool CKavloApp::HandleRemoveConfig()
{
    if (m_commandLine.find("-rmcfg") == std::string::npos) {
        return true;
    }
    FileOpertor::GetInstance()->DeleteConfigFile();
    return false;
}

void CKavloApp::ReadUKeyFlag()
{
    m_uKeyLogin = platform::RegGetDWord(platform::Hive::CurrentUser, kUKeyKey, "enable").value_or(0) != 0;
}

void CKavloApp::HandVersionsToSettings()
{
    SetAppVersion(GetVersionNumber().c_str());
    SetCfgVersion(FileOpertor::GetInstance()->ReadVersion().c_str());
}

void CKavloApp::LoadSettingsRecords()
{
    AppSettings& s = *m_settings;
    GetMulKavloInfo(&s.mulKavlo);
    GetMailInfo(&s.mail);
    GetDBInfo(&s.db);
    GetProxyInfo(&s.proxy);
    GetIERInfo(&s.ier);
    GetDirectPrint(&s.directPrint);
    GetOthers(&s.others);
    GetGWorkLog(&s.workLog);
    GetKeyMap(s.keyMap.data());
    GetFunctionMap(s.functionMap.data());
    GetPlugIn(s.plugIns.data(), &s.plugInCount);
}

void CKavloApp::LoadSettings()
{
    ReloadSettingsRecords();
    FileOpertor::GetInstance()->LoadFontLinks();
}

void CKavloApp::ReloadSettingsRecords()
{
    ReloadBatchJobs();
    LoadSettingsRecords();
}

void CKavloApp::ReloadBatchJobs()
{
    // Reading the batch records binds their shortcut keys; the sessions keep their jobs.
    std::array<BATCH_INFO, kBatchCount> batches{};
    GetBatchInfo(batches.data());
    m_batchJobs.clear();
    for (BATCH_INFO& batch : batches) {
        m_batchJobs.push_back(MakeBatchJob(batch));
        std::free(batch.Command);
        std::free(batch.Time);
        std::free(batch.Session);
    }
}

void CKavloApp::RegisterDocTemplates()
{
    m_templates = {{{129, "SessionDoc"}, {130, "LogDoc"}, {131, "HTMLDoc"}, {137, "PnrHTMLDoc"},
                    {305, "SessionTDEDoc"}, {344, "CommonHtmlDoc"}}};
}

bool CKavloApp::CreateMainFrame()
{
    // The send-mail command makes the mail component by its class id.
    mail::RegisterMailComponent();
    auto frame = std::make_unique<CMainFrame>(*this);
    if (!frame->LoadFrame()) {
        return false;
    }
    m_mainFrame = std::move(frame);
    platform::InstallNoticeMessageBoxes(m_mainFrame.get());
    // The objects live in the process that holds the automation names.
    if (m_comServer && m_comServer->IsStarted() && !m_mainFrame->StartAutomationObjects()) {
        std::fprintf(stderr, "Kavlo3: automation objects not registered, running without automation\n");
    }
    return true;
}

void CKavloApp::ShowSplash()
{
    if (IsHideRequested() || platform::LoadString(0xE000) != "Kavlo 3") {
        return;
    }
    CSplashWnd::Create(kSplashBitmap, 500, m_settings->others.Value[2] != 0);
}

void CKavloApp::ShowMainWindow()
{
    // From now on the first session table asks the host for its news.
    m_newsSwitch = true;
    if (IsHideRequested()) {
        m_mainFrame->hide();
        return;
    }
    m_mainFrame->showMaximized();
    if (ShouldShowWizard()) {
        RunWizard(m_mainFrame.get());
    }
}

void CKavloApp::ReloadAfterShow()
{
    m_started = true;
    GetMulKavloInfo(&m_settings->mulKavlo);
    GetOthers(&m_settings->others);
    GetProxyInfo(&m_settings->proxy);
    m_othersFlag = m_settings->others.Value[5] == 1;
    LoadWebSettings();
}

void CKavloApp::WarnSmallScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    if (area.width() >= 1024 && area.height() >= 768) {
        return;
    }
    const std::string format = platform::LoadString(703);
    std::vector<char> text(format.size() + 32);
    std::snprintf(text.data(), text.size(), format.c_str(), area.width(), area.height());
    ShowMessageBox(text.data(), kCaption, platform::MB_OK | platform::MB_ICONWARNING);
}

int CKavloApp::ExitInstance()
{
    DisconnectHistoryDb();
    CloseGlobalLog();
    // The frame has closed: the tunnel stops, and the caller listener goes with its object.
    if (m_mainFrame)
        m_mainFrame->StopListeners();
    CPelvoraProxy::DeleteInstance();
    if (m_comServer) {
        m_comServer->Revoke();
    }
    m_titles.Wait();
    // Requests still running end now, and their workers, before the deliveries go.
    CBaseDelivery::StopAll();
    CQxWebService::GetInstance()->Shutdown();
    CFuncStatManager::GetInstance()->CancelUpload();
    StopUpdateDownloads();
    // Here, while the program folder and everything else still stand, not from a static
    // destructor after them.
    SaveQPriceCacheAtExit();
    return m_exitCode;
}
