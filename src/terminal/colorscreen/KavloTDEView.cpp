/*
 * Carries entries from a session window to its document and draws the replies that come back. An
 * entry goes through SendCommand to the document, held briefly while a batch runs; its answered
 * node returns to OnHostReply, which picks a rendering by the kind of entry and then lets the
 * batch go on. Some replies trigger a further entry: a "+" in a collected RTKT page asks for the
 * next one, and an end of transaction may recall the booking. Flags set on sending
 * (m_rtktRequested, m_rtktPaging, m_locatorRedisplayPending) decide how the later reply is
 * treated. OnInitialUpdate must run before anything can be drawn, as it creates the control; the
 * relays do nothing until then.
 */
#include "terminal/colorscreen/KavloTDEView.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/assistants/DlgPassportInput.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/TdeControl.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/colorscreen/TdeHost.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/EntryKinds.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/FareReplyColoring.h"
#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/PnrReplyColoring.h"
#include "terminal/colorscreen/core/ReplyColoring.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/web/DlgExpress.h"
#include "terminal/web/OrderSchedulerDelivery.h"
#include "terminal/web/QxWebService.h"

#include <QApplication>
#include <QClipboard>
#include <QStatusBar>

namespace colorscreen {

namespace {

// Ids of resource strings for the status panes and the window-limit message; the row and column
// texts go through WithNumber.
constexpr unsigned kStringWaitingReply = 41461, kStringKeyboardLocked = 43, kStringKeyboardFree = 15,
                   kStringRow = 41462, kStringColumn = 41463, kStringInsert = 41464, kStringOverwrite = 59140,
                   kStringTooManyWindows = 41466;
// RTKT pages after the first lose their first line (80 cells, CR LF) and its mark.
constexpr size_t kRtktPageHead = 81;

// The template with its "%d" put in as a number; the template is never used as a format.
std::string WithNumber(const std::string& text, int number)
{
    // Only the first "%d" is replaced: "Row %d" with 5 gives "Row 5". A text without the
    // placeholder gets the number at its end, so a translated string that lacks it still shows the
    // value.
    std::string out = text;
    const size_t at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(number));
    else
        out += std::to_string(number);
    return out;
}

// substr throws when the start lies beyond the end, so a short reply or command yields an empty
// string here instead.
std::string Tail(const std::string& text, size_t from) { return from < text.size() ? text.substr(from) : std::string(); }

// Entries that only show something: a new font may show them again. Sells, issues, refunds
// and anything else that changes a booking are never sent twice.
bool IsRepeatableEntry(const std::string& command)
{
    // RTKT has to be ruled out before the prefix loop, because "RT" in the list would match it.
    // The test is on prefixes alone, so whatever begins with a listed pair of letters counts as
    // repeatable.
    const std::string upper = TrimmedUpper(command);
    if (StartsWith(upper, "RTKT"))
        return false;
    for (const char* prefix : {"AV", "RT", "DETR", "TSL", "TPR", "PN", "PB", "PF", "PL", "PG", "QTE", "QTB"})
        if (StartsWith(upper, prefix))
            return true;
    return IsShopCommand(upper);
}

// Views of every TDE document: the last one to go stops the service.
int& LiveViewCount()
{
    // One counter shared by all views: the constructor raises it, the destructor lowers it and
    // acts on reaching zero. A view must therefore go through both for the service to stop at the
    // right time.
    static int count = 0;
    return count;
}

} // namespace

CKavloTDEView::CKavloTDEView(ITdeHost& host, CKavloTDEDoc* doc, QWidget* parent)
    : QWidget(parent), m_host(host), m_doc(doc)
{
    setFocusPolicy(Qt::StrongFocus);
    // Both timers fire once per start; starting one that is already running begins its interval
    // anew.
    m_timer20.setSingleShot(true);
    m_timer22.setSingleShot(true);
    connect(&m_timer20, &QTimer::timeout, this, &CKavloTDEView::OnDeferredCommand);
    connect(&m_timer22, &QTimer::timeout, this, &CKavloTDEView::OnTicketCheckTimeout);
    // Focus normally lands on a child of the view, not on the view itself, hence the ancestor
    // test. The new widget is null when focus leaves the application, and that must not change the
    // current view. With this as context object the connection ends with the view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && (now == this || isAncestorOf(now)))
            OnSetFocus();
    });
    ++LiveViewCount();
}

