/*
 * Runs the desktop's one print console: it takes ticket jobs from bus callers and prints them one
 * at a time or passes them to the shared print server. InitInstance sets everything up and
 * ExitInstance takes it down; in between, work advances by posted messages. SubmitPrintJob fills
 * m_jobs, OnSplitPnr starts a ledger process for a job, OnLedgerDone fills m_queues,
 * OnGenerateSample and OnPrintOneTicket work it off, and OnTicketPrinted picks the next step and
 * reports to callers by a JobStatus signal. Print mode 1 prints here, mode 2 sends the data away.
 */
#include "printserver/console/ConsoleApp.h"

#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"
#include "printlink/WirePrint.h"
#include "printserver/common/JobLog.h"
#include "printserver/common/NetMessages.h"
#include "printserver/common/qt/PrintFrameParts.h"
#include "printserver/common/qt/SplashWnd.h"
#include "ticketdata/JobFile.h"
#include "ticketform/ConfigCalls.h"
#include "ticketform/InlandRecord/DomesticChecker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace printconsole;
using printserver::WriteLogJobTag;
using printserver::WriteLogText;
using printserver::WriteLogTimeStamp;

namespace {

const std::string kProfileKey = platform::Utf8ToGbk("Software\\Brimquell\\机票打印");
constexpr const char* kLedgerProgram = "IssueLedger";

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// Topmost, foreground boxes in the Parts become boxes of their own here.
int Box(const std::string& text, uint32_t flags, const std::string& caption = {})
{
    return platform::ShowMessageBox(nullptr, text, caption, flags);
}

void LogLine(const std::string& text)
{
    printserver::WriteLog(text, false);
}

platform::TargetId MainWindowTarget()
{
    return platform::FindWindow(CConsoleApp::kMainWindowClass);
}

// Called by SpoolWatch on a thread of its own: only the value travels, to the UI thread.
void TicketPrintDone(int, int code, char* block)
{
    // The text block comes from malloc and is this callback's to free; only the code is needed
    // further on.
    std::free(block);
    platform::PostMessage(MainWindowTarget(), kMsgTicketPrinted, static_cast<platform::WParam>(code), 0);
}

void TestPrintDone(int, int code, char* block)
{
    std::free(block);
    platform::PostMessage(MainWindowTarget(), kMsgTestPrinted, static_cast<platform::WParam>(code), 0);
}

// Bounded by the field size, because a field filled to its last byte has no terminating zero:
// eight characters in a char[8] come back as eight.
std::string SampleText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The block that carries one JobStatus to the event window: job, status, text bytes.
struct JobEventHeader {
    // Five 4-byte fields without padding make 20 bytes, so the text starts at offset 20.
    // PostJobEvent writes this layout and the handler in RegisterServer reads it; both must change
    // together. Only job, status and text go on to callers.
    int32_t nSpare1;
    int32_t nJob;
    int32_t nStatus;
    int32_t nSpare2;
    uint32_t nTextBytes;
};

// The unlock sequence of manual ticketing from its setting: four key names, two modifiers then
// two letters ("Ctrl Alt K L"; "+" or "," may separate them). Anything else turns it off.
std::array<int, 4> UnlockSequence(const std::string& value)
{
    // Separators become blanks and letters upper case, so "Ctrl+Alt+K,L" reads as CTRL ALT K L and
    // yields Key_Control, Key_Alt, Key_A + 10 and Key_A + 11, which are Key_K and Key_L.
    std::string names = value;
    for (char& c : names) {
        c = (c == '+' || c == ',') ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::istringstream words(names);
    std::vector<std::string> keys;
    for (std::string word; words >> word;) {
        keys.push_back(word);
    }
    const auto modifier = [](const std::string& name) {
        if (name == "CTRL" || name == "CONTROL") {
            return static_cast<int>(Qt::Key_Control);
        }
        if (name == "ALT") {
            return static_cast<int>(Qt::Key_Alt);
        }
        if (name == "SHIFT") {
            return static_cast<int>(Qt::Key_Shift);
        }
        return 0;
    };
    const auto letter = [](const std::string& name) {
        return name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z' ? Qt::Key_A + (name[0] - 'A') : 0;
    };
    if (keys.size() != 4) {
        return {};
    }
    // A 0 from modifier or letter marks a name not accepted at that place, and one such name
    // discards the whole sequence: "Ctrl K Alt L" fails at its second word.
    const std::array<int, 4> sequence{modifier(keys[0]), modifier(keys[1]), letter(keys[2]), letter(keys[3])};
    for (const int key : sequence) {
        if (key == 0) {
            return {};
        }
    }
    return sequence;
}

// Whether the process still runs the ticketing data program (the PID was not taken again).
bool IsLedgerProcess(qint64 pid)
{
    // Linux keeps a process's command line here; once the process has ended the file cannot be
    // opened, the text stays empty and the answer is false.
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    return text.find(kLedgerProgram) != std::string::npos;
}

// Together these bound the wait at exit: 10 rounds of 500 ms, then 1000 ms more, about 6 seconds.
constexpr int kLedgerCloseRounds = 10;
constexpr unsigned long kLedgerCloseWaitMs = 500;
constexpr unsigned long kLedgerAfterWaitMs = 1000;

} // namespace

// ---- CConsoleApp: start and end

CConsoleApp::CConsoleApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

CConsoleApp::~CConsoleApp()
{
    if (m_eventWindow != platform::kNoTarget) {
        platform::UnregisterTarget(m_eventWindow);
    }
}

bool CConsoleApp::InitInstance()
{
    // 1. The module folder.
    m_programFolder = platform::ProgramFolder();
    // 2. The command line: a start by the bus stays hidden.
    QString commandLine;
    for (const QString& argument : m_arguments.mid(1)) {
        m_embedded = m_embedded || argument.compare(QLatin1String(kEmbeddingSwitch), Qt::CaseInsensitive) == 0;
        commandLine += (commandLine.isEmpty() ? QString() : QStringLiteral(" ")) + argument;
    }
    // 3. One console per desktop: a second start brings the first forward, switch or not.
    if (FindRunningInstance(kMainWindowClass) != RunningInstance::None) {
        ActivateRunningInstance(kMainWindowClass);
        return false;
    }
    // 5. Registration switches end the program silently.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    switch (platform::FindRegistrationSwitch(commandLine.toStdString())) {
    case platform::RegistrationSwitch::Register:
        platform::WriteServiceFile(kBusName, program, {kEmbeddingSwitch});
        return false;
    case platform::RegistrationSwitch::Unregister:
        platform::RemoveServiceFile(kBusName);
        return false;
    case platform::RegistrationSwitch::None:
        break;
    }
    inlandrecord::RegisterInlandRecord();
    m_jobFolder = printconsole::JobFolder();
    if (!m_jobFolder.empty()) {
        printserver::SetJobLogPath(m_jobFolder + "/BrimquellPrinterServerConsole.log");
    }
    m_jobFiles = std::make_unique<JobFileTable>(m_jobFolder);
    // Fresh for each run and given to the ledger programs on their command line; LedgerDone
    // ignores an answer with another token, such as one meant for an earlier console.
    m_ledgerToken = std::random_device{}();
    // Can fail, so it comes before the frame, the tray icon and the server link are made; a start
    // that stops here leaves no icon behind.
    if (!RegisterServer()) {
        return false;
    }
    platform::WriteServiceFile(kBusName, program, {kEmbeddingSwitch});
    // 6.
    WriteLogTimeStamp();
    WriteLogText("**********************");
    WriteLogText("** MODULE RESTARTED **");
    WriteLogText("**********************");
    // 9. Preview flags.
    const std::string previews = kProfileKey + "\\PREVIEW_TICKETS_BEFORE_PRINTING";
    m_bspPreview = platform::RegGetDWord(platform::Hive::CurrentUser, previews, "BSP_PREVIEW").value_or(0) != 0;
    m_airlinePreview =
        platform::RegGetDWord(platform::Hive::CurrentUser, previews, "AIRLINE_PREVIEW").value_or(0) != 0;
    // 10. Print mode.
    ::PrintMode mode{};
    mode.nMode = 1;
    if (ticketform::GetPrintMode(mode)) {
        m_printMode = mode.nMode;
    }
    // 8. The main window starts hidden; a start by the bus shows no splash picture.
    CSplashWnd::EnableSplashScreen(!m_embedded);
    m_frame = std::make_unique<CMainFrame>(*this);
    m_frame->View()->SetUnlockSequence(UnlockSequence(
        platform::RegGetString(platform::Hive::CurrentUser, kProfileKey + "\\MANUAL_TICKETING", "UNLOCK_KEYS")
            .value_or("")));
    m_frame->TrayIcon()->Add();
    OpenServerLink();
    return true;
}

