// The document view offscreen with the real web engine: documents written to the temporary
// file, transformed by the stylesheet they name or shown as text, printed into PDF files
// that pdftotext reads back.
#include "CombrelTestSupport.h"

#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/browser/BrowserView.h"
#include "support/TestSupport.h"

#include <QPrinter>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;

// Adds the word TICKET, which the documents themselves don't contain, so finding it in a page or a
// print proves that the stylesheet was applied. Each ticket number gets a paragraph of its own.
const char* kStylesheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/">
<html><body><h1>ITINERARY OF <xsl:value-of select="//NAME"/></h1>
<xsl:for-each select="//TKTN"><p>TICKET <xsl:value-of select="."/></p></xsl:for-each>
</body></html>
</xsl:template>
</xsl:stylesheet>
)";

// The name is turned into GBK to match the encoding the document declares. The stylesheet's href
// is relative to the temporary folder, where SetUp puts the default one and no other.
std::string Document(const std::string& ticket, const std::string& href = "STD/ITINbspCHS.xsl")
{
    return "<?xml version=\"1.0\" encoding=\"gb2312\"?><?xml-stylesheet type=\"text/xsl\" href=\"" + href +
           "\"?><Response><ITINERARY><NAME>" + platform::Utf8ToGbk("张三") + "</NAME><TKTN>" + ticket +
           "</TKTN></ITINERARY></Response>";
}

// Opened in binary so that bytes can be compared unchanged. A file that can't be opened gives an
// empty string, and the check that follows then fails.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ItineraryView : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        testsupport::WriteFile(CItineraryView::TempFolder() + "STD/ITINbspCHS.xsl", kStylesheet);
        m_pdfs = testsupport::MakeTempFolder("prints");
        Prepare();
    }
    // The view prints into numbered PDF files, on the default printer or after the dialog.
    void Prepare()
    {
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        View().SetPrinterSource([this] { return PdfPrinter(); });
        // Stands for an accepted print dialog: counts the question, points the printer at the next
        // PDF file and returns true.
        View().SetPrintDialog([this](QPrinter& printer) {
            ++m_dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(NextPdf()));
            return true;
        });
    }
    // m_pending goes up with each call, so the files are named print0.pdf, print1.pdf and so on,
    // the order in which PrintedTexts reads them.
    std::string NextPdf() { return m_pdfs + "/print" + std::to_string(m_printed.size() + m_pending++) + ".pdf"; }
    std::unique_ptr<QPrinter> PdfPrinter()
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(NextPdf()));
        return printer;
    }
    CItineraryView& View() { return *m_frame->GetItineraryView(); }
    // Waits up to 30 seconds for the page to be complete; a navigation asked for before that is
    // refused.
    bool Loaded() { return testsupport::WaitUntil([&] { return View().IsNavigateDone(); }, std::chrono::seconds(30)); }
    // The text of every PDF printed so far, in order.
    Calls PrintedTexts()
    {
        Calls texts;
        // Counts up from 0 and stops at the first number without a file, so the numbers must have
        // no gap.
        for (size_t i = 0;; ++i) {
            const std::string file = m_pdfs + "/print" + std::to_string(i) + ".pdf";
            if (!std::filesystem::exists(file)) {
                return texts;
            }
            const auto run = testsupport::RunProgram({"pdftotext", "-enc", "UTF-8", file, "-"});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            texts.push_back(run.out);
        }
    }

    std::string m_pdfs;
    Calls m_printed;
    size_t m_pending = 0;
    int m_dialogs = 0;
};

