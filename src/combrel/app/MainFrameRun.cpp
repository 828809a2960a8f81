// The frame's working loop: a job's statements to the terminal session, the host's replies
// turned into documents by the engine and shown, printed, logged or handed on, and the pipe
// run ticket by ticket.
#include "MainFrame.h"

#include "BatchDialogs.h"
#include "CombrelMessages.h"
#include "ConnManager.h"
#include "Panes.h"
#include "PrintProcess.h"
#include "combrel/core/Statement.h"
#include "combrel/core/TicketInfoStore.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"

#include <algorithm>

namespace {

// Runs jobs against the terminal session as a loop of statement and reply. RunFunction turns an
// entry into the engine's ticket list, SendStatement encodes the command for the first entry and
// arms the reply timer, and OnHostReply handles the answer and sends the next entry until the list
// is empty. A pipe run replaces that last step: the result is recorded, the ticket leaves the
// pending list and a timer starts the next one. m_currentItem names the entry in flight for logs,
// void results and answers to other desktops, so it is set before a statement goes out.
constexpr uint32_t kNotConnectedString = 61228, kNoEntryString = 61233, kBadEntryString = 61232,
                   kContinueString = 61252, kPrinterErrorString = 61460, kPrinterNotReadyString = 61289;
constexpr int kReplyTimeoutMs = 40000, kNextTicketDelayMs = 1000;
const char* const kVoidFallbackText = "ET PASSENGER DATA NOT FOUN";
const char* const kReceiptsUsedUpText = "\xB5\xB1\xC7\xB0\xB1\xA8\xCF\xFA\xC6\xBE\xD6\xA4\xBA\xC5\xB2\xBB\xD7\xE3\xA3\xA1"; // 当前报销凭证号不足！

bool Contains(const std::string& text, const std::string& part)
{
    // An empty part counts as not contained, although find would report it at position 0.
    // Otherwise a job without a ticket number, or a run without receipt numbers, would seem to be
    // named in each failure text.
    return !part.empty() && text.find(part) != std::string::npos;
}

} // namespace

std::string CMainFrame::BuildStatementKey(const std::string& id)
{
    return combrel::BuildStatementKey(id);
}

