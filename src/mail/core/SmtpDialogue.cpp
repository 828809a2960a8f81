#include "mail/core/SmtpDialogue.h"

#include "mail/core/Base64Codec.h"
#include "mail/core/MailTexts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace mail {

namespace {

std::string Replace(std::string text, const std::string& placeholder, const std::string& value)
{
    if (size_t at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::string RcptLine(const std::string& address)
{
    return Replace("RCPT TO: <<_rcpt_>>\r\n", "<_rcpt_>", address);
}

std::string UpperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// An EHLO reply lists its extensions one a line after the code: "250-STARTTLS".
bool OffersStartTls(const std::string& reply)
{
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find("\r\n", start);
        std::string line = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() >= 4 && UpperCase(line.substr(4)).starts_with("STARTTLS")) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return false;
}

// A line of the message that starts with "." gets a second one, so it cannot end the data.
std::string DotStuff(const std::string& item, bool& lineStart)
{
    std::string out;
    out.reserve(item.size() + 1);
    for (char c : item) {
        if (lineStart && c == '.') {
            out += '.';
        }
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

} // namespace

std::vector<SmtpItem> BuildSmtpQueue(const SmtpQueueInputs& in)
{
    std::vector<SmtpItem> q;
    q.push_back({SmtpItem::Greeting, {}, "220"});
    q.push_back({SmtpItem::Command, "EHLO localhost\r\n", "250"});
    if (in.authenticate) {
        q.push_back({SmtpItem::Command, "AUTH LOGIN\r\n", "334"});
        q.push_back({SmtpItem::Command, Base64Of(in.user) + "\r\n", "334"});
        q.push_back({SmtpItem::Command, Base64Of(in.password) + "\r\n", "235"});
    }
    q.push_back({SmtpItem::Command, Replace("MAIL FROM: <<_mailfrom_>>\r\n", "<_mailfrom_>", in.mailFrom), "250"});
    q.push_back({SmtpItem::Command, RcptLine(in.firstTo), "250"});
    for (const std::string& cc : in.cc) {
        q.push_back({SmtpItem::Command, RcptLine(cc), "250"});
    }
    q.push_back({SmtpItem::Command, "DATA\r\n", "354"});
    q.push_back({SmtpItem::HeaderMarker, {}, {}});
    q.push_back({SmtpItem::TextMarker, {}, {}});
    if (in.attachmentsAllowed) {
        q.push_back({SmtpItem::AttachmentMarker, {}, {}});
    }
    q.push_back({SmtpItem::ClosingMarker, {}, {}});
    q.push_back({SmtpItem::Command, " \r\n.\r\n", "250"});
    q.push_back({SmtpItem::Command, "QUIT\r\n", "221"});
    q.push_back({SmtpItem::Finish, {}, {}});
    return q;
}

bool SmtpReplyReader::Feed(std::string_view bytes)
{
    m_buffer.append(bytes);
    size_t start = 0;
    for (size_t end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n', start)) {
        std::string line = m_buffer.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_current += line + "\r\n";
        if (line.size() < 4 || line[3] != '-') {
            m_ready.push_back(std::move(m_current));
            m_current.clear();
        }
        start = end + 1;
    }
    m_buffer.erase(0, start);
    return m_buffer.size() + m_current.size() <= kMaxPending;
}

bool SmtpReplyReader::Next(std::string& reply)
{
    if (m_ready.empty()) {
        return false;
    }
    reply = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

SmtpDialogue::SmtpDialogue(std::vector<SmtpItem> queue, MimeLines lines, SmtpTarget server, bool viaProxy,
                           std::string proxyUser, std::string proxyPassword)
    : m_queue(queue.begin(), queue.end()),
      m_lines(std::move(lines)),
      m_server(std::move(server)),
      m_proxyUser(std::move(proxyUser)),
      m_proxyPassword(std::move(proxyPassword)),
      m_proxyStep(viaProxy ? ProxyStep::MethodReply : ProxyStep::Done)
{
    m_closing = {m_lines.closing};
    m_progressMaximum = static_cast<int>(m_queue.size() + m_lines.header.size() + m_lines.text.size() +
                                         m_lines.attachments.size());
    // Nothing is sent for the greeting: its code is the first one awaited.
    if (!m_queue.empty() && m_queue.front().kind == SmtpItem::Greeting) {
        m_expected = m_queue.front().expected;
        m_queue.pop_front();
    }
}

SmtpDialogue::Step SmtpDialogue::OnConnected()
{
    Step step;
    if (m_proxyStep == ProxyStep::MethodReply && !m_ended) {
        // Version 5, two methods: none, user/password.
        step.sends.push_back(std::string("\x05\x02\x00\x02", 4));
    }
    return step;
}

SmtpDialogue::Step SmtpDialogue::OnData(std::string_view bytes)
{
    if (m_ended) {
        return {};
    }
    return m_proxyStep == ProxyStep::Done ? SmtpData(bytes) : ProxyData(bytes);
}

std::string SmtpDialogue::ConnectRequest(bool& ok) const
{
    std::string request("\x05\x01\x00", 3);
    in_addr ipv4{};
    if (inet_pton(AF_INET, m_server.host.c_str(), &ipv4) == 1) {
        request += '\x01';
        request.append(reinterpret_cast<const char*>(&ipv4), 4);
    } else {
        ok = !m_server.host.empty() && m_server.host.size() <= 255;
        request += '\x03';
        request += static_cast<char>(m_server.host.size());
        request += m_server.host;
    }
    request += static_cast<char>(m_server.port >> 8);
    request += static_cast<char>(m_server.port & 0xFF);
    return request;
}

SmtpDialogue::Step SmtpDialogue::ProxyData(std::string_view bytes)
{
    Step step;
    m_proxyBuffer.append(bytes);
    auto byte = [&](size_t i) { return static_cast<unsigned char>(m_proxyBuffer[i]); };
    auto sendConnect = [&] {
        bool ok = true;
        std::string request = ConnectRequest(ok);
        if (!ok) {
            Fail(step, MailText(kTextProxyConnectFailed));
            return;
        }
        step.sends.push_back(request);
        m_proxyStep = ProxyStep::ConnectReply;
    };
    while (!m_ended && m_proxyStep != ProxyStep::Done) {
        if (m_proxyStep == ProxyStep::MethodReply) {
            if (m_proxyBuffer.size() < 2) {
                break;
            }
            unsigned char version = byte(0), method = byte(1);
            m_proxyBuffer.erase(0, 2);
            if (version != 5) {
                Fail(step, MailText(kTextProxyError));
            } else if (method == 0) {
                sendConnect();
            } else if (method == 2) {
                if (m_proxyUser.size() > 255 || m_proxyPassword.size() > 255) {
                    Fail(step, MailText(kTextProxyConnectFailed));
                    break;
                }
                std::string auth(1, '\x01');
                auth += static_cast<char>(m_proxyUser.size());
                auth += m_proxyUser;
                auth += static_cast<char>(m_proxyPassword.size());
                auth += m_proxyPassword;
                step.sends.push_back(auth);
                m_proxyStep = ProxyStep::UserPasswordReply;
            } else {
                Fail(step, MailText(kTextProxyReplyError));
            }
        } else if (m_proxyStep == ProxyStep::UserPasswordReply) {
            if (m_proxyBuffer.size() < 2) {
                break;
            }
            bool accepted = byte(0) == 1 && byte(1) == 0;
            m_proxyBuffer.erase(0, 2);
            if (accepted) {
                sendConnect();
            } else {
                Fail(step, MailText(kTextProxyConnectFailed));
            }
        } else {
            if (m_proxyBuffer.size() >= 2 && (byte(0) != 5 || byte(1) != 0)) {
                Fail(step, MailText(kTextProxyConnectFailed));
                break;
            }
            if (m_proxyBuffer.size() < 5) {
                break;
            }
            // The reply holds the bound address: exactly that much is the proxy's, the rest
            // is already the server's greeting.
            size_t length = 0;
            switch (byte(3)) {
            case 1: length = 10; break;
            case 3: length = 7 + byte(4); break;
            case 4: length = 22; break;
            default: Fail(step, MailText(kTextProxyConnectFailed)); break;
            }
            if (m_ended || m_proxyBuffer.size() < length) {
                break;
            }
            std::string rest = m_proxyBuffer.substr(length);
            m_proxyBuffer.clear();
            m_proxyStep = ProxyStep::Done;
            if (!rest.empty()) {
                Step smtp = SmtpData(rest);
                step.sends.insert(step.sends.end(), smtp.sends.begin(), smtp.sends.end());
                step.startTls = smtp.startTls;
                step.finished = smtp.finished;
                step.failed = step.failed || smtp.failed;
                if (smtp.failed) {
                    step.message = smtp.message;
                }
            }
        }
    }
    return step;
}

SmtpDialogue::Step SmtpDialogue::SmtpData(std::string_view bytes)
{
    Step step;
    if (m_handshaking) {
        // Nothing the server sends between its "220" to STARTTLS and the handshake counts.
        return step;
    }
    if (!m_reader.Feed(bytes)) {
        Fail(step, MailText(kTextUnknownError));
        return step;
    }
    std::string reply;
    while (!m_ended && !step.startTls && m_reader.Next(reply)) {
        HandleReply(reply, step);
    }
    return step;
}

void SmtpDialogue::HandleReply(const std::string& reply, Step& step)
{
    m_lastReply = reply.substr(0, 511);
    const std::string code = reply.substr(0, 3);
    if (m_expected.empty()) {
        // Nothing was asked: only a refusal counts.
        if (!code.empty() && code[0] >= '4') {
            Fail(step, ReplyCodeMessage(std::atoi(code.c_str())));
        }
        return;
    }
    if (m_waitingTls) {
        if (code == "220") {
            m_waitingTls = false;
            m_handshaking = true;
            m_expected.clear();
            m_ticks = 0;
            step.startTls = true;
            m_reader = SmtpReplyReader();
        } else {
            Fail(step, ReplyCodeMessage(std::atoi(code.c_str())));
        }
        return;
    }
    if (m_ehloPending) {
        m_ehloPending = false;
        if (!code.empty() && code[0] == '5') {
            m_ticks = 0;
            step.sends.push_back("HELO localhost\r\n");
            return;
        }
        if (code == "250" && !m_tlsActive && OffersStartTls(reply)) {
            m_ticks = 0;
            m_waitingTls = true;
            step.sends.push_back("STARTTLS\r\n");
            return;
        }
    }
    if (code != m_expected) {
        Fail(step, ReplyCodeMessage(std::atoi(code.c_str())));
        return;
    }
    m_ticks = 0;
    m_expected.clear();
    SendNextItem(step);
}

SmtpDialogue::Step SmtpDialogue::OnTlsEstablished()
{
    Step step;
    if (m_ended) {
        return step;
    }
    m_handshaking = false;
    m_tlsActive = true;
    m_ticks = 0;
    m_expected = "250";
    m_ehloPending = true;
    step.sends.push_back("EHLO localhost\r\n");
    return step;
}

SmtpDialogue::Step SmtpDialogue::OnTlsFailed()
{
    Step step;
    if (!m_ended) {
        Fail(step, MailText(kTextTlsFailed));
    }
    return step;
}

SmtpDialogue::Step SmtpDialogue::OnTick()
{
    Step step;
    if (m_ended) {
        return step;
    }
    if (++m_ticks > kMaxTicks) {
        Fail(step, MailText(kTextTimedOut));
    }
    return step;
}

std::vector<std::string>* SmtpDialogue::MarkerLines(SmtpItem::Kind kind)
{
    switch (kind) {
    case SmtpItem::HeaderMarker: return &m_lines.header;
    case SmtpItem::TextMarker: return &m_lines.text;
    case SmtpItem::AttachmentMarker: return &m_lines.attachments;
    case SmtpItem::ClosingMarker: return &m_closing;
    default: return nullptr;
    }
}

void SmtpDialogue::SendNextItem(Step& step)
{
    while (!m_ended) {
        ++m_progress;
        m_ticks = 0;
        if (m_queue.empty()) {
            step.finished = m_ended = true;
            return;
        }
        SmtpItem& item = m_queue.front();
        if (std::vector<std::string>* lines = MarkerLines(item.kind)) {
            if (m_lineIndex >= lines->size()) {
                m_queue.pop_front();
                m_lineIndex = 0;
            } else {
                step.sends.push_back(DotStuff((*lines)[m_lineIndex++], m_dataLineStart));
            }
            continue;
        }
        if (item.kind == SmtpItem::Finish) {
            step.finished = m_ended = true;
            return;
        }
        SmtpItem command = std::move(item);
        m_queue.pop_front();
        step.sends.push_back(command.text);
        m_ehloPending = command.text.starts_with("EHLO");
        m_expected = command.expected;
        if (!m_expected.empty()) {
            return;
        }
    }
}

void SmtpDialogue::Fail(Step& step, const std::string& message)
{
    m_ended = true;
    m_lines = MimeLines();
    m_closing.clear();
    step.failed = true;
    step.message = message;
}

} // namespace mail