CKavloTDEView::~CKavloTDEView()
{
    // Closing one session's window must not cancel the other sessions' requests.
    if (--LiveViewCount() == 0) {
        // The last view of the whole program ends the web service and drops the live nodes of all
        // sessions.
        CQxWebService::GetInstance()->Shutdown();
        CommandNodeManager::Instance()->ClearLive();
    } else if (m_doc && m_doc->ViewCount() <= 1) {
        // This view is still registered here, since RemoveView comes later, so a count of 1 means
        // it is the document's last window. Nodes are then removed by document id, which leaves
        // those of other sessions alone.
        CommandNodeManager::Instance()->RemoveByOrigin(static_cast<uint64_t>(m_doc->DocumentId()));
    }
    if (m_doc)
        m_doc->RemoveView(m_viewIndex);
}

// The order matters: the frame must be set before the status panes are filled, the control must
// exist before saved text is passed to it, and the view index must be known before deciding
// whether to replay that text.
void CKavloTDEView::OnInitialUpdate(CKavloTDEChildFrame* frame)
{
    m_frame = frame;
    m_control = new CTdeControl(this);
    m_control->SetView(this);
    m_control->SetOwnerView(this);
    m_control->Create();
    m_control->setGeometry(rect());
    m_control->show();
    if (m_doc) {
        m_viewIndex = m_doc->AddView(this);
    }
    UpdateStatusPanes();
    if (m_doc) {
        m_doc->LoadSessionSettings();
        m_host.ReloadSessionTexts();
        // Saved session text is replayed in the document's first window only; further windows of
        // the same session start without it.
        if (m_viewIndex == 0) {
            std::string saved = m_host.GetSavedSessionText(0);
            if (!saved.empty()) {
                UnescapeWebTerminalText(saved);
                std::vector<std::string> pieces;
                SplitString(saved, "\r\n", pieces, true);
                for (const std::string& piece : pieces)
                    if (!piece.empty())
                        PassHostText(piece);
            }
        }
        m_doc->ShowInitialText();
    }
    m_host.PostAvStructRequest();
    // Comes last because it needs both the control and the font that LoadSessionSettings has read.
    ApplySessionSettings();
}

void CKavloTDEView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before OnInitialUpdate has created the control.
    if (m_control) {
        m_control->setGeometry(0, 0, width(), height());
        m_control->show();
    }
}

void CKavloTDEView::OnSetFocus()
{
    m_host.UpdateRightBar();
    if (m_doc)
        m_doc->SetCurrentView(this);
}

// --- ITdeSessionLink ---

std::string CKavloTDEView::GetHotKeyText() { return m_host.GetHotKeyText(); }

void CKavloTDEView::OnHotKey(const std::string& name)
{
    if (m_doc)
        m_doc->OnHotKey(name);
}

void CKavloTDEView::SetWaitingReply(bool waiting)
{
    if (m_doc)
        m_doc->SetWaitingReply(waiting);
}

// The form belongs to the document, so the pointer must not outlive it; null when the document is
// detached.
FullScreenForm* CKavloTDEView::StoredForm() { return m_doc ? &m_doc->Form() : nullptr; }

void CKavloTDEView::ClearStoredForm()
{
    if (m_doc)
        m_doc->ClearFullScreenForm();
}

void CKavloTDEView::ReportCursor(int row, int col)
{
    // Row and column are kept counting from zero; UpdateStatusPanes adds one for display, so 0, 0
    // appears as 1, 1.
    m_cursorRow = row;
    m_cursorCol = col;
    UpdateStatusPanes();
}

