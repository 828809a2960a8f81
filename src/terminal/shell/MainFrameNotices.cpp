// What panels, services and the printing program report to the frame: the RTKT entry, the
// answered web-terminal nodes, the archive query, caller information, the batch receipt-print
// dialog and its print results (a bus method in place of a block written into this process),
// the TDE views' flags, and the frame's own moves and sizes.
#include "KavloApp.h"
#include "MainFrame.h"

#include "CnnDlg.h"
#include "controls/HideBar.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"

#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/Automation.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/ReceiptPrint.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/fares/ToolDlg.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/web/CallCenterDlg.h"
#include "terminal/web/DlgExpress.h"
#include "terminal/web/DlgOrderQuery.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/listeners/PelvoraProxy.h"
#include "terminal/web/QxWebService.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QPointer>

#include <cstring>

namespace {

// Entry keys of a host session.
constexpr int kKeyLineEnd = 372, kKeyStartOfEntry = 331, kKeyTransmit = 381;
// Resource numbers of two texts: the pane text set after a re-login, and the tab text by which the
// call centre page is found.
constexpr uint32_t kStringConnected = 21, kStringCallCentre = 718;
// Fill() puts three values in here, in this order: user id, serial number, query. Each is
// URL-encoded first, because Fill() escapes nothing.
constexpr const char* kCallerInfoPath =
    "/cgishell/mosswood/admin/airline/res/caller_info1.pl?User_ID=%s&Serial_no=%s&s_query=%s&s_tj=T";

// Cuts blanks at both ends and keeps those inside. A text of blanks alone gives an empty string.
// For " AB " the first and last positions are 1 and 2, so 2 - 1 + 1 = 2 characters are kept.
std::string Trimmed(std::string text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The texts between ";", trimmed, empty ones dropped.
std::vector<std::string> SplitItems(const std::string& text)
{
    std::vector<std::string> items;
    size_t from = 0;
    // The test is "<=" because a text ending in ";" leaves `from` equal to the size, where
    // substr() is still valid and gives an empty item that is dropped. "a; ;b" gives "a" and "b".
    while (from <= text.size()) {
        size_t end = text.find(';', from);
        if (end == std::string::npos)
            end = text.size();
        std::string item = Trimmed(text.substr(from, end - from));
        if (!item.empty())
            items.push_back(std::move(item));
        // For the last item `end` is the size, so `from` passes it and the loop ends.
        from = end + 1;
    }
    return items;
}

// `format` with each "%s" replaced by the next value, in order.
std::string Fill(const std::string& format, const std::vector<std::string>& values)
{
    // One pass over the format only: an inserted value is not scanned again, so a "%s" inside a
    // value stays as text. Once the values run out, further "%s" are copied unchanged.
    std::string out;
    size_t next = 0;
    for (size_t at = 0; at < format.size(); ++at) {
        if (format.compare(at, 2, "%s") == 0 && next < values.size()) {
            out += values[next++];
            // Steps over the "s"; the loop's own increment steps over the "%".
            ++at;
        } else {
            out += format[at];
        }
    }
    return out;
}

// A message block's text, freed; empty for none.
std::string TakeMessageText(platform::LParam lParam, bool* present = nullptr)
{
    // Takes ownership of the block: the text is copied before the block is freed, and the caller
    // must not use lParam afterwards. `present` tells a missing block from an empty text, as both
    // return an empty string.
    auto* text = reinterpret_cast<char*>(lParam);
    if (present)
        *present = text != nullptr;
    if (!text)
        return {};
    std::string copy = text;
    platform::FreeMessageBlock(text);
    return copy;
}

} // namespace

// --- TDE documents ---

void CMainFrame::AddTdeDocument(ITdeDocument* doc, QMdiSubWindow* frame)
{
    // Removing first keeps one entry per document, so adding a document again replaces its frame.
    RemoveTdeDocument(doc);
    m_tdeDocuments.emplace_back(doc, frame);
}

void CMainFrame::RemoveTdeDocument(ITdeDocument* doc)
{
    // Only the pointer is compared, the document is not touched. OnCommandNodeReply() searches
    // this list before it uses a stored pointer, so a closing document must be taken out here.
    std::erase_if(m_tdeDocuments, [doc](const auto& entry) { return entry.first == doc; });
}

// The list holds one frame for each document, so it is searched first and the template is asked
// about the rest. Null when no window is active or the active one belongs to no TDE document.
ITdeDocument* CMainFrame::ActiveTdeDocument() const
{
    QMdiSubWindow* active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr;
    if (!active)
        return nullptr;
    for (const auto& [doc, frame] : m_tdeDocuments)
        if (frame == active)
            return doc;
    // A further window of a TDE session.
    return m_tdeTemplate ? m_tdeTemplate->DocumentOfFrame(active) : nullptr;
}

// --- 1128: RTKT entry ---

void CMainFrame::OnRtktEntry(const std::string& ticket)
{
    const std::string command = "RTKT:" + ticket;
    const CUserAccount* account = CurrentAccount();
    // The user name is a fixed field that may fill its whole length without a zero byte, hence the
    // bounded length. Without an account the name is empty and the host check is made with that.
    const std::string user =
        account ? Trimmed(std::string(account->Records().KavloInfo.UserName,
                                      strnlen(account->Records().KavloInfo.UserName, kTextLen)))
                : std::string();
    // The user's name decides the road: a match sends the entry through the active TDE document,
    // otherwise it is typed into the active host session. When the match has no active TDE
    // document nothing is sent; the host session is no fallback.
    if (CQxWebService::GetInstance()->CheckServerHost(user)) {
        if (ITdeDocument* doc = ActiveTdeDocument()) {
            doc->SetWaitingReply(true);
            doc->SendCommand(command, false, false);
        }
        return;
    }
    CKavloView* view = ActiveSessionView();
    if (!view)
        return;
    CKavloDoc& doc = view->Document();
    // Set before the transmit key, so the document already counts as waiting when the entry goes
    // out.
    doc.SetWaitingRtkt(true);
    // The order matters: the two keys place the entry start, then the text goes in, and the
    // transmit key sends it.
    doc.InputFunctionKey(kKeyLineEnd);
    doc.InputFunctionKey(kKeyStartOfEntry);
    doc.InputText(command);
    doc.InputFunctionKey(kKeyTransmit);
}

// --- 1246: answered web-terminal nodes ---

// wParam is what message 2024 carries on; the TDE views take the node alone.
platform::LResult CMainFrame::OnCommandNodeReply(platform::WParam wParam, std::shared_ptr<colorscreen::CommandNode> node)
{
    CQxWebService& service = *CQxWebService::GetInstance();
    // The re-login work comes before the node is looked at, so a call without a node can still
    // complete a re-login; such a call then returns 1.
    if (service.IsReady() && service.NeedsReLogin()) {
        m_app.SessionSlots().SetActiveSession(0);
        m_sessionCount = 1;
        HideConnectingDialog();
        // The windows must be opened before the next step, which looks for the session's frames in
        // the template's documents.
        m_app.OpenWindowByDocName("SessionTDEDoc");
        m_app.OpenWindowByDocName("HTMLDoc");
        // The session's window is the one the user works in.
        if (m_tdeTemplate && !m_tdeTemplate->Documents().empty())
            for (CKavloTDEChildFrame* window : m_tdeTemplate->Frames(*m_tdeTemplate->Documents().front()))
                window->showMaximized();
        if (m_mdiTabs)
            m_mdiTabs->Update();
        // Cleared once the windows are open, so that the next answered node does not open them
        // again.
        service.SetReLogin(false);
        PushHotKeysToPanels();
        // A pending reset is used up here whether or not tabs are removed; m_skipNextTabReset
        // cancels just one.
        if (m_tabResetPending) {
            if (m_skipNextTabReset) {
                m_skipNextTabReset = false;
            } else if (m_mdiTabs) {
                // Each removal moves the later tabs down. With tabs A, B, C, D this removes B,
                // then A, then C, and D stays. The count is read again for each step, so with a
                // single tab only the middle step removes anything.
                for (const int tab : {1, 0, 0})
                    if (tab < m_mdiTabs->count())
                        m_mdiTabs->removeTab(tab);
                m_mdiTabs->Update();
            }
            m_tabResetPending = false;
        }
        SetPaneText(3, kPaneLinkText, platform::LoadString(kStringConnected));
    }
    if (!node)
        return 1;
    switch (node->GetType()) {
    case colorscreen::kNodeHostEntry: {
        // The reply goes to the document that sent the entry, wherever the user is now; a
        // node without a sender goes to the active view.
        ITdeDocument* target = nullptr;
        if (node->GetOrigin() != colorscreen::kNoOrigin) {
            for (const auto& [doc, frame] : m_tdeDocuments)
                if (static_cast<uint64_t>(doc->DocumentId()) == node->GetOrigin())
                    target = doc;
            if (!target)
                return 0;  // its document has closed
        } else {
            // With no window open there is no view to answer; the batch menu is rebuilt instead
            // and the result is 1.
            if (!m_mdiArea || !m_mdiArea->activeSubWindow()) {
                RebuildBatchMenu();
                return 1;
            }
            // Null when the active window is no TDE window; the node is then dropped and the
            // result is still 0.
            target = ActiveTdeDocument();
        }
        if (target) {
            // Posted, as message 2024: the view takes it after this handler.
            QPointer<CMainFrame> self(this);
            // The lambda's shared pointer keeps the node alive until the queued call runs.
            // `target` is a plain pointer and its document may close in the meantime.
            QMetaObject::invokeMethod(
                this,
                [self, target, node] {
                    if (!self)
                        return;
                    // The pointer is only compared until it is found in the list again; a document
                    // removed since then gets nothing.
                    for (const auto& entry : self->m_tdeDocuments)
                        if (entry.first == target)
                            target->DeliverAnsweredNode(node.get());
                },
                Qt::QueuedConnection);
        }
        return 0;
    }
    case colorscreen::kNodeOrderQuery:
    case colorscreen::kNodeOrderQueryByUpdateTime:
        // Without a function bar or an order page the reply is dropped. The posted message carries
        // the node's shared pointer, so the page can read it later.
        if (CDlgOrderQuery* page = m_functionBar ? m_functionBar->OrderQueryDlg() : nullptr)
            colorscreen::PostCommandNode(page->Target(), CDlgOrderQuery::kMsgOrderReply, wParam, node);
        return 0;
    case colorscreen::kNodeAvStructSwitch: {
        // The word may stand anywhere in the reply, in lower case. Only a reply without it flips
        // m_eraseMode, and the log shows the mode after the flip: a failure with the mode true
        // logs "avStruct:failed.close".
        const bool success = node->GetReply().find("success") != std::string::npos;
        if (!success)
            m_eraseMode = !m_eraseMode;
        AddLogLine(std::string("avStruct:") + (success ? "success." : "failed.") + (m_eraseMode ? "open" : "close"));
        return 0;
    }
    case colorscreen::kNodeItineraryConfig:
        // The account id is taken from the reply before the dialog is shown.
        CDlgExpress::SetAccountIdFromReply(node->GetReply());
        CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk("行程快递"));
        CDlgExpress::ShowDialog();
        return 0;
    default:
        return 0;
    }
}

