#include "terminal/colorscreen/KavloTDEDoc.h"

#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/colorscreen/TdeHost.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/EntryKinds.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/ReplyColoring.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KeyIndexMap.h"
#include "terminal/session/core/SessionText.h"
#include "terminal/web/EmdDelivery.h"
#include "terminal/web/QxWebService.h"

#include <QCoreApplication>
#include <QPointer>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace colorscreen {

namespace {

constexpr unsigned kStringBatchRunning = 42;
constexpr unsigned kStringKeyboardAvailable = 33;
constexpr unsigned kStringLogFileError = 30;
constexpr unsigned kPaneId = 41474;
constexpr int kPaneKeyboard = 3;
constexpr int kReplyLineBytes = 82;
constexpr int kScreenColumns = 80;
constexpr int kUnlockFunctionCode = 390;
constexpr const char* kCommandGuideFile = "CmdGuide.txt";
constexpr const char* kEmdPageKey = "HtmlBlackScrEmd";

// Documents by the UI thread, for the port watch's posted states.
std::vector<CKavloTDEDoc*>& LiveDocuments()
{
    static std::vector<CKavloTDEDoc*> docs;
    return docs;
}

bool Contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

void RemoveAll(std::string& text, std::string_view piece)
{
    if (piece.empty())
        return;
    for (size_t at; (at = text.find(piece)) != std::string::npos;)
        text.erase(at, piece.size());
}

std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// A line of 80 cells that holds nothing: all blanks, or the start-of-entry mark and blanks.
bool IsEmptyScreenLine(std::string_view line)
{
    if (line.size() < static_cast<size_t>(kScreenColumns))
        return false;
    const std::string_view cells = line.substr(0, kScreenColumns);
    const std::string_view rest = cells[0] == kStartOfEntry ? cells.substr(1) : cells;
    return rest.find_first_not_of(' ') == std::string_view::npos && (cells[0] == ' ' || cells[0] == kStartOfEntry);
}

} // namespace

CKavloTDEDoc::CKavloTDEDoc(ITdeHost& host, int sessionIndex, int documentId)
    : m_host(host), m_sessionIndex(sessionIndex), m_documentId(documentId)
{
    m_host.EnsureKeyIndexMap();
    std::ifstream guide(platform::ProgramFile(kCommandGuideFile), std::ios::binary);
    if (guide) {
        char piece[1024];
        while (guide.read(piece, sizeof piece) || guide.gcount() > 0)
            m_commandGuide.append(piece, static_cast<size_t>(guide.gcount()));
    }
    LiveDocuments().push_back(this);
    SetTitle();
}

CKavloTDEDoc::~CKavloTDEDoc()
{
    std::erase(LiveDocuments(), this);
    // A watch left behind would report to a document that is gone.
    RemovePrintWatchTask();
    // Only the document's own log file closes: the global log and the database serve others.
    if (m_logFile)
        std::fclose(m_logFile);
    m_host.RestartLoginTimer();
}

// --- title and views ---

void CKavloTDEDoc::SetTitle()
{
    if (m_host.ShowsTechnicalTitle())
        m_title = m_titleText;
    else
        m_title = m_host.GetSessionTitleWord(m_sessionIndex) +
                  (m_batchRunning ? platform::LoadString(kStringBatchRunning) : std::string());
    emit titleChanged();
    m_host.UpdateTabs();
}

int CKavloTDEDoc::AddView(CKavloTDEView* view)
{
    const int index = std::min(m_viewCount, kMaxViews - 1);
    m_views[index] = view;
    if (m_viewCount < kMaxViews)
        ++m_viewCount;
    m_currentView = view;
    m_currentViewIndex = index;
    m_statusFrame = view->ChildFrame();
    return index;
}

void CKavloTDEDoc::RemoveView(int index)
{
    if (index < 0 || index >= m_viewCount)
        return;
    CKavloTDEView* leaving = m_views[index];
    for (int i = index; i + 1 < m_viewCount; ++i) {
        m_views[i] = m_views[i + 1];
        m_views[i]->SetViewIndex(i);
    }
    --m_viewCount;
    m_views[m_viewCount] = nullptr;
    for (int i = index; i < m_viewCount; ++i)
        if (CKavloTDEChildFrame* frame = m_views[i]->ChildFrame())
            frame->ArrangeWindow(i + kMaxViews * m_sessionIndex);
    if (m_currentView == leaving) {
        m_currentView = index < m_viewCount ? m_views[index] : (m_viewCount > 0 ? m_views[m_viewCount - 1] : nullptr);
        m_currentViewIndex = m_currentView ? m_currentView->ViewIndex() : 0;
    }
    CKavloTDEView* last = m_viewCount > 0 ? m_views[m_viewCount - 1] : m_currentView;
    m_statusFrame = last ? last->ChildFrame() : nullptr;
}