void CKavloTDEView::DispatchEvent(const CTdeEvent& event)
{
    if (m_control)
        m_control->DispatchObjectEvent(event);
}

bool CKavloTDEView::WriteSessionLog(const std::string& line) { return m_host.WriteTdeSessionLog(line); }

void CKavloTDEView::CancelPendingRequests()
{
    CQxWebService::GetInstance()->ClearQueues();
    CommandNodeManager::Instance()->ClearLive();
}

bool CKavloTDEView::CommandTipsOn() { return m_host.CommandTipsOn(); }

// --- control relays ---

void CKavloTDEView::PassHostText(const std::string& text)
{
    if (m_control)
        m_control->ShowHostText(text);
}

void CKavloTDEView::TypeText(const std::string& text, int)
{
    if (m_control)
        m_control->InputText(text);
}

void CKavloTDEView::TransmitControl()
{
    if (m_control)
        m_control->Transmit();
}

void CKavloTDEView::SetControlLocked(bool locked)
{
    if (m_control)
        m_control->SetKeyboardLocked(locked);
}

bool CKavloTDEView::IsControlLocked() const { return m_control && m_control->IsKeyboardLocked(); }

// Before the control exists the answer is "no refund form", just as the neighbouring queries
// answer false.
int CKavloTDEView::GetControlRefundKind() const { return m_control ? m_control->RefundKind() : kRefundFormNone; }

bool CKavloTDEView::IsControlReceiving() const { return m_control && m_control->IsFullScreenActive(); }

void CKavloTDEView::ApplyControlConfig(const std::string& hotKeys)
{
    if (m_control)
        m_control->ApplyHotKeys(hotKeys);
}

void CKavloTDEView::FocusControl()
{
    // The zero delay puts the focus change off until control returns to the event loop, after the
    // current handler has finished. The control is the timer's context, so the call is dropped if
    // the control is destroyed in the meantime.
    if (m_control)
        QTimer::singleShot(0, m_control, [control = m_control] { control->FocusScreen(); });
}

void CKavloTDEView::UpdateStatusPanes()
{
    if (!m_frame)
        return;
    if (QStatusBar* bar = m_frame->StatusBar())
        bar->clearMessage();
    m_frame->SetStatusPaneText(2, kPaneId, std::string());
    // Waiting for a reply takes precedence over a running batch, so when both hold the pane shows
    // the waiting text.
    unsigned keyboard = kStringKeyboardFree;
    if (m_doc && m_doc->IsWaitingReply())
        keyboard = kStringWaitingReply;
    else if (m_doc && m_doc->IsRunningBatch())
        keyboard = kStringKeyboardLocked;
    m_frame->SetStatusPaneText(3, kPaneId, platform::LoadString(keyboard));
    m_frame->SetStatusPaneText(4, kPaneId, WithNumber(platform::LoadString(kStringRow), m_cursorRow + 1));
    m_frame->SetStatusPaneText(5, kPaneId, WithNumber(platform::LoadString(kStringColumn), m_cursorCol + 1));
    m_frame->SetStatusPaneText(6, kPaneId, platform::LoadString(m_insertMode ? kStringInsert : kStringOverwrite));
}

// --- sending ---

void CKavloTDEView::SendCommand(const std::string& text, bool functionKey, bool fullScreen)
{
    if (!m_doc)
        return;
    if (m_doc->IsRunningBatch()) {
        // A newer command replaces the one held back.
        m_deferredText = text;
        m_deferredFunctionKey = functionKey;
        m_deferredFullScreen = fullScreen;
        // Restarting the timer counts the 300 ms from the newest command: with one at 0 ms and
        // another at 200 ms, only the second is sent, at about 500 ms.
        m_timer20.start(kDeferMs);
        return;
    }
    m_doc->SendCommand(text, functionKey, fullScreen);
}

