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

} // namespace platform
