/*
 * Attaches to the terminal over D-Bus, types host commands into one of its sessions, and passes
 * receipt requests and replies between desks. AttachTerminal subscribes to application events
 * first; OnStatusChange then reads the session list and AttachSession picks the current session,
 * which SendHostCommand and ReleaseSession work through. SessionCallFailed drops the whole
 * attachment, so CSession pointers held before it are dead afterwards. The receipt link shares
 * none of that state: it runs on the mode copied at construction, and a server matches replies
 * against m_pending.
 */
#include "ConnManager.h"

#include "CombrelMessages.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/qt/TextQt.h"
#include "printlink/WirePrint.h"

#include <QDBusObjectPath>

#include <cstdio>
#include <cstdlib>

using platform::AutomationReply;

namespace {

constexpr int kClearScreenKey = 383;
const char* const kRestartHint = "\r\nPlease restart Combrel.exe";

// Qt D-Bus picks the wire type from the QVariant's type, so the cast to short sends a 16-bit
// argument where a plain int would go out as 32-bit.
QVariant Word(int value)
{
    return QVariant::fromValue<short>(static_cast<short>(value));
}

QString PathOf(const AutomationReply& reply)
{
    return reply.values.isEmpty() ? QString() : reply.values[0].value<QDBusObjectPath>().path();
}

// A reply without values counts as 0, which reads as not connected, an empty session list or an
// unlocked session.
int IntOf(const AutomationReply& reply)
{
    return reply.values.isEmpty() ? 0 : reply.values[0].toInt();
}

void EndProcessNow()
{
    // The terminal is closing: nothing is saved.
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers, so ~CConnManager makes no calls to the closing
    // terminal; it need not flush open streams either, hence the fflush before it.
    std::_Exit(0);
}

} // namespace

CConnManager::CConnManager(QDBusConnection bus, std::function<void()> endProcess)
    : m_client(QString::fromLatin1(kTerminalName), std::move(bus)),
      m_endProcess(endProcess ? std::move(endProcess) : std::function<void()>(EndProcessNow))
{
    LoadSettings();
    // m_linkMode is fixed here, while a later LoadSettings changes only m_runMode, so the role of
    // this desk cannot switch while the link is up.
    m_linkMode = m_runMode;
}

CConnManager::~CConnManager()
{
    DetachTerminal();
}

AutomationReply CConnManager::CallApplication(const char* method, const QVariantList& args)
{
    return m_client.Call(QString::fromLatin1(terminal_link::kApplicationPath),
                         QString::fromLatin1(terminal_link::kApplicationInterface), QString::fromLatin1(method), args);
}

void CConnManager::ReleaseApplication()
{
    m_appEvents.reset();
    m_eventCookie = false;
    m_application = false;
}

// Goes through find or start, connection check, Advise, Connect and user name in that order, and
// lets go of the application at the first failure. m_attached becomes 1 only after the last call
// succeeds.
int CConnManager::AttachTerminal()
{
    const auto failed = [this](const AutomationReply& reply) {
        ReleaseApplication();
        combrel::ShowTextMessage(platform::QStringToGbk(reply.errorText), platform::MB_OK);
        return -3;
    };
    // A running terminal holds its name; otherwise the bus starts it from its service file.
    if (!m_client.IsRunning()) {
        const AutomationReply started = m_client.Activate(kActivationTimeoutMs);
        if (started.IsError()) {
            return failed(started);
        }
    }
    m_application = true;
    const AutomationReply connected = CallApplication("get_Connected");
    if (connected.IsError()) {
        return failed(connected);
    }
    m_appEvents = std::make_unique<CAppEvents>(m_client, m_frame);
    if (IntOf(connected) != 1) {
        m_attached = 0;
        ReleaseApplication();
        return -2;
    }
    if (CallApplication("Advise").IsError()) {
        ReleaseApplication();
        return -1;
    }
    // From here on a failure must also send Unadvise while the application is still held;
    // ReleaseApplication only clears local state.
    m_eventCookie = true;
    const QByteArray filler(kConnectFiller);
    const AutomationReply connect = CallApplication("Connect", {Word(0), filler, filler, filler});
    if (connect.IsError()) {
        CallApplication("Unadvise");
        return failed(connect);
    }
    const AutomationReply user = CallApplication("get_UserName");
    if (user.IsError()) {
        CallApplication("Unadvise");
        return failed(user);
    }
    const QByteArray name = user.values.isEmpty() ? QByteArray() : user.values[0].toByteArray();
    m_userName.assign(name.constData(), static_cast<size_t>(name.size()));
    m_attached = 1;
    return 0;
}

// Sessions are unsubscribed before the application, and m_eventCookie tells whether there is an
// application subscription to cancel. With nothing attached it makes no calls, so it may run again
// after an earlier detach.
void CConnManager::DetachTerminal()
{
    m_attached = 0;
    DetachSessions();
    m_sessionsObject.clear();
    if (m_application) {
        if (m_eventCookie) {
            CallApplication("Unadvise");
        }
        ReleaseApplication();
    }
}

