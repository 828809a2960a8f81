/*
 * Turns a receipt document into printer bytes and sends them to a watched port or a print queue,
 * and separately hands ticket documents to a console service over D-Bus. PrintReceipt extracts the
 * lines, formats and converts them, then picks the route from the print mode that LoadSettings
 * read. The port route depends on the task opened by StartPortWatch, whose id readiness checks
 * query. The console is optional: CreateConsole keeps a client only once its reference is taken,
 * and SubmitToConsole throws without one. Printing reports errors as string ids, the console
 * hand-off as exceptions.
 */
#include "PrintProcess.h"

#include "CombrelMessages.h"
#include "ItineraryApp.h"
#include "combrel/core/ItineraryIni.h"
#include "combrel/core/ReceiptText.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Printer.h"
#include "platform/qt/Automation.h"
#include "platform/qt/TextQt.h"

#include <QDBusVariant>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPortWriteTimeoutMs = 5000;

} // namespace

CPrintProcess::CPrintProcess(QDBusConnection bus)
{
    // Order matters here: StartPortWatch needs the port name from the settings and the entry
    // points from m_spoolWatch.Load, so it comes last. An entry point that did not load tests
    // false and its step is skipped.
    LoadSettings();
    CreateConsole(std::move(bus));
    m_spoolWatch.Load();
    m_bspSpool.Load();
    if (m_spoolWatch.ioCheck) {
        m_spoolWatch.ioCheck();
    }
    StartPortWatch();
}

CPrintProcess::~CPrintProcess()
{
    // The id stays at -1 when no task was opened, so there is then nothing to delete.
    if (m_taskId > 0 && m_spoolWatch.deleteTask) {
        m_spoolWatch.deleteTask(m_taskId);
    }
    ReleaseConsole();
}

void CPrintProcess::LoadSettings()
{
    combrel::ReceiptSettings settings;
    settings.Load(combrel::ItineraryIniPath());
    // atoi gives 0 for empty or non-numeric text, so a missing mode selects the port route.
    m_printMode = std::atoi(settings.printMode.c_str());
    m_printType = settings.printType;
    m_printAdjust = settings.printAdjust;
    m_printPort = settings.printPort;
    m_printerName = settings.printWinName;
    m_testTicket = settings.testTicket;
}

void CPrintProcess::StartPortWatch()
{
    if (m_printPort.empty() || !m_spoolWatch.addTask) {
        return;
    }
    int taskId = -1;
    // The id is kept only when the call returns 0; otherwise m_taskId stays -1 and the destructor
    // has no task to close.
    if (m_spoolWatch.addTask(m_printPort.c_str(), &taskId, &CPrintProcess::OnPortEvent) == 0) {
        m_taskId = taskId;
    }
}

int CPrintProcess::OnPortEvent(int event, int flag, int)
{
    // The watcher's own thread: only a message crosses to the window's thread.
    if (flag == 0) {
        platform::PostMessage(platform::FindWindow(CItineraryApp::kMainWindowClass), kMsgPortFree,
                              static_cast<platform::WParam>(event), 0);
    }
    return 0;
}

void CPrintProcess::OnJobDone(int, int, char* textBlock)
{
    std::free(textBlock);  // the watcher's block is ours to free
}

bool CPrintProcess::IsPrinterReady(int mode, const std::string& printerName)
{
    if (mode == 0) {
        // Busy starts as 1, so the port counts as free only if the query succeeds and clears it. A
        // missing query function also gives false.
        int busy = 1;
        int writing = 0;
        return m_spoolWatch.queryTask && m_spoolWatch.queryTask(m_taskId, &busy, &writing) == 0 && busy == 0;
    }
    if (mode == 1) {
        return platform::IsPrinterReady(printerName);
    }
    return false;
}

void CPrintProcess::ShowPrinterStatus()
{
    combrel::ShowStringMessage(IsPrinterReady() ? kPrinterReady : kPrinterNotReady,
                               platform::MB_OK | platform::MB_ICONWARNING);
}

// Runs extraction, layout and conversion in that order, then routes the bytes. Only the port route
// checks readiness on the way; for a raw job a caller that cares asks IsPrinterReady first, as
// PrintTestReceipt does.
int CPrintProcess::PrintReceipt(const std::string& document)
{
    std::string lines;
    size_t position = 0;
    combrel::ExtractElement(document, "TKT", position, lines);
    const std::string page = combrel::FormatReceiptText(lines, m_printAdjust);

    std::string data;
    if (m_bspSpool.convert) {
        unsigned char* bytes = nullptr;
        int count = 0;
        m_bspSpool.convert(page.data(), &bytes, static_cast<int>(page.size()), &count, m_printType, 0);
        if (bytes && count > 0) {
            // Copied before the library's buffer is given back below; that buffer goes to the
            // library's own free function, not to ours.
            data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        }
        if (bytes && m_bspSpool.free) {
            m_bspSpool.free(bytes);
        }
    }
    // One test covers a missing converter, a null buffer and a count of 0: with no bytes to send
    // the result is 61292.
    if (data.empty()) {
        return kCodeError;
    }
    if (m_printMode == 0) {
        return PrintOnPort(data, m_printPort);
    }
    // PrintRawJob answers 1 or 0, and the 0 is turned into string id 61291 so both routes share
    // one result convention.
    return PrintRawJob(data, m_printerName) == 1 ? 1 : kPrintingError;
}