// Undoes InitInstance from whichever point it reached, hence the null checks. The link is shut
// down while the frame still exists, because WX_RegisterNotify was given the frame's target. The
// ledgers are ended after that, and the bus name is given up last, once the automation objects are
// gone.
int CConsoleApp::ExitInstance()
{
    if (m_jobFiles) {
        m_jobFiles->RemoveFiles();
    }
    if (m_frame) {
        m_frame->TrayIcon()->Remove();
    }
    WX_Cleanup();
    m_frame.reset();
    CloseLedgers();
    m_sinks.reset();
    m_callers.reset();
    m_notify.reset();
    m_server.reset();
    if (m_busNameHeld) {
        QDBusConnection::sessionBus().unregisterService(QLatin1String(kBusName));
        m_busNameHeld = false;
    }
    return 0;
}

// ---- Automation

bool CConsoleApp::RegisterServer()
{
    // Order matters: the event target first, then the two objects, then the bus name. Callers can
    // reach the program by name from the moment it is held, so the objects must answer by then.
    // m_busNameHeld turns true only at the end and tells ExitInstance whether there is a name to
    // give back.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "BrimquellPrinterServerConsole: no session bus\n");
        return false;
    }
    m_eventDispatcher = std::make_unique<platform::QtDispatcher>();
    m_eventWindow = platform::RegisterTarget(
        kEventWindowClass,
        [this](uint32_t message, platform::WParam, platform::LParam lParam) -> platform::LResult {
            if (message != WM_FIRE_JOB_EVENT) {
                return 0;
            }
            auto* block = reinterpret_cast<char*>(lParam);
            if (!block) {
                Box("OnSpecialFire invoked with nothing", platform::MB_OK);
                return 0;
            }
            JobEventHeader header;
            std::memcpy(&header, block, sizeof header);
            // The text is copied out and the block freed before callers are told. Its length has
            // to come from the header, since the text in the block has no terminating zero.
            const std::string text(block + sizeof header, header.nTextBytes);
            platform::FreeMessageBlock(block);
            FireJobEvent(header.nJob, header.nStatus, text);
            return 0;
        },
        *m_eventDispatcher);
    BuildAutomation();
    if (!m_server->Register(QLatin1String(kObjectPath)) || !m_notify->Register(QLatin1String(kNotifyPath))) {
        std::fprintf(stderr, "BrimquellPrinterServerConsole: cannot register the automation object\n");
        return false;
    }
    if (!bus.registerService(QLatin1String(kBusName))) {
        std::fprintf(stderr, "BrimquellPrinterServerConsole: bus name %s not available\n", kBusName);
        return false;
    }
    m_busNameHeld = true;
    return true;
}

