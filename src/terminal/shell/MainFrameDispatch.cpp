// Host control packets on the UI thread: the dispatcher, the session table of the
// connection report, host data into the session documents and the host's log texts.
#include "KavloApp.h"
#include "MainFrame.h"

#include "controls/MyBar.h"

#include "platform/MessageBox.h"
#include "platform/browser/BrowserView.h"
#include "platform/Resources.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/QxWebService.h"

#include "platform/qt/TextQt.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/session/ChildFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Turns one host packet into terminal state: byte 2 picks a handler, which works on the bytes
// behind the header. A connection report marks the link up, stores the session table, rebuilds or
// keeps the session documents and releases what waited for the link, such as queued frames and
// automation locks. Host data is matched by two id bytes against the slots of the open session
// documents and queued in the first one that fits. Log texts and the reasons for dropped packets
// go to the connection log through AddLogLine.
constexpr uint32_t kUnknownPacket = 61448;
constexpr uint32_t kNoSuchSession = 41508;
constexpr uint32_t kNewsLanguage = 47;
constexpr uint32_t kFrameTitle = 0xE000;
constexpr size_t kMaxSessionTable = 1024;
constexpr size_t kEntrySize = 5;
constexpr size_t kHostDataHead = 10;

// The values are compared with byte 2 of a packet. 7 and 9 have no entry here, so they reach the
// dispatcher's default branch and its message box.
enum PacketType : uint8_t {
    kConnectionReport = 0,
    kHostData = 1,
    kStatusLetter = 2,
    kLinkState = 3,
    kRedirect = 4,
    kLogText = 5,
    kServerText = 6,
    kVersionChallenge = 8,
    kVerificationCode = 10,
};

// Replaces the first occurrence only; a text without `from` comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// strnlen stops at the capacity, so a field filled to its last byte without a NUL is still read
// within its array.
std::string BoundedText(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }
} // namespace

void CMainFrame::DispatchHostPacket(const uint8_t* packet, size_t length)
{
    m_packetThread = std::this_thread::get_id();
    // A non-empty answer is the reason for refusing the packet. The test has to stay ahead of the
    // switch, because packet[2] and the handlers rely on the length it has accepted.
    const std::string fault = CheckHostPacket(packet, length);
    if (!fault.empty()) {
        AddLogLine(fault);
        return;
    }
    switch (packet[2]) {
    case kConnectionReport:
        HandleConnectionReport(packet, length);
        return;
    case kHostData:
        DeliverHostData(packet, length);
        return;
    case kLogText:
        HandleLogText(packet, length);
        return;
    case kStatusLetter:
        HandleStatusLetter(packet, length);
        return;
    case kLinkState:
        HandleLinkState(packet, length);
        return;
    case kRedirect:
        HandleRedirectText(packet, length);
        return;
    case kVersionChallenge:
        HandleVersionChallenge(packet, length);
        return;
    case kVerificationCode:
        HandleVerificationPacket(packet, length);
        return;
    case kServerText:
        HandleServerText(packet, length);
        return;
    default:
        m_app.ShowMessageBoxId(kUnknownPacket, platform::MB_OK);
    }
}

// The order is the rule: a redirect in force wins, then a non-empty address text of the
// application, then the selected entry of the stored server list.
std::string CMainFrame::CurrentServerText() const
{
    if (m_redirect.on)
        return m_redirect.host;
    if (!m_app.ServerAddressText().empty())
        return m_app.ServerAddressText();
    const MUL_KAVLO_INFO& info = m_app.Settings().mulKavlo;
    // The stored number is used as an array index, so a value outside 0 to kServerCount - 1 falls
    // back to entry 0.
    const int index = info.ServerNo >= 0 && info.ServerNo < kServerCount ? info.ServerNo : 0;
    return BoundedText(info.ServerName[index], sizeof info.ServerName[index]);
}

