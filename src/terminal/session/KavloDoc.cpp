/*
 * Runs one host session: typed input goes through the engine into the current screen set, and the
 * transmit key turns the entry into a frame in the host's shared transmit area. Replies are
 * queued, taken one per tick, decrypted, painted and then offered to a fixed chain of waiting
 * tasks: refund, RTKT, PNR retrieval and finally the running batch. A task that asks for another
 * page ends the chain for that reply, so the batch does not move on early. Each screen set has its
 * own entry history and undo state. OnNewDocument has to run before the session is used, as it
 * fills in the slot, address and settings.
 */
#include "terminal/session/KavloDoc.h"

#include "companions/rewind/Rewind.h"
#include "inputengine/FunctionCodes.h"
#include "inputengine/HostChineseCodec.h"
#include "inputengine/Kavlo.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/PnrPageParser.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/AvPanelEntry.h"
#include "terminal/session/ScreenTextPublisher.h"
#include "terminal/session/SessionHooks.h"
#include "terminal/session/SessionHost.h"
#include "terminal/session/core/InputSteps.h"
#include "terminal/session/core/PushedNotice.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/session/core/SessionText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace inputengine;

namespace {

constexpr uint32_t kRunningBatchText = 42;  // "（正在运行批处理...）"

// A reply's whole text as the host sent it, without its STX and ETX and with its Chinese
// out of the shift coding (ESC SO and ESC SI dropped, the GBK kept), line ends as sent:
// automation clients read replies longer than the screen they were painted into.
std::string HostReplyText(const std::string& frame)
{
    size_t begin = !frame.empty() && frame.front() == char(kStx) ? 1 : 0;
    // The size test keeps end from falling below begin: an empty frame, or one that holds just an
    // STX, gives an empty text.
    size_t end = frame.size() > begin && frame.back() == char(kEtx) ? frame.size() - 1 : frame.size();
    std::string text;
    text.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        // A zero byte stands in after the last byte, so an ESC at the very end is kept, as are
        // escapes other than the two shifts.
        const auto next = static_cast<unsigned char>(i + 1 < end ? frame[i + 1] : '\0');
        if (static_cast<unsigned char>(frame[i]) == kEsc && (next == kShiftOut || next == kShiftIn)) {
            ++i;
            continue;
        }
        text.push_back(frame[i]);
    }
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string TrimmedUpper(std::string text)
{
    TrimBoth(text);
    return Upper(std::move(text));
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The low byte of each attribute cell, as the undo library keeps them.
std::array<char, kCells> AttributeBytes(const ScreenSet& set)
{
    std::array<char, kCells> bytes{};
    for (int i = 0; i < kCells; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(set.attributes.cells[i] & 0xFF);
    return bytes;
}

} // namespace

CKavloDoc::CKavloDoc(ISessionHost& host, int position)
    : m_host(host), m_position(position), m_keyEvent(std::make_unique<KeyEvent>()),
      m_pnrParser(std::make_unique<colorscreen::PnrPageParser>())
{
    for (auto& set : m_sets) {
        // The start state: blank text, no attributes, cursor home, unlocked.
        set = std::make_unique<ScreenSet>();
        // The raw clear is valid only while ScreenSet stays a plain struct with no members that
        // own memory. It has to come before the blanks, which overwrite the zeros in the text
        // cells.
        std::memset(set.get(), 0, sizeof *set);
        std::memset(set->text.cells, kBlank, sizeof set->text.cells);
    }
}

CKavloDoc::~CKavloDoc()
{
    TheSessionHooks().ReleaseRefundForm(*this);
    // Only screens whose undo was started have a key to close.
    for (int screen = 0; screen < kScreenSets; ++screen)
        if (m_undoStarted[static_cast<size_t>(screen)])
            CloseUndo(UndoKey(screen));
    m_host.RestartLoginTimer();
}

void CKavloDoc::OnNewDocument()
{
    // Takes over the slot the host is opening at this moment, so it must be called during that
    // opening. The session number and ids are set first because the settings and the title below
    // are looked up with them. Only screen 0 gets its undo state here; the others get theirs when
    // first shown.
    SessionSlotTable& table = m_host.SessionSlots();
    m_session = table.SlotBeingOpenedIndex();
    m_slot = table.SlotBeingOpened();
    m_kind = m_slot.kind;
    m_rid = m_slot.rid;
    m_sid = m_slot.sid;
    m_address = AddressOfSlot(m_slot);
    m_auxiliary = !m_host.ShowAllSessions() && IsAuxiliaryKind(m_kind);
    for (auto& set : m_sets) {
        set->state.rid = m_rid;
        set->state.sid = m_sid;
    }
    InitUndo(0);
    LoadSessionSettings();
    SetTitle();
}

// --- engine calls ---

int CKavloDoc::RunEngine(int action, std::string_view text)
{
    KeyEvent& event = *m_keyEvent;
    event.action = action;
    // Text longer than the event's buffer is cut. The event is reused and the text is not
    // terminated, so only the length tells which bytes belong to this call.
    size_t length = std::min(text.size(), sizeof event.text);
    if (length > 0)
        std::memcpy(event.text, text.data(), length);
    event.length = static_cast<int32_t>(length);
    return CtrlKeyFunc(&CurrentSet(), &event, &m_host.TransmitArea());
}

void CKavloDoc::TypeText(std::string_view text)
{
    // The plan splits the text into runs of plain text, with code 0, and single key codes. A
    // carriage return is passed on only when the cursor is past column 0; at the start of a row it
    // is skipped.
    for (const InputStep& step : PlanTypedText(text)) {
        if (step.code == 0)
            RunEngine(inputengine::kActionText, step.text);
        else if (step.code == kCarriageReturn)
            CurrentSet().state.cursor % kColumns != 0 ? void(RunEngine(kCarriageReturn)) : void();
        else if (step.code == kXmit)
            Transmit();
        else
            RunEngine(step.code);
    }
}

void CKavloDoc::InputText(std::string_view text)
{
    // The whole text becomes one undo unit, however many steps it was typed in.
    TypeText(text);
    EndUndoUnit();
    emit changed();
}

int CKavloDoc::InputFunctionKey(int code)
{
    const FunctionCode* function = FindFunctionCode(code);
    if (!function || function->scope != FunctionScope::Engine)
        return 0;  // view and undo keys are the view's
    int done = 1;
    // Transmit has its own path because the frame must also be addressed, queued and logged. The
    // result stays 1 for it, even when no frame went out.
    if (code == kXmit)
        Transmit();
    else
        done = RunEngine(code);
    EndUndoUnit();
    emit changed();
    return done;
}

void CKavloDoc::SetAutomationLock(bool on)
{
    if (m_automationLock == on)
        return;
    m_automationLock = on;
    emit changed();
}

bool CKavloDoc::IsHostWait() const
{
    // Two sources count: the document's own flag, set on sending, and the engine's lock bit in the
    // current screen. While either is on, SetCursor does nothing.
    return m_waitingReply || (CurrentSet().state.lockReasons & kLockAwaitingReply) != 0;
}

void CKavloDoc::SetCursor(int row, int col)
{
    if (IsHostWait())
        return;
    row = std::clamp(row, 0, kRows - 1);
    col = std::clamp(col, 0, kColumns - 1);
    CurrentSet().state.cursor = row * kColumns + col;
    emit changed();
}

void CKavloDoc::ClearScreen() { InputFunctionKey(kClearScreen); }

// Searches back from the cursor to the nearest start-of-entry mark and returns that mark's cell,
// or -1 with an empty text when there is none. Text at or behind the cursor is not part of the
// entry: with the mark in cell 80 and the cursor at 86, cells 81 to 85 are taken and 80 is
// returned.
int CKavloDoc::GetEntryText(std::string& out) const
{
    out.clear();
    const ScreenSet& set = CurrentSet();
    const int cursor = std::clamp(set.state.cursor, 0, kCells);
    for (int at = cursor - 1; at >= 0; --at) {
        if (static_cast<unsigned char>(set.text.cells[at]) == kStartOfEntryMark) {
            out.assign(set.text.cells + at + 1, set.text.cells + cursor);
            return at;
        }
    }
    return -1;
}

void CKavloDoc::SetWaitingReply(bool waiting)
{
    m_waitingReply = waiting;
    emit changed();
}

// The transmit key: the entry behind the mark goes to the send queue with the session's
// address words, into the work log and into the screen's history.
void CKavloDoc::Transmit()
{
    SessionHooks& hooks = TheSessionHooks();
    hooks.OnTransmitRefundStatus(*this);
    std::string entry;
    GetEntryText(entry);
    TrimBoth(entry);
    const std::string command = Upper(entry);
    // These are prefix tests, so any entry that begins with "ID" qualifies. If the member hook
    // takes it, nothing goes to the host, but the entry still enters the history and the session
    // waits for an answer. If the hook declines, the entry is sent like any other.
    const bool member = StartsWith(command, "CID") || StartsWith(command, "ID") || StartsWith(command, "ULS");
    if (member && m_host.HasBackOfficeUrl() && hooks.Member().Dispatch(*this, command)) {
        CurrentHistory().entries.push_back(entry);
        SetWaitingReply(true);
        return;
    }
    TransmitFrame& frame = m_host.TransmitArea();
    // The area is shared and may still hold the last frame; with the length at zero, a length
    // after the engine call proves that a new frame was built.
    frame.length = 0;
    if (!RunEngine(kXmit) || frame.length == 0)
        return;
    // The address words must be in place before the frame is queued, since the engine call is not
    // given them.
    frame.address1 = m_address.word1;
    frame.address2 = m_address.word2;
    m_host.QueueOutgoingMessage();
    if (!entry.empty()) {
        // The log gets the masked entry, the history the plain one, because LastEntry later
        // decides from it how a reply is handled.
        m_host.WriteSessionLog(MaskLogEntry(">" + entry));
        CurrentHistory().entries.push_back(entry);
        std::vector<std::string> tokens;
        SplitAvCommand(tokens, entry);
        UpdateAvPanelFromCommand(tokens, m_avCommand, m_avDate);
    }
    // Set without a signal; the input and batch methods that call this emit changed themselves
    // when they finish.
    m_waitingReply = true;
}

// Builds a frame by hand, past the engine and the screen. It writes neither log nor history, so
// while "pn" fetches further pages LastEntry still names the entry that started the query.
void CKavloDoc::SendRawText(std::string_view text)
{
    TransmitFrame& frame = m_host.TransmitArea();
    const ScreenState& state = CurrentSet().state;
    // Six bytes are framing: SOH, the three ids, STX and ETX. "pn" therefore makes a frame of 8
    // bytes, and longer text is cut to fit.
    const size_t length = std::min<size_t>(text.size(), kMaxFrameBytes - 6);
    unsigned char* out = frame.frame;
    *out++ = kSoh;
    *out++ = static_cast<unsigned char>(state.rid);
    *out++ = static_cast<unsigned char>(state.sid);
    *out++ = static_cast<unsigned char>(state.did);
    *out++ = kStx;
    if (length > 0)
        std::memcpy(out, text.data(), length);
    out += length;
    *out++ = kEtx;
    frame.length = static_cast<uint16_t>(out - frame.frame);
    frame.address1 = m_address.word1;
    frame.address2 = m_address.word2;
    m_host.QueueOutgoingMessage();
    m_waitingReply = true;
}

// --- batches ---

void CKavloDoc::StartBatch(const BatchJob& job)
{
    // The document plays its own copy, so counting nextCommand up does not change the host's list
    // and the same key can start the job again.
    m_batch = job;
    if (m_batch.commands.empty())
        return;
    m_runningBatch = true;
    SetTitle();
    PlayNextBatchCommand();
}

void CKavloDoc::OnStopBatch()
{
    if (m_runningBatch)
        EndBatch();
}

// True means the key names a job in the list, even one without commands that StartBatch leaves
// unplayed.
bool CKavloDoc::StartBatchForKey(std::string_view keyName)
{
    const int number = BatchNumberForKey(keyName);
    const std::vector<BatchJob>& list = m_host.BatchList();
    if (number < 0 || static_cast<size_t>(number) >= list.size())
        return false;
    StartBatch(list[static_cast<size_t>(number)]);
    return true;
}

void CKavloDoc::PlayNextBatchCommand()
{
    // Each call plays one command and the reply to it triggers the next call. With three commands,
    // StartBatch plays the first, the first two replies play the second and third, and the third
    // reply arrives here and ends the batch.
    if (static_cast<size_t>(m_batch.nextCommand) >= m_batch.commands.size()) {
        EndBatch();
        return;
    }
    const std::string command = m_batch.commands[static_cast<size_t>(m_batch.nextCommand++)];
    const Playback plan = PlanPlayback(command);
    for (const PlaybackStep& step : plan.steps) {
        if (step.code == 0)
            TypeText(step.text);
        else if (step.code == kXmit)
            Transmit();
        else
            RunEngine(step.code);
    }
    if (plan.waitsForUser)
        m_waitingReply = false;  // the user ends and sends the entry; its reply goes on
    EndUndoUnit();
    emit changed();
}

void CKavloDoc::EndBatch()
{
    m_runningBatch = false;
    m_batch.commands.clear();
    SetTitle();
}

// --- host blocks ---

bool CKavloDoc::QueueReceived(RcvData block)
{
    // When the queue is full the block is refused and lost to this document; the caller learns it
    // only from the result.
    if (m_queue.size() >= kMaxQueued)
        return false;
    m_queue.push_back(std::move(block));
    return true;
}

bool CKavloDoc::OnReceiveTick()
{
    if (m_queue.empty())
        return false;
    // The block leaves the queue before it is handled, so a tick that comes in while HandleReply
    // is still running cannot handle it twice.
    RcvData block = std::move(m_queue.front());
    m_queue.pop_front();
    HandleReply(block);
    return true;
}

void CKavloDoc::HandleReply(const RcvData& block)
{
    ScreenSet& set = CurrentSet();
    // The block's length field may be shorter than its data; the smaller of the two counts.
    std::string data = block.data.substr(0, std::min<size_t>(block.data.size(), block.length));
    const FrameDecryption decryption = DecryptHostFrame(block.headerA, data);
    // A frame that fails decryption is logged and dropped before it can touch the screen, the ids
    // or the waiting flag.
    if (decryption == FrameDecryption::kBadLength || decryption == FrameDecryption::kBadCheck) {
        char line[160];
        std::snprintf(line, sizeof line, "Session %d: encrypted host frame of %zu bytes dropped (%s)",
                      m_session, data.size(),
                      decryption == FrameDecryption::kBadCheck ? "check byte" : "length");
        m_host.AddLogLine(line);
        return;
    }
    // Notices are not answers to an entry, so they leave before the ids are stored and before the
    // waiting flag is cleared.
    if (HandlePushedNotices(HostReplyText(data)))
        return;
    // The ids go in before painting and stay in the screen set; SendRawText addresses its
    // follow-up requests with them.
    set.state.headerA = block.headerA;
    set.state.headerB = block.headerB;
    set.state.rid = block.rid;
    set.state.sid = block.sid;
    set.state.did = block.did;
    CtrlInputFrameFunc(&set, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size()));
    m_pageRequest = false;
    m_waitingReply = false;
    // Undo starts again from the painted reply, so later typing is undone towards this screen.
    InitUndo(m_current);
    emit changed();

    SessionHooks& hooks = TheSessionHooks();
    // Taken once after painting. The steps below share this copy, which keeps the page signs that
    // HandleRtktWait later blanks in the live screen.
    const std::string reply = ScreenLines();
    hooks.CPReceive(*this, block.headerA, block.headerB, block.rid, block.sid, block.did, HostReplyText(data));
    ScreenTextPublisher::Instance().Publish(m_session, reply);
    emit replyPainted(QString::fromStdString(LastEntry()));

    if (Contains(reply, "AUTO UNLOCK PID"))
        hooks.SetAutoUnlockPid(true);
    hooks.OnRefundConfirmationReply(*this, reply);
    hooks.OnRefundReply(*this, reply);
    if (HandleDetrWait(reply))
        return;
    if (HandleRtktWait(reply))
        return;
    const std::string last = TrimmedUpper(LastEntry());
    // RTKT entries also begin with "RT" and have their own steps above, so they are excluded here.
    if (StartsWith(last, "RT") && !StartsWith(last, "RTKT"))
        hooks.OnRtReply(*this, reply);
    if (HandlePnrRetrieval())
        return;
    if (m_runningBatch)
        PlayNextBatchCommand();
}

// A reply that is a pushed-notice XML is handled here and never painted.
bool CKavloDoc::HandlePushedNotices(const std::string& text)
{
    const auto notices = ReadPushedNotices(text);
    // A missing result means the text is no notice and must be painted; a result without entries
    // still counts as handled.
    if (!notices)
        return false;
    for (const ScrollMsg& notice : *notices) {
        m_host.AddScrollMsg(notice);
        if (notice.Type == "News") {
            const std::string page = platform::ProgramFile(kMessagePageFile);
            // The page is shown only after it was written, so a failed write does not bring up an
            // older message.
            if (platform::WriteFileAtomic(page, BuildMessagePage(notice)))
                m_host.ShowMessagePage();
            else
                m_host.AddLogLine("Session " + std::to_string(m_session) + ": the message page " + page +
                                  " could not be written");
        } else if (notice.Type == "WebPage") {
            m_host.OpenNoticePane(notice.From, notice.Url);
        }
    }
    return true;
}

std::string CKavloDoc::LastEntry() const
{
    const auto& entries = m_history[static_cast<size_t>(m_current)].entries;
    return entries.empty() ? std::string() : entries.back();
}

// Step 5: the refund entry dialog waits for a DETR or RTKT answer. True when the handling of
// this reply ends here (another page was asked for).
bool CKavloDoc::HandleDetrWait(const std::string& reply)
{
    SessionHooks& hooks = TheSessionHooks();
    if (!hooks.IsWaitingForDetr() || CurrentHistory().entries.empty())
        return false;
    const std::string last = TrimmedUpper(LastEntry());
    // The plain DETR entry gives the passenger name and the form ending in ",X" the taxes. Both
    // add to the same ticket info, and the wait goes on until the RTKT pages are through.
    if (StartsWith(last, "DETR") && !EndsWith(last, ",X")) {
        ParseDetrPassengerName(reply, &m_detrInfo);
        hooks.SetTicketInfo(m_detrInfo);
        return false;
    }
    if (StartsWith(last, "DETR")) {
        ParseDetrTaxList(reply, &m_detrInfo);
        hooks.SetTicketInfo(m_detrInfo);
        return false;
    }
    if (!StartsWith(last, "RTKT") && !m_rtktRemembered)
        return false;
    m_rtktRemembered = true;
    // A plus sign anywhere on the screen is taken as "more pages follow". The remembered flag
    // keeps the paging going even if the last entry in the history is no longer an RTKT.
    if (Contains(std::string_view(CurrentSet().text.cells, kCells), "+")) {
        SendRawText("pn");
        SaveViewScreen();
        return true;
    }
    m_rtktRemembered = false;
    ParseRtktAmounts(reply, hooks.GetTicketNo(), &m_detrInfo);
    hooks.ClearDetrWait();
    // The ticket info is handed over before the form opens, so the form can start with the amounts
    // just parsed.
    hooks.SetTicketInfo(m_detrInfo);
    hooks.OpenRefundForm();
    return false;
}

// Step 6: the RTKT dialog's answer, its pages joined. True while another page is asked for.
bool CKavloDoc::HandleRtktWait(const std::string& reply)
{
    if (!m_waitingRtkt)
        return false;
    if (Contains(reply, "SORRY, YOU ARE NOT CERTIFIED") ||
        Contains(reply, "NO TICKET FOUND,CHECK TKT NUMBER")) {
        // Refused: the query is over; a later reply is not its answer.
        m_waitingRtkt = false;
        m_rtktPages.clear();
        return false;
    }
    ScreenText& text = CurrentSet().text;
    std::string entry;
    // Only the returned mark position is used. Cells behind it are searched from the end of the
    // screen; without a mark it is -1 and the whole screen is searched.
    const int mark = GetEntryText(entry);
    for (int at = kCells - 1; at > mark; --at) {
        if (text.cells[at] == '+') {
            // The sign is blanked before the page is stored, so the joined text does not carry it.
            text.cells[at] = ' ';
            m_rtktPages += ScreenLines();
            SendRawText("pn");
            return true;
        }
    }
    // The last page comes from the reply itself: for three pages, two are already stored and the
    // third is appended. The wait is reset before delivery, so a new query started from the hook
    // is not wiped out afterwards.
    const std::string pages = m_rtktPages + reply;
    m_rtktPages.clear();
    m_waitingRtkt = false;
    TheSessionHooks().DeliverRtktReply(*this, pages);
    return false;
}

// Step 8: an assistant collects a whole PNR: ask for the first page, then page on until the
// parser says the PNR is complete or missing. True while a retrieval runs.
bool CKavloDoc::HandlePnrRetrieval()
{
    auto& collect = colorscreen::ThePnrCollect();
    if (collect.PnrCollectState != colorscreen::kPnrCollectCollecting)
        return false;
    // The reply that gets here first only opens the retrieval: it is not parsed, and "PF" asks for
    // the first page. Parsing begins with the next reply.
    if (collect.PnrCollectFirstPagePending) {
        collect.PnrCollectFirstPagePending = false;
        SendRawText("PF");
        return true;
    }
    std::string page;
    for (int row = 0; row < kRows; ++row) {
        page.append(CurrentSet().text.cells + row * kColumns, kColumns);
        page += '\r';
    }
    m_pnrParser->SetText(std::move(page));
    const int result = m_pnrParser->Parse();
    // Any result other than "more" is stored as the collection state and so ends the collecting.
    // This reply still returns true, so a batch does not advance on it.
    if (result == colorscreen::kPnrPageMore)
        SendRawText("PN");
    else
        collect.PnrCollectState = result;
    return true;
}

// --- screens and undo ---

void CKavloDoc::SetCurrentScreen(int index)
{
    if (index < 0 || index >= kScreenSets || index == m_current)
        return;
    m_current = index;
    // Undo is started once, on the first visit; coming back to a screen finds its earlier undo
    // steps.
    if (!m_undoStarted[static_cast<size_t>(index)])
        InitUndo(index);
    emit changed();
}

std::string CKavloDoc::ScreenLines() const
{
    std::string lines;
    lines.reserve(kRows * (kColumns + 2));
    for (int row = 0; row < kRows; ++row) {
        lines.append(CurrentSet().text.cells + row * kColumns, kColumns);
        lines += "\r\n";
    }
    return lines;
}

void CKavloDoc::SaveViewScreen()
{
    if (!m_savedScreen)
        m_savedScreen = std::make_unique<ScreenSet>();
    *m_savedScreen = CurrentSet();
}

void CKavloDoc::LoadViewScreen()
{
    if (!m_savedScreen)
        return;
    CurrentSet() = *m_savedScreen;
    emit changed();
}

void CKavloDoc::SetPosition(int position)
{
    if (position == m_position)
        return;
    // The undo states move to the keys of the new position. m_position changes only after the
    // loop, because UndoKey must still give the old keys in it.
    for (int screen = 0; screen < kScreenSets; ++screen)
        if (m_undoStarted[static_cast<size_t>(screen)])
            SetNewID(UndoKey(screen), position * kScreenSets + screen);
    m_position = position;
}

void CKavloDoc::InitUndo(int screen)
{
    ScreenSet& set = Set(screen);
    auto attributes = AttributeBytes(set);
    // The attribute bytes are a local copy, so the pointer in these buffers is good only until
    // this method returns.
    RewindTextBuffers state{set.text.cells, attributes.data(), nullptr, 0};
    InitTextData(UndoKey(screen), 0, set.state.cursor / kColumns, set.state.cursor % kColumns, &state);
    m_undoStarted[static_cast<size_t>(screen)] = true;
}

// A key event that changed the screen ends a unit of work.
void CKavloDoc::EndUndoUnit()
{
    ScreenSet& set = CurrentSet();
    auto attributes = AttributeBytes(set);
    RewindTextBuffers screen{set.text.cells, attributes.data(), nullptr, 0};
    InputWork(UndoKey(m_current), 0, set.state.cursor / kColumns, set.state.cursor % kColumns, &screen);
}

void CKavloDoc::ApplyRewindState(bool undo)
{
    RewindTextBuffers out{};
    int position[3] = {0, 0, 0};
    const int key = UndoKey(m_current);
    // A result other than zero means no step was applied, and the screen stays as it is.
    if ((undo ? Undo(key, &out, position) : Redo(key, &out, position)) != 0)
        return;
    ScreenSet& set = CurrentSet();
    if (out.text)
        std::memcpy(set.text.cells, out.text, kCells);
    if (out.attributes)
        for (int i = 0; i < kCells; ++i)
            set.attributes.cells[i] = static_cast<uint8_t>(out.attributes[i]);
    // The cursor is restored only for area 0, the value InitUndo and EndUndoUnit record. The
    // clamps keep a stored row or column inside the screen.
    if ((position[0] & 0xFF) == 0)
        set.state.cursor = std::clamp(position[1], 0, kRows - 1) * kColumns +
                           std::clamp(position[2], 0, kColumns - 1);
    // The returned blocks belong to the caller and go back through the library's own release call,
    // including the extra lines that are not used here.
    FreeRewindBlock(out.text);
    FreeRewindBlock(out.attributes);
    FreeRewindBlock(out.extraLines);
    emit changed();
}

bool CKavloDoc::UndoScreen()
{
    if (!CanUndo(UndoKey(m_current)))
        return false;
    ApplyRewindState(true);
    return true;
}

bool CKavloDoc::RedoScreen()
{
    if (!CanRedo(UndoKey(m_current)))
        return false;
    ApplyRewindState(false);
    return true;
}

// --- the session ---

bool CKavloDoc::IsActiveSession() const { return m_host.IsActiveDocument(*this); }

void CKavloDoc::SetTitle()
{
    std::string title = m_host.GetSessionTitleWord(m_session);
    if (m_host.ShowsTechnicalTitle()) {
        char parameters[64];
        // The session number is decimal and the ids are hexadecimal without padding: session 3
        // with ids 0x51, 0x27 and 0 gives " 3 (RID=51,SID=27,DID=0)".
        std::snprintf(parameters, sizeof parameters, " %d (RID=%x,SID=%x,DID=%x)", m_session,
                      m_rid, m_sid, CurrentSet().state.did);
        title += parameters;
    }
    if (m_runningBatch)
        title += platform::LoadString(kRunningBatchText);
    // The signal goes out only for a real change, so callers may refresh the title freely.
    if (title != m_title) {
        m_title = std::move(title);
        emit titleChanged();
    }
}

void CKavloDoc::LoadSessionSettings()
{
    GetSWorkLog(m_session, &m_newLogInfo);
    // Compares raw bytes, so the log settings have to stay a plain struct; the stored copy is
    // replaced only when something differs.
    if (std::memcmp(&m_newLogInfo, &m_logInfo, sizeof m_logInfo) != 0)
        m_logInfo = m_newLogInfo;
    GetFont_Color(m_session, &m_font);
    GetSessionPrint(m_session, &m_print);
    m_linkColor = m_host.GetFontLinkColor(m_session);
    emit changed();
}