// --- 1627: archive query ---

void CMainFrame::OnArchiveQuery()
{
    // The query needs the pending flag, a ready service and an account, and at least one of name
    // and phone.
    CQxWebService& service = *CQxWebService::GetInstance();
    const CUserAccount* account = CurrentAccount();
    if (m_archiveQueryPending && service.IsReady() && account) {
        const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
        // Fixed fields again: the length is bounded by the field's size in case there is no zero
        // byte.
        const std::string name(record.SalesmanName, strnlen(record.SalesmanName, sizeof record.SalesmanName));
        const std::string phone(record.SalesmanPhone, strnlen(record.SalesmanPhone, sizeof record.SalesmanPhone));
        if (!name.empty() || !phone.empty())
            service.QueryArchives(name, phone);
    }
    // Cleared even when no query was made, so a request that came too early is not repeated by a
    // later call.
    m_archiveQueryPending = false;
}

// --- 1631: caller information ---

void CMainFrame::OnCallerInfo(platform::WParam kind, platform::LParam value)
{
    // `kind` tells what `value` points to: a text block for 0 and 1, a proxy socket for 2. This
    // handler must release it on each of these roads, also when there is no back office to ask.
    CLoginMidBack* login = CLoginMidBack::GetInstance();
    if (!m_app.HasBackOfficeUrl() || !login) {
        // A finished connection goes all the same, or it would stay until the listener stops.
        if (kind == 2)
            CPelvoraProxy::GetInstance()->RemoveSocket(reinterpret_cast<CPelvoraSocket*>(value));
        else
            TakeMessageText(value);
        return;
    }
    if (kind == 0) {
        bool present = false;
        // Taken before the page is known to be usable, so the block is freed even when nothing is
        // shown.
        const std::string query = TakeMessageText(value, &present);
        QWidget* page = m_functionBar ? m_functionBar->Tabs()->ShowTabByText(platform::LoadString(kStringCallCentre)) : nullptr;
        // The tab is found by its text, so its page may be missing or of another class; the cast
        // gives null for both.
        auto* callCentre = dynamic_cast<CCallCenterDlg*>(page);
        if (present && callCentre) {
            using colorscreen::UrlEncode;
            // Encoding keeps a value inside its own parameter: a plain "&" in the query would
            // start a new one.
            callCentre->Navigate(login->GetBaseUrl() +
                                 Fill(kCallerInfoPath, {UrlEncode(login->GetUserId()), UrlEncode(login->GetSerialNo()),
                                                        UrlEncode(query)}));
        }
    } else if (kind == 1) {
        bool present = false;
        // Taken before the early return below, which would otherwise leave the block unfreed.
        const std::string text = TakeMessageText(value, &present);
        CKavloView* view = ActiveSessionView();
        if (!present || !view)
            return;
        CKavloDoc& doc = view->Document();
        doc.InputFunctionKey(kKeyStartOfEntry);
        doc.InputText("ID" + text);
        doc.InputFunctionKey(kKeyTransmit);
        view->ScrollCaretIntoView();
        view->update();
        doc.CopyScreenToView();
    } else if (kind == 2) {
        CPelvoraProxy::GetInstance()->RemoveSocket(reinterpret_cast<CPelvoraSocket*>(value));
    }
}

