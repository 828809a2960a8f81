/*
 * Takes the kind of ticket, the way of refunding, the ticket and printer numbers, and turns them
 * into host entries typed into a session. OnConfirm either starts a batch of ticket queries or
 * sends the refund entry; m_state records which step is open, and OnHostReply uses it to classify
 * the next reply and pick the follow-up. Once the data is there, the dialog hides and hands over
 * to the refund form. One object serves the whole program while its window is built and torn down
 * many times, so members outlive controls. UpdateData moves values between the two and must read
 * the fields before anything writes them back.
 */
#include "terminal/assistants/DlgTrfdChoose.h"

#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/core/TrfdEntry.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "inputengine/FunctionCodes.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>

#include <cstring>

namespace {

constexpr const char* kCaption = "Kavlo 3";
constexpr uint32_t kAppTitle = 0xE000;
constexpr const char* kFullScreenText = "USE CVOF: TO EXIT FULLSCREEN MODE";

CDlgTrfdChoose* g_choose = nullptr;

} // namespace

// True for the press of Escape, Return or the keypad's Enter. The type is tested first because the
// cast to QKeyEvent only holds for key events.
bool IsSwallowedKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Copies the text with its NUL into a message block, so the caller's string may go away before the
// message is handled. CDlgTrfdChoose::OnMessage shows how a receiver takes the block over and
// frees it.
bool PostTextBlock(platform::TargetId target, uint32_t message, const std::string& text)
{
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return platform::PostMessage(target, message, 0, reinterpret_cast<platform::LParam>(block), true);
}

// Made on first use, without a parent and without a window; Create builds the controls. The
// destructor resets the pointer, so a later call makes a new object.
CDlgTrfdChoose* GetTrfdChooseDlg()
{
    if (!g_choose)
        g_choose = new CDlgTrfdChoose;
    return g_choose;
}

// The first document that reports itself active, or null when there is none or no template.
CKavloDoc* FindActiveSessionDocument()
{
    SessionDocTemplate* sessions = TheSessionDocTemplate();
    if (!sessions)
        return nullptr;
    for (CKavloDoc* doc : sessions->Documents())
        if (doc->IsActiveSession())
            return doc;
    return nullptr;
}

// Accepts null, so the result of FindActiveSessionDocument can be passed straight in.
CKavloView* SessionViewOf(CKavloDoc* doc)
{
    SessionDocTemplate* sessions = TheSessionDocTemplate();
    return doc && sessions ? sessions->MainView(doc) : nullptr;
}

void ActivateSessionFrame(CKavloDoc* doc)
{
    SessionDocTemplate* sessions = TheSessionDocTemplate();
    if (!doc || !sessions)
        return;
    if (CChildFrame* frame = sessions->Frame(doc)) {
        if (QMdiArea* area = frame->mdiArea())
            area->setActiveSubWindow(frame);
        frame->window()->activateWindow();
    }
    // The focus is set last, because activating the subwindow moves the focus on its own.
    if (CKavloView* view = sessions->MainView(doc))
        view->setFocus();
}

void OpenTrfdChooseDlg(int mode)
{
    // An exchange in progress must not be disturbed: DestroyWindow below would set the form's
    // state to kNoExchange.
    if (GetTrfdShowDlg()->IsFormExchangeActive())
        return;
    if (CKavloView* view = SessionViewOf(FindActiveSessionDocument()); view && view->IsFullScreenMode()) {
        platform::ShowMessageBox(nullptr, kFullScreenText, platform::LoadString(kAppTitle), platform::MB_OK);
        return;
    }
    CDlgTrfdChoose* dialog = GetTrfdChooseDlg();
    // The order matters. DestroyWindow sets the mode back to 0, so SetMode has to follow it, and
    // OnInitDialog reads the mode, so SetMode has to precede Create. The DestroyWindow inside
    // Create then finds no window and leaves the mode alone.
    dialog->DestroyWindow();
    dialog->SetMode(mode);
    dialog->Create();
}

