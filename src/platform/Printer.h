#pragma once
// The desktop's printers (CUPS destinations, through libcups), printing text as pages
// (laid out by Qt Print Support) and raw jobs with the printer's state (IPP, libcups). The header needs no Qt; the functions live in
// KavloPlatformQt. Printing needs a QGuiApplication (fonts) and runs on its thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Names of the print queues the desktop knows, and its default one ("" when none). The
// default honours PRINTER and LPDEST as lp does.
std::vector<std::string> PrinterNames();
std::string DefaultPrinter();

// Where pages go: a PDF file when `pdfFile` is set, else the queue `printer`, else the
// default queue.
struct PrintTarget {
    std::string printer;
    std::string pdfFile;
};

// Prints the GBK text file `path` as pages of monospaced text: lines end at LF (a CR before
// it is dropped), a line wider than the page wraps, a form feed starts a new page. `title`
// (UTF-8) names the job. False, with the reason in English in *error, when the file cannot
// be read, there is no printer, or the queue refuses the job.
bool PrintTextFile(const std::string& path, const PrintTarget& target, std::string_view title,
                   std::string* error = nullptr);

// Printers for raw jobs: a CUPS destination name, or an ipp:// (ipps://) address.
// Sends `data` unchanged as one job named `title` (UTF-8). False, with the reason in English
// in *error, when the printer cannot be reached or refuses the job.
bool PrintRawData(const std::string& printer, std::string_view data, std::string_view title,
                  std::string* error = nullptr);
// True when the printer answers with the state idle or processing and no reason that stops
// it (paused, shutdown, an "-error" reason); false when it cannot be reached.
bool IsPrinterReady(const std::string& printer);

} // namespace platform