void CConnManager::DetachSessions()
{
    for (const auto& session : m_sessions) {
        session->Unadvise();  // a failure is shown and the loop goes on
    }
    // m_currentSession points into m_sessions without owning anything, so both are cleared
    // together.
    m_sessions.clear();
    m_currentSession = nullptr;
}

// The value 2 in the word sets m_attached, and a missing 4 means closing: 6 goes on to the
// sessions, 4 stops with 0, and 2 or 0 takes the closing branch.
int CConnManager::OnStatusChange(uint32_t word)
{
    m_attached = (word & 2) != 0 ? 1 : 0;
    if ((word & 4) == 0) {
        // The terminal is closing: its sinks go with it, so nothing is asked of it any more.
        m_attached = 0;
        m_sessions.clear();
        m_currentSession = nullptr;
        m_sessionsObject.clear();
        m_appEvents.reset();
        m_eventCookie = false;
        m_application = false;
        m_endProcess();
        return 0;
    }
    if (m_attached != 1) {
        return 0;
    }
    // A stored path shows that the session list was already read, so repeated status events
    // neither list nor subscribe the sessions again.
    if (!m_sessionsObject.isEmpty()) {
        return 1;
    }
    const AutomationReply sessions = CallApplication("get_Sessions");
    if (sessions.IsError()) {
        SessionCallFailed(sessions);
        return 0;
    }
    const QString sessionsPath = PathOf(sessions);
    const QString sessionsInterface = QString::fromLatin1(terminal_link::kSessionsInterface);
    const AutomationReply count = m_client.Call(sessionsPath, sessionsInterface, QStringLiteral("get_Count"));
    if (count.IsError()) {
        SessionCallFailed(count);
        return 0;
    }
    m_sessionsObject = sessionsPath;
    bool subscribed = true;
    for (int i = 0; i < IntOf(count); ++i) {
        auto holder = std::make_unique<CSession>(m_client, m_frame);
        holder->index = i;
        holder->SetIndex();
        const AutomationReply item = m_client.Call(sessionsPath, sessionsInterface, QStringLiteral("get_Item"), {i});
        if (item.IsError()) {
            SessionCallFailed(item);
            return 0;
        }
        holder->session = PathOf(item);
        if (!holder->Advise()) {
            subscribed = false;
            break;
        }
        if (!AttachSession(std::move(holder))) {
            return 0;
        }
    }
    return m_currentSession && subscribed ? 1 : 0;
}

bool CConnManager::AttachSession(std::unique_ptr<CSession> session)
{
    CSession* holder = session.get();
    // The session joins m_sessions before any call, so a failure below unsubscribes it with the
    // others; holder dangles after that and must not be used.
    m_sessions.push_back(std::move(session));
    const QString sessionInterface = QString::fromLatin1(terminal_link::kSessionInterface);
    const AutomationReply address = m_client.Call(holder->session, sessionInterface, QStringLiteral("get_Address1"));
    if (address.IsError()) {
        SessionCallFailed(address);
        return false;
    }
    // A session with another address stays subscribed but is not made current; should two carry
    // this address, the later one wins.
    if (IntOf(address) != terminal_link::kReceiptSessionWord) {
        return true;
    }
    const AutomationReply index = m_client.Call(holder->session, sessionInterface, QStringLiteral("get_Index"));
    if (index.IsError()) {
        SessionCallFailed(index);
        return false;
    }
    m_currentSession = holder;
    m_currentIndex = IntOf(index);
    return true;
}

int CConnManager::SendHostCommand(const std::string& command)
{
    // One command at a time: a second call returns 0 until ReleaseSession or SetBusy clears
    // m_busy.
    if (m_attached != 1 || m_busy != 0 || !m_currentSession) {
        return 0;
    }
    const QString path = m_currentSession->session;
    const QString sessionInterface = QString::fromLatin1(terminal_link::kSessionInterface);
    // The key goes out before the text, and a failure of either returns with m_busy still 0, since
    // no reply is to be waited for.
    const AutomationReply key = m_client.Call(path, sessionInterface, QStringLiteral("SendKey"),
                                              {Word(0), Word(0), 0, Word(0), Word(0), Word(kClearScreenKey)});
    if (key.IsError()) {
        SessionCallFailed(key);
        return 0;
    }
    const AutomationReply text =
        m_client.Call(path, sessionInterface, QStringLiteral("SendText"),
                      {Word(0), Word(0), 0, QByteArray(command.data(), static_cast<qsizetype>(command.size()))});
    if (text.IsError()) {
        SessionCallFailed(text);
        return 0;
    }
    m_busy = 1;
    return 1;
}