// Declares the bus interface: each entry ties a method name and its D-Bus argument signature to a
// lambda on this object. Callers start with AddRef; the watcher notices when one leaves the bus
// without Release, and its references are then given back for it.
void CConsoleApp::BuildAutomation()
{
    using platform::AutomationCall;
    using platform::AutomationReply;
    m_server = std::make_unique<platform::AutomationObject>(QLatin1String(kInterface));
    m_notify = std::make_unique<platform::AutomationObject>(QLatin1String(kNotifyInterface));
    m_sinks = std::make_unique<platform::AutomationSinks>();
    m_callers = std::make_unique<QDBusServiceWatcher>();
    m_callers->setConnection(QDBusConnection::sessionBus());
    m_callers->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(m_callers.get(), &QDBusServiceWatcher::serviceUnregistered,
                     [this](const QString& name) { GiveBackReferences(name); });

    const auto notCreated = [] {
        return AutomationReply::Error(QLatin1String(kNotCreated), QStringLiteral("call AddRef first"));
    };
    // A call of a name that holds no reference is refused.
    const auto held = [this, notCreated](std::function<AutomationReply(const AutomationCall&)> body) {
        return [this, notCreated, body](const AutomationCall& call) {
            return HoldsReference(call.sender) ? body(call) : notCreated();
        };
    };
    m_server->AddMethod(QStringLiteral("AddRef"), {}, {}, [this](const AutomationCall& call) {
        AddRef(call.sender);
        return AutomationReply::Values();
    });
    m_server->AddMethod(QStringLiteral("Release"), {}, {}, [this, notCreated](const AutomationCall& call) {
        return Release(call.sender) ? AutomationReply::Values() : notCreated();
    });
    m_server->AddMethod(QStringLiteral("SubmitPrintJob"), QStringLiteral("vi"), QStringLiteral("ii"),
                        held([this](const AutomationCall& call) {
                            int job = 0;
                            const int result = SubmitPrintJob(call.args.value(0), call.args.value(1).toInt(), job);
                            return AutomationReply::Values({job, result});
                        }));
    m_server->AddMethod(QStringLiteral("ShowMainWindow"), QStringLiteral("i"), {},
                        held([this](const AutomationCall& call) {
                            if (call.args.value(0).toInt() != 0) {
                                m_frame->showNormal();
                            } else {
                                m_frame->showMinimized();
                            }
                            return AutomationReply::Values();
                        }));
    m_server->AddMethod(QStringLiteral("ShowAbout"), {}, {}, held([this](const AutomationCall&) {
                            // Posted, because the dialog blocks until it is closed and the caller
                            // would wait that long for its reply.
                            Post(ID_APP_ABOUT);
                            return AutomationReply::Values();
                        }));
    m_server->AddMethod(QStringLiteral("Advise"), {}, {}, held([this](const AutomationCall& call) {
                            m_sinks->Add(call.sender);
                            return AutomationReply::Values();
                        }));
    m_server->AddMethod(QStringLiteral("Unadvise"), {}, {}, held([this](const AutomationCall& call) {
                            m_sinks->Remove(call.sender);
                            return AutomationReply::Values();
                        }));
    m_server->AddSignal(QStringLiteral("JobStatus"), QStringLiteral("iiay"));

    // The ticketing data program's answer: only with the token this run handed out.
    m_notify->AddMethod(QStringLiteral("LedgerDone"), QStringLiteral("ui"), {}, [this](const AutomationCall& call) {
        // The ledger program holds no reference, so the token is what is checked here. The job
        // number is posted rather than handled inside the bus call, and a wrong token gets the
        // same empty reply.
        if (call.args.value(0).toUInt() == m_ledgerToken && m_frame) {
            platform::PostMessage(m_frame->Target(), WM_LEDGER_DONE,
                                  static_cast<platform::WParam>(call.args.value(1).toInt()), 0);
        }
        return AutomationReply::Values();
    });
}

bool CConsoleApp::HoldsReference(const QString& caller) const
{
    const auto found = m_references.find(caller);
    return found != m_references.end() && found->second > 0;
}

// Counts per caller in m_references and over all callers in m_lockCount, which has to stay the sum
// of the per-caller counts. operator[] starts an unknown caller at 0, and only its first reference
// begins a bus watch.
void CConsoleApp::AddRef(const QString& caller)
{
    if (m_references[caller]++ == 0) {
        m_callers->addWatchedService(caller);
    }
    ++m_lockCount;
}

// When the total reaches 0 the console closes itself. With two references from A and one from B
// the total is 3; two Releases by A leave 1, and B's Release brings 0. AllowClose comes before
// WM_CLOSE is posted, so the permission is there when the message arrives.
bool CConsoleApp::Release(const QString& caller)
{
    if (!HoldsReference(caller)) {
        return false;
    }
    if (--m_references[caller] == 0) {
        m_references.erase(caller);
        m_callers->removeWatchedService(caller);
    }
    if (--m_lockCount == 0 && m_frame) {
        m_frame->AllowClose();
        platform::PostMessage(m_frame->Target(), WM_CLOSE, 0, 0);
    }
    return true;
}