// --- 1632 and 0x720: batch receipt printing ---

void CMainFrame::OnReceiptPrintDialog()
{
    // Created on first use and shown again later. OnPrintResults() needs this object and its
    // cipher, so results that come before the first showing are refused.
    if (!m_receiptPrint)
        m_receiptPrint = new CReceiptPrint(this);
    m_receiptPrint->show();
}

void CMainFrame::CloseReceiptPrintDialog()
{
    // The pointer is not cleared here; a hidden or missing dialog is left alone.
    if (m_receiptPrint && m_receiptPrint->isVisible())
        m_receiptPrint->close();
}

// Returns 1 when there is no dialog or no cipher and 0 once the results are handed over; the bus
// method passes this number back to the caller.
int CMainFrame::OnPrintResults(const std::string& block)
{
    // The text ends at its first zero byte, within the block.
    const std::string text = block.substr(0, std::min(block.find('\0'), block.size()));
    const std::vector<std::string> items = SplitItems(text);
    if (!m_receiptPrint || !m_receiptPrint->Cipher())
        return 1;
    std::vector<std::string> results;
    results.reserve(items.size());
    // The results keep the order of the items. Empty items were already dropped, so "x;;y" gives
    // two results, not three.
    for (const std::string& item : items)
        results.push_back(m_receiptPrint->Cipher()->DecryptFromBase64(item));
    m_receiptPrint->UpdatePrintResults(results);
    return 0;
}