bool CMainFrame::RunFunction(int function, int command, const std::string& entry, const std::string& receipts,
                             const std::string& fare)
{
    // Indexes passed to ShowDocumentAt and PrintDocumentAt count from the start of the current
    // job, so the previous job's documents go first.
    m_documents.clear();
    if (!m_connManager->GetCurrentSession()) {
        // Nothing can go out: told, so the panel enables its controls again.
        combrel::ShowStringMessage(kNotConnectedString, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    m_itinProcess->SetMode(function);
    m_itinProcess->SetPendingCommand(command);
    CLeftView* left = GetLeftView();
    if (!m_itinProcess->ParseInput(entry, receipts, fare)) {
        if (left) {
            left->EnableControls(true);
        }
        return false;
    }
    m_currentItem = m_itinProcess->GetFirstTicket();
    // Voiding a blank receipt is the one function that goes on without a ticket entry.
    if (m_currentItem.empty() && function != CItinProcess::kVoidBlankReceipt) {
        return false;
    }
    if (left) {
        left->AddListLine(m_currentItem);
    }
    return SendOrForward();
}

// In run mode 1 a receipt request goes to the receipt server when both function and command match:
// domestic ones as the bare ticket, international ones as "ticket,fare". For example, function
// 61444 with command 61453 is forwarded with its fare. Other pairs and other run modes use this
// desktop's own session.
bool CMainFrame::SendOrForward()
{
    const int function = m_itinProcess->GetMode();
    const int command = m_itinProcess->GetPendingCommand();
    if (RunMode() == 1) {
        if ((function == 61208 || function == 61475) && (command == 61242 || command == 61471)) {
            SendToReceiptServer(m_currentItem);
            return true;
        }
        if ((function == 61444 || function == 61474) && (command == 61453 || command == 61470)) {
            SendFareToReceiptServer(m_currentItem, m_itinProcess->GetFirstFare());
            return true;
        }
    }
    return SendStatement();
}

// The transaction id comes first because the key is built from it, and the same id goes into the
// statement beside the encrypted command. True means the statement was handed over and the reply
// timer is running; the earlier exits send nothing and start no timer.
bool CMainFrame::SendStatement()
{
    const std::string id = m_itinProcess->BuildTransactionId();
    if (id.empty()) {
        combrel::ShowStringMessage(kNoEntryString, platform::MB_OK);
        return false;
    }
    const std::string key = BuildStatementKey(id);
    // Types 5 to 8 use the number at the back of the job's own list, the others the engine's first
    // one. It is kept in m_currentReceiptNo because the reply arrives later and void results are
    // matched to their row by this number.
    if (m_printType >= 5 && m_printType <= 8 && !m_receiptNumbers.empty()) {
        m_currentReceiptNo = m_receiptNumbers.back().receiptNo;
    } else {
        m_currentReceiptNo = m_itinProcess->GetFirstReceiptNo();
    }
    std::string command;
    if (!m_itinProcess->BuildHostCommand(command) || command.empty()) {
        return false;
    }
    const std::string cipher = m_encoder->DesEncryptHex(command, static_cast<int>(command.size()), key);
    if (cipher.empty()) {
        WriteJobLog("Command not sent: it does not fit one statement (" + std::to_string(command.size()) +
                    " bytes)");
        return false;
    }
    const std::string statement = combrel::BuildStatement(id, combrel::ScrambleCommand(cipher));
    if (m_connManager->SendHostCommand(statement) != 1) {
        return false;
    }
    // Armed after the send has succeeded, so a refused statement starts no time-out.
    SetTimer(kTimerReplyTimeout, kReplyTimeoutMs);
    return true;
}

void CMainFrame::OnHostReply(platform::WParam session, platform::LParam block)
{
    (void)session;
    auto* text = reinterpret_cast<char*>(block);
    // The block belongs to this handler: the text is copied and the block freed before the first
    // early return, so no path leaks it. A null block reads as an empty reply.
    const std::string reply = text ? std::string(text) : std::string();
    platform::FreeMessageBlock(text);
    // A reply that finds no busy session is dropped, so a late one cannot advance the ticket list.
    if (!m_connManager || m_connManager->IsBusy() == 0) {
        return;
    }
    CLeftView* left = GetLeftView();
    const int mode = m_itinProcess->GetMode();
    if (mode == CItinProcess::kVoidReceipt && reply.find(kVoidFallbackText) != std::string::npos) {
        // The ticket has no e-ticket data: the same void once more as an overdue one.
        KillTimer(kTimerReplyTimeout);
        m_connManager->ReleaseSession();
        // Changing the mode also limits this to one retry: if the overdue void gets the same
        // answer, the test above no longer matches and the reply is handled normally.
        m_itinProcess->SetMode(CItinProcess::kVoidOverdueReceipt);
        if (left) {
            left->SelectFunction(CItinProcess::kVoidOverdueReceipt);
        }
        if (!left || !left->OnCreateJob()) {
            ArmEnableTimer();
        }
        return;
    }
    KillTimer(kTimerReplyTimeout);
    // Released before the reply is processed, because this handler may send the next statement
    // itself further down.
    m_connManager->ReleaseSession();
    std::string document;
    const bool ok = m_itinProcess->ProcessReply(reply, document);
    if (ok && m_itinProcess->GetPendingCommand() == CItinProcess::kTicketList) {
        // The PNR's tickets: one itinerary or receipt per ticket from here.
        if (left) {
            left->ClearList();
        }
        m_currentItem = m_itinProcess->GetFirstTicket();
        if (left) {
            left->AddListLine(m_currentItem);
        }
        // Each mode that can start from a PNR has its own command per ticket. Zero means the mode
        // has none, and the job ends after the list.
        int next = 0;
        switch (m_itinProcess->GetMode()) {
        case CItinProcess::kDomesticReceipt:
            next = CItinProcess::kPrintReceipt;
            break;
        case CItinProcess::kETicketItinerary:
            next = CItinProcess::kETicketItin;
            break;
        case CItinProcess::kInternationalReceipt:
            next = CItinProcess::kPrintInternational;
            break;
        case CItinProcess::kOverdueInternationalReceipt:
            next = CItinProcess::kPrintOverdueInternational;
            break;
        case CItinProcess::kOverdueDomesticReceipt:
            next = CItinProcess::kPrintOverdueDomestic;
            break;
        default:
            break;
        }
        if (next != 0) {
            m_itinProcess->SetPendingCommand(next);
        }
        // Sent through SendOrForward rather than SendStatement, so in run mode 1 the tickets can
        // go to the receipt server although the list came from this session.
        if (next == 0 || !SendOrForward()) {
            UpdateLeftControls();
            ArmEnableTimer();
        }
        return;
    }
    bool stop = false;
    if (ok) {
        HandleReplySuccess(document, stop);
    } else {
        // The user info reply is no printable document, so it stays out of the list that the
        // panel's indexes refer to.
        if (mode != CItinProcess::kReceiptUserInfo) {
            m_documents.push_back(document);
        }
        // The requesting desktop gets the error document too; otherwise it would wait for its own
        // reply timer.
        if (RunMode() == CConnManager::kReceiptServer) {
            m_connManager->ReplyToClient(document, m_currentItem);
        }
        ShowDocument(document);
        const std::string reason = SelectXmlText(document, "/Response/ErrorReason");
        // A pipe run keeps the raw reply with the failed ticket, while outside a run the reason
        // goes to the dialog that asked for the void: the voucher dialog for type 0, the ticket
        // dialog for the others.
        if (m_pipeRun) {
            RecordTicketResult(false, reason, reply, "");
        } else if (m_printType < 1) {
            if (m_voucherInvalid) {
                m_voucherInvalid->OnVoidReply(m_currentItem, m_currentReceiptNo, reason);
            }
        } else if (m_ticketPrint) {
            // The row is found by its receipt number; the reason becomes its status.
            m_ticketPrint->OnVoidReply(m_currentItem, m_currentReceiptNo, reason);
        }
        // The run mode is tested first, so run mode 2 never calls ShowCreateError. A result of -2
        // ends the handling here, before a next entry is sent.
        if (CItinProcess::IsReceiptMode(mode) && RunMode() != 2 && m_itinProcess->ShowCreateError(document) == -2) {
            ArmEnableTimer();
            return;
        }
    }
    if (stop) {
        return;
    }
    // A pipe run takes its next ticket from m_pendingTickets, so the engine's ticket list below is
    // not consulted.
    if (m_pipeRun) {
        OnTicketFinished();
        ArmEnableTimer();
        return;
    }
    const std::string next = m_itinProcess->GetFirstTicket();
    if (!next.empty()) {
        m_currentItem = next;
        if (left) {
            left->AddListLine(m_currentItem);
        }
        if (!SendStatement()) {
            ArmEnableTimer();
        }
        return;
    }
    ArmEnableTimer();
}

// Keeps the document, records it for a pipe run and then branches on the mode. Setting stop tells
// OnHostReply to send no next entry and to leave the run where it is; only the amount queries do
// so.
void CMainFrame::HandleReplySuccess(const std::string& document, bool& stop)
{
    const int mode = m_itinProcess->GetMode();
    const int pending = m_itinProcess->GetPendingCommand();
    if (mode != CItinProcess::kReceiptUserInfo) {
        m_documents.push_back(document);
    }
    if (m_pipeRun) {
        // Recorded before UpdateReceiptNumbers is called below, so the number read here is the one
        // this receipt was made with. The job log line relies on the same order.
        RecordTicketResult(true, "Succeed", document, m_itinProcess->GetNextReceiptNo());
    }
    if (CItinProcess::IsReceiptMode(mode)) {
        // These replies bring an amount for the fare box and no finished receipt, so nothing is
        // printed and no receipt number is counted.
        if (pending == CItinProcess::kETicketItin || pending == CItinProcess::kOverdueFareQuery) {
            if (!m_pipeRun) {
                ShowReplyAmount();
            }
            UpdateLeftControls();
            ArmEnableTimer();
            stop = true;
            return;
        }
        const int runMode = RunMode();
        bool answered = false;
        if (runMode == CConnManager::kReceiptServer) {
            // While this is set, OnNetworkMessage queues further requests instead of sending them;
            // OnPrinterJobDone clears it and takes up the queue.
            m_waitingPrinter = true;
            answered = m_connManager->ReplyToClient(document, m_currentItem) == 1;
        }
        // If the document was not handed to the requesting desktop, it is shown here instead.
        if (!answered) {
            ShowDocument(document);
        }
        WriteJobLog(m_currentItem + "  " + m_itinProcess->GetNextReceiptNo());
        // Types 5 and up bring their own receipt numbers, which StartNextTicket sets one by one,
        // so the engine's counter is left alone.
        if (!(m_pipeRun && m_printType >= 5)) {
            m_itinProcess->UpdateReceiptNumbers(1);
            ShowReceiptCounters();
        }
        // Tells a batch from a single receipt. With two tickets, the first reply finds one entry
        // left and the second finds none left but two documents, so both print; a lone ticket has
        // neither and waits for the user's print request. Run mode 2 prints in both cases.
        const bool more = !m_itinProcess->Tickets().empty() || m_documents.size() > 1;
        if (!m_pipeRun && ((more && runMode == 0) || runMode == 2)) {
            if (PrintWithRetry(document)) {
                if (CLeftView* left = GetLeftView()) {
                    left->MarkPrinted(m_currentItem);
                }
                // Only the port reports its job done; a raw job is with the print queue.
                if (m_printProcess && m_printProcess->PrintMode() != 0) {
                    m_waitingPrinter = false;
                }
            }
        }
        return;
    }
    if (CItinProcess::IsVoidMode(mode)) {
        if (m_printType < 1) {
            if (m_voucherInvalid) {
                m_voucherInvalid->OnVoidReply(m_currentItem, m_currentReceiptNo, "Succeed");
            }
        } else {
            if (m_ticketPrint) {
                m_ticketPrint->OnVoidReply(m_currentItem, m_currentReceiptNo, "");
            }
            TicketJob voided;
            voided.ticketNo = m_currentItem;
            // Drops the stored result, so that a later reprint run does not list the voided
            // ticket.
            CTicketInfoStore::GetInstance()->DeleteTicketInfo(voided, m_currentItem);
        }
        ShowDocument(document);
        WriteJobLog(m_currentItem + "  " + m_currentReceiptNo);
        return;
    }
    switch (mode) {
    case CItinProcess::kTicket:
        if (m_printProcess) {
            try {
                m_printProcess->SubmitToConsole(document);
            } catch (const CConsoleError& error) {
                // Told, and the run goes on with the next entry.
                combrel::ShowTextMessage(error.what(), platform::MB_OK | platform::MB_ICONWARNING);
            }
        }
        break;
    case CItinProcess::kETicketItinerary:
    case CItinProcess::kItinerary:
    case CItinProcess::kPnrItinerary:
        ShowDocument(document);
        break;
    case CItinProcess::kReceiptUserInfo:
        ShowReceiptUserInfo(document);
        UpdateLeftControls();
        ArmEnableTimer();
        ShowReceiptCounters();
        break;
    case CItinProcess::kVoidBlankReceipt:
        ShowDocument(document);
        WriteJobLog(m_currentItem + "  " + m_currentReceiptNo);
        break;
    default:
        break;
    }
}

// A print result of 1 is success; another value is the id of the string that explains the failure.
// The user is offered one retry. Cancelling it or failing again gives up the whole batch, not just
// this document.
bool CMainFrame::PrintWithRetry(const std::string& document)
{
    // A print function that has been set takes precedence over the print process. With neither,
    // the not-ready string id is returned, so that case runs through the same error path.
    const auto print = [&] {
        if (m_printReceipt) {
            return m_printReceipt(document);
        }
        return m_printProcess ? m_printProcess->PrintReceipt(document) : static_cast<int>(kPrinterNotReadyString);
    };
    const int first = print();
    if (first == 1) {
        return true;
    }
    // Left set, this flag would keep OnNetworkMessage queueing requests behind a job that has
    // failed.
    m_waitingPrinter = false;
    const std::string error = platform::LoadString(static_cast<uint32_t>(first));
    bool printed = false;
    if (combrel::ShowTextMessage(error + platform::LoadString(kContinueString), platform::MB_OKCANCEL) ==
        platform::IDOK) {
        const int second = print();
        printed = second == 1;
        if (!printed) {
            combrel::ShowTextMessage(platform::LoadString(static_cast<uint32_t>(second)) + "\r\n" +
                                         platform::LoadString(kPrinterErrorString),
                                     platform::MB_OK);
        }
    }
    if (!printed) {
        // Clears the waiting entries and requests, so the calling loop finds no next ticket to
        // send to a printer that does not work.
        m_itinProcess->ResetLists();
        m_connManager->ClearPending();
    }
    return printed;
}

void CMainFrame::ShowDocument(const std::string& document)
{
    // Recorded before the temporary file is written, so the document is kept even when the view
    // cannot show it.
    m_shownDocuments.push_back(document);
    const std::string path = CItineraryView::WriteTempDocument(document);
    if (path.empty()) {
        return;
    }
    if (CItineraryView* view = GetItineraryView()) {
        view->NavigateIfReady(path);
    }
    activateWindow();
}

void CMainFrame::BrowserPrint()
{
    if (CItineraryView* view = GetItineraryView()) {
        view->PrintWithoutHeaderFooter();
    }
}

void CMainFrame::WriteJobLog(const std::string& detail)
{
    const std::string user = m_connManager ? m_connManager->GetUserName() : std::string();
    WriteLog({user, platform::LoadString(static_cast<uint32_t>(CurrentFunction())), detail, ""});
}

// Restarts a queue that was held back for the printer. If the list is empty or the send fails,
// control falls through and the panel is enabled again.
void CMainFrame::OnPrinterJobDone()
{
    m_waitingPrinter = false;
    if (m_connManager->IsBusy()) {
        // The reply loop has sent the next entry already; taking another would drop it.
        return;
    }
    const std::string next = m_itinProcess->GetFirstTicket();
    if (!next.empty()) {
        m_currentItem = next;
        if (CLeftView* left = GetLeftView()) {
            left->AddListLine(m_currentItem);
        }
        if (SendStatement()) {
            return;
        }
    }
    if (CLeftView* left = GetLeftView()) {
        left->UpdateControls();
        left->EnableControls(true);
    }
}

void CMainFrame::UpdateLeftControls()
{
    if (CLeftView* left = GetLeftView()) {
        left->UpdateControls();
    }
}

void CMainFrame::ShowReceiptCounters()
{
    if (CLeftView* left = GetLeftView()) {
        left->ShowReceiptCounters(m_itinProcess->GetNextReceiptNo(), m_itinProcess->GetRemainingReceipts());
    }
}

void CMainFrame::ShowReplyAmount()
{
    if (CLeftView* left = GetLeftView()) {
        // The amount is read from the engine's last decoded reply, not from the finished document.
        // Without an AMOUNT node the fare box is emptied.
        left->SetFareText(SelectXmlText(m_itinProcess->LastDecoded(), "//AMOUNT"));
    }
}

void CMainFrame::ShowReceiptUserInfo(const std::string& text)
{
    std::string shown = text;
    // Text that already has a carriage return is taken as it is; converting it again would double
    // the returns.
    if (shown.find('\r') == std::string::npos) {
        // The insert moves the line feed one place on, so the search resumes two places after the
        // old position. In "a\nb" it is found at 1, sits at 2 after the insert, and the search
        // goes on from 3; resuming at 2 would find the same one forever.
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 2)) {
            shown.insert(at, 1, '\r');
        }
    }
    if (CLeftView* left = GetLeftView()) {
        left->ShowInfoText(shown);
    }
}