// All references of a caller that left the bus go at once: with A at 2 of a total of 3, losing A
// leaves 1 and the console stays. The count is read before erase, which invalidates the iterator.
void CConsoleApp::GiveBackReferences(const QString& caller)
{
    const auto found = m_references.find(caller);
    if (found == m_references.end()) {
        return;
    }
    const int count = found->second;
    m_references.erase(found);
    m_callers->removeWatchedService(caller);
    m_lockCount -= count;
    if (m_lockCount == 0 && count > 0 && m_frame) {
        m_frame->AllowClose();
        platform::PostMessage(m_frame->Target(), WM_CLOSE, 0, 0);
    }
}

// Returns 0 when the job was accepted, which is before anything is printed, and 1 when the data is
// not a byte array. The job number is used up in both cases, so a refused job leaves a gap.
int CConsoleApp::SubmitPrintJob(const QVariant& pnr, int type, int& job)
{
    job = ++m_jobCounter;
    QVariant value = pnr;
    // An argument of D-Bus type v arrives wrapped in QDBusVariant and must be unwrapped before its
    // real type can be tested.
    if (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.typeId() != QMetaType::QByteArray) {
        Box(Gbk("你传的是BSTR吗？"), platform::MB_OK | platform::MB_ICONINFORMATION, Gbk("岚桥本地打印服务器程序"));
        return 1;
    }
    const QByteArray bytes = value.toByteArray();
    std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    WriteLogTimeStamp();
    WriteLogText("*Job received*");
    WriteLogJobTag(job);
    printserver::WriteLog(text, true);

    if (type == kImageType) {
        // Image jobs bypass m_jobs and the ledger program: the sample goes straight to the main
        // window as a message. The memcpy requires the sample to stay a trivially copyable struct,
        // without strings or vectors inside.
        bool cut = false;
        const ticketdata::Brimquell_Ticket_Sample image = MakeImageSample(job, text, cut);
        if (cut) {
            LogLine("*image cut to " + std::to_string(kImageTextLimit) + " bytes*");
        }
        void* block = platform::AllocMessageBlock(sizeof image);
        std::memcpy(block, &image, sizeof image);
        platform::PostMessage(m_frame->Target(), WM_TICKET_IMAGE, 0, reinterpret_cast<platform::LParam>(block), true);
        return 0;
    }
    // The decoded type, not the caller's, selects the ticket kind. A message from
    // TicketKindForType is shown but does not stop the job.
    type = DecodeJobText(type, text);
    std::string message;
    const int kind = TicketKindForType(type, text, message);
    if (!message.empty()) {
        Box(message, platform::MB_OK);
    }
    m_jobs.push_back({job, kind, std::move(text)});
    // One command is posted per queued job and OnSplitPnr takes one job per command, so the two
    // stay in step.
    Post(ID_SPLIT_PNR);
    return 0;
}

// Sends the signal to each advised caller by name, not as a broadcast; with none advised, nothing
// is sent or logged. The text goes as a byte array, because a D-Bus string must be valid UTF-8 and
// these bytes need not be.
void CConsoleApp::FireJobEvent(int job, int status, const std::string& text)
{
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString& sink : m_sinks->Names()) {
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        printserver::WriteLog(text, true);
        m_server->Emit(QStringLiteral("JobStatus"), {job, status, bytes}, sink);
        WriteLogText("**OK**");
    }
}

// ---- Commands

void CConsoleApp::Post(int command)
{
    // Queues the command behind whatever is running, so a handler can ask for the next step and
    // return first instead of nesting calls. Without a frame the command is dropped.
    if (m_frame) {
        platform::PostMessage(m_frame->Target(), WM_COMMAND, static_cast<platform::WParam>(command), 0);
    }
}

void CConsoleApp::OnCommand(int id)
{
    switch (id) {
    case ID_SPLIT_PNR:
        OnSplitPnr();
        break;
    case ID_MANUAL_TICKET:
        OnManualTicket();
        break;
    case ID_GENERATE_SAMPLE:
        OnGenerateSample();
        break;
    case ID_PRINT_ONE_TICKET:
        OnPrintOneTicket();
        break;
    case ID_TEST_PRINT:
        OnTestPrint();
        break;
    case ID_REGISTER_SERVER:
        OnRegisterCommand(true);
        break;
    case ID_UNREGISTER_SERVER:
        OnRegisterCommand(false);
        break;
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_PRINTER_CONFIG:
        OnPrinterConfig();
        break;
    case ID_DRIVER_TEST:
        OnDriverTest();
        break;
    case ID_AIRLINE_PREVIEW:
        OnPreviewSwitch(true);
        break;
    case ID_BSP_PREVIEW:
        OnPreviewSwitch(false);
        break;
    case ID_CLEAR_QUEUES:
        OnClearQueues();
        break;
    case ID_VIEW_JOBS:
        OnViewJobs();
        break;
    case ID_VIEW_TICKET_DATA:
        OnViewTicketData();
        break;
    case ID_VIEW_TICKETS:
        OnViewTickets();
        break;
    case ID_CONNECT_SERVER:
        OpenServerLink();
        break;
    case ID_SERVER_REPLY:
        OnServerReply();
        break;
    case ID_PROGRAM_PATH:
        OnProgramPath();
        break;
    default:
        break;
    }
}