void CKavloTDEView::OnDeferredCommand()
{
    if (m_deferredText.empty() || !m_doc)
        return;
    // The text is taken out before sending, so a command held back during the send is not wiped
    // afterwards. The explicit clear is needed because a moved-from string has no guaranteed
    // content.
    const std::string text = std::move(m_deferredText);
    m_deferredText.clear();
    m_doc->SendCommand(text, m_deferredFunctionKey, m_deferredFullScreen);
}

void CKavloTDEView::OnTicketCheckTimeout()
{
    // Reached when 3000 ms pass after StartTicketTimer without StopTicketTimer; the document then
    // gives up the ticket check.
    if (m_doc)
        m_doc->ClearTicketCheck();
}

// Pushes the document's font and colours to the control, then asks the host again for what was on
// the screen by resending the recent display entries.
void CKavloTDEView::ApplySessionSettings()
{
    if (!m_doc || !m_control)
        return;
    const FONT_COLOR& font = m_doc->Font();
    m_control->SetTextColour(ColorRefToHex(ColorRef(font.Text)).Text());
    m_control->SetBackgroundColour(ColorRefToHex(ColorRef(font.Background)).Text());
    // The face name may fill its array without a terminating zero, so the length is bounded by the
    // array size.
    m_control->SetFontName(std::string(font.Font.lfFaceName, strnlen(font.Font.lfFaceName, sizeof font.Font.lfFaceName)));
    // An empty result leaves the control's font size as it was.
    const std::string size = m_doc->FontHeightToPoints(font.Font.lfHeight);
    if (!size.empty())
        m_control->SetFontSize(size);

    if (m_sentCommands.empty())
        return;
    // The list is emptied before resending, so entries recorded through AddPendingCommand
    // meanwhile go into a fresh list and not into the one being walked.
    const std::vector<std::string> sent = std::move(m_sentCommands);
    m_sentCommands.clear();
    // Searches backwards for the newest entry that is neither TSL nor DETR, as resending starts
    // there. With AV, RT, DETR, TSL it finds RT, and the last three are sent again. If the list
    // holds only TSL and DETR entries, nothing is sent.
    auto last = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& command) {
        return !StartsWith(command, "TSL") && !StartsWith(command, "DETR");
    });
    if (last == sent.rend())
        return;
    // base() of a reverse iterator points one past the element it stands for, hence the step back.
    // The starting entry is filtered too: if it was a sell it is skipped, while the displays after
    // it are still repeated.
    for (auto it = std::prev(last.base()); it != sent.end(); ++it)
        if (IsRepeatableEntry(*it))
            m_doc->SendCommand(*it, false, false);
}

// --- the reply ---

void CKavloTDEView::SendSoe() { m_control->AppendRawText(std::string(1, kStartOfEntry)); }

// Forgetting the kind makes a following page entry count as plain text, not as a continuation of a
// coloured display.
void CKavloTDEView::ClearKinds()
{
    m_lastColourKind.clear();
    m_rtktMark.clear();
}

