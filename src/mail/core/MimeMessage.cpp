#include "mail/core/MimeMessage.h"

#include "mail/core/Base64Codec.h"
#include "mail/core/MailTexts.h"

#include <fstream>
#include <sys/stat.h>

namespace mail {

namespace {

std::string Boundary(const std::string& guid)
{
    return "=====000_nolk_" + guid + "_=====";
}

// A header value may not start a header of its own.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// The path as a quoted-string parameter value: no line breaks, '"' and '\' escaped.
std::string QuotedParameter(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string JoinAddresses(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& address : list) {
        out += (out.empty() ? "" : ", ") + address;
    }
    return out;
}

} // namespace

std::vector<std::string> Base64Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    Base64Codec codec;
    for (size_t at = 0; at < bytes.size(); at += 57) {
        size_t n = std::min<size_t>(57, bytes.size() - at);
        codec.Encode(bytes.data() + at, n);
        lines.push_back(std::string(codec.Output()) + "\r\n");
    }
    if (lines.empty()) {
        lines.push_back("\r\n");
    }
    return lines;
}

void BuildAttachmentPart(const std::string& path, const std::string& guid, std::vector<std::string>& lines,
                         const MailNotify& notify)
{
    auto done = [&] { lines.push_back("\r\n"); };
    if (lines.size() > kMaxAttachmentItems) {
        done();
        return;
    }
    std::ifstream file(path, std::ios::binary);
    struct stat st {};
    if (!file || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        notify(MailText(kTextOpenFile) + path + MailText(kTextOpenFileError));
        done();
        return;
    }
    if (st.st_size > kMaxAttachmentBytes) {
        notify(MailText(kTextAttachment) + path + MailText(kTextAttachmentTooLarge));
        done();
        return;
    }
    std::string content(static_cast<size_t>(st.st_size), '\0');
    file.read(content.data(), st.st_size);
    content.resize(static_cast<size_t>(file.gcount()));
    const std::string name = QuotedParameter(path);
    lines.push_back("--" + Boundary(guid) + "\r\n");
    lines.push_back("Content-Type: application/octet-stream;\r\n");
    lines.push_back("      name=\"" + name + "\"\r\n");
    lines.push_back("Content-Transfer-Encoding: base64\r\n");
    lines.push_back("Content-Disposition: attachment;\r\n");
    lines.push_back("      filename=\"" + name + "\"\r\n\r\n");
    for (std::string& line : Base64Lines(content)) {
        lines.push_back(std::move(line));
    }
    done();
}

MimeLines BuildMimeMessage(const MimeInputs& in, const MailNotify& notify)
{
    MimeLines m;
    const std::string boundary = Boundary(in.guid);
    m.header = {
        "From: " + OneLine(in.from) + "\r\n",
        "To: " + OneLine(in.to) + "\r\n",
        "CC: " + OneLine(JoinAddresses(in.cc)) + "\r\n",
        "Subject: " + OneLine(in.subject) + "\r\n",
        "X-Mailer: NolkMaile Component 1.0\r\n",
        "Mime-Version: 1.0\r\n",
        "Content-Type: multipart/mixed;\r\n",
        "    boundary=\"" + boundary + "\"\r\n\r\n",
        "\tThis is a multi-part message in MIME format.\r\n",
        "\r\n",
    };
    m.text = {
        "--" + boundary + "\r\n",
        "Content-Type: text/plain;\r\n",
        "\t      charset=\"GB2312\"\r\n",
        "Content-Transfer-Encoding: base64\r\n\r\n",
    };
    for (std::string& line : Base64Lines(in.body)) {
        m.text.push_back(std::move(line));
    }
    m.text.push_back("\r\n");
    if (in.attachmentsAllowed) {
        for (const std::string& path : in.attachments) {
            BuildAttachmentPart(path, in.guid, m.attachments, notify);
        }
    }
    m.closing = "\r\n--" + boundary + "--\r\n\r\n";
    return m;
}

} // namespace mail