// Switches an existing window to check mode without rebuilding it, so typed values held in the
// members survive. It does nothing without a window.
void ShowTrfdChooseDlgInCheckMode()
{
    CDlgTrfdChoose* dialog = GetTrfdChooseDlg();
    if (!dialog->HasWindow())
        return;
    dialog->show();
    dialog->SetMode(1);
    // OnInitDialog set this button's visibility from the mode at creation, so a later change of
    // mode has to show it here.
    if (QWidget* check = platform::GetDlgItem(dialog, CDlgTrfdChoose::IDC_CHECK_TICKET))
        check->show();
    dialog->UpdateData(false);
}

CDlgTrfdChoose::CDlgTrfdChoose() : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    // The target is registered for the life of the object, not of the window, so a posted message
    // can arrive while no controls exist.
    m_target = platform::RegisterTarget(
        "CDlgTrfdChoose",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

CDlgTrfdChoose::~CDlgTrfdChoose()
{
    // The handler captures this, so it is unregistered before the members go.
    platform::UnregisterTarget(m_target);
    if (g_choose == this)
        g_choose = nullptr;
}

bool CDlgTrfdChoose::Create()
{
    DestroyWindow();
    if (!platform::BuildDialog(*this, kTemplateId))
        return false;
    // Set before OnInitDialog, because UpdateData does nothing while this is false.
    m_hasWindow = true;
    // A key press goes to the control with the focus first, so each child needs the filter;
    // keyPressEvent covers the dialog itself.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    ConnectControls();
    OnInitDialog();
    if (!m_positioned) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred on the primary screen: a 400 by 300 dialog on 1920 by 1080 goes to 760, 390.
        // DestroyWindow clears m_positioned, so a rebuilt window is centred again.
        m_x = (screen.width() - width()) / 2;
        m_y = (screen.height() - height()) / 2;
        m_positioned = true;
    }
    move(m_x, m_y);
    show();
    return true;
}

void CDlgTrfdChoose::OnInitDialog()
{
    if (auto* status = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_STATUS))) {
        QPalette palette = status->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        status->setPalette(palette);
        status->setAutoFillBackground(false);
    }
    if (QWidget* check = platform::GetDlgItem(this, IDC_CHECK_TICKET))
        check->setVisible(m_mode == 1);
    m_state = kIdle;
    // The members are the source here: they fill the new controls, then the enabled states are
    // derived from them.
    UpdateData(false);
    UpdateTicketEdit();
    OnTicketKindChanged();
    // Looked up afresh for each window, replacing a document kept from the previous one.
    m_doc = FindActiveSessionDocument();
}

void CDlgTrfdChoose::ConnectControls()
{
    // Uses clicked rather than toggled: setChecked in UpdateData does not emit clicked, so writing
    // the radios from code does not re-enter these handlers.
    const auto onClick = [this](int id, auto handler) {
        if (QAbstractButton* button = Button(id))
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(IDC_CONFIRM, [this] { OnConfirm(); });
    onClick(IDC_REENTER, [this] { OnReenter(); });
    onClick(IDC_CHECK_TICKET, [this] { OnCheckTicketState(); });
    for (int id : {IDC_WAY_MANUAL, IDC_WAY_SEMI, IDC_WAY_AUTO})
        onClick(id, [this] {
            // The fields are read first, as OnTicketKindChanged writes the members back and would
            // otherwise overwrite text just typed.
            UpdateData(true);
            UpdateTicketEdit();
        });
    for (int id : {IDC_KIND_DOMESTIC, IDC_KIND_INTERNATIONAL})
        onClick(id, [this] {
            UpdateData(true);
            OnTicketKindChanged();
        });
}

// Ends the window but not the object: the controls are deleted and the members reset, while the
// printer number and the document stay. A second call returns at once.
void CDlgTrfdChoose::DestroyWindow()
{
    if (!m_hasWindow)
        return;
    // WM_DESTROY: the ticket goes, the choices go back; the printer number stays.
    m_ticketNo.clear();
    m_kind = trfd::kKindInternational;
    m_way = trfd::kWayManual;
    // Cleared before the controls are deleted, so that UpdateData no longer touches them.
    m_hasWindow = false;
    hide();
    // Only direct children are listed, since deleting a widget deletes its descendants too; a
    // recursive list would hold pointers already freed.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // WM_NCDESTROY.
    GetTrfdShowDlg()->SetFormState(CDlgTrfdShow::kNoExchange);
    m_state = kNoWindow;
    m_lastCommand.clear();
    m_positioned = false;
    // Check mode leaves the host's full-screen form. The mode is kept until here so that
    // this can happen at all.
    if (m_mode == 1)
        SendCommand("cvof: ");
    m_mode = 0;
}

QAbstractButton* CDlgTrfdChoose::Button(int id) const
{
    return qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id));
}

