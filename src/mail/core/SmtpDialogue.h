#pragma once
// One SMTP sending session as a state machine without sockets: fed the connection's events
// and received bytes, it says what to send and when the session ends. The sending window
// owns the socket and the timer and carries these steps out.
//
// The dialogue: the server's 220, EHLO (HELO only after a 5xx to EHLO), STARTTLS when the
// server offers it (then EHLO again inside TLS), AUTH LOGIN when asked for, MAIL FROM,
// RCPT TO for each address, DATA, the message lines, the end of data, QUIT. Optionally
// first through a SOCKS5 proxy (RFC 1928, user/password of RFC 1929).

#include "mail/core/MimeMessage.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct SmtpItem {
    enum Kind { Greeting, Command, HeaderMarker, TextMarker, AttachmentMarker, ClosingMarker, Finish };
    Kind kind = Command;
    std::string text;      // what a command sends
    std::string expected;  // the reply code it needs; empty for markers
};

struct SmtpQueueInputs {
    bool authenticate = false;
    std::string user;
    std::string password;
    std::string mailFrom;
    std::string firstTo;
    std::vector<std::string> cc;
    bool attachmentsAllowed = false;
};

std::vector<SmtpItem> BuildSmtpQueue(const SmtpQueueInputs& inputs);

// Collects received bytes into whole replies: a reply ends with a line whose code is
// followed by a blank (or by nothing); "ddd-" lines continue it.
class SmtpReplyReader {
public:
    static constexpr size_t kMaxPending = 64 * 1024;
    // Adds bytes; false when an unfinished reply grew past kMaxPending.
    bool Feed(std::string_view bytes);
    // The next whole reply (all its lines), if any.
    bool Next(std::string& reply);

private:
    std::string m_buffer;
    std::string m_current;
    std::deque<std::string> m_ready;
};

struct SmtpTarget {
    std::string host;  // the SMTP server, a dotted IPv4 address or a name
    uint16_t port = 0;
};

class SmtpDialogue {
public:
    // What the session does after an event.
    struct Step {
        std::vector<std::string> sends;  // one socket write each, in order
        bool startTls = false;           // begin TLS on the socket now (after the sends)
        bool finished = false;           // the session ended well: shut down, close
        bool failed = false;             // the session failed: close, show `message`
        std::string message;             // GBK
    };

    SmtpDialogue(std::vector<SmtpItem> queue, MimeLines lines, SmtpTarget server, bool viaProxy,
                 std::string proxyUser = {}, std::string proxyPassword = {});

    Step OnConnected();
    Step OnData(std::string_view bytes);
    Step OnTlsEstablished();
    Step OnTlsFailed();
    // Timer 1: one tick every period; more than kMaxTicks without progress ends the session.
    Step OnTick();

    static constexpr int kMaxTicks = 120;
    int Ticks() const { return m_ticks; }
    // Bytes of the message are still leaving: that is progress too, not a silent server.
    void NoteSendProgress() { m_ticks = 0; }
    int ProgressMaximum() const { return m_progressMaximum; }
    int Progress() const { return m_progress; }
    // The last reply (at most 511 bytes).
    const std::string& LastReply() const { return m_lastReply; }
    bool InProxyMode() const { return m_proxyStep != ProxyStep::Done; }
    bool TlsActive() const { return m_tlsActive; }

private:
    enum class ProxyStep { MethodReply, UserPasswordReply, ConnectReply, Done };

    Step ProxyData(std::string_view bytes);
    Step SmtpData(std::string_view bytes);
    void HandleReply(const std::string& reply, Step& step);
    void SendNextItem(Step& step);
    void Fail(Step& step, const std::string& message);
    std::string ConnectRequest(bool& ok) const;
    std::vector<std::string>* MarkerLines(SmtpItem::Kind kind);

    std::deque<SmtpItem> m_queue;
    MimeLines m_lines;
    std::vector<std::string> m_closing;
    SmtpTarget m_server;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    ProxyStep m_proxyStep = ProxyStep::Done;
    std::string m_proxyBuffer;
    SmtpReplyReader m_reader;
    std::string m_lastReply;
    std::string m_expected;   // the code the reply in wait must carry
    bool m_ehloPending = false;
    bool m_tlsActive = false;
    bool m_waitingTls = false;   // STARTTLS sent, its 220 awaited
    bool m_handshaking = false;  // the 220 came: the socket shakes hands
    bool m_ended = false;
    bool m_dataLineStart = true;
    size_t m_lineIndex = 0;  // next line of the marker at the queue's front
    int m_ticks = 0;
    int m_progress = 0;
    int m_progressMaximum = 0;
};

} // namespace mail