void CKavloTDEDoc::SetCurrentView(CKavloTDEView* view)
{
    m_currentView = view;
    m_currentViewIndex = view ? view->ViewIndex() : 0;
}

CKavloTDEView* CKavloTDEDoc::View(int index) const
{
    return index >= 0 && index < m_viewCount ? m_views[index] : nullptr;
}

// --- the current view's control ---

void CKavloTDEDoc::PassTextToControl(const std::string& text)
{
    if (m_currentView)
        m_currentView->PassHostText(text);
}

void CKavloTDEDoc::TypeIntoControl(const std::string& text, int flag)
{
    if (m_currentView)
        m_currentView->TypeText(text, flag);
}

void CKavloTDEDoc::SetWaitingReply(bool waiting)
{
    m_waitingReply = waiting;
    for (int i = 0; i < m_viewCount; ++i)
        m_views[i]->UpdateStatusPanes();
    if (m_currentView)
        m_currentView->SetControlLocked(waiting);
}

void CKavloTDEDoc::ApplyControlConfig(const std::string& config)
{
    if (m_currentView)
        m_currentView->ApplyControlConfig(config);
}

bool CKavloTDEDoc::IsControlReceiving() const { return m_currentView && m_currentView->IsControlReceiving(); }

void CKavloTDEDoc::SetPendingFlag(bool pending)
{
    if (m_currentView)
        m_currentView->SetPendingFlag(pending);
}

void CKavloTDEDoc::FocusControl()
{
    if (m_currentView)
        m_currentView->FocusControl();
}

void CKavloTDEDoc::DeliverAnsweredNode(CommandNode* node)
{
    if (m_currentView)
        m_currentView->OnHostReply(node);
}

// --- typing and sending ---

void CKavloTDEDoc::InputFunctionKey(int code)
{
    switch (code) {
    case 330:  // tab
        m_pendingInput += '\t';
        break;
    case 331:  // start of entry
        m_pendingInput += kStartOfEntry;
        break;
    case 372:  // line end
        m_pendingInput += "\r\n";
        break;
    case 381:  // transmit
        PassTextToControl(m_pendingInput);
        m_pendingInput.clear();
        if (m_currentView)
            m_currentView->TransmitControl();
        break;
    default:
        break;
    }
}

void CKavloTDEDoc::ShowInitialText()
{
    if (m_host.TakeCommandGuideFlag())
        PassTextToControl(m_commandGuide);
    else
        PassTextToControl(std::string(1, kStartOfEntry));
}

int CKavloTDEDoc::GetSignInSuffixKind(const std::string& cmd)
{
    std::string upper = UpperAscii(cmd);
    if (!Contains(upper, "/R") && !Contains(upper, "/F"))
        return kSuffixNone;
    const size_t end = upper.find_last_not_of(' ');
    upper.resize(end == std::string::npos ? 0 : end + 1);
    const std::string last = upper.size() > 3 ? upper.substr(upper.size() - 3) : upper;
    if (Contains(last, "/R"))
        return kSuffixR;
    if (Contains(last, "/F"))
        return kSuffixF;
    return kSuffixNone;
}

void CKavloTDEDoc::SendCommand(const std::string& cmd, bool functionKey, bool fullScreen)
{
    if (m_currentView)
        m_currentView->AddPendingCommand(cmd);
    std::shared_ptr<CommandNode> node = CreateCommandNode(cmd, kNodeHostEntry);
    node->SetOrigin(static_cast<uint64_t>(m_documentId));
    node->SetFunctionKey(functionKey);
    node->SetFullScreen(fullScreen);
    int refundKind = GetNodeRefundFormKind(node.get());
    if (refundKind == kRefundFormNone)
        refundKind = m_currentView ? m_currentView->GetControlRefundKind() : kRefundFormNone;
    node->SetRefundKind(refundKind);
    if (Contains(cmd, "SI"))
        m_signInSuffixKind = GetSignInSuffixKind(cmd);
    SetWaitingReply(true);
    node->StampSendTime();
    CQxWebService::GetInstance()->QueueCommand(node);
}

