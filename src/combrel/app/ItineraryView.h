#pragma once
// CItineraryView: the document pane, a browser view. A document is written to temp/temp.xml
// of the program folder, transformed by the stylesheet its xml-stylesheet instruction names
// (relative to that folder) and shown from temp/temp.html; one without a stylesheet, or whose
// stylesheet fails, is shown as plain text. Itineraries print from here on the default
// printer without asking (DEFAULTPRINTER 1) or after the print dialog. The engine prints no
// page header or footer. UI thread only.

#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QPrinter;

namespace platform {
class BrowserView;
}

class CItineraryView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRefusedText = "Navigate is not finished.";

    explicit CItineraryView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CItineraryView() override;

    // The folder of the shown documents, with a trailing "/".
    static std::string TempFolder();
    // Writes the document's bytes as they are to temp/temp.xml; its path, or "" when the
    // file cannot be written.
    static std::string WriteTempDocument(const std::string& document);

    // Shows the file or page when no navigation is loading; else logs the refusal and does
    // nothing. A path ending in ".xml" is a document to transform.
    bool NavigateIfReady(const std::string& url);
    void OnDocumentComplete();
    bool IsNavigateDone() const { return m_navigateDone; }
    // Prints the shown page; `done` hears whether it printed.
    void PrintWithoutHeaderFooter(std::function<void(bool printed)> done = {});
    // Shows and prints each document in turn: a document is shown only once the print of
    // the one before it has finished.
    void PrintDocuments(const std::vector<std::string>& documents);
    bool IsPrintRunBusy() const { return m_printing || !m_printQueue.empty(); }

    int DefaultPrinter() const { return m_defaultPrinter; }
    // The default printer; null when there is none (then the dialog asks).
    using PrinterSource = std::function<std::unique_ptr<QPrinter>()>;
    void SetPrinterSource(PrinterSource source) { m_printerSource = std::move(source); }
    // Asks where to print; false when the user cancels.
    using PrintDialog = std::function<bool(QPrinter& printer)>;
    void SetPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }

    platform::BrowserView* Browser() const { return m_browser; }

private:
    // The page of a document: the transform, or the text itself.
    std::string RenderDocument(const std::string& path);
    void PumpPrintRun();

    CMainFrame* m_frame;
    platform::BrowserView* m_browser;
    int m_defaultPrinter = 1;
    bool m_navigateDone = true;
    bool m_printing = false;
    std::deque<std::string> m_printQueue;
    bool m_printAfterLoad = false;
    std::unique_ptr<QPrinter> m_printer;
    PrinterSource m_printerSource;
    PrintDialog m_printDialog;
};