QLineEdit* CDlgTrfdChoose::Edit(int id) const { return qobject_cast<QLineEdit*>(platform::GetDlgItem(this, id)); }

// With true the controls are read into the members, with false the members are written to the
// controls. Without a window the members stay as they are.
void CDlgTrfdChoose::UpdateData(bool save)
{
    if (!m_hasWindow)
        return;
    QLineEdit* printer = Edit(IDC_PRINTER_NO);
    QLineEdit* ticket = Edit(IDC_TICKET_NO);
    if (save) {
        for (int id : {IDC_WAY_MANUAL, IDC_WAY_SEMI, IDC_WAY_AUTO})
            if (QAbstractButton* radio = Button(id); radio && radio->isChecked())
                m_way = id - IDC_WAY_MANUAL;
        for (int id : {IDC_KIND_DOMESTIC, IDC_KIND_INTERNATIONAL})
            if (QAbstractButton* radio = Button(id); radio && radio->isChecked())
                m_kind = id - IDC_KIND_DOMESTIC;
        if (printer)
            m_printerNo = platform::QStringToGbk(printer->text());
        if (ticket)
            m_ticketNo = platform::QStringToGbk(ticket->text());
        return;
    }
    if (QAbstractButton* radio = Button(IDC_WAY_MANUAL + m_way))
        radio->setChecked(true);
    if (QAbstractButton* radio = Button(IDC_KIND_DOMESTIC + m_kind))
        radio->setChecked(true);
    if (printer)
        printer->setText(platform::GbkToQString(m_printerNo));
    if (ticket)
        ticket->setText(platform::GbkToQString(m_ticketNo));
}

void CDlgTrfdChoose::UpdateTicketEdit()
{
    // The ticket field is closed for just one pair, a manual refund of a domestic ticket.
    if (QLineEdit* ticket = Edit(IDC_TICKET_NO))
        ticket->setEnabled(!(m_way == trfd::kWayManual && m_kind == trfd::kKindDomestic));
}

void CDlgTrfdChoose::OnTicketKindChanged()
{
    const bool domestic = m_kind == trfd::kKindDomestic;
    for (int id : {IDC_WAY_SEMI, IDC_WAY_AUTO})
        if (QAbstractButton* radio = Button(id))
            radio->setEnabled(domestic);
    // The semi-automatic and automatic ways exist for domestic tickets only. Going international
    // falls back to manual, which must happen before the ticket field and the radios are refreshed
    // below.
    if (!domestic)
        m_way = trfd::kWayManual;
    UpdateTicketEdit();
    UpdateData(false);
}

void CDlgTrfdChoose::SetInternational(bool international)
{
    m_kind = international ? trfd::kKindInternational : trfd::kKindDomestic;
    if (QAbstractButton* radio = Button(international ? IDC_KIND_INTERNATIONAL : IDC_KIND_DOMESTIC))
        radio->setChecked(true);
    OnTicketKindChanged();
}

