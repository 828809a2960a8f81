// What the host link reports about itself: status letters, the link state, redirects and
// error texts, and the link panes of the status bar.
#include "KavloApp.h"
#include "MainFrame.h"

#include "controls/HyperLink.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/Big5Text.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/SessionCipher.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the link flags, the status panes and the stored server choice in step with what the host
// link reports. A status letter becomes an error text and perhaps a timed retry; a link state
// switches between connected and disconnected; a redirect text chooses another server, stores a
// gateway or is shown as an error. These paths share m_linkUp and m_sessionsOpen, which decide
// whether outgoing frames are sent or wait, and m_linkEnded and m_closedByRequest, which decide
// whether the next connection report keeps the open sessions. Changes of the link are also posted
// to the frame as kMsgLinkStatus.
constexpr uint32_t kStringConnected = 21;
constexpr uint32_t kStringDisconnected = 22;
constexpr uint32_t kStringDefaultServer = 46;
constexpr int kIconEncrypted = 170, kIconDisconnected = 171;
constexpr size_t kMaxServerName = 254;

std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// The text of a type-4 block from byte 3, up to its NUL or the block's end.
std::string BlockText(const uint8_t* block, size_t length)
{
    // Returning here also keeps the unsigned subtraction below from wrapping on a short block.
    if (length <= kHostPacketHeader)
        return {};
    return Field(reinterpret_cast<const char*>(block) + kHostPacketHeader, length - kHostPacketHeader);
}

// The link icon of the status bar: a padlock for an encrypted link, a broken link when down.
QPixmap LinkIcon(int id)
{
    const bool locked = id == kIconEncrypted;
    // The padlock needs the two extra rows, because its body starts at y = 6 and is 8 high, which
    // ends at 14.
    QPixmap picture(12, locked ? 14 : 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (locked) {
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 draws the upper half circle
        // as the shackle.
        painter.drawArc(QRectF(2.5, 1, 7, 8), 0, 180 * 16);
        painter.fillRect(QRectF(1, 6, 10, 8), QColor(0xC8, 0x9A, 0x1E));
    } else {
        painter.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2));
        painter.drawLine(QPointF(2, 2), QPointF(10, 10));
        painter.drawLine(QPointF(10, 2), QPointF(2, 10));
    }
    return picture;
}

// Selects `name` among the record's 30 servers, or writes it into the first empty entry;
// false when it is neither there nor can be added (too long, list full).
bool SelectServer(MUL_KAVLO_INFO& record, const std::string& name)
{
    // The whole list is searched before an empty entry is used. Otherwise a gap ahead of an
    // existing entry would take a second copy of the same name.
    for (int i = 0; i < kServerCount; ++i) {
        const std::string entry = Field(record.ServerName[i], sizeof record.ServerName[i]);
        if (!entry.empty() && entry == name) {
            record.ServerNo = i;
            return true;
        }
    }
    if (name.size() > kMaxServerName)
        return false;
    for (int i = 0; i < kServerCount; ++i) {
        if (record.ServerName[i][0] == '\0') {
            // memcpy brings no NUL, and an entry counts as empty by its first byte alone, so old
            // bytes may follow it. The zero fill removes them and ends the new name.
            std::memset(record.ServerName[i], 0, sizeof record.ServerName[i]);
            std::memcpy(record.ServerName[i], name.data(), name.size());
            record.ServerNo = i;
            return true;
        }
    }
    return false;
}

} // namespace

void CMainFrame::SetLinkIcon(int id)
{
    QLabel* pane = Pane(kPaneLinkIcon);
    if (!pane)
        return;
    pane->setPixmap(LinkIcon(id));
    // A pixmap does not tell which icon it shows, so the id is kept on the label as a property.
    pane->setProperty("iconId", id);
}

// Clears both flags together: with m_linkUp false, the next outgoing frame starts a sign-in
// instead of the pump.
void CMainFrame::MarkDisconnected()
{
    m_linkUp = false;
    m_sessionsOpen = false;
    SetPaneText(3, kPaneLinkText, platform::LoadString(kStringDisconnected));
    SetLinkIcon(kIconDisconnected);
    platform::PostMessage(m_target, kMsgLinkStatus, 1, 0);
}