int CKavloTDEView::OnHostReply(CommandNode* node)
{
    if (!m_doc)
        return 1;
    // The wait ends even when there is no node, otherwise the session would go on showing that it
    // waits.
    m_doc->SetWaitingReply(false);
    if (node && m_control) {
        m_currentNode = node;
        std::string text = m_doc->GetReplyText(node);
        IReplyColoringContext& context = m_host.ColoringContext();
        CDlgPassportInput* passport = CDlgPassportInput::Existing();
        const bool passportWaits = passport && passport->IsWaitingForPnr();
        bool availabilityShown = false;
        const auto escaped = [](std::string message) {
            EscapeTdeControlChars(message);
            return message;
        };
        // A page entry carries no kind of its own and so takes that of the display before it:
        // after a DETR, the next page is coloured as DETR too. While RTKT pages are being
        // collected this is off, so that they reach CollectRtkt further down.
        const auto sameKind = [&](bool entry, const char* kind) {
            return entry || (m_lastColourKind == kind && IsPageEntry(node) && !m_rtktPaging);
        };

        // The first matching branch wins, so state left by earlier steps (flight data, a pending
        // recall) is tested before the kind of the entry itself.
        if (!m_host.ColorScreenOn()) {
            ClearKinds();
            if (!text.empty())
                m_control->ShowHostText(text);
        } else if (!m_doc->AvReply().flights.empty()) {
            ClearKinds();
            m_control->DisplayMessage(text);
            SendSoe();
            // Filled flight data is what selects this branch, so it must be emptied or the next
            // reply would be taken for availability too.
            m_doc->AvReply().flights.clear();
            availabilityShown = true;
        } else if (m_locatorRedisplayPending) {
            // This is the answer to the RT entry that SealRecall sent. The locator it left in the
            // document heads the text, and locator and flag are then cleared so that this happens
            // once.
            ClearKinds();
            const std::string locator = RenderRtLocator(m_doc->RecordLocator());
            SendSoe();
            m_control->AppendMessage(locator);
            m_control->AppendRawText(text);
            m_doc->RecordLocator().clear();
            m_locatorRedisplayPending = false;
        } else if (IsPnrDisplayEntry(node)) {
            ClearKinds();
            // Spaces and colons go, then the two letters of the entry: "RT: ABC123" becomes
            // "RTABC123" and then "ABC123".
            std::string locator = node->GetCommand();
            std::erase(locator, ' ');
            std::erase(locator, ':');
            m_doc->RecordLocator() = Tail(locator, 2);
            const std::string rendered = RenderRtLocator(m_doc->RecordLocator());
            // While the passport dialog waits for a booking, the reply is not drawn in the window.
            if (!passportWaits) {
                m_control->DisplayMessage(rendered);
                SendSoe();
                m_control->AppendMessage(rendered);
                m_control->AppendRawText(text);
            }
            m_doc->RecordLocator().clear();
        } else if (sameKind(IsTicketDisplayEntry(node), "DETR")) {
            // Remembered so that sameKind can colour the pages that follow in the same way; the
            // next two branches do likewise.
            m_lastColourKind = "DETR";
            m_rtktMark.clear();
            m_control->AppendMessage(escaped(RenderDetrReply(context, text)));
        } else if (sameKind(IsTslEntry(node), "TSL")) {
            m_lastColourKind = "TSL";
            m_rtktMark.clear();
            m_control->AppendMessage(escaped(RenderTslReply(context, text)));
        } else if (sameKind(IsTprEntry(node), "TPR")) {
            m_lastColourKind = "TPR";
            m_rtktMark.clear();
            m_control->AppendMessage(escaped(RenderTprReply(context, text)));
        } else if (IsSellEntry(node)) {
            m_control->AppendMessage(escaped(RenderSellReply(context, text)));
            SendSoe();
        } else if (IsShopEntry(node)) {
            m_control->AppendMessage(escaped(RenderShopReply(context, text)));
        } else if (IsQteEntry(node)) {
            m_control->AppendMessage(escaped(RenderQteReply(context, text)));
        } else if (IsQtbEntry(node)) {
            m_control->AppendMessage(escaped(RenderQtbReply(context, text)));
        } else if ((m_rtktRequested && IsRtktEntry(node)) || (IsPageEntry(node) && m_rtktPaging)) {
            // Takes the reply to an RTKT asked for from the ticket menu, and the pages after it.
            // An RTKT entry typed by hand outside such a collection falls through to the plain
            // branch.
            CollectRtkt(text);
        } else {
            ClearKinds();
            if (!text.empty()) {
                if (passportWaits)
                    passport->SetWaitingForPnr(false);  // the dialog has taken the reply
                else
                    m_control->ShowHostText(text);
            }
        }

        FocusControl();
        const int refundKind = node->GetRefundKind();
        // Kept out of the session log are timed-out nodes, sign-ins, replies arriving while a
        // full-screen form is active, two of the refund form kinds, and availability shown from
        // flight data.
        if (!node->IsTimedOut() && !m_control->IsFullScreenActive() && node->GetType() != kNodeSignIn &&
            refundKind != kRefundFormOther && refundKind != kRefundFormM && !availabilityShown)
            m_host.WriteTdeSessionLog(text);
        m_doc->ReleaseNode(node);
        SealRecall(node, text);
    }
    // Runs without a node as well, so a batch is not left hanging; the next command goes out only
    // after this reply has been dealt with.
    m_doc->ContinueBatch();
    return 0;
}

