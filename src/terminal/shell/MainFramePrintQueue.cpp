// The local print queue: host print output made into printer data, queued (at most 30 jobs)
// and handed to the printer port one job at a time; the printer pane; the print relay's
// start and stop. UI thread only: the port watcher's and the relay's reports arrive posted.
#include "MainFrame.h"

#include "KavloApp.h"
#include "PrintStatus.h"
#include "outside/BspSpool/BspSpoolLibrary.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"

#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Resources.h"
#include "printlink/DirectPrint.h"
#include "terminal/common/Big5Text.h"

#include <cstring>

namespace {

constexpr uint32_t kQueueFull = 41477;
constexpr uint32_t kPrintFailed = 41478;
constexpr uint32_t kPortAndType = 41484;
constexpr uint32_t kPrintingNow = 41485;
constexpr uint32_t kPrinterAvailable = 24;
constexpr uint32_t kPrinterUnavailable = 25;
constexpr size_t kJobHeader = 4;
// The ticket printer type whose IER print mode 3 (ATB2) asks the port for ticket printing.
constexpr int kTypeAtb2 = 8;
constexpr int32_t kIerModeAtb2 = 3;

// Only the first occurrence is replaced, and a text without the marker stays as it is.
void ReplaceFirst(std::string& text, const std::string& marker, const std::string& value)
{
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

} // namespace

// The printer type is the index into the table, so the order of the names must follow the type
// numbers used elsewhere: type 8 gives "ATB2", the same 8 as kTypeAtb2. Negative numbers and those
// from 11 up get the fallback name.
std::string CMainFrame::GetPrinterTypeName(int type)
{
    static const char* const kNames[] = {
        "Undefined",     "Type4(EPSON9Pins)", "Type5(ASCII)", "Type6(ASCII)", "Type7(ASCII)",          "Type8(BSP)",
        "Type9(IER411)", "EPSON 670K",        "ATB2",         "IER557",       "Type7 pro(continue line)",
    };
    if (type >= 0 && type < static_cast<int>(std::size(kNames)))
        return kNames[type];
    return "Unknow";
}

// The text must begin with the 4-byte header too, because the overload called here drops it. The
// session number ends up as the job's kind.
void CMainFrame::AddPrintJob(int session, const std::string& text)
{
    AddPrintJob(session, text.data(), static_cast<int>(text.size()));
}

// Everything that can refuse a job is tested before it is queued, so the queue holds only
// finished, non-empty printer data. The conversion uses the printer type set now; changing the
// type later does not convert waiting jobs again.
void CMainFrame::AddPrintJob(int kind, const char* data, int length)
{
    const DIRECT_PRINT_INFO& print = m_app.Settings().directPrint;
    if (print.PrinterType == 0) {
        m_app.ShowMessageBox("Local Printer Undefined!", CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    // Under 4 bytes there is no header to drop, let alone a text.
    if (!data || length < static_cast<int>(kJobHeader)) {
        m_app.ShowMessageBox("Empty Data", CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    if (m_printJobs.size() >= kMaxPrintJobs) {
        m_app.ShowMessageBoxId(kQueueFull, platform::MB_OK);
        return;
    }
    // A length of exactly 4 passes the check above but leaves no text, so it ends here without a
    // notice, while a length of 3 gets the "Empty Data" box.
    std::string text(data + kJobHeader, static_cast<size_t>(length) - kJobHeader);
    if (text.empty())
        return;
    if (platform::IsTraditionalChineseSystem())
        Big5ToGbString(text);

    BspSpoolLibrary bsp;
    if (!bsp.Load() || !bsp.convert)
        return;
    unsigned char* bytes = nullptr;
    int count = 0;
    bsp.convert(text.data(), &bytes, static_cast<int>(text.size()), &count, print.PrinterType, 0);
    std::string printerData;
    // The converted bytes are copied first, because the buffer belongs to the library and goes
    // back through its own free function.
    if (bytes && count > 0)
        printerData.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    if (bytes && bsp.free)
        bsp.free(bytes);
    if (printerData.empty())
        return;
    m_printJobs.push_back({std::move(printerData), kind});
    // Tried at once; if the port is busy the job stays queued until HandleSpoolTaskState reports
    // state 0.
    PrintNextJob();
}

// Hands over at most one job per call. A free port takes the front job and stops the watch timer;
// a busy one leaves the queue alone and makes sure the timer runs, so that OnPrintWatchTick can
// ask the user after a long wait.
void CMainFrame::PrintNextJob()
{
    if (!m_spoolWatch) {
        m_spoolWatch = std::make_unique<SpoolWatchLibrary>();
        m_spoolWatch->Load();
    }
    SpoolWatchLibrary& port = *m_spoolWatch;
    const DIRECT_PRINT_INFO& print = m_app.Settings().directPrint;
    const std::string portName = GetPortName(print.Port);
    bool ownTask = false;
    // Without a lasting task from StartPrintingPath, a task is registered for this call alone and
    // removed again at the end.
    if (m_spoolTaskId == 0 && port.addTask) {
        int taskId = 0;
        if (port.addTask(portName.c_str(), &taskId, &CMainFrame::OnSpoolTaskState) == 0)
            m_spoolTaskId = taskId;
        ownTask = true;
    }
    // Starts as busy, so a watcher that lacks queryTask never gets a job.
    int busy = 1;
    int writing = 0;
    if (port.queryTask)
        port.queryTask(m_spoolTaskId, &busy, &writing);
    if (busy == 0) {
        KillTimer(kTimerPrintWatch);
        m_printWatchTicks = 0;
        if (!m_printJobs.empty() && port.ticketPrint) {
            PrintJob job = std::move(m_printJobs.front());
            m_printJobs.pop_front();
            int32_t ierMode = 0;
            // Copies the bytes at the offset of PrintMode within IER, which makes the read
            // independent of alignment.
            std::memcpy(&ierMode, reinterpret_cast<const uint8_t*>(&print.IER) + offsetof(IERSettings, PrintMode),
                        sizeof ierMode);
            // Both conditions are needed: type 8 with mode 3 gives 1, while type 8 with another
            // mode, or another type with mode 3, gives 0.
            const int ticketFlag = print.PrinterType == kTypeAtb2 && ierMode == kIerModeAtb2 ? 1 : 0;
            const int result = port.ticketPrint(reinterpret_cast<const unsigned char*>(job.data.data()),
                                                static_cast<int>(job.data.size()), portName.c_str(),
                                                print.PortTaskPrinter, &CMainFrame::OnSpoolJobStatus, kPrintWaitMs,
                                                &m_lastPortJob, ticketFlag);
            if (result != 0) {
                // A refused job returns to the front, so the printing order is kept and the next
                // call tries it again.
                m_printJobs.push_front(std::move(job));
                AddLogLine(platform::LoadString(kPrintFailed));
            } else {
                m_printing = true;
            }
        }
    } else if (!PrintWatchRunning()) {
        m_printWatchTicks = 0;
        SetTimer(kTimerPrintWatch, kPrintWaitMs);
    }
    if (ownTask) {
        if (m_spoolTaskId > 0 && port.deleteTask)
            port.deleteTask(m_spoolTaskId);
        m_spoolTaskId = 0;
    }
}

// Drops waiting jobs only; one already handed to the port has left the queue.
void CMainFrame::FreePrintJobs() { m_printJobs.clear(); }

bool CMainFrame::PrintWatchRunning() const
{
    for (const auto& [id, period] : m_timers.Running()) {
        if (id == kTimerPrintWatch)
            return true;
    }
    return false;
}

// Besides the pane text this keeps two flags: m_printerAvailable follows the argument, and
// m_printing is cleared once the port is available again.
void CMainFrame::ShowPrinterPaneState(bool unavailable)
{
    const DIRECT_PRINT_INFO& print = m_app.Settings().directPrint;
    std::string places = platform::LoadString(kPortAndType);
    m_printerAvailable = !unavailable;
    const auto fill = [&](std::string text) {
        ReplaceFirst(text, "<PORT>", GetPortName(print.Port));
        ReplaceFirst(text, "<TYPE>", GetPrinterTypeName(print.PrinterType));
        return text;
    };
    std::string text;
    if (unavailable) {
        text = platform::LoadString(kPrinterUnavailable) + places;
        if (m_printing) {
            // The loaded text is cut at its first marker, so while a job prints the pane shows the
            // printing notice in place of port and type.
            text = text.substr(0, text.find('<')) + platform::LoadString(kPrintingNow);
        } else {
            text = fill(text);
        }
    } else {
        m_printing = false;
        text = fill(platform::LoadString(kPrinterAvailable) + places);
    }
    SetPaneText(1, kPanePrinter, text);
    platform::PostMessage(m_target, kMsgLinkStatus, 0, unavailable ? 0 : 1);
}

void CMainFrame::HandleSpoolTaskState(int state)
{
    m_printerEventThread = std::this_thread::get_id();
    m_portState = state;
    // The pane must come before the next job: it clears m_printing for the finished job, and in
    // the opposite order it would clear the flag PrintNextJob has just set.
    ShowPrinterPaneState(state != 0);
    if (state == 0 && !m_printJobs.empty())
        PrintNextJob();
}

void CMainFrame::HandleDirectPrintData(int slot, std::string frame)
{
    m_printerEventThread = std::this_thread::get_id();
    AddPrintJob(slot, frame.data(), static_cast<int>(frame.size()));
}

void CMainFrame::OnPrintWatchTick()
{
    // Ticks 1 to 12 only count; the 13th opens the dialog.
    if (++m_printWatchTicks <= 12)
        return;
    // Stopped before the dialog, whose exec runs its own event loop in which further ticks would
    // arrive.
    KillTimer(kTimerPrintWatch);
    const PrintStatusAnswer answer = ShowPrintStatus();
    if (answer.dropJobs)
        FreePrintJobs();
    // Cancelling starts a new wait of 12 silent ticks. After accepting, the timer stays off until
    // PrintNextJob finds the port busy again.
    if (answer.cancelled) {
        m_printWatchTicks = 0;
        SetTimer(kTimerPrintWatch, kPrintWaitMs);
    }
}

CMainFrame::PrintStatusAnswer CMainFrame::ShowPrintStatus()
{
    CPrintStatus dialog(this);
    const int result = dialog.exec();
    // Any way of leaving the dialog other than accepting it counts as cancelled; the clear choice
    // is read in both cases.
    return {dialog.ClearQueue(), result != QDialog::Accepted};
}

void CMainFrame::StartDirectPrint()
{
    const DIRECT_PRINT_INFO& print = m_app.Settings().directPrint;
    if (print.Mode != 1 && print.Mode != 2)
        return;
    // A station that serves the printer starts on its own address; otherwise the configured relay
    // server is used, in mode 1 only when the relay was requested.
    if (print.ServesPrinter != 0) {
        DirectPrintInitialize(m_localAddress.c_str(), &CMainFrame::OnDirectPrintData, &CMainFrame::OnDirectPrintState);
    } else if (print.Mode == 2 || m_relayRequested) {
        // The field may be filled to its last byte without a terminator, so its size bounds the
        // length.
        const std::string server(print.RelayServer, strnlen(print.RelayServer, sizeof print.RelayServer));
        DirectPrintInitialize(server.c_str(), &CMainFrame::OnDirectPrintData, &CMainFrame::OnDirectPrintState);
    } else {
        return;
    }
    // Set as soon as the start call returns; later reports overwrite it through
    // SetDirectPrintState.
    m_relayUp = true;
}

void CMainFrame::DisconnectDirectPrint()
{
    if (!m_relayUp)
        return;
    ::Disconnect();
    m_relayUp = false;
}

void CMainFrame::SetDirectPrintState(int up)
{
    m_printerEventThread = std::this_thread::get_id();
    m_relayUp = up != 0;
}