void CMainFrame::ShowDocumentAt(int index)
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index >= 0 && static_cast<size_t>(index) < m_documents.size() && !m_documents[static_cast<size_t>(index)].empty()) {
        ShowDocument(m_documents[static_cast<size_t>(index)]);
    }
}

// --- the pipe run ---

void CMainFrame::StartNextTicket()
{
    // The default serves type 0, whose jobs carry a ticket and its receipt number. Types 5 to 8
    // share the functions of 1 to 4 and differ only in where the receipt number comes from.
    int function = 61209;
    switch (m_printType) {
    case 1: case 5: function = 61208; break;
    case 2: case 6: function = 61444; break;
    case 3: case 7: function = 61475; break;
    case 4: case 8: function = 61474; break;
    default: break;
    }
    CLeftView* left = GetLeftView();
    if (left) {
        left->SelectFunction(function);
        left->UpdateControls();
    }
    if (m_pendingTickets.empty()) {
        m_busy = false;
        return;
    }
    m_busy = true;
    // Refers into the pending list and dangles once RecordTicketResult pops the entry, so it must
    // not be used after that call.
    const TicketJob& job = m_pendingTickets.back();
    if (left) {
        if (m_printType > 0 && m_printType % 2 == 1) {
            // A job loaded as a PNR has an empty ticket number, so the length test picks the PNR
            // for it.
            left->SetEntryText(job.ticketNo.size() < 7 ? job.pnr : job.ticketNo);
        } else if (m_printType > 0) {
            left->SetEntryText(job.ticketNo);
            left->SetFareBoxText(job.fare);
        } else {
            left->SetEntryText(job.ticketNo);
            left->SetReceiptBoxText(job.receiptNo);
        }
    }
    // Checked before the job is created: when the numbers run out the run ends, and the remaining
    // tickets stay pending.
    if (m_printType >= 5) {
        if (m_receiptNumbers.empty()) {
            combrel::ShowTextMessage(kReceiptsUsedUpText, platform::MB_OK);
            FinishRun();
            return;
        }
        m_itinProcess->SetNextReceiptNo(m_receiptNumbers.back().receiptNo);
    }
    if (!left || !left->OnCreateJob()) {
        // Nothing went out for this ticket: it is recorded as failed and the run goes on.
        RecordTicketResult(false, "Not sent", "", "");
        OnTicketFinished();
    }
}