// Fills the placeholders of a template one after the other. Type 1 with port 8080 and proxy name
// "gate" gives "(HTTP PROXY : gate:8080)".
std::string CMainFrame::ProxyDescription() const
{
    const AppSettings& settings = m_app.Settings();
    if (settings.mulKavlo.UseProxy != 1)
        return " (Direct)";
    std::string text = "(<text> : <IP>:<PORT>)";
    switch (settings.proxy.Type) {
    case 0:
        text = Replace(Replace(text, "<text>", "SOCKET5 PROXY"), "<PORT>",
                       std::to_string(static_cast<uint32_t>(settings.proxy.ServerPort[0])));
        break;
    case 1:
        text = Replace(Replace(text, "<text>", "HTTP PROXY"), "<PORT>",
                       std::to_string(static_cast<uint32_t>(settings.proxy.ServerPort[1])));
        break;
    default:
        text = Replace(text, "<text>", "additive PROXY");
    }
    // The name goes in last, so nothing in it can be taken for one of the other placeholders.
    return Replace(text, "<IP>", BoundedText(settings.proxy.ProxyName, sizeof settings.proxy.ProxyName));
}

// Closes what belongs to the old session list and marks all slots unused. It has to run before
// ApplySessionList, since afterwards it would close the new documents and clear their marks too.
void CMainFrame::TearDownSessions()
{
    // Web panels lose their session cookies.
    platform::EndBrowserSession();
    m_app.SetBrowserSessionEnded(true);
    SessionTemplate().CloseAll();
    DestroyRefundDialogs();
    CloseSessionPanels();
    // The log window stays.
    CloseTdeDocuments();
    for (int i = 0; i < SessionSlotTable::kSlotCount; ++i)
        m_app.SessionSlots().Slot(i).used = 0;
}

// Handles the table of 5-byte session entries that announces a usable link. On a first link the
// sessions are built anew; after an ended link they are kept if the table still fits them.
void CMainFrame::HandleConnectionReport(const uint8_t* packet, size_t length)
{
    // The subtraction is unsigned and would wrap for a packet shorter than its header, so it
    // depends on the dispatcher's check.
    const size_t payload = length - kHostPacketHeader;
    // Entries past the 32 slots and bytes past the table store are not applied.
    const size_t kept = std::min(payload, kMaxSessionTable);
    // Only whole entries count: 12 bytes give 12 / 5 = 2 and the last two bytes add none. With 200
    // bytes there are 40 entries, count stops at 32 and the test below logs the difference.
    const int count = static_cast<int>(std::min<size_t>(kept / kEntrySize, SessionSlotTable::kSlotCount));
    if (payload != kept || static_cast<size_t>(count) != payload / kEntrySize)
        AddLogLine("Session table of " + std::to_string(payload / kEntrySize) + " entries: only the first " +
                   std::to_string(count) + " are used");

    const std::string proxy = ProxyDescription();
    AddLogLine("Server(IP:" + CurrentServerText() + ") :  OK" + proxy);
    const std::string titleServer = m_serverList.empty() ? CurrentServerText() : m_serverList.front();
    setWindowTitle(platform::GbkToQString(platform::LoadString(kFrameTitle) + " -" + titleServer + proxy));

    m_linkUp = true;
    m_sessionsOpen = true;
    m_sessionTable.assign(reinterpret_cast<const char*>(packet) + kHostPacketHeader, kept);
    // Points into m_sessionTable, not into the packet, so the table must not be reassigned before
    // ApplySessionList has run.
    const auto* entries = reinterpret_cast<const uint8_t*>(m_sessionTable.data());
    if (!m_linkEnded) {
        TearDownSessions();
        m_sessionCount = count;
        m_app.SetSessionCount(count);
        m_app.ApplySessionList(count, entries, false);
    } else {
        // Open sessions survive a reconnect only if the user did not ask for the disconnect and
        // the number of sessions is the same. A change from 4 to 5, for example, rebuilds them
        // all.
        if (m_closedByRequest || count != m_app.SessionCount()) {
            m_app.SetSessionCount(count);
            TearDownSessions();
            m_closedByRequest = false;
            m_sessionCount = count;
            m_app.ApplySessionList(count, entries, false);
        }
        for (CKavloDoc* doc : SessionTemplate().Documents()) {
            if (m_app.SessionSlots().Slot(doc->SessionNumber()).active) {
                if (CChildFrame* frame = SessionTemplate().Frame(doc))
                    frame->raise();
                break;
            }
        }
        // Two toggles leave m_showLogWindow false as before: the first opens the window, the
        // second closes it again.
        if (!m_showLogWindow) {
            OnShowLogWindow();
            OnShowLogWindow();
        }
    }
    // A connection report ends every automation client's wait.
    for (CKavloDoc* doc : SessionTemplate().Documents())
        doc->SetAutomationLock(false);
    if (m_app.IsApplicationHeld()) {
        m_automation->AddOpenSessions();
        platform::PostMessage(m_target, kMsgGrantedSessions, 0, 0);
    }
    // Work logs write a user banner before their next line.
    m_app.SetBannerPending(true);
    for (CKavloDoc* doc : SessionTemplate().Documents())
        doc->SetBannerPending(true);
    RebuildBatchMenu();
    StartUserSwitchTimer();
    MarkUserSignedIn(m_currentUserIndex);
    ReloadSessionTexts();
    m_skipNextTabReset = false;
    m_tabResetPending = true;
    QxFunctionSwitches::Set({1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1});
    if (m_functionBar)
        m_functionBar->SelectDefaultTab();
    RestoreViewHistories();
    // The back-office login's page closes (its document tells the login as it goes).
    if (CLoginMidBack* login = CLoginMidBack::GetInstance(); login && login->GetHtmlDoc())
        login->GetHtmlDoc()->OnCloseDocument();
    if (m_app.NewsSwitch()) {
        m_newsPending = false;
        platform::PostMessage(m_target, kMsgQueryNews,
                              static_cast<platform::WParam>(std::atoi(platform::LoadString(kNewsLanguage).c_str())), 0);
    }
    // Frames that waited for the link leave now.
    if (!m_sendQueue.empty())
        StartSendPump(20);
}