// Letter '6' is the one that leaves the link up. The others that have a string replace m_errorText
// and end in MarkDisconnected.
void CMainFrame::HandleStatusLetter(const uint8_t* block, size_t length)
{
    // The flag falls before the letter is read, so a packet without a letter or with an unknown
    // one also leaves it false.
    m_linkUp = false;
    if (length <= kHostPacketHeader)
        return;
    const char letter = static_cast<char>(block[kHostPacketHeader]);
    const std::optional<uint32_t> string = signin::StatusLetterString(letter);
    if (!string)
        return;
    if (letter == '6') {
        m_linkUp = true;
    } else {
        m_errorText = platform::LoadString(*string);
        if (letter == '9') {
            // With these two values the next connection report keeps the open sessions if their
            // number has not changed.
            m_closedByRequest = false;
            m_linkEnded = true;
            if (m_automationConnect.flag != 1)
                ShowBusyNotice();
        }
        if (signin::IsRetryLetter(letter))
            m_retryPending = true;
    }
    char code[32];
    // The code is the character value of the letter, so '9' is shown as 57. The cast to unsigned
    // keeps values above 127 from being printed as negative.
    std::snprintf(code, sizeof code, " (Error Code: %d)", static_cast<unsigned char>(letter));
    m_errorText += code;
    if (!m_linkUp)
        MarkDisconnected();
    const std::string server = m_redirect.on ? m_redirect.host : CurrentServerText();
    m_lastLinkMessage = "Server(IP:" + server + ") : " + m_errorText + " " + ProxyDescription();
    AddLogLine(m_lastLinkMessage);
    m_statusDetail = m_lastLinkMessage;
    // No retry is timed while a redirect is in force, since the redirect has already fixed the
    // host.
    if (m_retryPending && CanRetryServer() && !m_redirect.on)
        SetTimer(kTimerRetry, 500);
}

// A zero byte means the link is down, any other value that it is up. Without that byte nothing
// changes.
void CMainFrame::HandleLinkState(const uint8_t* block, size_t length)
{
    if (length <= kHostPacketHeader)
        return;
    CUserAccount* account = CurrentAccount();
    if (block[kHostPacketHeader] == 0) {
        // The pending mark is set again on a lost link, as OnDisconnectCommand does on a requested
        // one.
        SessionEncryption().verificationKeyPending = true;
        SetPaneText(3, kPaneLinkText, platform::LoadString(kStringDisconnected));
        m_linkUp = false;
        m_sessionsOpen = false;
        SetLinkIcon(kIconDisconnected);
        platform::PostMessage(m_target, kMsgLinkStatus, 1, 0);
        return;
    }
    if (m_retryMark && account && !m_serverList.empty()) {
        // The server that answered the retry becomes the user's selected one.
        MUL_KAVLO_INFO& record = account->Records().KavloInfo;
        for (int i = 0; i < kServerCount; ++i) {
            const std::string entry = Field(record.ServerName[i], sizeof record.ServerName[i]);
            if (!entry.empty() && entry == m_serverList.front()) {
                record.ServerNo = i;
                break;
            }
        }
        SetKavloInfo(&record);
        m_retryMark = false;
    }
    SetPaneText(3, kPaneLinkText, platform::LoadString(kStringConnected));
    m_linkUp = true;
    m_sessionsOpen = true;
    const MUL_KAVLO_INFO& terminal = m_app.Settings().mulKavlo;
    // Applies only if both the terminal settings and the account still point at entry 0. The
    // default server is then selected with the plain port and no encryption.
    if (account && terminal.ServerNo == 0 && account->Records().KavloInfo.ServerNo == 0) {
        MUL_KAVLO_INFO& record = account->Records().KavloInfo;
        SelectServer(record, platform::LoadString(kStringDefaultServer));
        record.ServerPort = signin::kPlainPort;
        record.Encrypted = 0;
        SetKavloInfo(&record);
    }
    platform::PostMessage(m_target, kMsgLinkStatus, 1, 1);
    if (terminal.Encrypted)
        SetLinkIcon(kIconEncrypted);
    // QueueOutgoingMessage set this flag when a frame found the link down; the pump can now send
    // that frame.
    if (m_signInStarted)
        StartSendPump(20);
}