void CKavloTDEDoc::ReleaseNode(CommandNode* node) { CommandNodeManager::Instance()->Remove(node); }

std::string CKavloTDEDoc::GetReplyText(CommandNode* node)
{
    std::string out;
    if (!node)
        return out;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(node->GetReply().c_str()), &cJSON_Delete);
    const cJSON* data = json ? cJSON_GetObjectItemCaseSensitive(json.get(), "data") : nullptr;
    if (!cJSON_IsObject(data))
        return out;

    // 3. an error result that holds more than blanks
    const cJSON* error = cJSON_GetObjectItemCaseSensitive(data, "errorResult");
    if (cJSON_IsString(error) && error->valuestring) {
        std::string text = error->valuestring;
        TrimBoth(text);
        if (!text.empty()) {
            UnescapeWebTerminalText(text);
            return text;
        }
    }
    // 4. the common result, its pieces joined as they are
    const cJSON* common = cJSON_GetObjectItemCaseSensitive(data, "commonResult");
    if (cJSON_IsArray(common)) {
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, common)
        {
            if (cJSON_IsString(item) && item->valuestring)
                out += item->valuestring;
        }
    }
    UnescapeWebTerminalText(out);

    // 5. the ticket and EMD check takes the reply
    if (m_ticketCheckPending || m_emdPagePending) {
        if (m_currentView)
            m_currentView->StopTicketTimer();
        const bool ticket = m_ticketCheckPending != 0;
        m_ticketCheckPending = m_emdPagePending = 0;
        if (ticket && !Contains(out, "ELECTRONIC TICKET PNR"))
            m_host.ShowMessageBox("Without a ticket", "Kavlo 3", platform::MB_OK);
        else
            CheckEmdPnr(out);
        return {};
    }
    // 6. sign-in mode
    const std::string command = node->GetCommand();
    if (Contains(command, "SI") && m_signInSuffixKind != kSuffixNone) {
        if (Contains(out, "SIGNED IN"))
            m_host.SetEraseMode(m_signInSuffixKind == kSuffixR);
        m_signInSuffixKind = kSuffixNone;
    }
    // 7. the assistants' PNR collection
    PnrCollect& collect = ThePnrCollect();
    if (collect.PnrCollectState == kPnrCollectCollecting) {
        if (collect.PnrCollectFirstPagePending) {
            SendCommand("PF", false, false);
            collect.PnrCollectFirstPagePending = false;
        } else {
            m_pnrParser.SetText(out);
            const int result = m_pnrParser.Parse();
            if (result == kPnrPageMore)
                SendCommand("PN", false, false);
            else
                collect.PnrCollectState = result;
        }
        return std::string(1, kStartOfEntry);
    }
    // 8. structured availability
    const cJSON* av = cJSON_GetObjectItemCaseSensitive(data, "avStructResult");
    int isAvh = 0;
    if (cJSON_IsArray(av) && cJSON_GetArraySize(av) > 0 &&
        (IsAvCommand(node, isAvh) || IsAvCommand(CommandNodeManager::Instance()->GetLastAvNode().get(), isAvh))) {
        m_avReply = ParseAvStructResult(av);
        if (!m_avReply.err.empty()) {
            out = m_avReply.err;
            m_avReply = AvStructReply();
        } else if (!m_avReply.flights.empty()) {
            IReplyColoringContext& context = m_host.ColoringContext();
            out = isAvh == 1 ? RenderAvDoubleRow(context, m_avReply) : RenderAvSingleRow(context, m_avReply);
        }
        return out;
    }
    // 9. a full-screen form
    const cJSON* full = cJSON_GetObjectItemCaseSensitive(data, "fullScreenResult");
    if (cJSON_IsArray(full) && cJSON_GetArraySize(full) > 0) {
        m_form = ParseFullScreenResult(full, GetNodeRefundFormKind(node));
        if (!m_form.Fields.empty()) {
            m_form.ReplyText = out;
            out = BuildFullScreenXml(m_form);
        }
        return out;
    }
    // 10. a message only
    const cJSON* msg = cJSON_GetObjectItemCaseSensitive(json.get(), "msg");
    if (out.empty() && cJSON_IsString(msg) && msg->valuestring)
        out = std::string(msg->valuestring) + "\r\n" + kStartOfEntry;
    return out;
}

