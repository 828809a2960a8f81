// The frame's pipe intake: one message of the terminal per tick, a print job turned into
// the run lists, or a one-line command.
#include "MainFrame.h"

#include "BatchDialogs.h"
#include "CombrelMessages.h"
#include "OptionSheet.h"
#include "Panes.h"
#include "combrel/core/TicketInfoStore.h"
#include "platform/LocalPipe.h"
#include "platform/MessageBox.h"
#include "platform/XmlDocument.h"
#include "terminal/ciphers/ItemKey.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Each tick takes at most one message from the terminal's pipe and acts on it. Text that parses as
// a job document sets the print type and then fills the run lists; that order matters, because the
// print type decides how the fields of a ticket item are read. Type 9 lists results stored
// earlier, and the other types start the run ticket by ticket. Text that is not a job is compared
// with three command prefixes and dropped when none fits.
constexpr int kPipeReadTimeoutMs = 1000;

// Cut at every separator; pieces are trimmed and empty ones dropped.
std::vector<std::string> SplitPieces(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    SplitString(text, separators, parts, true);
    // "a; ;b;" leaves a and b, so a trailing separator adds no blank job to the run lists.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

} // namespace

void CMainFrame::PollPipe()
{
    // Time-out 0: the tick never waits for a terminal that has nothing to hand over.
    platform::LocalPipe pipe = platform::LocalPipe::Connect(kPipeName, 0);
    if (!pipe.IsOpen()) {
        return;
    }
    std::string message;
    const platform::PipeRead read = pipe.Read(message, kPipeReadTimeoutMs, kPipeMessageLimit);
    // Closed before the message is handled, so a run or a dialog started from it does not hold the
    // connection.
    pipe.Close();
    if (read != platform::PipeRead::Message) {
        // A failed read is logged; the other outcomes without a message end the tick silently.
        if (read == platform::PipeRead::Failed) {
            WriteLog({"", "", "Pipe message refused: " + pipe.Error(), ""});
        }
        return;
    }
    // Cuts at the first zero byte, so a terminator sent along does not reach the XML parser or the
    // ticket text of a command.
    message.resize(std::strlen(message.c_str()));
    OnPipeMessage(message);
}

void CMainFrame::OnPipeMessage(const std::string& message)
{
    std::string fileInfo, ittInfo;
    if (ParsePipeJob(fileInfo, ittInfo, message)) {
        // Made at the first job and kept for later ones. Both loaders below use it without a
        // check, so it has to exist before they run.
        if (!m_itemCipher) {
            m_itemCipher = std::make_unique<CItemCipher>(ItemKeyText());
        }
        // Has to come before the loads, which append to the run lists.
        ClearRun();
        LoadTicketJobs(fileInfo);
        LoadReceiptNumbers(ittInfo);
        if (m_printType == 9) {
            StartReprintRun();
        } else {
            // Set before the first ticket starts, because the reply handling tests it to record
            // results and move the run on.
            m_pipeRun = true;
            ShowRunDialog();
            StartNextTicket();
        }
        return;
    }
    const std::string prefix = message.substr(0, 3);
    if (prefix == "-t:") {
        m_option->hide();
        show();
        if (CLeftView* left = GetLeftView()) {
            left->StartItineraryForTickets(message.substr(3));
        }
    } else if (prefix == "-s:") {
        hide();
        m_option->SelectTab(1);
        m_option->show();
        m_option->raise();
        // Closing the sheet that the terminal asked for ends the program.
        m_option->SetExitOnClose(true);
    } else if (prefix == "-i:") {
        m_option->hide();
        show();
    }
}

int CMainFrame::PrintTypeFromName(const std::string& name)
{
    // The position is the print type: "OverdueDome" at index 2 gives 3. Other code relies on this
    // order, with odd types up to 7 domestic, even ones international, and 5 to 8 taking their
    // receipt numbers from the job.
    static const char* const kNames[] = {"Domestic", "International", "OverdueDome", "OverdueInter", "DomItt",
                                         "InterItt", "OverDomItt",    "OverInterItt", "PrintAgain"};
    for (int i = 0; i < 9; ++i) {
        if (name == kNames[i]) {
            return i + 1;
        }
    }
    return 0;
}

