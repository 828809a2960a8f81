/*
 * Moves the server's work along as a chain of posted commands. A client message becomes a finished
 * ticket in m_queues.tickets or passenger records in m_queues.ticketData; OnGenerateSample turns
 * to the next record, OnPrintOneTicket starts the front ticket, and OnPrintCompletion reports the
 * outcome and posts the step that follows. The front ticket stays queued while it prints, so a
 * queue that is not empty tells the receiving methods that the chain is already going. The queues
 * have no lock because they belong to the UI thread; the print callback runs on another thread and
 * leaves its result in the locked completion queue. InitInstance has to build the frame first,
 * since both the transport and Post address its message target.
 */
#include "printserver/netserver/ServerApp.h"

#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"
#include "printlink/WirePrint.h"
#include "printserver/common/JobLog.h"
#include "printserver/common/NetMessages.h"
#include "printserver/common/qt/SplashWnd.h"
#include "ticketdata/JobFile.h"
#include "ticketform/ConfigCalls.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

using namespace wxserver;
using printserver::WriteLogJobTag;
using printserver::WriteLogText;
using printserver::WriteLogTimeStamp;

namespace {

// The table's texts reach the box as GBK, the encoding ShowMessageBox is given here. An id missing
// from the table gives an empty message.
int Box(int stringId, uint32_t flags)
{
    return platform::ShowMessageBox(nullptr, platform::QStringToGbk(ServerString(stringId)), {}, flags);
}

void LogLine(const std::string& text)
{
    WriteLogTimeStamp();
    WriteLogText(text.c_str());
}

// Ticket fields are fixed arrays that may be full to the last byte with no terminator. The length
// stops at the first zero or at size: "ABC" in an 8-byte field gives 3 characters, a full field
// gives 8.
std::string SampleText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The completions SpoolWatch reported and the UI thread has not handled: the one structure
// that thread and SpoolWatch's share. The task id is kept and not used.
struct Completion {
    int taskId = 0;
    int value = 0;
};

// Hold this for every use of Completions(). Being a function-local static, it is made on first
// use, whichever thread comes first.
std::mutex& CompletionLock()
{
    static std::mutex lock;
    return lock;
}

std::deque<Completion>& Completions()
{
    static auto* queue = new std::deque<Completion>;  // SpoolWatch's threads may outlive main
    return *queue;
}

// The callback owns the block and frees it. It enters nothing in the completion queue: a test
// print has no ticket in the queues, and an entry here would be taken for the end of the front
// ticket.
void TestPrintDone(int, int code, char* block)
{
    std::free(block);
    WriteLogText(("*test ticket printed* " + std::to_string(code)).c_str());
}

// Slot and serial must both match. A slot is used again after a desk leaves, so work left by its
// former holder does not count against the new one. Each comparison adds 0 or 1.
size_t CountFrom(int slot, uint32_t serial, const auto& queue)
{
    size_t count = 0;
    for (const auto& entry : queue) {
        count += entry.nClientSlot == slot && entry.nClientSerial == serial;
    }
    return count;
}

} // namespace

// The texts are UTF-8 and the table is built once. 61212 keeps printf-style places that
// CMainFrame::OnTimer rewrites before filling, so a change to its pattern has to be made in both.
QString wxserver::ServerString(int id)
{
    static const std::map<int, const char*> kTable = {
        {128, "打票机共享服务器"},
        {60206, "打印任务指数显示在这里"},
        {61204, "打印机状态"},
        {61205, "当前时间"},
        {61207, "正在打印"},
        {61208, "错误"},
        {61209, "可用"},
        {61211, "目前还有等待打印的机票，确实要退出吗？"},
        {61212, "BUSY:%d.%d.%d"},
        {61213, "打印机状态错误，请检查打印机，准备好后重试"},
        {61214, "打票机票号不足，请上票号"},
        {61215, "机票打印共享服务\n岚桥集团\n研发中心网络产品部"},
        {61216, "恭喜，KV3 驱动程序安装成功"},
        {61218, "注意，请检查KV3 驱动程序"},
    };
    const auto found = kTable.find(id);
    return found == kTable.end() ? QString() : QString::fromUtf8(found->second);
}

// ---- Start and end

CServerApp::CServerApp(QStringList arguments) : m_arguments(std::move(arguments))
{
    // The queue belongs to the process, not to this object. Entries left from an earlier
    // application object would otherwise be taken as completions of this one's tickets.
    std::lock_guard lock(CompletionLock());
    Completions().clear();
}