// --- checks ---

void CKavloTDEDoc::ExtractPnrCode(const std::string& screenText)
{
    // Lines of 80 cells and CR LF; lines that hold nothing do not count.
    long usable = static_cast<long>(screenText.size());
    for (size_t at = 0; at < screenText.size(); at += kReplyLineBytes)
        if (IsEmptyScreenLine(std::string_view(screenText).substr(at, kScreenColumns)))
            usable -= kReplyLineBytes;
    if (usable < kScreenColumns)
        return;
    std::string code;
    if (FindPnrCodeInReply(std::string_view(screenText).substr(0, static_cast<size_t>(usable)), code))
        m_recordLocator = code;
}

void CKavloTDEDoc::StartTicketCheck()
{
    if (m_currentView)
        m_currentView->StartTicketTimer();
    m_ticketCheckPending = 1;
    SendCommand("RT " + (m_currentView ? m_currentView->SelectedLocator() : std::string()), false, false);
}

void CKavloTDEDoc::ClearTicketCheck() { m_ticketCheckPending = m_emdPagePending = 0; }

bool CKavloTDEDoc::CheckEmdPnr(const std::string& reply)
{
    PnrPageParser parser;
    parser.SetText(reply);
    switch (parser.ParseForEmd(true)) {
    case kPnrPageComplete: {
        if (EmdCarriersDiffer() == 1) {
            m_host.ShowMessageBox("Please use GUI EMD to operate", "Kavlo 3", platform::MB_OK);
            ClearEmdCarrierList();
            return false;
        }
        const std::string airline = GetFirstEmdCarrier();
        if (airline.empty()) {
            m_host.ShowMessageBox("No flights", "Kavlo 3", platform::MB_OK);
            ClearEmdCarrierList();
            return false;
        }
        CEmdDelivery::GetInstance()->OpenEmdPage(kEmdPageKey, m_currentView ? m_currentView->SelectedLocator() : std::string(),
                                                 airline, m_emdSeat);
        ClearEmdCarrierList();
        return true;
    }
    case kPnrPageMore:
        m_emdPagePending = 1;
        SendCommand("PN", false, false);
        return false;
    default:
        return false;
    }
}

void CKavloTDEDoc::ClearFullScreenForm()
{
    m_form.Fields.clear();
    m_form.FullScreen.clear();
    m_form.EraseScreen.clear();
    m_form.XmitRow.clear();
    m_form.XmitCol.clear();
}

// --- batches ---

void CKavloTDEDoc::StartBatch(const BatchJob& job)
{
    m_batch = job;
    if (m_batch.commands.empty())
        return;
    m_batchRunning = true;
    m_titleText += platform::LoadString(kStringBatchRunning);
    SetTitle();
    PlayNextBatchCommand();
}

void CKavloTDEDoc::SetFramesStatusPane3(unsigned stringId)
{
    if (m_statusFrame)
        m_statusFrame->SetStatusPaneText(kPaneKeyboard, kPaneId, platform::LoadString(stringId));
}

void CKavloTDEDoc::PlayNextBatchCommand()
{
    if (static_cast<size_t>(m_batch.nextCommand) >= m_batch.commands.size()) {
        EndBatch();
        return;
    }
    const std::string command = m_batch.commands[static_cast<size_t>(m_batch.nextCommand++)];
    const Playback plan = PlanPlayback(command);
    if (plan.waitsForUser) {
        // The user ends and sends the entry; its reply goes on with the batch.
        for (const PlaybackStep& step : plan.steps)
            TypeIntoControl(step.text, 0);
        SetWaitingReply(false);
        SetFramesStatusPane3(kStringKeyboardAvailable);
        return;
    }
    for (const PlaybackStep& step : plan.steps) {
        if (step.code == 0)
            AppendInput(step.text);
        else
            InputFunctionKey(step.code);
    }
    if (m_currentView)
        m_currentView->update();
}

void CKavloTDEDoc::ContinueBatch()
{
    if (!m_batchRunning)
        return;
    if (static_cast<size_t>(m_batch.nextCommand) < m_batch.commands.size())
        PlayNextBatchCommand();
    else
        EndBatch();
}