// Ticket and receipt number leave their lists independently. In types 5 to 8, a failure naming
// both ticket T and number R keeps T and retires R, so T is tried again on the next number. A
// failure naming just T finishes T and keeps R for the next ticket.
void CMainFrame::RecordTicketResult(bool ok, const std::string& result, const std::string& document,
                                    const std::string& receiptNo)
{
    // Copied, because the entry it comes from may be popped before the function ends.
    const std::string slotNo = m_receiptNumbers.empty() ? std::string() : m_receiptNumbers.back().receiptNo;
    if (!m_pendingTickets.empty()) {
        TicketJob& job = m_pendingTickets.back();
        job.printed = ok;
        job.result = result;
        job.document = document;
        // For type 0 the receipt number is part of the job itself, so the result must not
        // overwrite it.
        if (m_printType != 0) {
            job.receiptNo = receiptNo;
        }
        // A failure naming both the receipt number and the ticket keeps the ticket for the
        // next receipt number.
        const bool retry = m_printType >= 5 && (m_receiptNumbers.empty() || Contains(result, slotNo)) &&
                           Contains(result, job.ticketNo);
        if (!retry) {
            // Copied before the pop, since job refers to the entry being removed.
            m_doneTickets.push_back(job);
            m_pendingTickets.pop_back();
        }
    }
    if (!m_receiptNumbers.empty() && (ok || Contains(result, slotNo))) {
        m_receiptNumbers.back().result = result;
        m_usedReceiptNumbers.push_back(m_receiptNumbers.back());
        m_receiptNumbers.pop_back();
    }
}