CServerApp::~CServerApp() = default;

bool CServerApp::InitInstance()
{
    // 1, 2.
    m_programFolder = platform::ProgramFolder();
    CSplashWnd::EnableSplashScreen(true);
    // 3. One server per desktop: a second start brings the first forward.
    if (FindRunningInstance(kMainWindowClass) != RunningInstance::None) {
        ActivateRunningInstance(kMainWindowClass);
        return false;
    }
    // 4. The log lives in the user's private folder, not beside the program.
    const std::string folder = printserver::PrivateFolder("WXServer");
    // Without a private folder no path is set here, and the start goes on regardless.
    if (!folder.empty()) {
        printserver::SetJobLogPath(folder + "/BrimquellWXServer.log");
    }
    WriteLogTimeStamp();
    WriteLogText("**********************");
    WriteLogText("** MODULE RESTARTED **");
    WriteLogText("**********************");
    // 6, 7. The window starts hidden.
    m_frame = std::make_unique<CMainFrame>(*this);
    m_frame->setWindowTitle(ServerString(128));
    // There may be no screen at all; the frame then keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centre less half the frame gives the top left corner: on a free area of 1920 x 1040 a
        // 600 x 200 frame goes to (959 - 299, 519 - 99) = (660, 420).
        m_frame->move(screen->availableGeometry().center() - m_frame->rect().center());
    }
    // 8.
    WX_Init("", kServerPort);
    // Needs the frame's target, hence after the frame is made. WM_WX_DATA and WM_WX_CLIENTS arrive
    // there and come back through CMainFrame::OnFrameMessage.
    WX_RegisterNotify(m_frame->Target());
    // 9.
    m_frame->TrayIcon()->Add();
    return true;
}

// Shutdown comes before the reset because it still needs the frame to take the icon away. The
// frame is destroyed here, while main's QApplication still exists, as Qt widgets require.
int CServerApp::ExitInstance()
{
    Shutdown();
    m_frame.reset();
    return 0;
}

// Runs twice on an ordinary exit, from closeEvent and then from ExitInstance. There is no frame
// when InitInstance gave way to a running instance.
void CServerApp::Shutdown()
{
    if (m_frame) {
        m_frame->TrayIcon()->Remove();
    }
    WX_Cleanup();
}

// ---- Commands

void CServerApp::Post(int command)
{
    // Posting instead of calling lets the present handler finish and other messages in between,
    // and keeps a long run of tickets from nesting calls. Without a frame the command is dropped.
    if (m_frame) {
        platform::PostMessage(m_frame->Target(), WM_COMMAND, static_cast<platform::WParam>(command), 0);
    }
}

// Reached through CMainFrame::OnFrameCommand, which keeps ID_REFRESH_LIST for itself. An id
// without a case, such as ID_PRINT_PAUSED, does nothing.
void CServerApp::OnCommand(int id)
{
    switch (id) {
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_DRIVER_TEST:
        OnDriverTest();
        break;
    case ID_PRINTER_CONFIG:
        OnPrinterConfig();
        break;
    case ID_PRINT_ONE_TICKET:
        OnPrintOneTicket();
        break;
    case ID_GENERATE_SAMPLE:
        OnGenerateSample();
        break;
    case ID_TEST_PRINT:
        OnTestPrint();
        break;
    case ID_CLEAR_QUEUES:
        OnClearQueues();
        break;
    case ID_RESUME_PRINT:
        OnResume();
        break;
    case ID_PRINT_COMPLETION:
        OnPrintCompletion();
        break;
    case ID_CLIENT_LIST:
        OnClientList();
        break;
    default:
        break;
    }
}

// ---- Receiving

