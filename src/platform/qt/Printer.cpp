#include "platform/Printer.h"

#include "platform/Paths.h"
#include "platform/qt/TextQt.h"

#include <cups/cups.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error) {
        *error = std::move(text);
    }
}

// Pages of the text: each page a list of lines that fit `columnsWide` pixels.
QList<QStringList> LayOut(const QString& text, const QFontMetrics& metrics, int width, int linesPerPage)
{
    QList<QStringList> pages(1);
    auto addLine = [&](const QString& line) {
        if (pages.back().size() >= linesPerPage) {
            pages.append(QStringList());
        }
        pages.back().append(line);
    };
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringList pieces = lines[i].split(u'\f');
        for (int p = 0; p < pieces.size(); ++p) {
            if (p > 0) {
                pages.append(QStringList());
            }
            QString rest = pieces[p];
            if (rest.isEmpty() && (p == 0 || i + 1 < lines.size())) {
                addLine(QString());
                continue;
            }
            while (!rest.isEmpty()) {
                int take = rest.size();
                while (take > 1 && metrics.horizontalAdvance(rest.left(take)) > width) {
                    --take;
                }
                addLine(rest.left(take));
                rest = rest.mid(take);
            }
        }
    }
    return pages;
}

bool RenderPdf(const QString& text, const std::string& pdfFile, std::string_view title, std::string* error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdfFile));
    printer.setDocName(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        SetError(error, "cannot write " + pdfFile);
        return false;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(painter.font(), &printer);
    const QRect area = painter.viewport();
    const int lineHeight = std::max(1, metrics.lineSpacing());
    const int linesPerPage = std::max(1, area.height() / lineHeight);
    const QList<QStringList> pages = LayOut(text, metrics, area.width(), linesPerPage);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) {
            printer.newPage();
        }
        int y = metrics.ascent();
        for (const QString& line : pages[p]) {
            painter.drawText(0, y, line);
            y += lineHeight;
        }
    }
    if (!painter.end()) {
        SetError(error, "cannot finish " + pdfFile);
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> PrinterNames()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
}

std::string DefaultPrinter()
{
    for (const char* variable : {"PRINTER", "LPDEST"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return value;
        }
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    if (cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests)) {
        name = dest->name;
    }
    cupsFreeDests(count, dests);
    return name;
}

bool PrintTextFile(const std::string& path, const PrintTarget& target, std::string_view title, std::string* error)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        SetError(error, "cannot read " + path);
        return false;
    }
    const QString text = GbkToQString(bytes);
    if (!target.pdfFile.empty()) {
        return RenderPdf(text, target.pdfFile, title, error);
    }
    const std::string queue = target.printer.empty() ? DefaultPrinter() : target.printer;
    if (queue.empty()) {
        SetError(error, "no printer is set up");
        return false;
    }
    // The pages go to the queue as a PDF of their own, private and removed afterwards.
    std::string pdf;
    const int fd = MakePrivateTempFile("kavlo-print", ".pdf", pdf);
    if (fd < 0) {
        SetError(error, "cannot make a temporary file");
        return false;
    }
    close(fd);
    bool ok = RenderPdf(text, pdf, title, error);
    if (ok) {
        const std::string jobTitle(title);
        if (cupsPrintFile(queue.c_str(), pdf.c_str(), jobTitle.c_str(), 0, nullptr) == 0) {
            SetError(error, "printer " + queue + " refused the job: " + cupsLastErrorString());
            ok = false;
        }
    }
    unlink(pdf.c_str());
    return ok;
}

namespace {

// Where IPP requests for `printer` go: an ipp:// or ipps:// address as it is, else the
// destination of that name on the desktop's CUPS server.
struct IppPlace {
    std::string host;
    int port = 0;
    bool encrypted = false;
    std::string resource;
    std::string uri;
};

bool PlaceOf(const std::string& printer, IppPlace& place)
{
    if (printer.rfind("ipp://", 0) == 0 || printer.rfind("ipps://", 0) == 0) {
        char scheme[32], user[256], host[256], resource[1024];
        int port = 0;
        if (httpSeparateURI(HTTP_URI_CODING_ALL, printer.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                            sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
            return false;
        }
        place = {host, port, std::strcmp(scheme, "ipps") == 0, resource, printer};
        return true;
    }
    if (printer.empty() || printer.find('/') != std::string::npos) {
        return false;
    }
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());
    place = {cupsServer(), ippPort(), false, "/printers/" + printer, uri};
    return true;
}

http_t* Connect(const IppPlace& place)
{
    // A host that does not answer must not hang the window: 5 s to connect.
    return httpConnect2(place.host.c_str(), place.port, nullptr, AF_UNSPEC,
                        place.encrypted ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
}

ipp_t* NewRequest(ipp_op_t op, const IppPlace& place)
{
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, place.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

} // namespace

bool PrintRawData(const std::string& printer, std::string_view data, std::string_view title, std::string* error)
{
    IppPlace place;
    if (!PlaceOf(printer, place)) {
        SetError(error, "no printer named " + printer);
        return false;
    }
    http_t* http = Connect(place);
    if (!http) {
        SetError(error, "cannot reach " + printer);
        return false;
    }
    ipp_t* request = NewRequest(IPP_OP_PRINT_JOB, place);
    const std::string name(title);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/octet-stream");
    // The length covers the request's own attributes and the document after them.
    bool ok = cupsSendRequest(http, request, place.resource.c_str(), ippLength(request) + data.size()) == HTTP_STATUS_CONTINUE &&
              (data.empty() || cupsWriteRequestData(http, data.data(), data.size()) == HTTP_STATUS_CONTINUE);
    ipp_t* response = cupsGetResponse(http, place.resource.c_str());
    ok = ok && response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!ok) {
        SetError(error, printer + ": " + cupsLastErrorString());
    }
    ippDelete(response);
    ippDelete(request);
    httpClose(http);
    return ok;
}

bool IsPrinterReady(const std::string& printer)
{
    IppPlace place;
    if (!PlaceOf(printer, place)) {
        return false;
    }
    http_t* http = Connect(place);
    if (!http) {
        return false;
    }
    ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, place);
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    ipp_t* response = cupsDoRequest(http, request, place.resource.c_str());  // frees the request
    bool ready = false;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
        const int value = state ? ippGetInteger(state, 0) : 0;
        ready = value == IPP_PSTATE_IDLE || value == IPP_PSTATE_PROCESSING;
        if (ipp_attribute_t* reasons = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(reasons); ++i) {
                const std::string reason = ippGetString(reasons, i, nullptr);
                const bool stops = reason == "paused" || reason == "shutdown" ||
                                   (reason.size() > 6 && reason.compare(reason.size() - 6, 6, "-error") == 0);
                ready = ready && !stops;
            }
        }
    }
    ippDelete(response);
    httpClose(http);
    return ready;
}

} // namespace platform
