#pragma once
// The printing program's output stage for finished receipts: through the port watcher on a
// printer port (print mode 0) or as a raw job on a print queue or ipp:// printer (any other
// mode), after the BSP conversion has turned the receipt's lines into printer data; and the
// printer's readiness for the status and test-receipt commands; and the hand-off of
// finished own-stock tickets to the ticket print server console, held on the session bus
// for the object's life. The main frame owns one; everything runs on its thread except the
// port watcher's callbacks, which only post.

#include "outside/BspSpool/BspSpoolLibrary.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "platform/Component.h"

#include <QDBusConnection>

#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
class AutomationClient;
}

// A failed hand-off to the console, raised by SubmitToConsole: the result code and the
// console's own text, when it gave one.
class CConsoleError : public std::runtime_error {
public:
    CConsoleError(platform::HRESULT code, const std::string& detail);
    platform::HRESULT Code() const { return m_code; }

private:
    static std::string Describe(platform::HRESULT code, const std::string& detail);
    platform::HRESULT m_code;
};

class CPrintProcess {
public:
    // String ids of the results.
    static constexpr int kPrinterReady = 61288;
    static constexpr int kPrinterNotReady = 61289;
    static constexpr int kPrintingError = 61291;
    static constexpr int kCodeError = 61292;
    // The main window is told with this message (wParam the port's task id) when the port
    // becomes free again after a job.
    static constexpr uint32_t kMsgPortFree = 1027;
    static constexpr const char* kRawJobTitle = "My Document";
    // The ticket print server console on the bus.
    static constexpr const char* kConsoleName = "BrimquellPrinterServerConsole.BrimquellPrinterServer";
    static constexpr const char* kConsolePath = "/BrimquellPrinterServer";
    static constexpr const char* kConsoleInterface = "BrimquellPrinterServerConsole.IPrinterServer";
    static constexpr int kConsoleJobType = 7788;
    static constexpr int kConsoleStartTimeoutMs = 10000;
    // Why the console could not be had: no such service, or it did not start.
    static constexpr platform::HRESULT kConsoleNotRegistered = platform::REGDB_E_CLASSNOTREG;
    static constexpr platform::HRESULT kConsoleStartFailed = static_cast<platform::HRESULT>(0x80080005);

    // Reads the settings, takes a reference on the console (starting it when it has no
    // owner; a failure is told and the object goes on without it) and opens the port task.
    explicit CPrintProcess(QDBusConnection bus = QDBusConnection::sessionBus());
    ~CPrintProcess();
    CPrintProcess(const CPrintProcess&) = delete;
    CPrintProcess& operator=(const CPrintProcess&) = delete;

    // Section RECEIPT of "Itinerary.ini" again (after the settings sheet was confirmed). The
    // port task stays on the port it was opened for.
    void LoadSettings();

    // Mode 0: the port task reports the port free; mode 1: the queue is ready; else false.
    bool IsPrinterReady(int mode, const std::string& printerName);
    bool IsPrinterReady() { return IsPrinterReady(m_printMode, m_printerName); }
    // Tells 61288 or 61289.
    void ShowPrinterStatus();
    // 1, or the string id of the error: 61289, 61291 or 61292.
    int PrintReceipt(const std::string& document);
    // The configured test receipt, when the printer is ready (else 61289 is shown).
    void PrintTestReceipt();
    // Beeps and hands the ticket document (GBK) to the console as a job of type 7788; 1, or
    // CConsoleError (E_POINTER without a console).
    int SubmitToConsole(const std::string& document);
    bool HasConsole() const { return m_console != nullptr; }

    int PrintMode() const { return m_printMode; }
    const std::string& PrinterName() const { return m_printerName; }
    const std::string& PrintPort() const { return m_printPort; }
    int PortTaskId() const { return m_taskId; }

    // The port watcher's state callback: a free port (flag 0) is posted to the main window.
    static int OnPortEvent(int event, int flag, int reserved);

private:
    void CreateConsole(QDBusConnection bus);
    void ReleaseConsole();
    void StartPortWatch();
    int PrintOnPort(const std::string& data, const std::string& port);
    int PrintRawJob(const std::string& data, const std::string& printerName);
    static void OnJobDone(int taskId, int code, char* textBlock);

    std::string m_testTicket;
    int m_printMode = 0;
    std::string m_printerName;
    int m_printAdjust = 0;
    std::string m_printPort;
    int m_printType = 0;
    int m_taskId = -1;
    std::unique_ptr<platform::AutomationClient> m_console;
    SpoolWatchLibrary m_spoolWatch;
    BspSpoolLibrary m_bspSpool;
};