// Adds the last finished ticket to the dialog of its run and stores it, printed ones as ticket
// info and failed ones as an error file. Type 0 jobs are shown but not stored.
void CMainFrame::OnTicketFinished()
{
    if (!m_doneTickets.empty()) {
        const TicketJob& last = m_doneTickets.back();
        if (m_printType != 0 && m_ticketPrint) {
            m_ticketPrint->AddResultRow(last);
        } else if (m_printType == 0 && m_voucherInvalid) {
            m_voucherInvalid->AddResultRow(last);
        }
        if (m_printType > 0) {
            CTicketInfoStore* store = CTicketInfoStore::GetInstance();
            if (last.printed) {
                store->SaveTicketInfo(last);
            } else {
                store->SaveErrorFile(last);
            }
        }
    }
    if (m_pendingTickets.empty()) {
        FinishRun();
        return;
    }
    // The next ticket starts from a timer, not by a direct call, so a long row of tickets that
    // cannot be sent does not nest StartNextTicket ever deeper.
    SetTimer(m_timerNextTicket, kNextTicketDelayMs);
}

// --- printing on the user's request ---

void CMainFrame::PrintDocumentAt(int function, int index)
{
    // Receipts go to the receipt printer with its retry question, while functions 61211 to 61213
    // print through the itinerary view.
    if (CItinProcess::IsReceiptMode(function)) {
        PrintReceiptAt(index);
    } else if (function >= 61211 && function <= 61213 && index >= 0 &&
               static_cast<size_t>(index) < m_documents.size()) {
        PrintItineraries({m_documents[static_cast<size_t>(index)]});
    }
}