// --- moves and sizes ---

void CMainFrame::PostRelayoutToRefundForm() { PostTrfdFormRelayout(); }

void CMainFrame::OnWindowPosChanged() { PostRelayoutToRefundForm(); }

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The panels lay out for their own client sizes, not for the frame's new position.
    if (m_functionBar)
        if (CToolDlg* tool = m_functionBar->ToolDlg())
            tool->LayoutPanel(tool->width(), tool->height());
    // The bar takes the frame's full height; updateGeometry() then tells its layout that the size
    // hint may have changed.
    if (m_hideBar) {
        m_hideBar->SetBarHeight(height());
        m_hideBar->updateGeometry();
    }
    OnWindowPosChanged();
}

// --- the printing program's answer on the bus ---

bool CMainFrame::RegisterFrameObject()
{
    // May be called again: once registered, it answers true without a second object.
    if (m_frameObject)
        return true;
    auto object = std::make_unique<platform::AutomationObject>(QStringLiteral("Kavlo3.IMainFrame"));
    // "ay" is a byte array and "i" a 32-bit integer in bus signatures.
    object->AddMethod(QStringLiteral("PrintResults"), QStringLiteral("ay"), QStringLiteral("i"),
                      [this](const platform::AutomationCall& call) {
                          const QByteArray block = call.args.value(0).toByteArray();
                          // Checked before the bytes are copied and decrypted; a block of exactly
                          // kPrintResultsMax bytes is still accepted.
                          if (static_cast<size_t>(block.size()) > kPrintResultsMax)
                              return platform::AutomationReply::Error(
                                  platform::kAutomationInvalidArgs,
                                  QStringLiteral("The print results are larger than %1 bytes").arg(kPrintResultsMax));
                          // Built with its length, so zero bytes survive the copy and
                          // OnPrintResults() decides where the text ends.
                          const int result = OnPrintResults(std::string(block.constData(), static_cast<size_t>(block.size())));
                          return platform::AutomationReply::Values({result});
                      });
    if (!object->Register(QStringLiteral("/MainFrame")))
        return false;
    // Kept only after a successful registration. After a failure the member stays empty, and a
    // later call can try again.
    m_frameObject = std::move(object);
    return true;
}
