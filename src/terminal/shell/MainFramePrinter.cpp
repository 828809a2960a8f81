// The printer port as the port watcher reports it. The watcher calls back on its own
// threads; each callback copies what it got and posts it to the frame, whose UI thread
// handles it (never the frame's state from a foreign thread).
#include "MainFrame.h"

#include "KavloApp.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"

#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Resources.h"

#include <QLabel>

#include <cstdlib>
#include <cstring>

namespace {

// The frame, found by its class name from any thread.
platform::TargetId FrameTarget() { return platform::FindWindow(CKavloApp::kMainWindowClass); }

} // namespace

// Ports 0 to 3 are COM1 to COM4 and 4 to 7 are LPT1 to LPT4, so 5 gives "LPT2". Port 8 stands for
// the system's default printer, and any other number gives an empty name.
std::string CMainFrame::GetPortName(int port)
{
    static const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"};
    if (port >= 0 && port < 8) {
        return kPorts[port];
    }
    if (port == 8)
        return platform::DefaultPrinter();
    return {};
}

// Turns a job status code into its string resource. The ids do not run in step with the codes, so
// each code needs its own case; an unlisted one, such as -12, gets the text of 32833.
std::string CMainFrame::SpoolStatusText(int code)
{
    uint32_t id = 32833;
    switch (code) {
    case 0: id = 32821; break;
    case -1: id = 32820; break;
    case -2: id = 41498; break;
    case -3: id = 41500; break;
    case -4: id = 41501; break;
    case -5: id = 41499; break;
    case -6: id = 41502; break;
    case -7: id = 41503; break;
    case -8: id = 41504; break;
    case -9: id = 32829; break;
    case -10: id = 32830; break;
    case -11: id = 32831; break;
    case -1000: id = 32832; break;
    default: break;
    }
    return platform::LoadString(id);
}

// Registers the lasting port task in mode 1, and in mode 2 only when this station serves the
// printer. If that fails the task id is not set here, and PrintNextJob registers a short-lived
// task whenever the id is 0.
void CMainFrame::StartPrintingPath()
{
    const DIRECT_PRINT_INFO& print = m_app.Settings().directPrint;
    const bool portTask = print.Mode == 1 || (print.Mode == 2 && print.ServesPrinter != 0);
    if (portTask) {
        m_spoolWatch = std::make_unique<SpoolWatchLibrary>();
        if (m_spoolWatch->Load() && m_spoolWatch->addTask) {
            const std::string port = GetPortName(print.Port);
            int taskId = 0;
            if (m_spoolWatch->addTask(port.c_str(), &taskId, &CMainFrame::OnSpoolTaskState) == 0) {
                m_spoolTaskId = taskId;
            }
        }
        return;
    }
    // No port task is registered on this path, so the pane gets a fixed text instead of waiting
    // for a state report.
    SetPaneText(1, kPanePrinter, platform::LoadString(57654));
}

void CMainFrame::CheckSpoolIo()
{
    // Shares the watcher object with PrintNextJob. An object whose loading failed is kept as well,
    // which is why its functions are tested before each call.
    if (!m_spoolWatch) {
        m_spoolWatch = std::make_unique<SpoolWatchLibrary>();
        m_spoolWatch->Load();
    }
    // Without the watcher the port cannot work either: the same notice.
    if (!m_spoolWatch->ioCheck || m_spoolWatch->ioCheck() == 0) {
        m_app.ShowMessageBoxId(41496, platform::MB_OK);
    }
}

// Only the state travels on; the task id and the last argument are dropped.
int CMainFrame::OnSpoolTaskState(int, int state, int)
{
    platform::PostMessage(FrameTarget(), kMsgSpoolTaskState, static_cast<platform::WParam>(state), 0);
    return 0;
}

void CMainFrame::OnSpoolJobStatus(int taskId, int code, char* textBlock)
{
    const size_t length = textBlock ? std::strlen(textBlock) : 0;
    // Header and text share one block. No terminator is stored, so the reader must go by the
    // length field.
    auto* block = static_cast<SpoolJobBlock*>(platform::AllocMessageBlock(sizeof(SpoolJobBlock) + length));
    block->taskId = taskId;
    block->code = code;
    // Keeps a null text apart from an empty one, which both have length 0.
    block->hasText = textBlock != nullptr;
    block->length = length;
    if (length) {
        std::memcpy(block->text, textBlock, length);
    }
    std::free(textBlock);  // the watcher's block is ours to free
    platform::PostMessage(FrameTarget(), kMsgSpoolJobStatus, 0, reinterpret_cast<platform::LParam>(block), true);
}

// Uses the same block layout as the job status, with the slot in the code field and no task id.
// Unlike there, the incoming buffer is only read and not freed. A null frame or a length of 0 or
// less still posts a block, an empty one.
void CMainFrame::OnDirectPrintData(int slot, const unsigned char* frame, int length)
{
    const size_t size = frame && length > 0 ? static_cast<size_t>(length) : 0;
    auto* block = static_cast<SpoolJobBlock*>(platform::AllocMessageBlock(sizeof(SpoolJobBlock) + size));
    block->taskId = 0;
    block->code = slot;
    block->hasText = size != 0;
    block->length = size;
    if (size) {
        std::memcpy(block->text, frame, size);
    }
    platform::PostMessage(FrameTarget(), kMsgDirectPrintData, 0, reinterpret_cast<platform::LParam>(block), true);
}

void CMainFrame::OnDirectPrintState(int up)
{
    platform::PostMessage(FrameTarget(), kMsgDirectPrintState, up ? 1 : 0, 0);
}

void CMainFrame::HandleSpoolJobStatus(int taskId, int code, std::string text, bool hasText)
{
    m_printerEventThread = std::this_thread::get_id();
    // Reports for a task other than the current one are dropped without a log line.
    if (taskId != m_spoolTaskId) {
        return;
    }
    std::string line = SpoolStatusText(code);
    // The watcher's own text goes on a second line below the status text.
    if (hasText) {
        line += "\r\n" + text;
    }
    AddLogLine(line);
}