bool CDlgTrfdChoose::IsInternational() const { return m_kind == trfd::kKindInternational; }

// Judged from the last refund entry built, not from the radios, which may have changed since.
// DestroyWindow empties that entry.
bool CDlgTrfdChoose::IsSemiAutomatic() { return trfd::IsSemiAutomaticCommand(m_lastCommand); }

bool CDlgTrfdChoose::IsAutomatic() { return trfd::IsAutomaticCommand(m_lastCommand); }

void CDlgTrfdChoose::SetTicketInfo(const DetrTicketInfo& info) { trfd::MergeTicketInfo(m_ticketInfo, info, m_ticketNo); }

// The active session is looked up only while no document is held; after that the dialog stays with
// its session even if another becomes active.
CKavloDoc* CDlgTrfdChoose::GetDocument()
{
    if (!m_doc)
        m_doc = FindActiveSessionDocument();
    return m_doc;
}

// Has to be called before a document is deleted, as GetDocument would go on returning the stale
// pointer. Other documents are ignored.
void CDlgTrfdChoose::ForgetDocument(const CKavloDoc& doc)
{
    if (m_doc == &doc)
        m_doc = nullptr;
}

// Types an entry into the session and transmits it. It returns false, with nothing typed, when
// there is no session or it still waits for a reply; callers move m_state on only after true, so
// the state does not claim an entry that was not sent.
bool CDlgTrfdChoose::SendCommand(const std::string& text)
{
    CKavloDoc* doc = GetDocument();
    if (!doc || doc->IsWaitingReply())
        return false;
    doc->InputFunctionKey(inputengine::kReturn);
    doc->InputFunctionKey(inputengine::kSetSoe);
    doc->InputText(text);
    doc->InputFunctionKey(inputengine::kXmit);
    doc->InputFunctionKey(inputengine::kReturn);
    doc->InputFunctionKey(inputengine::kSetSoe);
    return true;
}

// An empty list of messages means the input is valid. Otherwise the texts are joined with commas
// and shown in one box, so two faults read "first,second".
bool CDlgTrfdChoose::ValidateInput()
{
    const std::vector<uint32_t> messages = trfd::CheckRefundInput(m_way, m_ticketNo, m_printerNo);
    if (messages.empty())
        return true;
    std::string text;
    for (uint32_t id : messages) {
        if (!text.empty())
            text += ",";
        text += platform::LoadString(id);
    }
    platform::ShowMessageBox(this, text, kCaption, platform::MB_OK);
    return false;
}

// Keeps the entry in m_lastCommand, which IsSemiAutomatic and IsAutomatic consult later.
const std::string& CDlgTrfdChoose::BuildRefundCommand()
{
    m_lastCommand = trfd::BuildRefundCommand(m_way, m_kind, m_ticketNo, m_printerNo);
    return m_lastCommand;
}

void CDlgTrfdChoose::OnConfirm()
{
    UpdateData(true);
    // Check mode asks for the ticket's record, if a number was given, brings the session to the
    // front and closes the dialog. It sends no refund entry. DestroyWindow then tries its "cvof: "
    // entry, which SendCommand drops if the session is waiting for a reply by then.
    if (m_mode == 1) {
        CKavloDoc* doc = GetDocument();
        if (doc && !doc->IsWaitingReply()) {
            doc->InputFunctionKey(inputengine::kReturn);
            doc->InputFunctionKey(inputengine::kSetSoe);
            if (!m_ticketNo.empty()) {
                doc->InputText("DETR:TN/" + m_ticketNo);
                doc->InputFunctionKey(inputengine::kXmit);
            }
        }
        ActivateSessionFrame(doc);
        DestroyWindow();
        return;
    }
    if (m_kind == trfd::kKindInternational) {
        std::string ticket = m_ticketNo;
        // An international ticket with a usable number is queried first and the form opens later.
        // A number that cannot be normalized falls through to ValidateInput and the plain refund
        // entry.
        if (trfd::NormalizeTicketNo(ticket)) {
            // The field shows the stored form, so that the refund entry sent again later reads
            // it back the same.
            m_ticketNo = ticket;
            UpdateData(false);
            // When the session is busy the queries do not start and the state stays, so the user
            // can confirm again.
            if (StartTicketQueries())
                m_state = kTicketQueries;
            return;
        }
    }
    if (ValidateInput() && SendCommand(BuildRefundCommand()))
        m_state = kEntrySent;
}