void CMainFrame::PrintReceiptAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_documents.size() || m_documents[static_cast<size_t>(index)].empty()) {
        return;
    }
    if (PrintWithRetry(m_documents[static_cast<size_t>(index)])) {
        if (CLeftView* left = GetLeftView()) {
            left->MarkPrinted(m_currentItem);
        }
    }
}

void CMainFrame::PrintAllItineraries()
{
    if (CurrentFunction() != CItinProcess::kETicketItinerary) {
        return;
    }
    PrintItineraries(m_documents);
}

void CMainFrame::PrintItineraries(const std::vector<std::string>& documents)
{
    // Taken into the shown list first, so the documents are recorded there even when no view
    // exists to print them.
    m_shownDocuments.insert(m_shownDocuments.end(), documents.begin(), documents.end());
    if (CItineraryView* view = GetItineraryView()) {
        view->PrintDocuments(documents);
    }
}

// Looks in the finished tickets by ticket number, or by PNR when no number is given, and takes the
// first match. It must have been printed before and still hold its document.
bool CMainFrame::ReprintTicket(const std::string& ticketNo, const std::string& pnr)
{
    const auto found = std::find_if(m_doneTickets.begin(), m_doneTickets.end(), [&](const TicketJob& job) {
        return ticketNo.empty() ? job.pnr == pnr : job.ticketNo == ticketNo;
    });
    if (found == m_doneTickets.end() || !found->printed || found->document.empty()) {
        return false;
    }
    if (!PrintWithRetry(found->document)) {
        return false;
    }
    TicketJob key;
    key.ticketNo = ticketNo;
    key.pnr = pnr;
    // Reached only after the print has succeeded; a failed reprint keeps its stored records and
    // can be tried again.
    CTicketInfoStore* store = CTicketInfoStore::GetInstance();
    store->DeleteTicketInfo(key, pnr);
    store->DeleteErrorFile(key, pnr);
    return true;
}

// Fills in the panel and creates the job there, so the void takes the same path as an entry typed
// by the user.
void CMainFrame::VoidReceipt(const std::string& entry, const std::string& receiptNo)
{
    CLeftView* left = GetLeftView();
    if (!left) {
        return;
    }
    left->SelectFunction(CItinProcess::kVoidReceipt);
    left->UpdateControls();
    left->SetEntryText(entry);
    left->SetReceiptBoxText(receiptNo);
    left->OnCreateJob();
}

bool CMainFrame::RequestReceiptUserInfo()
{
    m_documents.clear();
    m_itinProcess->SetMode(CItinProcess::kReceiptUserInfo);
    CLeftView* left = GetLeftView();
    // In this mode the pending command holds the function chosen in the panel, or 0 without a
    // panel. No entry is parsed and the ticket list is left as it is.
    m_itinProcess->SetPendingCommand(left ? left->GetFunction() : 0);
    return SendStatement();
}