// Writes the record to the job's input file, then starts a detached ledger process with the job
// number, both paths and the token. The file has to be there before the process that reads it.
// False means the process did not start; true means only that it was started, and its answer comes
// through LedgerDone.
bool CConsoleApp::StartLedger(int job, const ticketdata::PnrRecord& record)
{
    const JobFileTable::Paths& paths = m_jobFiles->Enter(job);
    ticketdata::WriteJobFile(paths.input, record);
    const std::vector<std::string> args = ticketdata::LedgerArguments(job, paths.input, paths.output, m_ledgerToken);
    const std::string program = m_programFolder + "/" + kLedgerProgram;
    std::string line = "\"" + program + "\"->";
    QStringList arguments;
    for (const std::string& arg : args) {
        line += " " + arg;
        arguments << QString::fromLocal8Bit(arg.c_str());
    }
    LogLine(line);
    qint64 pid = 0;
    if (!QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), arguments, QString(), &pid)) {
        WriteLogTimeStamp();
        LogLine("*cannot start* " + program);
        Box(Gbk("无法启动") + " " + program, platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    m_ledgerPids.push_back(pid);
    return true;
}

void CConsoleApp::OnSplitPnr()
{
    if (m_jobs.empty()) {
        return;
    }
    // Taken off the queue before StartLedger, whose failure box can stay open: a command handled
    // in the meantime then finds the next job, not this one.
    const PrintJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    StartLedger(job.nJob, InputRecord(job));
}

void CConsoleApp::OnManualTicket()
{
    CTicketTypeDlg dialog;
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::string name =
        platform::RegGetString(platform::Hive::CurrentUser, kProfileKey + "\\MANUAL_TICKETING", "PASSENGER")
            .value_or("MANUAL/PASSENGER");
    // Taken from the same counter as bus jobs, so numbers do not collide, and only after the
    // dialog is accepted. From StartLedger on, a manual ticket goes the same way as a submitted
    // one.
    const int job = ++m_jobCounter;
    StartLedger(job, ManualRecord(job, dialog.Kind(), name));
}

// The print mode decides the way on. Mode 2 forwards the output file unparsed; mode 1 cuts it into
// ticket records for this console to print; another mode reads the file but queues nothing.
void CConsoleApp::OnLedgerDone(int job)
{
    const JobFileTable::Paths paths = m_jobFiles->Find(job);
    if (paths.output.empty()) {
        return;  // never handed out
    }
    if (m_printMode == 2) {
        SendJobFile(job, paths.output);
        return;
    }
    ticketdata::PnrRecord record;
    if (ticketdata::ReadJobFile(paths.output, record) != ticketdata::kJobFileRead) {
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        LogLine("*output missing* " + paths.output);
        Box(Gbk("无法读取PNR源文件") + paths.output, platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (m_printMode != 1) {
        return;
    }
    for (ticketdata::TicketRecord& ticket : ticketdata::CutTicketRecords(record)) {
        m_queues.ticketData.push_back(std::move(ticket));
    }
    // Tickets still queued mean a print chain is under way, which asks for the next passenger
    // itself when it gets there; a command from here would generate ahead of it.
    if (m_queues.tickets.empty()) {
        Post(ID_GENERATE_SAMPLE);
    }
}

void CConsoleApp::OnGenerateSample()
{
    if (m_generating) {
        return;  // a shortage question is open; that run goes on afterwards
    }
    // Raised over the whole call because the shortage dialogs run while other messages are
    // handled; a second ID_GENERATE_SAMPLE arriving then would change m_queues in mid-work.
    m_generating = true;
    const auto shortage = [this](int kind, const std::string& airline) {
        Box(Gbk("打票机票号不足，请上票号"), platform::MB_OK);
        return ticketform::ShowConfigDialog(m_frame.get(), kind, airline, 1) >= 0;
    };
    const printserver::Generation result = printserver::GenerateNextPassenger(m_queues, -1, shortage);
    m_generating = false;
    switch (result) {
    case printserver::Generation::Generated:
        Post(ID_PRINT_ONE_TICKET);
        break;
    case printserver::Generation::Skipped:
        Box(Gbk("没有航段，无法生成票样"), platform::MB_OK | platform::MB_ICONINFORMATION);
        // A skipped passenger gives nothing to print and so no completion to carry the chain on;
        // the next one has to be asked for here. Idle and Stopped post nothing, and the chain
        // rests until another step posts the command.
        Post(ID_GENERATE_SAMPLE);
        break;
    case printserver::Generation::Idle:
    case printserver::Generation::Stopped:
        break;
    }
}

int CConsoleApp::PreviewTicket(const std::string& text, bool image)
{
    CPreviewDlg dialog(text, image);
    dialog.exec();
    return dialog.Answer();
}

void CConsoleApp::OnPrintOneTicket()
{
    using namespace printserver;
    if (m_queues.tickets.empty()) {
        return;
    }
    // A copy, since other commands may change the queue while the boxes and previews below are
    // open. In local printing the ticket itself stays at the head until its print completes, so a
    // retry finds it again.
    const Brimquell_Ticket_Sample ticket = m_queues.tickets.front();
    WriteLogTimeStamp();
    WriteLogJobTag(ticket.nJob);
    char line[128];
    std::snprintf(line, sizeof line, "PNR[%s].P%d\n", SampleText(ticket.szPnrNo, sizeof ticket.szPnrNo).c_str(),
                  ticket.nPassengerNo);
    printserver::WriteLog(line, false);
    if (m_printMode == 2) {
        if (m_link != 1) {
            return;  // it waits at the head for the link
        }
        CWXMsg message;
        message.m_bValid = 1;
        message.m_nSlot = kWXServerLink;
        message.m_nKind = printserver::WXK_TICKET_SAMPLE;
        const std::string bytes = ticket.Serialize();
        message.m_payload.assign(bytes.begin(), bytes.end());
        // A nonzero result leaves the ticket at the head, where a later print command finds it.
        if (WX_SendToServer(&message) != 0) {
            LogLine("*ticket not taken by the link*");
            return;
        }
        // The link has it: the next ticket follows, and a later 32787 cannot send it twice.
        m_queues.tickets.pop_front();
        Post(ID_PRINT_ONE_TICKET);
        return;
    }
    // An entry with a negative job number is not printed: it is dropped and the next passenger is
    // asked for.
    if (ticket.nJob < 0) {
        m_queues.tickets.pop_front();
        Post(ID_GENERATE_SAMPLE);
        return;
    }
    std::string text = TrimRight(SampleText(ticket.grid, sizeof ticket.grid));
    const std::string airline = SampleText(ticket.szAirline, sizeof ticket.szAirline);
    PrinterConfig config{};
    if (IsBspKind(ticket.nKind)) {
        ticketform::GetPrinterConfig(3, airline, config);
        // Compared with the last BSP text before replacing it. The text is stored before printing,
        // so a retry after a failed print finds equal text and asks this question too.
        const bool repeated = text == m_lastBspText;
        m_lastBspText = text;
        if (repeated) {
            const std::string question = Gbk("打票程序检测到BSP票重复打印，票样如下：\n") + OpeningDashLine() +
                                         TicketLines(text) + ClosingDashLine() +
                                         Gbk("是否继续打印本张机票？\n特别提醒：请检查票号一致性");
            if (Box(question, platform::MB_YESNO) != platform::IDYES) {
                WriteLogTimeStamp();
                WriteLogText("*duplicate bsp ticket printing cancelled*");
                // A No removes all queued tickets, not just this one, and posts no further step.
                m_queues.tickets.clear();
                return;
            }
            WriteLogTimeStamp();
            WriteLogText("*duplicate bsp ticket printing confirmed*");
        }
        // 0 means the print was taken on; nothing is posted here, because TicketPrintDone reports
        // the end and only then does the chain move on. Any other value puts the question to the
        // operator.
        if (PrintTicketText(text, config, &TicketPrintDone) == 0) {
            return;
        }
        WriteLogTimeStamp();
        printserver::WriteLog(TicketLines(text), false);
        const std::string question =
            TicketLines(text) + ClosingDashLine() +
            Gbk("打印机未准备好\n或者\n在打印本张票的过程中出现了异常\n请:\n1.检查打印机\n2.检查本张票是否打印成功\n"
                "3.检查主机票号与物理票号是否一致\n\n是否还要打印这张票？");
        if (Box(question, platform::MB_YESNO) == platform::IDYES) {
            Post(ID_PRINT_ONE_TICKET);
            WriteLogText("*BSP RETRY*");
        } else {
            m_queues.tickets.clear();
            WriteLogText("*BSP CANCEL(ALL REMOVED)*");
        }
        return;
    }
    bool cancel = false;
    // kPreviewCancel leads to the drop below, kPreviewPrint goes on to print, and any other answer
    // returns with the ticket left at the head and nothing posted.
    if (m_airlinePreview) {
        const int answer = PreviewTicket(text, false);
        if (answer == kPreviewCancel) {
            cancel = true;
        } else if (answer != kPreviewPrint) {
            return;
        }
    }
    if (!cancel) {
        // The form feed ejects the page. It is added after the preview, so the dialog gets the
        // text without it.
        text += '\f';
        ticketform::GetPrinterConfig(ticket.nKind, airline, config);
        if (PrintTicketText(text, config, &TicketPrintDone) == 0) {
            return;
        }
        WriteLogTimeStamp();
        WriteLogText("*AIRLINE TICKET PROMPT*");
        printserver::WriteLog(TicketLines(text), false);
        const std::string question =
            TicketLines(text) + ClosingDashLine() + Gbk("打印机未准备好（请检查打印机）,是否还要打印这张票？");
        if (Box(question, platform::MB_YESNO) == platform::IDYES) {
            Post(ID_PRINT_ONE_TICKET);
            WriteLogText("*AIRLINE TICKET RETRY*");
            return;
        }
    }
    WriteLogText("*AIRLINE TICKET CANCELLED*");
    // Reached by a cancelled preview or a No to the retry question. The returned flags tell how to
    // go on: generateNow is a direct call that runs before this function returns, while the other
    // two steps are posted.
    const ChainStep step = DropHeadAirlineTicket(m_queues);
    if (step.printNext) {
        Post(ID_PRINT_ONE_TICKET);
    }
    if (step.nextPassenger) {
        Post(ID_GENERATE_SAMPLE);
    }
    if (step.generateNow) {
        OnGenerateSample();
    }
}

// Continues the chain after a print. CompletePrint works on the queues with the reported status
// and returns the next steps as flags. The ticket number advances through the callback, so it
// cannot move on before a print has ended.
void CConsoleApp::OnTicketPrinted(int status)
{
    const printserver::ChainStep step = printserver::CompletePrint(
        m_queues, status, [](int kind, const std::string& airline) { ticketform::AdvanceTicketNumber(kind, airline); });
    if (step.fireEvent) {
        PostJobEvent(-1, step.job, step.status, -1, step.text);
    }
    if (step.printNext) {
        Post(ID_PRINT_ONE_TICKET);
    }
    if (step.nextPassenger) {
        Post(ID_GENERATE_SAMPLE);
    }
}

void CConsoleApp::OnTestPrint()
{
    printserver::PrintTestTicket(&TestPrintDone, [] {
        return Box(Gbk("请检查打印机,准备好后重试？"), platform::MB_YESNO) == platform::IDYES;
    });
}

void CConsoleApp::OnTestPrinted(int status)
{
    // The test ticket is no queued ticket: its completion leaves the ticket queue alone.
    WriteLogTimeStamp();
    LogLine("*test ticket printed* " + std::to_string(status));
}

void CConsoleApp::OnTicketImage(const ticketdata::Brimquell_Ticket_Sample& image)
{
    // With the preview off the image counts as confirmed; with it on, either cancel answer refuses
    // it and any other accepts it.
    bool confirmed = true;
    if (m_bspPreview) {
        const int answer = PreviewTicket(SampleText(image.grid, sizeof image.grid), true);
        confirmed = answer != kPreviewCancel && answer != kPreviewCancelImage;
    }
    WriteLogTimeStamp();
    WriteLogJobTag(image.nJob);
    WriteLogText(confirmed ? "*confirmed*" : "*cancelled*");
    if (!confirmed) {
        return;
    }
    m_queues.tickets.push_back(image);
    // Size 1 means the queue was empty and no chain is running, so this image has to start one. As
    // a third ticket behind two others it is left for the running chain to reach.
    if (m_queues.tickets.size() == 1) {
        Post(ID_PRINT_ONE_TICKET);
    }
}

void CConsoleApp::OnRegisterCommand(bool registering)
{
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    if (!registering) {
        platform::RemoveServiceFile(kBusName);
        return;
    }
    // Cleared first, so that an old code is not shown after a failure. A denied write, for
    // instance, is EACCES, 13 on Linux, and appears as 0xd.
    errno = 0;
    if (platform::WriteServiceFile(kBusName, program, {kEmbeddingSwitch})) {
        Box(Gbk("注册成功"), platform::MB_OK);
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "注册失败，错误码＝0x%x", static_cast<unsigned>(errno));
        Box(Gbk(text), platform::MB_OK);
    }
}

void CConsoleApp::OnAppAbout()
{
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}

// ---- Events

void CConsoleApp::PostJobEvent(int spare1, int job, int status, int spare2, const std::string& text)
{
    // Through the event window, as every outcome travels.
    JobEventHeader header{spare1, job, status, spare2, static_cast<uint32_t>(text.size())};
    // One block holds header and text: 12 bytes of text give 20 + 12 = 32 bytes. Empty text is
    // valid and leaves the header alone. The handler of the event window takes the block over and
    // frees it.
    char* block = static_cast<char*>(platform::AllocMessageBlock(sizeof header + text.size()));
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, text.data(), text.size());
    platform::PostMessage(m_eventWindow, WM_FIRE_JOB_EVENT, 0, reinterpret_cast<platform::LParam>(block), true);
}

// ---- The shared print server

void CConsoleApp::OpenServerLink()
{
    ::PrintMode mode{};
    // Reads the mode and address anew at each call: at start, after the printer settings dialog
    // and on the connect command, so changed settings take effect without a restart. Only mode 2
    // opens the link; other modes return with the mode updated.
    mode.nMode = 1;
    if (ticketform::GetPrintMode(mode)) {
        m_printMode = mode.nMode;
        m_serverAddress = SampleText(mode.szServer, sizeof mode.szServer);
    }
    if (m_printMode != 2 || !m_frame) {
        return;
    }
    WX_Init(m_serverAddress.c_str(), kServerPort);
    WX_RegisterNotify(m_frame->Target());
}

void CConsoleApp::OnServerLink(int state)
{
    // The state is stored and the display updated before the failure box, which waits for the
    // operator.
    m_link = state;
    if (m_frame) {
        m_frame->UpdatePrinterStatus();
        m_frame->UpdateCommandUI();
    }
    if (state == 0) {
        Box(Gbk("连接打印共享服务器失败"), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

void CConsoleApp::OnServerReply()
{
    CWXMsg* taken = WX_GetMsg(kWXServerLink);
    if (!taken) {
        return;
    }
    const bool valid = taken->m_bValid != 0;
    const int kind = taken->m_nKind;
    const std::vector<uint8_t> payload = std::move(taken->m_payload);
    WX_FreeTempMsg(taken);
    if (!valid) {
        return;
    }
    // One notice may stand for several frames that came in one read: read on until the
    // link holds no whole frame, one message per command.
    Post(ID_SERVER_REPLY);
    if (kind == printserver::WXK_LINK_OK) {
        Box(Gbk("连接打印共享服务器成功"), platform::MB_OK);
        return;
    }
    if (kind != printserver::WXK_BSP_RESULT && kind != printserver::WXK_JOB_RESULT) {
        return;
    }
    const std::optional<printserver::ResultPayload> result = printserver::ReadResultPayload(payload.data(), payload.size());
    if (!result) {
        WriteLogTimeStamp();
        LogLine("*short server result dropped* kind " + std::to_string(kind) + ", " + std::to_string(payload.size()) +
                " bytes");
        return;
    }
    // Slot and kind travel in the spare fields. Server results thus reach callers by the same
    // JobStatus signal as local prints.
    PostJobEvent(result->nSlot, result->nJob, result->nStatus, result->nKind, result->text);
}

void CConsoleApp::SendJobFile(int job, const std::string& path)
{
    std::string text;
    switch (printserver::ReadJobFileText(path, text)) {
    case printserver::JobText::NoFileName:
        Box(Gbk("PNR源文件名空，无法读取"), platform::MB_OK | platform::MB_ICONINFORMATION);
        break;
    case printserver::JobText::CannotOpen:
        Box(Gbk("无法读取PNR源文件") + path, platform::MB_OK | platform::MB_ICONINFORMATION);
        break;
    case printserver::JobText::Read:
        break;
    }
    if (text.size() > kWXMaxPayload) {
        // One frame carries at most this much; the server would get a broken job.
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        LogLine("*job file too long for the print server* " + std::to_string(text.size()) + " bytes");
        char message[256];
        std::snprintf(message, sizeof message, "任务%d的票据数据有%zu字节，超过%zu字节，无法发送到打印共享服务器", job,
                      text.size(), kWXMaxPayload);
        Box(Gbk(message), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // A link that is down is only logged; the job is still handed over, and the result of
    // WX_SendToServer tells whether it was taken.
    if (m_link != 1) {
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        LogLine("*job handed over while the print server link is down*");
    }
    CWXMsg message;
    message.m_nSlot = kWXServerLink;
    message.m_nKind = printserver::WXK_TICKET_DATA;
    message.m_payload.assign(text.begin(), text.end());
    if (WX_SendToServer(&message) != 0) {
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        LogLine("*job not taken by the print server link*");
    }
}

// ---- Maintenance commands

std::array<size_t, 3> CConsoleApp::QueueCounts() const
{
    return {m_jobs.size(), m_queues.ticketData.size(), m_queues.tickets.size()};
}

void CConsoleApp::OnPrinterConfig()
{
    // The dialog may have changed the print mode or the server address, which OpenServerLink reads
    // again.
    ticketform::ShowConfigDialog(m_frame.get(), 0, "", 1);
    OpenServerLink();
}

void CConsoleApp::OnDriverTest()
{
    Box(printserver::CheckPrinterDriver() != 0 ? Gbk("恭喜，KV3 驱动程序安装成功") : Gbk("注意，请检查KV3 驱动程序"),
        platform::MB_OK);
}

void CConsoleApp::OnPreviewSwitch(bool airline)
{
    // A reference, so the toggle changes the member itself. Both flags are written each time, to
    // the same key that InitInstance reads them from.
    bool& flag = airline ? m_airlinePreview : m_bspPreview;
    flag = !flag;
    const std::string previews = kProfileKey + "\\PREVIEW_TICKETS_BEFORE_PRINTING";
    platform::RegSetDWord(platform::Hive::CurrentUser, previews, "BSP_PREVIEW", m_bspPreview ? 1 : 0);
    platform::RegSetDWord(platform::Hive::CurrentUser, previews, "AIRLINE_PREVIEW", m_airlinePreview ? 1 : 0);
}

// Ledger programs already started are not stopped: their answers still find the job in m_jobFiles
// and can fill ticketData again.
void CConsoleApp::OnClearQueues()
{
    // A print with the printer goes on; its completion finds the ticket queue empty.
    m_jobs.clear();
    m_queues.ticketData.clear();
    m_queues.printed.clear();
    m_queues.tickets.clear();
}

void CConsoleApp::OnViewJobs()
{
    // Viewing takes the jobs out of the queue, so those shown are not processed; the ID_SPLIT_PNR
    // commands already posted for them find the queue empty and do nothing.
    while (!m_jobs.empty()) {
        const PrintJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        Box(Gbk("任务号：") + std::to_string(job.nJob) + Gbk("\nPNR数据：\n") + job.strPnr,
            platform::MB_OK | platform::MB_ICONINFORMATION);
    }
}

void CConsoleApp::OnViewTicketData()
{
    // Empties the queue as it shows it, like OnViewJobs. Each record gives two boxes, one for the
    // passenger and one with a line per segment, such as PEK->SHA followed by the flight.
    while (!m_queues.ticketData.empty()) {
        const ticketdata::TicketRecord record = std::move(m_queues.ticketData.front());
        m_queues.ticketData.pop_front();
        Box("PNR:" + record.strPnrNo + "\nPASSENGER NAME:" + record.passenger.strName + "\n",
            platform::MB_OK | platform::MB_ICONINFORMATION);
        std::string segments;
        for (const ticketdata::SegmentRecord& segment : record.segments) {
            segments += segment.strOrigin + "->" + segment.strDest + " " + segment.strFlight + "\n";
        }
        Box(segments, platform::MB_OK);
    }
}

void CConsoleApp::OnViewTickets()
{
    while (!m_queues.tickets.empty()) {
        // Copied before pop_front destroys the element. The tickets leave the queue here as well,
        // and the preview's answer is not used.
        const ticketdata::Brimquell_Ticket_Sample ticket = m_queues.tickets.front();
        m_queues.tickets.pop_front();
        PreviewTicket(printserver::TrimRight(SampleText(ticket.grid, sizeof ticket.grid)), false);
    }
}

void CConsoleApp::OnProgramPath()
{
    std::string path = QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
    if (path.size() > 1000) {
        path.resize(1000);
    }
    Box(path, platform::MB_OK | platform::MB_ICONINFORMATION);
}

void CConsoleApp::CloseLedgers()
{
    // The ticketing data programs this console started: asked to end, 500 ms apart, for a
    // bounded number of rounds.
    bool asked = false;
    // SIGTERM goes out again in each round to the programs still running, and the loop ends at the
    // first round that reaches none. A single program that quits at once costs 500 ms plus the
    // final 1000 ms; with no program there is no wait at all.
    for (int round = 0; round < kLedgerCloseRounds; ++round) {
        bool running = false;
        for (const qint64 pid : m_ledgerPids) {
            // kill with 0 or a negative number would address process groups, hence the pid test;
            // the command line test keeps the signal from another program that got a reused pid.
            if (pid > 0 && IsLedgerProcess(pid) && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
                running = true;
            }
        }
        if (!running) {
            break;
        }
        asked = true;
        QThread::msleep(kLedgerCloseWaitMs);
    }
    if (asked) {
        QThread::msleep(kLedgerAfterWaitMs);
    }
    m_ledgerPids.clear();
}