void CKavloTDEView::CollectRtkt(const std::string& text)
{
    m_rtktMark = "RTKT";
    std::string copy = text;
    CDlgRtkt* dialog = m_host.RtktDialog();
    if (!dialog)
        return;
    // A "+" means more pages follow. The "pn" sent here brings another reply to OnHostReply, which
    // leads back to this method as long as m_rtktPaging is set.
    if (copy.find('+') != std::string::npos) {
        m_doc->SendCommand("pn", false, false);
        // The old value tells a first page from a later one, so it must be read before the flag is
        // raised.
        const bool wasPaging = m_rtktPaging;
        m_rtktPaging = true;
        // The page marks up to the entry mark become blanks, the mark too.
        for (char& c : copy) {
            if (c == '+') {
                c = ' ';
            } else if (c == kStartOfEntry) {
                c = ' ';
                break;
            }
        }
        // The first page replaces whatever an earlier collection left behind; later pages are
        // appended without their head. A page of 500 characters adds 419, and one of 81 or fewer
        // adds nothing.
        if (wasPaging)
            m_rtktText += Tail(copy, kRtktPageHead);
        else
            m_rtktText = copy;
        return;
    }
    // The view keeps no companion window to hide when the dialog closes: nothing to tell it.
    dialog->SetNotifyWindow(platform::kNoTarget);
    // Last page: it completes the collected text, or is the whole text when no page came before
    // it.
    if (m_rtktPaging) {
        m_rtktText += Tail(text, kRtktPageHead);
        dialog->SetReplyText(m_rtktText);
    } else {
        dialog->SetReplyText(text);
    }
    dialog->ShowReply();
    // With both flags down the collection is over, and page entries are treated as ordinary ones
    // again.
    m_rtktPaging = false;
    m_rtktRequested = false;
}

// After an entry that ends a transaction, and if the setting is on, recalls the booking by the
// locator found in the reply. Without a locator nothing is sent.
void CKavloTDEView::SealRecall(CommandNode* node, const std::string& text)
{
    if (!m_host.SealRecallOn() || !IsEndOfTransaction(node->GetCommand(), "\n\n"))
        return;
    m_doc->ExtractPnrCode(text);
    // A copy, because the document's own locator is cleared below while the entry is still built
    // from this value.
    const std::string locator = m_doc->RecordLocator();
    if (locator.empty())
        return;
    const std::string entry = "RT " + locator;
    // With the colour screen on, the locator stays in the document and the flag makes the next
    // reply appear under it. Otherwise the entry is echoed as plain text and the locator is no
    // longer needed.
    if (m_host.ColorScreenOn()) {
        m_control->SendToSession(entry, false, false);
        m_locatorRedisplayPending = true;
    } else {
        m_control->ShowHostText(std::string(1, kStartOfEntry) + entry);
        m_control->SendToSession(entry, false, false);
        m_doc->RecordLocator().clear();
    }
}

// --- commands ---

void CKavloTDEView::CopyToClipboard(const std::string& text)
{
    // Session text is GBK bytes and the clipboard takes Unicode, hence the conversion.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(platform::GbkToQString(text));
}

void CKavloTDEView::NewWindow()
{
    if (!m_doc)
        return;
    // The limit is tested first, so at kMaxViews windows the user gets a message and no window is
    // opened.
    if (m_doc->ViewCount() >= CKavloTDEDoc::kMaxViews) {
        m_host.ShowMessageBox(platform::LoadString(kStringTooManyWindows), "Kavlo 3", platform::MB_OK);
        return;
    }
    if (TdeDocTemplate* docs = TdeDocTemplate::Of(*m_doc))
        docs->NewWindow(*m_doc);
}