void CServerApp::OnClientMessage(int slot)
{
    // One notice may stand for several frames that came in one read: take every whole one.
    for (;;) {
        CWXMsg* taken = WX_GetMsg(slot);
        if (!taken) {
            return;
        }
        const bool valid = taken->m_bValid != 0;
        const int from = taken->m_nSlot;
        const int kind = taken->m_nKind;
        // Moved out before WX_FreeTempMsg takes the message back; after that call `taken` must not
        // be touched.
        const std::vector<uint8_t> payload = std::move(taken->m_payload);
        WX_FreeTempMsg(taken);
        if (!valid) {
            return;
        }
        // Read now and stored with the work, so that a result ready much later can be checked
        // against whoever holds the slot then.
        const uint32_t serial = WX_GetClientSerial(from);
        switch (kind) {
        case printserver::WXK_LINK_CHECK: {
            CWXMsg answer;
            answer.m_nSlot = from;
            answer.m_nKind = printserver::WXK_LINK_OK;
            answer.m_payload = {'O', 'K'};
            WX_SendToClient(&answer);
            break;
        }
        case printserver::WXK_TICKET_SAMPLE:
            OnTicketSample(from, serial, payload);
            break;
        case printserver::WXK_TICKET_DATA:
            OnTicketData(from, serial, payload);
            break;
        default:
            break;  // the results (2, 4, 6) are the server's own kinds
        }
    }
}

void CServerApp::OnTicketSample(int slot, uint32_t serial, const std::vector<uint8_t>& payload)
{
    ticketdata::Brimquell_Ticket_Sample sample;
    if (!sample.Serialize(std::span<const uint8_t>(payload))) {
        LogLine("*short ticket from slot " + std::to_string(slot) + " dropped* " + std::to_string(payload.size()) +
                " bytes");
        return;
    }
    if (CountFrom(slot, serial, m_queues.tickets) >= kMaxWaitingPerClient) {
        LogLine("*ticket from slot " + std::to_string(slot) + " dropped: " + std::to_string(kMaxWaitingPerClient) +
                " tickets of that desk wait*");
        return;
    }
    // Set after the payload has been read, so the slot and serial known to the server stand,
    // whatever the payload held.
    sample.nClientSlot = slot;
    sample.nClientSerial = serial;
    m_queues.tickets.push_back(sample);
    // A size of 1 means the queue was empty and nothing is printing, so the chain needs a start.
    // With 2 or more the front ticket is already under way or held by a pause, and another post
    // could print it twice.
    if (m_queues.tickets.size() == 1) {
        Post(ID_PRINT_ONE_TICKET);
    }
}

void CServerApp::OnTicketData(int slot, uint32_t serial, const std::vector<uint8_t>& payload)
{
    // The job file is read where it arrived, in memory: nothing is written to disk.
    ticketdata::PnrRecord record;
    // The view points into payload, which outlives the call. Whether the job is usable is judged
    // below by the passengers it yields.
    ticketdata::ParseJobFile(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), record);
    // Has to come before the cut: the loop below adds only the serial, while OnGenerateSample
    // reads the slot from the front record.
    record.nClientSlot = slot;
    std::vector<ticketdata::TicketRecord> passengers = ticketdata::CutTicketRecords(record);
    if (passengers.empty()) {
        LogLine("*job from slot " + std::to_string(slot) + " unreadable, no passengers* " +
                std::to_string(payload.size()) + " bytes");
        return;
    }
    // Counted once, then kept up by hand in the loop. With 998 records waiting and 5 passengers
    // arriving, two are queued and three dropped, told in one log line. The limit applies to this
    // queue alone; waiting tickets have their own count.
    size_t waiting = CountFrom(slot, serial, m_queues.ticketData);
    size_t dropped = 0;
    for (ticketdata::TicketRecord& passenger : passengers) {
        if (waiting >= kMaxWaitingPerClient) {
            ++dropped;
            continue;
        }
        passenger.nClientSerial = serial;
        m_queues.ticketData.push_back(std::move(passenger));
        ++waiting;
    }
    if (dropped > 0) {
        WriteLogTimeStamp();
        WriteLogJobTag(record.nJob);
        WriteLogText(("*" + std::to_string(dropped) + " passengers from slot " + std::to_string(slot) +
                      " dropped: " + std::to_string(kMaxWaitingPerClient) + " records of that desk wait*")
                         .c_str());
    }
    // While tickets wait, the completion of the last one leads on to the records, so no start is
    // needed.
    if (m_queues.tickets.empty()) {
        Post(ID_GENERATE_SAMPLE);
    }
}

// ---- Generation and printing

