#pragma once
// The printing program's output stage for finished receipts: through the port watcher on a
// printer port (print mode 0) or as a raw job on a print queue or ipp:// printer (any other
// mode), after the BSP conversion has turned the receipt's lines into printer data; and the
// printer's readiness for the status and test-receipt commands. The main frame owns one;
// everything runs on its thread except the port watcher's callbacks, which only post.

#include "outside/BspSpool/BspSpoolLibrary.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"

#include <string>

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

    // Reads the settings and opens the port task.
    CPrintProcess();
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

    int PrintMode() const { return m_printMode; }
    const std::string& PrinterName() const { return m_printerName; }
    const std::string& PrintPort() const { return m_printPort; }
    int PortTaskId() const { return m_taskId; }

    // The port watcher's state callback: a free port (flag 0) is posted to the main window.
    static int OnPortEvent(int event, int flag, int reserved);

private:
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
    SpoolWatchLibrary m_spoolWatch;
    BspSpoolLibrary m_bspSpool;
};