void CConnManager::ReleaseSession()
{
    // Cleared before the checks, so a session lost in the meantime does not leave later commands
    // blocked as busy.
    m_busy = 0;
    if (m_attached != 1 || !m_currentSession) {
        return;
    }
    const QString path = m_currentSession->session;
    const QString sessionInterface = QString::fromLatin1(terminal_link::kSessionInterface);
    const AutomationReply lock = m_client.Call(path, sessionInterface, QStringLiteral("get_LockState"));
    if (lock.IsError()) {
        SessionCallFailed(lock);
        return;
    }
    if (IntOf(lock) != 0) {
        const AutomationReply unlock = m_client.Call(path, sessionInterface, QStringLiteral("Unlock"));
        if (unlock.IsError()) {
            SessionCallFailed(unlock);
        }
    }
}

void CConnManager::SessionCallFailed(const AutomationReply& reply)
{
    combrel::ShowTextMessage(platform::QStringToGbk(reply.errorText) + kRestartHint, platform::MB_OK);
    DetachTerminal();
}

// --- the receipt link between desktops ---

void CConnManager::LoadSettings()
{
    combrel::ReceiptSettings settings;
    settings.Load(combrel::ItineraryIniPath());
    m_runMode = settings.runMode;
    m_serverAddress = settings.serverIp;
    m_serverPort = settings.serverPort;
}

void CConnManager::StartPrintLink()
{
    if (m_linkStarted) {
        return;
    }
    // Set before the mode is looked at, so WX_Init is called at most once per object, whatever its
    // outcome.
    m_linkStarted = true;
    const int port = std::atoi(m_serverPort.c_str());
    if (m_linkMode == kReceiptClient) {
        WX_Init(m_serverAddress.c_str(), port);
    } else if (m_linkMode == kReceiptServer) {
        WX_Init("", port);
    }
}

bool CConnManager::IsReceiptRequest(const std::string& text)
{
    // Without a comma, find returns npos and substr takes the whole text as the ticket number.
    // Only the first comma splits: in "1234567890123,10,5" the text handed to IsFare is "10,5".
    const size_t comma = text.find(',');
    const std::string ticket = text.substr(0, comma);
    if (!CItinProcess::IsTicketNumber(ticket)) {
        return false;
    }
    return comma == std::string::npos || CItinProcess::IsFare(text.substr(comma + 1));
}

namespace {

CWXMsg LinkMessage(uint8_t valid, int slot, int kind, const std::string& text)
{
    CWXMsg msg;
    msg.m_bValid = valid;
    msg.m_nSlot = slot;
    msg.m_nKind = kind;
    msg.m_payload.assign(text.begin(), text.end());
    return msg;
}

} // namespace

int CConnManager::SendToServer(const std::string& request)
{
    if (m_linkMode != kReceiptClient) {
        return 0;
    }
    CWXMsg msg = LinkMessage(0, kWXServerLink, kRequestKind, request);
    return WX_SendToServer(&msg) == 0 ? 1 : 0;
}

int CConnManager::SendToClient(int slot, const std::string& text)
{
    CWXMsg msg = LinkMessage(1, slot, kReplyKind, text);
    return WX_SendToClient(&msg) == 0 ? 1 : 0;
}

namespace {

// The slot named after the first "|", or -1 when the entry has none past its first character.
int PendingSlot(const std::string& entry)
{
    const size_t bar = entry.find('|');
    if (bar == std::string::npos || bar == 0) {
        return -1;
    }
    // An entry "1234567890123|3" has its bar at position 13, so atoi reads from 14 and gives 3.
    return std::atoi(entry.c_str() + bar + 1);
}

} // namespace

bool CConnManager::AddPending(const std::string& entry)
{
    if (m_pending.size() >= kPendingLimit) {
        return false;
    }
    const int slot = PendingSlot(entry);
    // The desk that asked, told apart from one that takes its slot after it has gone.
    m_pending.push_back({entry, slot >= 0 ? WX_GetClientSerial(slot) : 0});
    return true;
}

// Entries are tried oldest first, and the first one containing the key takes the reply; an empty
// key is refused because find would match it in every entry.
int CConnManager::ReplyToClient(const std::string& reply, const std::string& key)
{
    if (key.empty()) {
        return 0;
    }
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        const int slot = PendingSlot(it->entry);
        if (slot < 0 || it->entry.find(key) == std::string::npos) {
            continue;
        }
        // The serial is copied because erase destroys the entry that holds it. The entry goes
        // before the send, so a request is answered at most once, even when the send fails.
        const uint32_t serial = it->serial;
        m_pending.erase(it);
        if (WX_GetClientSerial(slot) != serial) {
            return 0; // the asking desk has gone: its slot may serve another desk now
        }
        return SendToClient(slot, reply);
    }
    return 0;
}

void CConnManager::RefuseRequest(int slot, const std::string& document)
{
    SendToClient(slot, document);
}

void CConnManager::ClearPending()
{
    m_pending.clear();
}

std::vector<std::string> CConnManager::Pending() const
{
    std::vector<std::string> entries;
    for (const PendingRequest& request : m_pending) {
        entries.push_back(request.entry);
    }
    return entries;
}