void CKavloTDEDoc::EndBatch()
{
    m_batchRunning = false;
    m_batch.commands.clear();
    RemoveAll(m_titleText, platform::LoadString(kStringBatchRunning));
    SetTitle();
    SetFramesStatusPane3(kStringKeyboardAvailable);
}

// --- hot keys ---

int CKavloTDEDoc::LookupKeyNameCode(const std::string& name)
{
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> map;
        for (int i = 1; i <= 9; ++i)
            map["F" + std::to_string(i)] = 111 + i;
        for (int i = 0; i <= 9; ++i)
            map[std::to_string(i)] = 48 + i;
        return map;
    }();
    const auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
}

void CKavloTDEDoc::OnHotKey(const std::string& keyText)
{
    std::string key = UpperAscii(keyText);
    TrimBoth(key);
    auto keys = std::make_unique<KEY_MAP_ITEM[]>(kKeyMapCount);
    auto functions = std::make_unique<FUNCTION_MAP_ITEM[]>(kFunctionMapCount);
    GetKeyMap(keys.get());
    GetFunctionMap(functions.get());

    // The keys bound to the keyboard-unlock function unlock the control.
    for (int f = 0; f < kFunctionMapCount; ++f) {
        for (const int32_t entry : functions[f].Keys) {
            if (entry <= 0 || entry == kNoKey || entry >= kKeyMapCount)
                continue;
            const KEY_MAP_ITEM& item = keys[entry];
            std::string name = UpperAscii(Bounded(item.Name, sizeof item.Name));
            RemoveAll(name, "+");
            if (item.FunctionCode != kUnlockFunctionCode || name != key)
                continue;
            if (m_currentView && m_currentView->IsControlLocked()) {
                SetFramesStatusPane3(kStringKeyboardAvailable);
                m_currentView->SetControlLocked(false);
                ClearTicketCheck();
            }
        }
    }
    // Ctrl with F1-F9 or a digit plays the batch of that key.
    const size_t ctrl = key.find("CTRL");
    if (key.empty() || ctrl == std::string::npos)
        return;
    const std::string rest = key.substr(ctrl + 4);
    if (LookupKeyNameCode(rest) == 0)
        return;
    const int entry = KeyMapEntryOf("Ctrl+" + rest);
    if (entry == 0)
        return;
    RunKeyMapBatch(entry);
}

void CKavloTDEDoc::RunKeyMapBatch(int entry)
{
    if (entry <= 0 || entry >= kKeyMapCount)
        return;
    const KEY_MAP_ITEM& item = m_host.KeyMap()[entry];
    if (item.ActionKind == kActionText && item.HasText)
        StartBatchForKey(Bounded(item.Name, sizeof item.Name));
}

void CKavloTDEDoc::StartBatchForKey(const std::string& keyName)
{
    // The list's bound holds: a key past the batches there are plays nothing.
    const int number = BatchNumberForKey(keyName);
    const std::vector<BatchJob>& list = m_host.BatchList();
    if (number < 0 || static_cast<size_t>(number) >= list.size())
        return;
    StartBatch(list[static_cast<size_t>(number)]);
}

// --- settings ---

void CKavloTDEDoc::LoadSessionSettings()
{
    SESSION_LOG_INFO fresh{};
    GetSWorkLog(m_sessionIndex, &fresh);
    if (std::memcmp(&fresh, &m_logInfo, sizeof fresh) != 0) {
        m_logInfo = fresh;
        if (m_logOpen)
            CloseWorkLog();
        if (IsPerSessionLog() ? m_logInfo.Enabled != 0 : m_host.WorkLogSettings().Enable != 0)
            OpenWorkLog();
    }
    GetSessionPrint(m_sessionIndex, &m_printInfo);
    GetFont_Color(m_sessionIndex, &m_fontColor);
    ReplyLinkColor = ColorRef(m_host.GetFontLinkColor(m_sessionIndex));
    ReplyTextColor = ColorRef(m_fontColor.Text);
    RemovePrintWatchTask();
    AddPrintWatchTask();
    m_printType = m_printInfo.PrintType;
    m_printPort = m_printInfo.Port;
    for (int i = 0; i < m_viewCount; ++i)
        if (CKavloTDEChildFrame* frame = m_views[i]->ChildFrame())
            frame->SetPrinterDetails(m_host.PrinterTypeName(m_printType), m_host.PrinterPortName(m_printPort));
}

