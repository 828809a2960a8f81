/*
 * Turns the document in hand into one UTF-8 page, archives it and offers it for mailing, and
 * separately appends entries to an XML print log. SaveDocument drives the first path: it reads the
 * receipt page or has TransformToHtml build one, WriteTempHtml stores it, and SaveAsWebArchive
 * archives that stored file, calling SendByMapi if mailing is on. The page passes between these
 * steps through the temp file, so it must be written before it is archived. The constructor opens
 * the log, and WriteLog extends it in place by overwriting its closing tag.
 */
#include "ExtendedUse.h"
#include "CombrelMessages.h"
#include "ItineraryView.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/SystemMail.h"
#include "platform/Text.h"
#include "platform/XmlDocument.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"

#include <QFileDialog>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kLogTail = "</Logs>";
constexpr long kLogTailSize = 7;
// Every "<b>" of a saved receipt page gets this red notice: the page is for saving only.
constexpr const char* kSaveOnlyNotice =
    "<b><SPAN style=\"FONT-SIZE: 12pt; FONT-FAMILY: Times New Roman; color:red;\">"
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\xB4\xCB\xD2\xB3\xC3\xE6\xBD\xF6\xB9\xA9\xB1\xA3\xB4\xE6\xCA\xB9\xD3\xC3</SPAN>";

bool IsReceiptMode(int mode)
{
    switch (mode) {
    case 61208: case 61209: case 61444: case 61445: case 61448: case 61474: case 61475: case 61485:
        return true;
    default:
        return false;
    }
}

// The search resumes behind the inserted text. That matters for kSaveOnlyNotice, which itself
// begins with "<b>" and would otherwise be found again without end. `from` must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// An Itinerary.ini text of at most 99 characters.
std::string ReadShortSetting(const char* section, const char* key, const char* defaultValue)
{
    char buffer[100];
    const uint32_t n = platform::GetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer,
                                                         combrel::ItineraryIniPath().c_str());
    return std::string(buffer, n);
}

// The encoding an XSLT stylesheet's xsl:output names; "" when it names none.
std::string OutputEncoding(const std::string& stylesheet)
{
    platform::XmlDocument document;
    if (!document.LoadFile(stylesheet)) {
        return {};
    }
    // local-name() matches the output element whatever prefix the stylesheet uses, and the path
    // looks only at direct children of the root.
    const platform::XmlElement output = document.SelectSingleNode("/*/*[local-name()='output']");
    return output && output.HasAttribute("encoding") ? output.Attribute("encoding") : std::string();
}

void ShowWarning(const std::string& gbk)
{
    combrel::ShowTextMessage(gbk, platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

CExtendedUse::CExtendedUse(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] { return std::time(nullptr); };
    }
    LoadMailSetting();
    // The log's file name comes from m_clock, so the clock must be set by now.
    OpenLog();
}

CExtendedUse::~CExtendedUse()
{
    if (m_log) {
        std::fclose(m_log);
    }
}

void CExtendedUse::LoadMailSetting()
{
    m_sendMail = static_cast<int>(
        platform::GetPrivateProfileInt("ITINERARY", "SENDMAIL", 1, combrel::ItineraryIniPath().c_str()));
}

// --- saving and mailing ---

void CExtendedUse::SaveDocument(int mode, const std::string& proposedName)
{
    std::string page;
    if (IsReceiptMode(mode)) {
        const std::string path = CItineraryView::TempFolder() + "temp.html";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            ShowWarning("Cannot open the file " + path + ": " + std::strerror(errno));
            return;
        }
        std::ostringstream content;
        content << in.rdbuf();
        // The view's page is UTF-8 when its stylesheet made it so, else GBK.
        page = content.str();
        // Latin-1 maps each byte to one character, so the charset can be searched for before the
        // encoding is known; only this copy is lower-cased.
        const QString lower = QString::fromLatin1(page.data(), static_cast<qsizetype>(page.size())).toLower();
        if (!lower.contains(QLatin1String("charset=utf-8")) && !lower.contains(QLatin1String("charset=\"utf-8\""))) {
            page = platform::GbkToUtf8(page);
        }
        // The notice is stored as GBK bytes and must be converted to match the page, which is
        // UTF-8 by now.
        page = ReplaceAll(page, "<b>", platform::GbkToUtf8(kSaveOnlyNotice));
    } else if (mode == CItinProcess::kETicketItinerary || mode == CItinProcess::kItinerary ||
               mode == CItinProcess::kPnrItinerary) {
        page = TransformToHtml(mode);
    }
    WriteTempHtml(page);
    SaveAsWebArchive(proposedName);
}