bool CMainFrame::ParsePipeJob(std::string& fileInfo, std::string& ittInfo, const std::string& message)
{
    std::string text = message;
    TrimBoth(text);
    if (text.empty()) {
        return false;
    }
    platform::XmlDocument document;
    if (!document.LoadText(text)) {
        return false;
    }
    const platform::XmlElement printType = document.SelectSingleNode("/XMLData/PrintType");
    if (!printType) {
        return false;
    }
    m_printType = PrintTypeFromName(printType.Text());
    const platform::XmlElement files = document.SelectSingleNode("/XMLData/FileInfo");
    if (!files) {
        return false;
    }
    const platform::XmlElement receipts = document.SelectSingleNode("/XMLData/IttInfo");
    if (!receipts) {
        return false;
    }
    fileInfo = files.Text();
    ittInfo = receipts.Text();
    return true;
}

// Empty input, text that does not parse and a missing node all give an empty string, so a caller
// cannot tell them apart.
std::string CMainFrame::SelectXmlText(const std::string& xml, const std::string& xpath)
{
    if (xml.empty()) {
        return {};
    }
    platform::XmlDocument document;
    if (!document.LoadText(xml)) {
        return {};
    }
    const platform::XmlElement node = document.SelectSingleNode(xpath);
    return node ? node.Text() : std::string();
}

void CMainFrame::LoadTicketJobs(const std::string& fileInfo)
{
    for (const std::string& item : SplitPieces(fileInfo, ";")) {
        std::vector<std::string> fields;
        // Each field is encrypted by itself, so the split comes before decryption; the standard
        // Base64 alphabet contains neither ';' nor '_'.
        for (const std::string& field : SplitPieces(item, "_")) {
            fields.push_back(m_itemCipher->DecryptFromBase64(field, static_cast<int>(field.size())));
        }
        TicketJob job;
        const int kind = m_printType;
        // Type 9 counts as both, so a reprint job may mix one-field and two-field items.
        const bool domestic = kind == 1 || kind == 3 || kind == 5 || kind == 7 || kind == 9;
        const bool international = kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 9;
        if (fields.size() == 1 && domestic) {
            (fields[0].size() < 7 ? job.pnr : job.ticketNo) = fields[0];
        } else if (fields.size() == 2 && international) {
            job.ticketNo = fields[0];
            job.fare = fields[1];
        } else if (fields.size() == 2 && kind == 0) {
            job.ticketNo = fields[0];
            job.receiptNo = fields[1];
        }
        // Jobs keep the message's order here, but the run takes them from the back, so the last
        // item is printed first.
        m_pendingTickets.push_back(std::move(job));
    }
}

void CMainFrame::LoadReceiptNumbers(const std::string& ittInfo)
{
    for (const std::string& item : SplitPieces(ittInfo, ";")) {
        // Also used from the back: tickets T1;T2 with numbers R1;R2 start with T2 on R2.
        m_receiptNumbers.push_back({m_itemCipher->DecryptFromBase64(item, static_cast<int>(item.size())), ""});
    }
}

// Sends nothing to the host. Tickets without a stored result are skipped, and the found ones go to
// m_doneTickets, where ReprintTicket looks them up.
void CMainFrame::StartReprintRun()
{
    CDlgTicketPrint& dialog = TicketPrint();
    dialog.Reset();
    dialog.ShowForRun(true);
    for (const TicketJob& job : m_pendingTickets) {
        if (std::optional<TicketJob> stored = FindStoredTicket(job)) {
            m_doneTickets.push_back(std::move(*stored));
        }
    }
    if (!m_doneTickets.empty()) {
        for (auto it = m_doneTickets.rbegin(); it != m_doneTickets.rend(); ++it) {
            dialog.AddResultRow(*it);
        }
        dialog.SetTotal(static_cast<int>(m_doneTickets.size()));
        dialog.MarkFilled(true);
    } else {
        dialog.ShowForRun(false);
        combrel::ShowTextMessage("All these tickets are successfully printed!", platform::MB_OK);
    }
}

std::optional<TicketJob> CMainFrame::FindStoredTicket(const TicketJob& job)
{
    TicketJob stored;
    if (!CTicketInfoStore::GetInstance()->LoadTicketInfo(job, stored)) {
        return std::nullopt;
    }
    return stored;
}