bool CKavloTDEDoc::IsPerSessionLog() const { return m_host.WorkLogSettings().PerSession != 0; }

bool CKavloTDEDoc::LogsToDatabase() const
{
    return IsPerSessionLog() ? m_logInfo.ToDatabase != 0 : m_host.WorkLogSettings().ToDatabase != 0;
}

void CKavloTDEDoc::OpenWorkLog()
{
    if (m_logOpen)
        return;
    if (LogsToDatabase()) {
        if (m_host.IsHistoryDbConnected() || m_host.ConnectHistoryDb())
            m_logOpen = true;
        else if (IsPerSessionLog())
            m_logInfo.Enabled = 0;
    } else if (!IsPerSessionLog()) {
        if (m_host.IsGlobalLogOpen() || m_host.OpenGlobalLog())
            m_logOpen = true;
    } else if (OpenWorkLogFile()) {
        m_logOpen = true;
    }
    if (m_logOpen)
        ++m_logOpenings;
}

void CKavloTDEDoc::CloseWorkLog()
{
    if (LogsToDatabase())
        m_host.DisconnectHistoryDb();
    else if (!IsPerSessionLog())
        m_host.CloseGlobalLog();
    else if (m_logFile) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
    m_logOpen = false;
    ++m_logClosings;
}

bool CKavloTDEDoc::OpenWorkLogFile()
{
    SESSION_LOG_INFO info{};
    GetSWorkLog(m_sessionIndex, &info);
    const std::string path = platform::JoinPath(Bounded(info.Folder, sizeof info.Folder),
                                                Bounded(info.FileName, sizeof info.FileName));
    if (m_logFile) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
    m_logFile = std::fopen(path.c_str(), info.Overwrite ? "wb" : "ab");
    if (!m_logFile) {
        // The "%s" of the text takes the path as a plain piece, never as a format.
        std::string text = platform::LoadString(kStringLogFileError);
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, path);
        else
            text += path;
        m_host.ShowMessageBox(text, "Kavlo 3", platform::MB_OK);
        m_logInfo.Enabled = 0;
        return false;
    }
    return true;
}

// --- printer port ---

void CKavloTDEDoc::RemovePrintWatchTask()
{
    if (m_printTaskId >= 0 && m_printPort != kDefaultPrinterPort && m_spoolWatch && m_spoolWatch->deleteTask)
        m_spoolWatch->deleteTask(m_printTaskId);
    m_printTaskId = kNoPrintTask;
}

void CKavloTDEDoc::AddPrintWatchTask()
{
    GetSessionPrint(m_sessionIndex, &m_printInfo);
    if (m_printInfo.Port == kDefaultPrinterPort)
        return;
    const std::string port = m_host.PrinterPortName(m_printInfo.Port);
    // The watcher stays loaded with the document (the library itself is never unloaded).
    if (!m_spoolWatch) {
        auto library = std::make_unique<SpoolWatchLibrary>();
        if (!library->Load())
            return;
        m_spoolWatch = std::move(library);
    }
    if (!m_spoolWatch->addTask)
        return;
    int task = kNoPrintTask;
    if (m_spoolWatch->addTask(port.c_str(), &task, &CKavloTDEDoc::PrintWatchCallback) == SV_OK)
        m_printTaskId = task;
}

int CKavloTDEDoc::PrintWatchCallback(int task, int state, int)
{
    // The documents belong to the UI thread: the state is handed over to it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [task, state] {
                for (CKavloTDEDoc* doc : LiveDocuments()) {
                    if (doc->m_printTaskId == task) {
                        doc->ShowPrinterState(state);
                        break;
                    }
                }
            },
            Qt::QueuedConnection);
    }
    return 0;
}

void CKavloTDEDoc::ShowPrinterState(int state)
{
    for (int i = 0; i < m_viewCount; ++i)
        if (CKavloTDEChildFrame* frame = m_views[i]->ChildFrame())
            frame->ShowPrinterStatus(state == 0, state == 2);
}

std::string CKavloTDEDoc::FontHeightToPoints(int height) const
{
    const int dpi = m_currentView && m_currentView->logicalDpiY() > 0 ? m_currentView->logicalDpiY() : 96;
    // LOGFONT heights are negative for a character height.
    return std::to_string(static_cast<int>(std::abs(height) * 72.0 / dpi + 0.5));
}

} // namespace colorscreen