// The stylesheet path is built from template, mode and language: with STD and CHS,
// kETicketItinerary gives "STD/ITINbspCHS.xsl" under the temp folder. A missing document or
// stylesheet returns an empty page silently, while a failed transform is shown first.
std::string CExtendedUse::TransformToHtml(int mode)
{
    const char* kind = nullptr;
    switch (mode) {
    case CItinProcess::kETicketItinerary: kind = "ITINbsp"; break;
    case CItinProcess::kItinerary: kind = "ITIN"; break;
    case CItinProcess::kPnrItinerary: kind = "ITINOPEN"; break;
    default: return {};
    }
    platform::XmlDocument document;
    if (!document.LoadFile(CItineraryView::TempFolder() + "temp.xml")) {
        return {};
    }
    const std::string templateCode = ReadShortSetting("TEMPLATE", "SELECT_TEMPLATE", "STD");
    const std::string language =
        ReadShortSetting("LANGUAGE", "SELECT_LANGUAGE", combrel::LanguageValue() == 2 ? "ENG" : "CHS");
    const std::string stylesheet = CItineraryView::TempFolder() + templateCode + "/" + kind + language + ".xsl";
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(stylesheet, ignored)) {
        return {};
    }
    std::string page;
    if (!document.Transform(stylesheet, page)) {
        ShowWarning(document.Error());
        return {};
    }
    // The transform's bytes are in the encoding the stylesheet declares, so that same name has to
    // guide the conversion.
    return ToUtf8(page, OutputEncoding(stylesheet));
}