void CDlgTrfdChoose::OnReenter()
{
    m_printerNo.clear();
    m_ticketNo.clear();
    m_kind = trfd::kKindInternational;
    m_way = trfd::kWayManual;
    m_mode = 0;
    UpdateData(false);
    // Reads the fields straight back, so members and controls agree before the enabled states are
    // worked out.
    UpdateData(true);
    OnTicketKindChanged();
}

void CDlgTrfdChoose::OnCheckTicketState()
{
    UpdateData(true);
    if (!m_ticketNo.empty() && SendCommand("DETR:TN/" + m_ticketNo))
        m_state = kStateAsked;
}

// Starts the batch of queries for m_ticketNo, which the caller has already normalized. False means
// the session is missing or busy, and nothing was changed.
bool CDlgTrfdChoose::StartTicketQueries()
{
    CKavloDoc* doc = GetDocument();
    if (!doc || doc->IsWaitingReply())
        return false;
    m_waitingForDetr = true;
    CDlgTrfdShow* form = GetTrfdShowDlg();
    form->SetFormState(CDlgTrfdShow::kNoExchange);
    // A batch left from an earlier run means its output may still be on the session's screen, so
    // the screen is cleared before the new one. The first run leaves the screen alone.
    if (!m_batch.commands.empty()) {
        doc->ClearScreen();
        m_batch.commands.clear();
    }
    // The form's auto-unlock flag shapes the queries and is only read here; OpenRefundForm resets
    // it once the form takes over.
    m_batch = trfd::BuildTicketQueries(m_ticketNo, form->GetAutoUnlockPid());
    doc->StartBatch(m_batch);
    return true;
}

// Also works while the dialog is hidden behind the form, because hiding keeps the controls and
// their text. m_state is left to the caller.
bool CDlgTrfdChoose::ResendRefundCommand()
{
    UpdateData(true);
    return ValidateInput() && SendCommand(BuildRefundCommand());
}

// Goes through the message target instead of writing the label directly; OnMessage sets the status
// text.
void CDlgTrfdChoose::PostError(const std::string& text) { PostTextBlock(m_target, WM_TRFD_SHOW_ERROR, text); }

void CDlgTrfdChoose::OnHostReply(const std::string& reply)
{
    const bool traditional = GetInterfaceLanguage() == kLanguageTraditionalChinese;
    // The decision depends on the state as well as the text, so the same reply can lead to
    // different actions after kEntrySent and after kEntryResent. The cases below only carry it
    // out.
    const trfd::EntryReplyResult result = trfd::ClassifyEntryReply(m_state, reply, traditional);
    switch (result.action) {
    case trfd::EntryReply::kIgnore:
        return;
    case trfd::EntryReply::kSendCvof:
        SendCommand("CVOF: ");
        return;
    case trfd::EntryReply::kOpenForm:
        OpenFormWithReply(reply);
        // Set after the hand-over, since opening the form does not go through this dialog's state.
        m_state = kIdle;
        return;
    case trfd::EntryReply::kResend:
        // If the session refuses the entry the state stays, and the next reply is classified as
        // before.
        if (SendCommand(BuildRefundCommand()))
            m_state = kEntryResent;
        return;
    case trfd::EntryReply::kShowError:
        // Unlike kShowErrorIdle, this case keeps the state, so the following reply still counts
        // for the same step.
        PostError(platform::LoadString(kMsgErrorPrefix) + result.text);
        return;
    case trfd::EntryReply::kShowErrorIdle:
        PostError(platform::LoadString(kMsgErrorPrefix) + result.text);
        m_state = kIdle;
        return;
    case trfd::EntryReply::kRefunded:
    case trfd::EntryReply::kOpenForUse: {
        const uint32_t id = result.action == trfd::EntryReply::kRefunded ? kMsgRefunded : kMsgOpenForUse;
        // Idle before the box appears, so a reply handled while it is open is not taken for an
        // answer to the finished entry.
        m_state = kIdle;
        platform::ShowMessageBox(this, platform::LoadString(id) + m_ticketNo, kCaption, platform::MB_OK);
        return;
    }
    case trfd::EntryReply::kStateOnly:
        m_state = kIdle;
        return;
    }
}