// Reads the rid from byte 7, the sid from byte 8 and the did from byte 9; the data begins at byte
// 10. A packet of exactly 10 bytes is valid and queues an empty block.
void CMainFrame::DeliverHostData(const uint8_t* packet, size_t length)
{
    if (length < kHostDataHead) {
        AddLogLine("Host data packet of " + std::to_string(length) + " bytes dropped: shorter than its header");
        return;
    }
    // The raw record starts at byte 9 and so includes the did. It is written before the search, so
    // data that finds no session is recorded as well.
    if (m_rawData)
        WriteRawData(packet + 9, length - 9);
    const uint8_t rid = packet[7];
    const uint8_t sid = packet[8];
    for (CKavloDoc* doc : SessionTemplate().Documents()) {
        const int number = doc->SessionNumber();
        // The number indexes the slot table, so documents without a valid slot are passed over.
        if (number < 0 || number >= SessionSlotTable::kSlotCount)
            continue;
        const SessionSlot& slot = m_app.SessionSlots().Slot(number);
        // Both ids must agree. The first matching document takes the block and ends the search.
        if (slot.sid != sid || slot.rid != rid)
            continue;
        RcvData block;
        block.data.assign(reinterpret_cast<const char*>(packet) + kHostDataHead, length - kHostDataHead);
        block.length = static_cast<uint32_t>(block.data.size());
        block.headerA = packet[3];
        block.headerB = packet[4];
        block.rid = rid;
        block.sid = sid;
        block.did = packet[9];
        doc->QueueReceived(std::move(block));
        return;
    }
    // While a link request is outstanding, data without a session is dropped silently; otherwise
    // the log names both ids in hexadecimal.
    if (!m_linkRequested) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " RID[%x] SID[%x]", rid, sid);
        AddLogLine(platform::LoadString(kNoSuchSession) + suffix);
    }
}

void CMainFrame::HandleLogText(const uint8_t* packet, size_t length)
{
    const char* text = reinterpret_cast<const char*>(packet) + kHostPacketHeader;
    const size_t room = length - kHostPacketHeader;
    const size_t size = strnlen(text, room);
    // strnlen returns the room itself when it meets no NUL, so equality means an unterminated
    // text. An empty payload ends here too, but without a log line.
    if (size == room) {
        if (room > 0)
            AddLogLine("Host log text of " + std::to_string(room) + " bytes dropped: no end mark");
        return;
    }
    if (size > 0)
        AddLogLine(std::string(text, size));
}