void CKavloTDEView::OpenRefundEntry(const std::string& ticket)
{
    CDlgTrfdChoose* dialog = GetTrfdChooseDlg();
    dialog->SetTicketNo(ticket);
    dialog->SetQueryKind(1);
    OpenTrfdChooseDlg(0);
    dialog->SetInternational(true);
}

void CKavloTDEView::OnCommand(uint32_t id)
{
    // The two copy commands use only strings held by the view, so they work without a document;
    // the cases below may therefore use m_doc unchecked where they need it.
    if (!m_doc && id != kCmdTicketCopy && id != kCmdPnrCopy)
        return;
    switch (id) {
    case kCmdPutSoe:
        TypeText(std::string(1, kStartOfEntry), 0);
        break;
    case kCmdPutTabStop:
        TypeText(std::string(1, '\x7F'), 0);
        break;
    case kCmdXmit:
        // The control's input is handed to the document before the function key is passed on, so
        // that the text is there when the key is handled.
        if (m_control)
            m_doc->AppendInput(m_control->GetInputText());
        m_doc->InputFunctionKey(381);
        break;
    case kCmdSessionFont:
        m_host.OpenSessionSettings(m_doc->SessionNumber());
        break;
    case kCmdNewWindow:
        NewWindow();
        break;
    case kCmdTicketCopy:
        CopyToClipboard(m_selectedTicket);
        break;
    case kCmdTicketRefund:
        OpenRefundEntry(m_selectedTicket);
        break;
    case kCmdTicketItinerary:
        m_host.StartCombrel(0);
        m_host.SendToCombrelPipe("-t:" + m_selectedTicket);
        break;
    case kCmdTicketExpress:
        CDlgExpress::SetPageArgument(m_selectedTicket);
        CDlgExpress::ShowDialog();
        break;
    case kCmdTicketRtkt:
        // The dialog learns the ticket number before the entry goes out.
        if (CDlgRtkt* dialog = m_host.RtktDialog())
            dialog->SetRequestedTicket(m_selectedTicket);
        m_doc->SendCommand("RTKT:" + m_selectedTicket, false, false);
        // Sends the coming reply to CollectRtkt and so to the dialog; without it the text would be
        // shown in the window.
        m_rtktRequested = true;
        break;
    case kCmdTicketDetr:
        // Works through the document's input, as typing would: two function keys, then the entry
        // text, then the same key that kCmdXmit uses. The record-locator RT command follows the
        // same pattern.
        m_doc->InputFunctionKey(372);
        m_doc->InputFunctionKey(331);
        m_doc->AppendInput("DETR:TN/" + m_selectedTicket);
        m_doc->InputFunctionKey(381);
        break;
    case kCmdTicketBackOffice:
        COrderSchedulerDelivery::GetInstance()->OpenPage();
        break;
    case kCmdPnrRt:
        m_doc->InputFunctionKey(372);
        m_doc->InputFunctionKey(331);
        m_doc->AppendInput("RT:" + m_selectedLocator);
        m_doc->InputFunctionKey(381);
        break;
    case kCmdPnrCopy:
        CopyToClipboard(m_selectedLocator);
        break;
    case kCmdPnrExpress:
        CDlgExpress::SetPageArgument(m_selectedLocator);
        CDlgExpress::ShowDialog();
        break;
    case kCmdPnrSeat:
        // Seat and baggage start the same ticket check and differ only in the flag set after it.
        m_doc->StartTicketCheck();
        m_doc->SetEmdSeat(true);
        break;
    case kCmdPnrBaggage:
        m_doc->StartTicketCheck();
        m_doc->SetEmdSeat(false);
        break;
    default:
        break;
    }
}

} // namespace colorscreen