// This dialog hides and the form's window is made again with the printer number and the
// session; nothing without this dialog's window.
bool CDlgTrfdChoose::HandOverToForm()
{
    if (!m_hasWindow)
        return false;
    // Hidden, not destroyed: DestroyWindow would clear the ticket number and the last entry, which
    // the refund still needs.
    hide();
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The printer number and session are handed over before the form's window is made again.
    form->SetPrinterNo(m_printerNo);
    form->SetDocument(GetDocument());
    ReopenTrfdShowDlg();
    return true;
}

void CDlgTrfdChoose::OpenFormWithReply(const std::string& reply)
{
    // The form's state is set before its window is made, and the reply is passed on only once that
    // window has been reopened.
    GetTrfdShowDlg()->SetFormState(CDlgTrfdShow::kHostForm);
    if (!HandOverToForm())
        return;
    GetTrfdShowDlg()->OnHostReply(reply);
}

void CDlgTrfdChoose::OpenRefundForm()
{
    CDlgTrfdShow* form = GetTrfdShowDlg();
    form->SetFormState(CDlgTrfdShow::kTicketForm);
    m_state = kTicketQueries;
    // The flag marks queries that were repeated for auto-unlock. It is reset at once, so it counts
    // for one round only.
    if (form->GetAutoUnlockPid()) {
        form->SetAutoUnlockPid(false);
        // The queries ran again under a form that is still open: it takes its own data back.
        // Without its window the form is opened as usual, or the refund could not go on.
        if (form->HasWindow()) {
            form->ApplyTicketData();
            return;
        }
    }
    if (!HandOverToForm())
        return;
    // The data is loaded before the record is shown, and the locks are applied last, to fields
    // that are already filled.
    form->LoadTicketDataFromEntry();
    form->ShowFormRecord();
    form->ApplyFieldLocks();
}

std::string CDlgTrfdChoose::StatusText() const
{
    const auto* status = qobject_cast<const QLabel*>(platform::GetDlgItem(this, IDC_STATUS));
    return status ? platform::QStringToGbk(status->text()) : std::string();
}

platform::LResult CDlgTrfdChoose::OnMessage(uint32_t message, platform::WParam, platform::LParam lParam)
{
    // Other messages and a null block are ignored.
    if (message != WM_TRFD_SHOW_ERROR || lParam == 0)
        return 0;
    auto* block = reinterpret_cast<char*>(lParam);
    if (auto* status = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_STATUS)))
        status->setText(platform::GbkToQString(block));
    // The block belongs to this handler once it arrives, so it is freed even when there is no
    // status label to show it in.
    platform::FreeMessageBlock(block);
    return 0;
}

// Keeps Return and Escape in a field from reaching QDialog, where they would press the default
// button or close the dialog.
bool CDlgTrfdChoose::eventFilter(QObject* watched, QEvent* event)
{
    if (IsSwallowedKey(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CDlgTrfdChoose::keyPressEvent(QKeyEvent* event)
{
    if (IsSwallowedKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgTrfdChoose::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The object stays for the next Create; only the window's controls and state go.
    DestroyWindow();
}