void CServerApp::OnGenerateSample()
{
    if (m_generating || m_queues.ticketData.empty()) {
        return;  // a shortage question is open; that run goes on afterwards
    }
    // The boxes of the shortage question run an event loop of their own, so another
    // ID_GENERATE_SAMPLE can arrive before GenerateNextPassenger returns. The flag turns it away
    // and keeps two runs from working on the queues at once.
    m_generating = true;
    // Tells of the shortage, then opens the settings for the kind and airline concerned. A dialog
    // result of zero or more answers true, a negative one false.
    const auto shortage = [this](int kind, const std::string& airline) {
        Box(61214, platform::MB_OK);
        return ticketform::ShowConfigDialog(m_frame.get(), kind, airline, 1) >= 0;
    };
    // Copied beforehand, since the call works on the same queue and may take the front record off.
    const int markerSlot = m_queues.ticketData.front().nClientSlot;
    const printserver::Generation result = printserver::GenerateNextPassenger(m_queues, markerSlot, shortage);
    m_generating = false;
    // Idle and Stopped post nothing: the chain rests until something posts ID_GENERATE_SAMPLE
    // again, such as a new job file.
    switch (result) {
    case printserver::Generation::Generated:
        Post(ID_PRINT_ONE_TICKET);
        break;
    case printserver::Generation::Skipped:
        // Nobody sits at the server to read a box: the log tells.
        LogLine("*passenger without segments skipped*");
        Post(ID_GENERATE_SAMPLE);
        break;
    case printserver::Generation::Idle:
    case printserver::Generation::Stopped:
        break;
    }
}

void CServerApp::OnPrintOneTicket()
{
    using namespace printserver;
    if (m_queues.tickets.empty() || m_paused) {
        return;  // paused: nothing prints until "继续打印"
    }
    // A copy; the original stays at the front until its completion arrives, or for another try if
    // the print does not start.
    const Brimquell_Ticket_Sample ticket = m_queues.tickets.front();
    WriteLogTimeStamp();
    WriteLogJobTag(ticket.nJob);
    char line[128];
    std::snprintf(line, sizeof line, "PNR[%s].P%d\n", SampleText(ticket.szPnrNo, sizeof ticket.szPnrNo).c_str(),
                  ticket.nPassengerNo);
    WriteLog(line, false);
    // A negative job number marks the end of a passenger. It holds nothing to print, so it is
    // taken off here and the next passenger asked for.
    if (ticket.nJob < 0) {
        m_queues.tickets.pop_front();
        Post(ID_GENERATE_SAMPLE);
        return;
    }
    std::string text = SampleText(ticket.grid, sizeof ticket.grid);
    // The form feed is the ASCII character that ends a page; kinds that IsBspKind accepts go
    // without it.
    if (!IsBspKind(ticket.nKind)) {
        text += '\f';
    }
    // Zeroed first, so a field the lookup leaves alone is not a random value.
    PrinterConfig config{};
    ticketform::GetPrinterConfig(ticket.nKind, SampleText(ticket.szAirline, sizeof ticket.szAirline), config);
    const int result = PrintTicketText(text, config, &CServerApp::PrintDoneCallback);
    // Zero means started, with the outcome to come through PrintDoneCallback. Otherwise the ticket
    // is still at the front, and OnResume prints this same one.
    if (result != 0) {
        // No box: the server runs unattended; the printer pane and the menu show the pause.
        m_paused = true;
        LogLine("*print not started, paused* " + std::to_string(result));
        if (m_frame) {
            m_frame->UpdateCommandUI();
        }
    }
}

void CServerApp::OnResume()
{
    // Without a pause the front ticket may be with the printer, and posting again would start it a
    // second time.
    if (!m_paused) {
        return;
    }
    m_paused = false;
    Post(m_queues.tickets.empty() ? ID_GENERATE_SAMPLE : ID_PRINT_ONE_TICKET);
    if (m_frame) {
        m_frame->UpdateCommandUI();
    }
}

// Touches no member, since it is not on the UI thread: the target is found by window class instead
// of through m_frame. The text block is its own to free.
void CServerApp::PrintDoneCallback(int taskId, int code, char* textBlock)
{
    std::free(textBlock);
    {
        std::lock_guard lock(CompletionLock());
        // Entered before the post, so that the handler finds it. One entry goes with one message,
        // which is why OnPrintCompletion takes just one.
        Completions().push_back({taskId, code});
    }
    platform::PostMessage(platform::FindWindow(kMainWindowClass), WM_COMMAND, ID_PRINT_COMPLETION, 0);
}

