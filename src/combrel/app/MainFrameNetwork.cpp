// The frame's side of the receipt link between desktops: a client sends its receipt
// requests to the receipt server and shows the replies; a server checks, queues and runs the
// requests of other desktops through its own terminal session.
#include "MainFrame.h"

#include "ConnManager.h"
#include "Panes.h"
#include "printlink/WirePrint.h"

namespace {

constexpr int kReplyTimeoutMs = 40000;
constexpr const char* kDomesticSuffix = "61208";
constexpr const char* kInternationalSuffix = "61444";
// The reason a refused request's desk reads in its error document.
constexpr const char* kRefusedReason = "Receipt request refused: a 13-digit ticket number, optionally a comma and a fare";
constexpr const char* kQueueFullReason = "Receipt request refused: too many requests are waiting";

// A request as the print log keeps it: printable ASCII only, at most 40 bytes.
std::string LoggedRequest(const std::string& text)
{
    std::string shown;
    for (char c : text.substr(0, 40)) {
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text.size() > 40 ? shown + "..." : shown;
}

} // namespace

bool CMainFrame::SendToReceiptServer(const std::string& request)
{
    std::string command;
    if (!m_itinProcess->BuildHostCommand(command) || command.empty()) {
        return false;
    }
    if (m_connManager->SendToServer(request) != 1) {
        return false;
    }
    SetTimer(kTimerReplyTimeout, kReplyTimeoutMs);
    return true;
}

bool CMainFrame::SendFareToReceiptServer(const std::string& request, const std::string& fare)
{
    return SendToReceiptServer(request + "," + fare);
}

void CMainFrame::OnNetworkMessage(int slot)
{
    CLeftView* left = GetLeftView();
    for (;;) {
        CWXMsg* msg = WX_GetMsg(slot);
        if (!msg) {
            return;
        }
        const bool valid = msg->m_bValid != 0;
        const int kind = msg->m_nKind;
        const std::string text(msg->m_payload.begin(), msg->m_payload.end());
        WX_FreeTempMsg(msg);
        if (!valid) {
            return;
        }
        if (m_connManager->GetRunMode() != CConnManager::kReceiptServer) {
            // The reply document for the last request; then the next request goes out.
            KillTimer(kTimerReplyTimeout);
            m_documents.push_back(text);
            ShowDocument(text);
            ShowReceiptCounters();
            std::string next = m_itinProcess->GetFirstTicket();
            m_itinProcess->DropFirstTicket();
            if (!next.empty()) {
                if (left) {
                    left->AddListLine(next);
                }
                const int function = m_itinProcess->GetMode();
                if (function == CItinProcess::kInternationalReceipt ||
                    function == CItinProcess::kOverdueInternationalReceipt) {
                    const std::string fare = m_itinProcess->GetFirstFare();
                    m_itinProcess->DropFirstFare();
                    if (!fare.empty()) {
                        next += "," + fare;
                    }
                }
                if (m_connManager->SendToServer(next) != 1) {
                    return;
                }
                SetTimer(kTimerReplyTimeout, kReplyTimeoutMs);
            }
            if (left) {
                left->EnableControls(true);
            }
            return;
        }
        // Another desk's request: only a ticket number with an optional fare is taken; anything
        // else is answered at once with an error document and reaches no host command.
        if (kind != CConnManager::kRequestKind || !CConnManager::IsReceiptRequest(text)) {
            WriteJobLog("Receipt request refused from slot " + std::to_string(slot) + ": " + LoggedRequest(text));
            m_connManager->RefuseRequest(slot, CItinProcess::ErrorDocument(kRefusedReason));
            continue;
        }
        std::string request;
        std::string fare;
        const size_t comma = text.find(',');
        if (comma != std::string::npos && comma >= 1) {
            fare = text.substr(comma + 1);
            request = text.substr(0, comma) + kInternationalSuffix;
        } else {
            request = text + kDomesticSuffix;
        }
        if (!m_connManager->AddPending(request + "|" + std::to_string(slot))) {
            WriteJobLog("Receipt request refused from slot " + std::to_string(slot) + ": too many waiting");
            m_connManager->RefuseRequest(slot, CItinProcess::ErrorDocument(kQueueFullReason));
            continue;
        }
        if (!fare.empty()) {
            m_itinProcess->AddFare(fare);
        }
        m_itinProcess->AddTicket(request);
        if (left) {
            left->EnableControls(false);
        }
        if (m_connManager->IsBusy()) {
            continue;
        }
        if (m_waitingPrinter) {
            // Taken up when the printer reports its job done. The rest of the link's data is
            // queued too: no new notice comes for what is already buffered.
            continue;
        }
        m_currentItem = m_itinProcess->GetFirstTicket();
        if (left) {
            left->AddListLine(m_currentItem);
        }
        if (SendStatement()) {
            continue;
        }
        if (left) {
            left->EnableControls(true);
        }
        return;
    }
}