int CPrintProcess::PrintOnPort(const std::string& data, const std::string& port)
{
    int busy = 1;
    int writing = 0;
    // Asked again right before writing, since the port may have become busy after an earlier
    // readiness check. A failed query counts as not ready and gives 61289.
    if (!m_spoolWatch.queryTask || m_spoolWatch.queryTask(m_taskId, &busy, &writing) != 0 || busy != 0) {
        return kPrinterNotReady;
    }
    if (!m_spoolWatch.ticketPrint) {
        return kPrintingError;
    }
    static const unsigned char kPrinterSettings[28] = {};
    // The job's number comes back apart from the task id, which must stay the port's.
    int jobId = 0;
    const int result = m_spoolWatch.ticketPrint(reinterpret_cast<const unsigned char*>(data.data()),
                                                static_cast<int>(data.size()), port.c_str(), kPrinterSettings,
                                                &CPrintProcess::OnJobDone, kPortWriteTimeoutMs, &jobId, 0);
    // The library signals success with 0, while callers of PrintReceipt expect 1.
    return result == 0 ? 1 : kPrintingError;
}

int CPrintProcess::PrintRawJob(const std::string& data, const std::string& printerName)
{
    return platform::PrintRawData(printerName, data, kRawJobTitle) ? 1 : 0;
}

void CPrintProcess::PrintTestReceipt()
{
    if (!IsPrinterReady()) {
        combrel::ShowStringMessage(kPrinterNotReady, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The tags are needed because PrintReceipt prints only what it finds inside the TKT element.
    PrintReceipt("<TKT>" + m_testTicket + "</TKT>");
}

CConsoleError::CConsoleError(platform::HRESULT code, const std::string& detail)
    : std::runtime_error(Describe(code, detail)), m_code(code)
{
}

std::string CConsoleError::Describe(platform::HRESULT code, const std::string& detail)
{
    // The interface name, the fixed words and eight hex digits come to 84 characters, so the text
    // fits. The cast to unsigned prints a negative code as its bit pattern, such as 0x80080005.
    char text[96];
    std::snprintf(text, sizeof text, "%s::SubmitPrintJob, error code: 0x%x", CPrintProcess::kConsoleInterface,
                  static_cast<unsigned>(code));
    return detail.empty() ? std::string(text) : std::string(text) + "\r\n" + detail;
}

void CPrintProcess::CreateConsole(QDBusConnection bus)
{
    auto console = std::make_unique<platform::AutomationClient>(QString::fromLatin1(kConsoleName), std::move(bus));
    platform::HRESULT failure = platform::S_OK;
    // Starting is tried only when the name has no owner. An unknown service is told apart from one
    // that exists but fails to start, so the message carries a different code for each.
    if (!console->IsRunning()) {
        const platform::AutomationReply started = console->Activate(kConsoleStartTimeoutMs);
        if (started.IsError()) {
            failure = started.errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                          ? kConsoleNotRegistered
                          : kConsoleStartFailed;
        }
    }
    // Reached with S_OK whether the console was already running or has just been started. The
    // reference taken here is the one ReleaseConsole gives back.
    if (failure == platform::S_OK &&
        console->Call(QString::fromLatin1(kConsolePath), QString::fromLatin1(kConsoleInterface), QStringLiteral("AddRef"))
            .IsError()) {
        failure = kConsoleStartFailed;
    }
    if (failure != platform::S_OK) {
        char text[128];
        std::snprintf(text, sizeof text, "%s, error code: 0x%x", kConsoleName, static_cast<unsigned>(failure));
        combrel::ShowTextMessage(text, platform::MB_OK);
        return;
    }
    // Set only after AddRef succeeded, so a non-null m_console means a reference is held and
    // Release is due exactly once.
    m_console = std::move(console);
}

void CPrintProcess::ReleaseConsole()
{
    if (m_console) {
        m_console->Call(QString::fromLatin1(kConsolePath), QString::fromLatin1(kConsoleInterface), QStringLiteral("Release"));
        m_console.reset();
    }
}

int CPrintProcess::SubmitToConsole(const std::string& document)
{
    platform::Beep(1000, 100);
    if (!m_console) {
        throw CConsoleError(platform::E_POINTER, {});
    }
    // A byte array carries the GBK text unchanged; a QString would force a character conversion.
    const QByteArray text(document.data(), static_cast<qsizetype>(document.size()));
    const platform::AutomationReply reply =
        m_console->Call(QString::fromLatin1(kConsolePath), QString::fromLatin1(kConsoleInterface),
                        QStringLiteral("SubmitPrintJob"), {QVariant::fromValue(QDBusVariant(text)), kConsoleJobType});
    if (reply.IsError()) {
        throw CConsoleError(platform::E_FAIL, platform::QStringToGbk(reply.errorText));
    }
    // The result code is the second value of the reply. If it is absent, value(1) yields an empty
    // QVariant, which toInt reads as 0, and 0 does not count as a failure.
    const auto result = static_cast<platform::HRESULT>(reply.values.value(1).toInt());
    if (platform::FAILED(result)) {
        throw CConsoleError(result, {});
    }
    return 1;
}