// Sorts the text by its code. "10004" anywhere names another server in brackets, a start that
// compares at or above "20000" is a redirect or a notice, and the rest, including an empty text,
// is an error. All three ways end with the link down.
void CMainFrame::HandleRedirectText(const uint8_t* block, size_t length)
{
    std::string text = BlockText(block, length);
    // The gateway layout holds zero-terminated fields of its own: it is read from the block.
    const std::string_view whole =
        length > kHostPacketHeader
            ? std::string_view(reinterpret_cast<const char*>(block) + kHostPacketHeader, length - kHostPacketHeader)
            : std::string_view();
    const size_t open = text.find('[');
    const size_t close = text.find(']');
    // Both brackets must be present and in order: "10004[abc]" gives "abc", while "]abc[" gives an
    // empty target.
    const std::string target =
        open != std::string::npos && close != std::string::npos && close > open ? text.substr(open + 1, close - open - 1)
                                                                                : std::string();
    CUserAccount* account = CurrentAccount();
    if (text.find("10004") != std::string::npos) {
        if (!target.empty() && account) {
            MUL_KAVLO_INFO& record = account->Records().KavloInfo;
            if (SelectServer(record, target)) {
                // The name is put into lower case inside the record, so the exact comparison with
                // the gateway list below sees the same spelling that is stored.
                char* selected = record.ServerName[record.ServerNo];
                for (size_t i = 0; i < sizeof record.ServerName[0] && selected[i]; ++i)
                    selected[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(selected[i])));
            }
            const std::string name = Field(record.ServerName[record.ServerNo], sizeof record.ServerName[0]);
            const auto& gateways = deployment::SecureGateways();
            const bool secure = std::find(gateways.begin(), gateways.end(), name) != gateways.end();
            record.Encrypted = secure ? 1 : 0;
            record.ServerPort = secure ? signin::kSecurePort : signin::kPlainPort;
            SetKavloInfo(&record);
        }
        m_retryPending = true;
        // The target goes second, behind the server now in front: {A, B} becomes {A, T, B}. An
        // empty list takes it as its first entry, which is why the offset is limited by the size.
        if (!target.empty())
            m_serverList.insert(m_serverList.begin() + std::min<size_t>(1, m_serverList.size()), target);
        // A refused retry takes the flag back, so it does not stay pending without a timer.
        if (CanRetryServer())
            SetTimer(kTimerRetry, 1000);
        else
            m_retryPending = false;
        AddLogLine("Redirect to server : " + target);
    } else if (text.compare(0, 5, "20000") >= 0) {
        m_redirect.on = true;
        const std::optional<signin::GatewayRedirect> gateway =
            text.compare(0, 5, "20000") == 0 ? signin::ParseGatewayRedirect(whole) : std::nullopt;
        if (gateway) {
            m_redirect.host = gateway->host;
            m_redirect.port = std::to_string(gateway->port);
            m_redirect.kept = gateway->kept;
            m_redirect.user = gateway->user;
            m_redirect.password = gateway->password;
            m_redirect.message = gateway->message;
            m_retryPending = true;
            if (CanRetryServer())
                SetTimer(kTimerRetry, 500);
            else
                m_retryPending = false;
        } else {
            if (platform::IsTraditionalChineseSystem())
                GbToBig5String(text);
            m_app.ShowMessageBox(text, CKavloApp::kCaption, platform::MB_OK);
        }
    } else {
        // The link counts as ended but not by request, so a later report may keep the open
        // sessions.
        if (text.find("10018") != std::string::npos) {
            m_closedByRequest = false;
            m_linkEnded = true;
        }
        // The replacement has to come before the proxy text is added, as the text would no longer
        // be empty after that.
        if (text.empty())
            text = "Empty Error Message!";
        text += ProxyDescription();
        if (platform::IsTraditionalChineseSystem())
            GbToBig5String(text);
        m_app.ShowMessageBox(text, CKavloApp::kCaption, platform::MB_OK);
        if (text.compare(0, 5, "10011") == 0)
            CHyperLink::OpenLink(std::string(deployment::MakerWebSite()));
        const std::string address = signin::FindShownAddress(text);
        if (!address.empty())
            CHyperLink::OpenLink(address);
    }
    m_linkUp = false;
    m_sessionsOpen = false;
    platform::PostMessage(m_target, kMsgLinkStatus, 1, 0);
}