TEST_F(ItineraryView, ADocumentIsWrittenAsItIsAndShownThroughItsStylesheet)
{
    const std::string document = Document("7812345678901");
    m_frame->ShowDocumentAt(0);  // no documents: nothing happens
    EXPECT_TRUE(View().IsNavigateDone());
    ASSERT_TRUE(View().NavigateIfReady(CItineraryView::WriteTempDocument(document)));
    ASSERT_TRUE(Loaded());
    // The stored document must equal the input byte for byte, still in GBK; the transformed page
    // goes into a second file, and that is the one the browser shows.
    EXPECT_EQ(ReadAll(CItineraryView::TempFolder() + "temp.xml"), document);
    const std::string page = ReadAll(CItineraryView::TempFolder() + "temp.html");
    EXPECT_NE(page.find("TICKET 7812345678901"), std::string::npos) << page;
    EXPECT_NE(page.find("ITINERARY OF 张三"), std::string::npos) << "read as GBK, written as the stylesheet says";
    EXPECT_EQ(View().Browser()->Url().toLocalFile().toStdString(), CItineraryView::TempFolder() + "temp.html");

    // Without a stylesheet, or with one that does not load, the text itself is shown.
    for (const std::string& plain : {std::string("<Response><RECEIPT><TKTN>781&lt;2</TKTN></RECEIPT></Response>"),
                                     Document("7812345678902", "STD/MISSING.xsl")}) {
        ASSERT_TRUE(View().NavigateIfReady(CItineraryView::WriteTempDocument(plain)));
        ASSERT_TRUE(Loaded());
        const std::string shown = ReadAll(CItineraryView::TempFolder() + "temp.html");
        // The tag's angle brackets have become entities, so the reader sees the document's markup
        // as text.
        EXPECT_NE(shown.find("&lt;Response&gt;"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("TICKET "), std::string::npos);
    }
}

TEST_F(ItineraryView, ANavigationWhileOneLoadsIsRefusedAndLogged)
{
    const std::string path = CItineraryView::WriteTempDocument(Document("7812345678901"));
    ASSERT_TRUE(View().NavigateIfReady(path));
    // No event is handled between the two calls, so the first navigation can't have finished yet.
    EXPECT_FALSE(View().NavigateIfReady(path));
    ASSERT_FALSE(m_frame->LogEntries().empty());
    EXPECT_EQ(m_frame->LogEntries().back().message, "Navigate is not finished.");
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(View().NavigateIfReady(path)) << "free again once the document is complete";
    // Waits for the last navigation as well, so that none is under way when the frame is taken
    // down.
    ASSERT_TRUE(Loaded());
}

TEST_F(ItineraryView, HelpShowsTheReadmeOfTheWorkingFolder)
{
    const std::string folder = testsupport::MakeTempFolder("work");
    testsupport::WriteFile(folder + "/readme.htm", "<html><body>HELP</body></html>");
    const auto before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed for the command alone and
    // put back ahead of the checks. The view must therefore settle the full path while the command
    // runs.
    std::filesystem::current_path(folder);
    m_frame->OnCommand(CMainFrame::kCmdHelp);
    std::filesystem::current_path(before);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(View().Browser()->Url().toLocalFile().toStdString(), folder + "/readme.htm");
}

TEST_F(ItineraryView, ThePrintHoldsTheDocumentWithoutHeaderOrFooterOnTheDefaultPrinter)
{
    // This case writes no ini file, so 1 is the value the view takes without a setting.
    ASSERT_EQ(View().DefaultPrinter(), 1);
    m_frame->ShowDocumentAt(0);
    ASSERT_TRUE(View().NavigateIfReady(CItineraryView::WriteTempDocument(Document("7812345678901"))));
    ASSERT_TRUE(Loaded());
    m_frame->BrowserPrint();
    // BrowserPrint doesn't wait for the print, so the PDF file is read only once the browser has
    // stopped printing.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !View().Browser()->IsPrinting(); }, std::chrono::seconds(30)));
    const Calls texts = PrintedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("TICKET 7812345678901"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("张三"), std::string::npos) << texts[0];
    // No page header or footer: neither the page's address nor the date.
    for (const std::string& absent : {std::string("temp.html"), std::string("file:"),
                                      QDate::currentDate().toString("M/d/yy").toStdString(),
                                      QDate::currentDate().toString("yyyy").toStdString()}) {
        EXPECT_EQ(texts[0].find(absent), std::string::npos) << absent;
    }
    EXPECT_EQ(m_dialogs, 0) << "no dialog with DEFAULTPRINTER 1";
}

TEST_F(ItineraryView, WithDefaultPrinterZeroEveryPrintAsksAndAllPrintInRunOrder)
{
    WriteIni("[ITINERARYVIEW]\r\nDEFAULTPRINTER=0\r\n");
    // The frame has to be made anew for the setting to count, and the cached profile dropped
    // before that, or the new view could still see the old value.
    platform::ResetProfileCacheForTests();
    m_frame.reset();
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->LoadFrame());
    // Stopped as the fixture does for its own frame, since no terminal is there to connect to and
    // the attempt would bring up boxes.
    m_frame->KillTimer(CMainFrame::kTimerConnect);
    // The new frame's view has neither the printer source nor the dialog yet.
    Prepare();
    ASSERT_EQ(View().DefaultPrinter(), 0);
    View().PrintDocuments({Document("7812345678901"), Document("7812345678902"), Document("7812345678903")});
    // PrintDocuments returns while the run is still going, so its end has to be waited for.
    EXPECT_TRUE(View().IsPrintRunBusy());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !View().IsPrintRunBusy(); }, std::chrono::seconds(60)));
    EXPECT_EQ(m_dialogs, 3);
    const Calls texts = PrintedTexts();
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The loop counts from 0 and the tickets from 1: for i = 0 the text looked for ends in
        // 7812345678901, the first document's number. A print out of order would fail here.
        EXPECT_NE(texts[i].find("TICKET 781234567890" + std::to_string(i + 1)), std::string::npos) << i << texts[i];
    }
    // The run has to wait for each document before it opens the next; had it not, the refused
    // navigation would have left this entry.
    for (const auto& entry : m_frame->LogEntries()) {
        EXPECT_NE(entry.message, "Navigate is not finished.") << "no document was refused";
    }
}

} // namespace