void CServerApp::OnPrintCompletion()
{
    Completion completion;
    {
        // The lock covers only the removal; the printer's thread does not wait while the result is
        // handled.
        std::lock_guard lock(CompletionLock());
        if (Completions().empty()) {
            return;
        }
        completion = Completions().front();
        Completions().pop_front();
    }
    // Although posted first, it runs after this handler returns, so the list shows the queues as
    // CompletePrint left them.
    Post(ID_REFRESH_LIST);
    if (m_queues.tickets.empty()) {
        // Cleared while it printed: nothing is sent, nothing printed next.
        LogLine("*completion after the queues were cleared* " + std::to_string(completion.value));
        return;
    }
    // Read before CompletePrint, which may take this ticket off the queue.
    const int kind = printserver::IsBspKind(m_queues.tickets.front().nKind) ? printserver::WXK_BSP_RESULT
                                                                            : printserver::WXK_JOB_RESULT;
    const printserver::ChainStep step = printserver::CompletePrint(
        m_queues, completion.value,
        [](int kind, const std::string& airline) { ticketform::AdvanceTicketNumber(kind, airline); });
    // The three flags are tested separately, so one completion can both report to the desk and
    // move the chain on.
    if (step.fireEvent) {
        SendJobResult(step.clientSlot, step.clientSerial, step.job, step.status, kind, step.text);
    }
    if (step.printNext) {
        Post(ID_PRINT_ONE_TICKET);
    }
    if (step.nextPassenger) {
        Post(ID_GENERATE_SAMPLE);
    }
}

void CServerApp::SendJobResult(int slot, uint32_t serial, int job, int value, int kind, const std::string& text)
{
    // Work from slot 3 with serial 7 is not answered once another desk holds slot 3 with serial 8.
    // A serial of 0 is refused outright, even if the lookup gives 0 too.
    if (serial == 0 || WX_GetClientSerial(slot) != serial) {
        WriteLogTimeStamp();
        WriteLogJobTag(job);
        WriteLogText(("*result kind " + std::to_string(kind) + " dropped: the desk of slot " + std::to_string(slot) +
                      " has left*")
                         .c_str());
        return;
    }
    const std::string payload = printserver::WriteResultPayload(slot, job, value, kind, text);
    CWXMsg message;
    message.m_nSlot = slot;
    message.m_nKind = kind;
    message.m_payload.assign(payload.begin(), payload.end());
    // A refused message is logged and not tried again.
    if (WX_SendToClient(&message) != 0) {
        LogLine("*result kind " + std::to_string(kind) + " not taken for slot " + std::to_string(slot) + "*");
    }
}

// ---- Maintenance

void CServerApp::OnClearQueues()
{
    // A print with the printer goes on; its completion finds the ticket queue empty.
    m_queues.ticketData.clear();
    m_queues.tickets.clear();
    m_queues.printed.clear();
    // The pause is left as it was: after clearing a paused server, new tickets still wait for
    // OnResume.
    Post(ID_REFRESH_LIST);
}

std::string CServerApp::ClientListText() const
{
    const int count = WX_GetClientNumber();
    std::string text = std::to_string(count) + ":\r\n";
    // Also keeps a negative count from becoming a huge vector size.
    if (count > 0) {
        std::vector<WXClientAddress> entries(static_cast<size_t>(count));
        // Desks may come or go between the two calls, so only the entries really filled are
        // listed; the number on the first line can differ from the addresses below it.
        const int filled = WX_GetClientIPList(entries.data(), count);
        for (int i = 0; i < filled; ++i) {
            text += entries[static_cast<size_t>(i)].Address + "\r\n";
        }
    }
    return text;
}

void CServerApp::OnClientList()
{
    platform::ShowMessageBox(nullptr, ClientListText(), {}, platform::MB_OK);
}

void CServerApp::OnTestPrint()
{
    // The second argument is a question for the printer-not-ready case: Yes makes it true, any
    // other answer false.
    printserver::PrintTestTicket(&TestPrintDone, [] { return Box(61213, platform::MB_YESNO) == platform::IDYES; });
}

void CServerApp::OnDriverTest()
{
    Box(printserver::CheckPrinterDriver() != 0 ? 61216 : 61218, platform::MB_OK);
}

void CServerApp::OnPrinterConfig()
{
    ticketform::ShowConfigDialog(m_frame.get(), 0, "", 0);
}

void CServerApp::OnAppAbout()
{
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}