bool CExtendedUse::WriteTempHtml(const std::string& page)
{
    std::error_code ignored;
    std::filesystem::create_directories(CItineraryView::TempFolder(), ignored);
    std::ofstream out(CItineraryView::TempFolder() + "TempHtml.html", std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << "\xEF\xBB\xBF" << page;
    // Flushing first makes a failed write, such as on a full disk, show in the returned state.
    out.flush();
    return static_cast<bool>(out);
}

void CExtendedUse::SaveAsWebArchive(const std::string& proposedName)
{
    const QString proposed = platform::GbkToQString(proposedName.empty() ? std::string("*.mht") : proposedName);
    const QString filter = DialogFilter(platform::LoadString(kFilterString));
    const QString path = m_saveDialog ? m_saveDialog(proposed, filter)
                                      : QFileDialog::getSaveFileName(nullptr, QString(), proposed, filter);
    if (path.isEmpty()) {
        return;
    }
    const QString page = QString::fromStdString(CItineraryView::TempFolder() + "TempHtml.html");
    QString error;
    if (!platform::SaveWebArchive(QUrl::fromLocalFile(page), path, &error)) {
        ShowWarning(platform::QStringToGbk(error));
        return;
    }
    if (m_sendMail != 0) {
        SendByMapi(path.toStdString());
    }
}

// False means that no mail client could be started: the tool is unavailable or exited with 3.
// Another failure is shown but still gives true.
bool CExtendedUse::SendByMapi(const std::string& path)
{
    platform::SystemMailMessage message;
    message.attachments.push_back(path);
    std::string error;
    int exitCode = 0;
    const platform::SystemMailResult result = platform::SendSystemMail(message, &error, &exitCode);
    if (result == platform::SystemMailResult::NotAvailable) {
        combrel::ShowStringMessage(kMailNotLoadedString, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    if (result == platform::SystemMailResult::Failed) {
        // xdg-email's 3: a tool it needs is missing, as a mail library without its entry.
        combrel::ShowStringMessage(exitCode == 3 ? kMailInvalidString : kMailFailedString,
                                   platform::MB_OK | platform::MB_ICONWARNING);
        return exitCode != 3;
    }
    return true;
}

// Reads description and pattern in pairs and stops at the first empty description. "All|*.*|"
// gives "All (*.*)", since Qt takes the patterns from the brackets; a description that already has
// a bracket is kept unchanged.
QString CExtendedUse::DialogFilter(const std::string& filter)
{
    const QStringList parts = platform::GbkToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        const QString& pattern = parts[i + 1];
        filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    return filters.join(QStringLiteral(";;"));
}

// ASCII bytes are valid UTF-8 already, so both pass through. A missing name, or one QStringDecoder
// does not know, falls back to GBK.
std::string CExtendedUse::ToUtf8(const std::string& bytes, const std::string& encoding)
{
    const QString name = QString::fromStdString(encoding).toLower();
    if (name == "utf-8" || name == "utf8" || name == "us-ascii") {
        return bytes;
    }
    if (name.isEmpty() || name == "gbk" || name == "gb2312") {
        return platform::GbkToUtf8(bytes);
    }
    QStringDecoder decoder(encoding.c_str());
    if (!decoder.isValid()) {
        return platform::GbkToUtf8(bytes);
    }
    const QString text = decoder.decode(QByteArray::fromStdString(bytes));
    return text.toStdString();
}

// --- print log ---

std::string CExtendedUse::LocalTime(const char* format) const
{
    const std::time_t now = m_clock();
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::string CExtendedUse::GetLogFileName() const
{
    return combrel::GetProgramFolder() + "log/" + LocalTime("%Y%m%d") + ".xml";
}

// An open log is kept, so its file name is fixed at the time of opening. Failure leaves m_log
// null, and WriteLog then does nothing.
void CExtendedUse::OpenLog()
{
    if (m_log) {
        return;
    }
    const std::string path = GetLogFileName();
    // "r+" opens an existing day's file; "wx" creates a new one, never in a missing folder.
    m_log = std::fopen(path.c_str(), "r+b");
    if (m_log) {
        return;
    }
    // The x makes creation fail if the file exists, so a log that could not be opened for writing
    // is not emptied here.
    m_log = std::fopen(path.c_str(), "w+bx");
    if (!m_log) {
        return;
    }
    const std::string start = std::string(kLogHead) + "<Logs>" + kLogTail;
    if (std::fwrite(start.data(), 1, start.size(), m_log) != start.size() || std::fflush(m_log) != 0) {
        std::fclose(m_log);
        m_log = nullptr;
    }
}

void CExtendedUse::WriteLog(const std::string& text1, const std::string& text2, const std::string& text3)
{
    const std::string data = text1 + "\t" + text2 + "\t" + text3;
    if (data.find(kFormerLogTitle) != std::string::npos || !m_log) {
        return;
    }
    // A file without its closing tag is left as it is rather than overwritten.
    char tail[kLogTailSize];
    // Checks the last seven bytes, then seeks back to where they start. The second seek is also
    // needed because C requires repositioning between a read and a write on one stream.
    if (std::fseek(m_log, -kLogTailSize, SEEK_END) != 0 ||
        std::fread(tail, 1, sizeof tail, m_log) != sizeof tail || std::memcmp(tail, kLogTail, sizeof tail) != 0 ||
        std::fseek(m_log, -kLogTailSize, SEEK_END) != 0) {
        return;
    }
    // Written over the old closing tag, the entry brings a new one, so the file is well-formed
    // again afterwards. In a 500-byte file the tag starts at 493; a 100-byte entry then ends the
    // file at 593.
    const std::string entry = "<Log><Time>" + LocalTime("%Y-%m-%d %H:%M:%S") + "</Time><Data>" + CItinProcess::EscapeText(data) +
                              "</Data></Log>" + kLogTail;
    std::fwrite(entry.data(), 1, entry.size(), m_log);
    // Without the flush the entry could stay in the stdio buffer, unseen by a reader of the file.
    std::fflush(m_log);
}
