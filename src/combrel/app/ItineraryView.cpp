/*
 * Shows itinerary documents in an embedded browser and prints them one after another. A document's
 * bytes go to a temporary file, NavigateIfReady renders them to HTML and starts the load, and the
 * browser's loadFinished signal brings control back to OnDocumentComplete. For a queued document
 * that step starts the print, whose callback asks PumpPrintRun for the next one. m_navigateDone
 * and m_printer guard the whole chain: while a page is loading or printing, no other page may
 * replace it.
 */
#include "ItineraryView.h"

#include "MainFrame.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/Profile.h"
#include "platform/XmlDocument.h"
#include "platform/browser/BrowserView.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

// The size test comes first because the subtraction would wrap for a text shorter than the tail.
// The match is case-sensitive.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The value of `name` in the first processing instruction `target`, or "".
std::string InstructionValue(const std::string& text, const std::string& target, const std::string& name)
{
    const size_t start = text.find("<?" + target);
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = text.find("?>", start);
    // An instruction without its closing "?>" is searched to the end of the text.
    const std::string body = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch match;
    // The name goes into the pattern unescaped, so it must hold no regex characters. Single and
    // double quotes are both accepted.
    const std::regex pattern(name + "\\s*=\\s*[\"']([^\"']*)[\"']");
    return std::regex_search(body, match, pattern) ? match[1].str() : "";
}

// The text as an HTML page in its own encoding; "&", "<" and ">" never occur in a trail
// byte of GBK or Big5, so escaping byte by byte is safe.
std::string PlainTextPage(const std::string& text)
{
    std::string encoding = InstructionValue(text, "xml ", "encoding");
    // GBK contains all of GB2312, so the wider name also covers characters outside the declared
    // set. It serves too when no encoding is declared.
    if (encoding.empty() || encoding == "gb2312" || encoding == "GB2312") {
        encoding = "gbk";
    }
    std::string page = "<html><head><meta charset=\"" + encoding + "\"></head><body><pre>";
    for (char c : text) {
        switch (c) {
        case '&': page += "&amp;"; break;
        case '<': page += "&lt;"; break;
        case '>': page += "&gt;"; break;
        default: page += c; break;
        }
    }
    return page + "</pre></body></html>";
}

std::unique_ptr<QPrinter> SystemDefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? nullptr : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

} // namespace

CItineraryView::CItineraryView(CMainFrame* frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_browser(new platform::BrowserView(this)),
      m_printerSource(SystemDefaultPrinter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    const std::string value =
        platform::ReadProfileString("ITINERARYVIEW", "DEFAULTPRINTER", "1", combrel::ItineraryIniPath());
    // Text that is not a number gives 0, and each value but 1 leads to the print dialog.
    m_defaultPrinter = std::atoi(value.c_str());
    m_printDialog = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    // The success flag is dropped on purpose of flow: a failed load must also set m_navigateDone,
    // or every later navigation would be refused.
    connect(m_browser, &platform::BrowserView::loadFinished, this, [this](bool) { OnDocumentComplete(); });
}

CItineraryView::~CItineraryView() = default;

std::string CItineraryView::TempFolder()
{
    return combrel::GetProgramFolder() + "temp/";
}

std::string CItineraryView::WriteTempDocument(const std::string& document)
{
    std::error_code ignored;
    // An error here needs no handling of its own, because the write below then fails and gives "".
    std::filesystem::create_directories(TempFolder(), ignored);
    const std::string path = TempFolder() + "temp.xml";
    return WriteAll(path, document) ? path : std::string();
}

std::string CItineraryView::RenderDocument(const std::string& path)
{
    const std::string text = ReadAll(path);
    std::string href = InstructionValue(text, "xml-stylesheet", "href");
    std::replace(href.begin(), href.end(), '\\', '/');
    // A stylesheet with a full address is not fetched; such a document falls through to the plain
    // text page.
    if (!href.empty() && href.find("://") == std::string::npos) {
        const std::string stylesheet = std::filesystem::path(path).parent_path().string() + "/" + href;
        platform::XmlDocument document;
        std::string page;
        if (document.LoadText(text) && document.Transform(stylesheet, page)) {
            return page;
        }
    }
    return PlainTextPage(text);
}

bool CItineraryView::NavigateIfReady(const std::string& url)
{
    if (!m_navigateDone || m_printer) {
        if (m_frame) {
            m_frame->LogMessage(kRefusedText);
        }
        return false;
    }
    m_navigateDone = false;
    if (EndsWith(url, ".xml")) {
        const std::string page = TempFolder() + "temp.html";
        WriteAll(page, RenderDocument(url));
        m_browser->Navigate(QUrl::fromLocalFile(QString::fromStdString(page)));
    } else {
        m_browser->Navigate(QUrl::fromUserInput(QString::fromStdString(url)));
    }
    return true;
}

void CItineraryView::OnDocumentComplete()
{
    m_navigateDone = true;
    if (m_printAfterLoad) {
        // Cleared before printing so that the next page loaded does not print as well.
        m_printAfterLoad = false;
        PrintWithoutHeaderFooter([this](bool) {
            // Must precede PumpPrintRun, which returns at once while m_printing is set. The result
            // is ignored, so a cancelled print does not stop the queue.
            m_printing = false;
            PumpPrintRun();
        });
    } else {
        PumpPrintRun();
    }
}

void CItineraryView::PrintWithoutHeaderFooter(std::function<void(bool printed)> done)
{
    if (!done) {
        done = [](bool) {};
    }
    if (m_printer) {
        done(false);  // one print at a time
        return;
    }
    std::unique_ptr<QPrinter> printer = m_defaultPrinter == 1 ? m_printerSource() : nullptr;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!m_printDialog(*printer)) {
            done(false);
            return;
        }
    }
    m_printer = std::move(printer);
    m_browser->Print(m_printer.get(), [this, done](bool ok) {
        // The printer has to live until the browser reports back, and must be released before
        // `done` runs: the callback may navigate to the next document, which is refused while
        // m_printer is set.
        m_printer.reset();
        done(ok);
    });
}

void CItineraryView::PrintDocuments(const std::vector<std::string>& documents)
{
    m_printQueue.insert(m_printQueue.end(), documents.begin(), documents.end());
    PumpPrintRun();
}

void CItineraryView::PumpPrintRun()
{
    if (m_printing || m_printQueue.empty() || !m_navigateDone) {
        return;
    }
    const std::string document = m_printQueue.front();
    m_printQueue.pop_front();
    const std::string path = WriteTempDocument(document);
    if (path.empty() || !NavigateIfReady(path)) {
        // The document is already off the queue, so one that cannot be written or shown is skipped
        // and the recursion ends with the queue.
        PumpPrintRun();
        return;
    }
    // Set only once the navigation was accepted; this relies on loadFinished arriving after
    // NavigateIfReady has returned.
    m_printing = true;
    m_printAfterLoad = true;
}
