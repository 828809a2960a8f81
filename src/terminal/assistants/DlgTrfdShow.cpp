/*
 * Shows a refund's data in a form window, lets the agent edit it and puts it into the host's form
 * through one session document. Replies enter by OnHostReply or, when an international ticket has
 * asked for a blank form, by OnRefundFormReply; parsed values land in m_record and ShowFormRecord
 * copies them to the fields. On the way out, OnConfirm submits automatic and domestic refunds
 * directly, while an international one is typed later by OnSubmitTimer. The refund way and ticket
 * kind are read from the entry dialog each time, so it must keep them while the form is open.
 * DestroyWindow chooses from m_state how an exchange ends, so the order of state changes around it
 * matters.
 */
#include "terminal/assistants/DlgTrfdShow.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/core/TrfdEntry.h"
#include "terminal/assistants/core/TrfdExchange.h"
#include "terminal/assistants/core/TrfdForm.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/EditUnderline.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {

CDlgTrfdShow* g_show = nullptr;

constexpr const char* kCaption = "Kavlo 3";
constexpr int kCloseWidth = 40;
constexpr int kCloseHeight = 30;

// The Qt key of a function-key virtual key (F1 112 ... F24 135); 0 for another.
int QtKeyOf(unsigned virtualKey)
{
    // The range check keeps the subtraction from wrapping below 112. For example 116 gives
    // Qt::Key_F1 + 4, which is Key_F5. PressFormKeyIn takes the 0 as "send no key".
    if (virtualKey < 112 || virtualKey > 135)
        return 0;
    return Qt::Key_F1 + static_cast<int>(virtualKey - 112);
}

} // namespace

CDlgTrfdShow* GetTrfdShowDlg()
{
    // Made on first use. The destructor sets g_show back to null, so a call after a deletion makes
    // a new form.
    if (!g_show)
        g_show = new CDlgTrfdShow;
    return g_show;
}

void ReopenTrfdShowDlg()
{
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The old window is replaced, not ended: the document given for this refund stays.
    form->Create();
    form->LayoutForm();
}

void PostTrfdFormRelayout()
{
    // Tests g_show itself rather than calling GetTrfdShowDlg, so a relayout request does not
    // create a form. The layout runs when the posted message is handled, not inside this call.
    if (g_show && g_show->HasWindow())
        platform::PostMessage(g_show->Target(), CDlgTrfdShow::WM_TRFD_RELAYOUT, 0, 0);
}

void DestroyRefundDialogs()
{
    // The form goes first: its DestroyWindow may still read the ticket kind from the entry dialog
    // and may bring that dialog back on screen. The second call then takes the entry window down
    // as well.
    if (g_show)
        g_show->DestroyWindow();
    GetTrfdChooseDlg()->DestroyWindow();
}

void HideRefundDialogs()
{
    // Hiding leaves the state, the document and the field texts alone, and no key goes to the
    // host, unlike DestroyWindow.
    if (g_show && g_show->HasWindow())
        g_show->hide();
    CDlgTrfdChoose* choose = GetTrfdChooseDlg();
    if (choose->HasWindow())
        choose->hide();
}

void ResetTrfdShowDlgForTests()
{
    delete g_show;
    delete GetTrfdChooseDlg();
}

CDlgTrfdShow::CDlgTrfdShow() : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    // Messages posted to m_target reach OnMessage through the dispatcher. The callback holds a
    // bare this pointer, so the registration must not outlive the object.
    m_target = platform::RegisterTarget(
        "CDlgTrfdShow",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

CDlgTrfdShow::~CDlgTrfdShow()
{
    // Unregistered before the members go, so that no posted message is delivered to a
    // half-destroyed form.
    platform::UnregisterTarget(m_target);
    if (g_show == this)
        g_show = nullptr;
}

bool CDlgTrfdShow::Create()
{
    // Only the old controls go here. DestroyWindow would also drop the document, bring back the
    // entry dialog and perhaps press F3 on the host. If the template cannot be built, m_hasWindow
    // stays false and the field helpers do nothing.
    DestroyWindowOnly();
    if (!platform::BuildDialog(*this, kTemplateId))
        return false;
    // The form is sized to the screen, not to its template.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Must be set before OnInitDialog: Field returns null while it is false, so the default values
    // and the first focus would be lost without a sign.
    m_hasWindow = true;
    ReplaceControls();
    // Installed after ReplaceControls, so the filter sits on the new fields and buttons and not on
    // the template controls deleted there.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    OnInitDialog();
    return true;
}

// The template's edits become underlined fields and its buttons the form's flat buttons, at
// the same places.
void CDlgTrfdShow::ReplaceControls()
{
    // Every id in the range gets a field, even one without an edit in the template, which then
    // keeps Qt's default geometry. The old edit is deleted before its id is given to the new
    // field, so a lookup by id finds only the new one.
    for (int id = IDC_FORM_NUMBER; id <= trfd::kLastFieldId; ++id) {
        auto* placed = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, id));
        auto* field = new CEditUnderline(this);
        if (placed) {
            field->setGeometry(placed->geometry());
            field->setReadOnly(placed->isReadOnly());
            field->setEnabled(placed->isEnabled());
            delete placed;
        }
        platform::SetDlgCtrlID(field, id);
        field->show();
        // textEdited fires for the user's typing but not for setText, so filling the form from the
        // record or the defaults does not make the focus jump from field to field.
        if (id >= trfd::kFirstFieldId)
            connect(field, &QLineEdit::textEdited, this, [this, id] { OnFieldEdited(id); });
    }
    for (int id : {IDC_OK, IDC_RESET, IDC_CLOSE}) {
        QWidget* placed = platform::GetDlgItem(this, id);
        auto* button = new CButtonST(this);
        if (placed) {
            button->setGeometry(placed->geometry());
            if (auto* old = qobject_cast<QAbstractButton*>(placed))
                button->setText(old->text());
            delete placed;
        }
        platform::SetDlgCtrlID(button, id);
        button->show();
    }
    connect(static_cast<CButtonST*>(platform::GetDlgItem(this, IDC_OK)), &QAbstractButton::clicked, this,
            [this] { OnConfirm(); });
    connect(static_cast<CButtonST*>(platform::GetDlgItem(this, IDC_RESET)), &QAbstractButton::clicked, this,
            [this] { OnReset(); });
    // close() leads to closeEvent, so this button and the window frame end the refund by the same
    // path.
    connect(static_cast<CButtonST*>(platform::GetDlgItem(this, IDC_CLOSE)), &QAbstractButton::clicked, this,
            [this] { close(); });
}

void CDlgTrfdShow::OnInitDialog()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    for (int id : {IDC_OK, IDC_RESET, IDC_CLOSE}) {
        auto* button = static_cast<CButtonST*>(platform::GetDlgItem(this, id));
        button->SetStateColor(CButtonST::BTNST_COLOR_BK_IN, Qt::white);
        button->SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, Qt::white);
        button->SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, Qt::white);
    }
    for (int id : {static_cast<int>(IDC_STATUS), 1122, 1123, 1124, 1125}) {
        if (auto* label = qobject_cast<QLabel*>(platform::GetDlgItem(this, id))) {
            QPalette red = label->palette();
            red.setColor(QPalette::WindowText, Qt::red);
            label->setPalette(red);
            label->setAutoFillBackground(false);
        }
    }
    // The defaults are written first, so a form or printer number that is already known is not
    // overwritten by them. An empty number leaves its field as it stands.
    SetDefaultValues();
    if (!m_formNumber.empty())
        SetFieldText(IDC_FORM_NUMBER, m_formNumber);
    if (!m_printerNo.empty())
        SetFieldText(IDC_PRINTER_NUMBER, m_printerNo);
    if (QWidget* title = platform::GetDlgItem(this, IDC_TITLE)) {
        QFont font(QStringLiteral("宋体"));
        font.setStyleHint(QFont::SansSerif);
        font.setBold(true);
        font.setPixelSize(20);
        title->setFont(font);
    }
    ApplyFieldLocks();
    if (QLineEdit* first = Field(trfd::kFirstFieldId))
        first->setFocus();
    if (QWidget* closeButton = platform::GetDlgItem(this, IDC_CLOSE))
        closeButton->hide();
}

void CDlgTrfdShow::DestroyWindowOnly()
{
    if (!m_hasWindow)
        return;
    // Cleared before the controls are deleted, so that Field, resizeEvent and late messages treat
    // the window as gone during the teardown.
    m_hasWindow = false;
    hide();
    // Direct children only: deleting a child also deletes its own children, and a recursive list
    // would still hold pointers to those.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

// Ends the refund, not just the window. From kTicketForm it goes quietly to kNoExchange; from
// other states the entry dialog returns in check mode, and F3 is pressed on the host form unless
// the refund is complete. Those other states are left unchanged, so callers that want kNoExchange
// set it afterwards. A second call does nothing.
void CDlgTrfdShow::DestroyWindow()
{
    if (!m_hasWindow)
        return;
    DestroyWindowOnly();
    if (m_state == kTicketForm) {
        // The international form waits for the host's blank form: the entry dialog stays hidden.
        m_state = kNoExchange;
    } else {
        ShowTrfdChooseDlgInCheckMode();
        if (m_state != kComplete)
            PressFormKey(kKeyF3);
    }
    // Done last, because the F3 above still needs the document. Once it is cleared, the next
    // refund binds to whichever session is active then.
    if (m_doc)
        ActivateSessionFrame(m_doc);
    m_doc = nullptr;
}

CKavloDoc* CDlgTrfdShow::GetFormDocument()
{
    // Bound on first need and then kept, so switching to another session in the middle of a refund
    // does not send its keys there. The result is null when no session is active.
    if (!m_doc)
        m_doc = FindActiveSessionDocument();
    return m_doc;
}

void CDlgTrfdShow::ForgetDocument(const CKavloDoc& doc)
{
    // Only the document that is going away is dropped; a form bound to another session keeps its
    // own.
    if (m_doc == &doc)
        m_doc = nullptr;
}

QLineEdit* CDlgTrfdShow::Field(int controlId) const
{
    // Null without a window, for an unknown id or for a control that is not an edit. FieldText
    // then gives an empty string and SetFieldText does nothing, so both may be called with the
    // form closed.
    return m_hasWindow ? qobject_cast<QLineEdit*>(platform::GetDlgItem(this, controlId)) : nullptr;
}

std::string CDlgTrfdShow::FieldText(int controlId) const
{
    const QLineEdit* field = Field(controlId);
    return field ? platform::QStringToGbk(field->text()) : std::string();
}

void CDlgTrfdShow::SetFieldText(int controlId, const std::string& text)
{
    if (QLineEdit* field = Field(controlId))
        field->setText(platform::GbkToQString(text));
}

std::string CDlgTrfdShow::StatusText() const
{
    const auto* status = m_hasWindow ? qobject_cast<const QLabel*>(platform::GetDlgItem(this, IDC_STATUS)) : nullptr;
    return status ? platform::QStringToGbk(status->text()) : std::string();
}

void CDlgTrfdShow::ParseFormScreen(const std::vector<std::string>& lines) { trfd::ParseFormScreen(lines, m_record); }

void CDlgTrfdShow::ParseRefundDisplay(const std::string& reply) { trfd::ParseRefundDisplay(reply, m_record); }

void CDlgTrfdShow::ShowFormRecord()
{
    for (const auto& [id, place] : trfd::FieldMap()) {
        const std::string* value = trfd::RecordField(m_record, id);
        if (!value)
            continue;
        const std::string shown = trfd::ShownValue(*value);
        // A blank record value is skipped, so a default or a text already in the field survives a
        // reply that does not carry that value.
        if (!shown.empty())
            SetFieldText(id, shown);
    }
    const auto& taxSlots = trfd::TaxFieldPairs();
    // The smaller count bounds both lists. With 3 taxes and 10 pairs of fields, the first 3 pairs
    // are written and the other 7 keep their text; taxes beyond the last pair are not shown.
    // Unlike the fields above, a blank tax value does clear its field.
    const size_t shownTaxes = std::min(m_record.taxes.size(), taxSlots.size());
    for (size_t i = 0; i < shownTaxes; ++i) {
        SetFieldText(taxSlots[i].code, trfd::ShownValue(m_record.taxes[i].code));
        SetFieldText(taxSlots[i].amount, trfd::ShownValue(m_record.taxes[i].amount));
    }
}

void CDlgTrfdShow::LoadTicketDataFromEntry() { trfd::LoadTicketData(m_record, GetTrfdChooseDlg()->GetTicketInfo()); }

void CDlgTrfdShow::ApplyTicketData()
{
    // m_saved is the record kept by OnConfirm for an international refund. It replaces the whole
    // current record, so anything parsed since then is discarded.
    m_record = m_saved;
    ShowFormRecord();
}

// Automatic refunds disable all mapped fields. Semi-automatic ones lock two fields, and only when
// the record holds both commission values: "5.00" with a blank extra leaves both editable. The
// test reads m_record, not the controls, so it must run after the record is filled. Nothing here
// unlocks a field; that takes a new window.
void CDlgTrfdShow::ApplyFieldLocks()
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    if (entry->IsAutomatic()) {
        for (const auto& [id, place] : trfd::FieldMap())
            if (QLineEdit* field = Field(id))
                field->setEnabled(false);
        return;
    }
    if (!entry->IsSemiAutomatic())
        return;
    std::string commission = m_record.commission;
    std::string extra = m_record.commissionExtra;
    TrimBoth(commission);
    TrimBoth(extra);
    if (commission.empty() || extra.empty())
        return;
    for (int id : {5078, 5072})
        if (QLineEdit* field = Field(id))
            field->setReadOnly(true);
}

void CDlgTrfdShow::SetDefaultValues()
{
    for (const auto& [id, place] : trfd::FieldMap())
        if (const std::string value = trfd::DefaultValue(id); !value.empty())
            SetFieldText(id, value);
}

void CDlgTrfdShow::OnReset()
{
    // Only the controls are emptied. m_record keeps the host's values, so a later ShowFormRecord
    // can bring them back.
    for (const auto& [id, place] : trfd::FieldMap())
        if (QLineEdit* field = Field(id))
            field->clear();
    SetDefaultValues();
}

void CDlgTrfdShow::TypeFieldsIntoForm()
{
    CKavloDoc* doc = GetFormDocument();
    if (!doc)
        return;
    // The host's own values stand in a semi-automatic refund's form.
    const bool semiAutomatic = GetTrfdChooseDlg()->IsSemiAutomatic();
    // Each text goes to its own row and column, fitted by FormEntryText to the field's width. The
    // texts are read from the controls, so the window must still exist when this runs.
    for (const auto& [id, place] : trfd::FieldMap()) {
        doc->SetCursor(place.row, place.column);
        if (!semiAutomatic)
            doc->InputText(trfd::FormEntryText(FieldText(id), place.width));
    }
}

void CDlgTrfdShow::PressFormKey(unsigned virtualKey) { PressFormKeyIn(GetFormDocument(), virtualKey); }

// The document is a parameter because DestroyWindow clears m_doc: a caller that presses a key
// after closing the form fetches the document first and passes it in.
void CDlgTrfdShow::PressFormKeyIn(CKavloDoc* doc, unsigned virtualKey)
{
    if (!doc)
        return;
    CKavloView* view = SessionViewOf(doc);
    if (view)
        view->ClickNearScreenEnd(false);
    // The waiting mark comes off before the typing, so the key press starts from a session that is
    // not marked as waiting for a reply.
    if (doc->IsWaitingReply())
        doc->SetWaitingReply(false);
    doc->SetCursor(trfd::kConfirmRow, trfd::kConfirmColumn);
    // An international form gets an "e" in the confirm cell and the cursor one column to its
    // right. A domestic one gets two blanks there and the cursor back on the first of them.
    if (GetTrfdChooseDlg()->IsInternational()) {
        doc->InputText("e");
        doc->SetCursor(trfd::kConfirmRow, trfd::kConfirmColumn + 1);
    } else {
        doc->InputText("  ");
        doc->SetCursor(trfd::kConfirmRow, trfd::kConfirmColumn);
    }
    if (view) {
        if (const int key = QtKeyOf(virtualKey)) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            // sendEvent runs the view's key handling before it returns, so the key has been
            // processed by the time a caller goes on to destroy the window. Without a view the
            // confirm cell is still written, but no key is sent.
            QApplication::sendEvent(view, &press);
        }
    }
}

// For example airline code "123" and number "4567890123" give "123-4567890123".
std::string CDlgTrfdShow::GetTicketDisplay() const { return m_record.airlineCode + "-" + m_record.ticketNumber; }

void CDlgTrfdShow::SaveFieldTexts()
{
    // Call this while the window exists: without one every text reads as empty and replaces what
    // was kept.
    for (const auto& [id, place] : trfd::FieldMap())
        m_keptTexts[id] = FieldText(id);
}

void CDlgTrfdShow::RestoreFieldTexts()
{
    for (const auto& [id, text] : m_keptTexts)
        SetFieldText(id, text);
    // The texts are good for one restore; a second call without a new save changes nothing.
    m_keptTexts.clear();
}

void CDlgTrfdShow::LayoutForm()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a 1920 by 1080 screen the form becomes 1152 by 864 and is placed at 384, 108.
    const int width = static_cast<int>(screen.width() * 0.6);
    const int height = static_cast<int>(screen.height() * 0.8);
    resize(width, height);
    move((screen.width() - width) / 2, (screen.height() - height) / 2);
    show();
}

void CDlgTrfdShow::PostStatus(const std::string& text)
{
    // The text travels as a message block that OnMessage frees, so the label changes when the
    // message is handled. Of several texts posted in a row, the last one stays.
    if (m_hasWindow)
        PostTextBlock(m_target, WM_TRFD_STATUS, text);
}

void CDlgTrfdShow::OnHostReply(const std::string& reply)
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    const bool automatic = entry->IsAutomatic();
    // The classifier decides from the exchange state, the submitted flag and the refund way
    // whether a reply fills the form, answers a submission or is none of the form's business.
    const trfd::FormReplyResult result =
        trfd::ClassifyFormReply(m_state, m_submitted, automatic, entry->IsSemiAutomatic(), reply);
    switch (result.action) {
    case trfd::FormReply::kIgnore:
        return;
    case trfd::FormReply::kFilled:
        if (result.readFormScreen) {
            ParseFormScreen(result.lines);
            ShowFormRecord();
            // Locked after parsing, since the commission values just read decide which fields a
            // semi-automatic refund may still change.
            ApplyFieldLocks();
        }
        if (result.readDisplay) {
            ParseRefundDisplay(reply);
            ShowFormRecord();
        }
        m_state = kFilled;
        return;
    default:
        break;
    }
    // The answer to a submission.
    m_submitted = false;
    if (!automatic) {
        // Posted ahead of a possible error text below, which then replaces it on the status line.
        // The screen is read again so that the ticket number CompleteRefund passes on comes from
        // the host's answer.
        PostStatus(platform::LoadString(kMsgSubmitted));
        ParseFormScreen(result.lines);
        ShowFormRecord();
    }
    if (result.action == trfd::FormReply::kComplete)
        CompleteRefund(!automatic);
    else if (result.action == trfd::FormReply::kShowError)
        PostStatus(platform::LoadString(kMsgErrorPrefix) + result.errorLine);
}

void CDlgTrfdShow::CompleteRefund(bool pressF5)
{
    // kComplete must be set before DestroyWindow, which would otherwise press F3 on the host form.
    // The ticket number is handed over first too, because DestroyWindow brings the entry dialog
    // back in check mode. The document is fetched early so that F5 goes to the same session after
    // m_doc is cleared.
    m_state = kComplete;
    GetTrfdChooseDlg()->SetTicketNo(GetTicketDisplay());
    CKavloDoc* doc = GetFormDocument();
    DestroyWindow();
    if (pressF5)
        PressFormKeyIn(doc, kKeyF5);
}

void CDlgTrfdShow::OnRefundFormReply(const std::string& reply)
{
    // Checked ahead of the entry dialog's state, so this text ends the refund at any stage. The
    // state is reset after DestroyWindow, which still needs the old value to choose its ending.
    if (reply.find(trfd::kPathDown) != std::string::npos) {
        DestroyWindow();
        m_state = kNoExchange;
        return;
    }
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    // Replies count here only while the entry dialog is in its ticket-query state.
    // ResendRefundCommand leaves that state alone, so the answer to an international confirm
    // passes this test.
    if (entry->GetState() != CDlgTrfdChoose::kTicketQueries)
        return;
    const trfd::BlankFormResult result =
        trfd::ClassifyBlankFormReply(reply, GetInterfaceLanguage() == kLanguageTraditionalChinese);
    switch (result.action) {
    case trfd::BlankFormReply::kRequery:
        entry->StartTicketQueries();
        return;
    case trfd::BlankFormReply::kBlankForm:
        // Leaving the query state makes the test above drop further replies while the submit timer
        // runs. The fields are typed when it fires, not from inside this reply.
        entry->SetState(CDlgTrfdChoose::kNoWindow);
        if (CKavloView* view = SessionViewOf(GetFormDocument()))
            view->StartSubmitTimer(kSubmitDelayMs);
        return;
    case trfd::BlankFormReply::kWaitAgain:
        // The entry dialog stays in the query state, so the next reply is classified here again.
        m_submitted = false;
        entry->SetState(CDlgTrfdChoose::kTicketQueries);
        return;
    case trfd::BlankFormReply::kError: {
        m_submitted = false;
        // The form closes at once, so the text is shown in a box rather than its status line.
        const std::string text = platform::LoadString(CDlgTrfdChoose::kMsgErrorPrefix) + result.text;
        DestroyWindow();
        m_state = kNoExchange;
        platform::ShowMessageBox(nullptr, text, kCaption, platform::MB_OK);
        return;
    }
    // This case and the next end the exchange but leave the form open; only this one writes to the
    // status line.
    case trfd::BlankFormReply::kShortSi:
        PostStatus(platform::LoadString(CDlgTrfdChoose::kMsgErrorPrefix));
        m_state = kNoExchange;
        return;
    case trfd::BlankFormReply::kLongSi:
        m_state = kNoExchange;
        return;
    }
}

void CDlgTrfdShow::OnConfirm()
{
    if (!m_hasWindow)
        return;
    // Set before anything is sent, so that OnHostReply can recognise the reply as the answer to
    // this submission.
    m_submitted = true;
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    if (entry->IsAutomatic()) {
        // The fields of an automatic refund are locked, so the entry prepared in the record is
        // sent as it is and nothing is typed into a host form.
        if (CKavloDoc* doc = GetFormDocument())
            doc->SendRawText(m_record.confirmEntry);
        return;
    }
    if (entry->IsInternational()) {
        // The fields are typed once the host's blank form has come (OnSubmitTimer).
        entry->ResendRefundCommand();
        // Kept in case the ticket queries have to run again before the submission; ApplyTicketData
        // then puts this record back.
        m_saved = m_record;
        return;
    }
    PostStatus(platform::LoadString(kMsgTyping));
    TypeFieldsIntoForm();
    PressFormKey(kKeyF5);
    if (m_state == kComplete) {
        CKavloDoc* doc = GetFormDocument();
        DestroyWindow();
        PressFormKeyIn(doc, kKeyF5);
    }
}

void CDlgTrfdShow::OnSubmitTimer()
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    if (m_autoUnlockPid) {
        // The host unlocked the session meanwhile: the queries run again (with an extra
        // "CVOF: ") and their answer fills the still open form from the saved data.
        entry->SetState(CDlgTrfdChoose::kTicketQueries);
        m_state = kNoExchange;
        entry->StartTicketQueries();
        return;
    }
    // The form may have been closed during the delay, and then there are no field texts left to
    // type.
    if (!m_hasWindow)
        return;
    m_submitted = true;
    if (entry->IsAutomatic())
        return;
    PostStatus(platform::LoadString(kMsgTyping));
    // The fields are typed and F12 is pressed before the window goes, because the texts live in
    // its controls. If the state is kTicketForm, DestroyWindow then adds no F3 and leaves the
    // entry dialog hidden.
    TypeFieldsIntoForm();
    PressFormKey(kKeyF12);
    DestroyWindow();
    m_state = kNoExchange;
    m_waitingForConfirmation = true;
}

// Each field moves on to the next once it is full; a longer text is cut to the width.
void CDlgTrfdShow::OnFieldEdited(int controlId)
{
    QLineEdit* field = Field(controlId);
    const auto place = trfd::FieldMap().find(controlId);
    if (!field || place == trfd::FieldMap().end())
        return;
    const int width = place->second.width;
    // Read before setText, which moves the caret to the end. With width 3, typing "123" puts the
    // caret at 3, so the focus moves on. Inserting a character into a full field gives "1234" with
    // the caret at 2: the text is cut to "123", the caret stays at 2 and so does the focus.
    const int caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const bool full = caret >= width;
    if (field->text().trimmed().size() > width) {
        field->setText(field->text().left(width));
        field->setCursorPosition(std::min(caret, width));
    }
    if (full) {
        if (const int next = trfd::NextFieldId(controlId); next != trfd::kNoField)
            platform::PostMessage(m_target, WM_TRFD_FOCUS_FIELD, 0, next);
    }
}

platform::LResult CDlgTrfdShow::OnMessage(uint32_t message, platform::WParam, platform::LParam lParam)
{
    switch (message) {
    case WM_TRFD_RELAYOUT:
        if (m_hasWindow) {
            ++m_layoutRequests;
            LayoutForm();
        }
        return 0;
    case WM_TRFD_FOCUS_FIELD:
        if (QLineEdit* field = Field(static_cast<int>(lParam))) {
            field->setFocus();
            // The caret starts at the front, since OnFieldEdited judges a field full by the
            // caret's distance from its start.
            field->setCursorPosition(0);
        }
        return 0;
    case WM_TRFD_STATUS:
        if (lParam == 0)
            return 0;
        if (auto* status = m_hasWindow ? qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_STATUS)) : nullptr)
            status->setText(platform::GbkToQString(reinterpret_cast<const char*>(lParam)));
        // The receiver owns the block, so it is freed even when the window went away between
        // posting and delivery.
        platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
        return 0;
    default:
        return 0;
    }
}

bool CDlgTrfdShow::eventFilter(QObject* watched, QEvent* event)
{
    // Stops Esc and Enter at the child controls. keyPressEvent does the same for keys that reach
    // the dialog itself, where QDialog would reject on Esc and press the default button on Enter.
    if (IsSwallowedKey(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CDlgTrfdShow::keyPressEvent(QKeyEvent* event)
{
    if (IsSwallowedKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgTrfdShow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing by hand is a full end of the refund, with the F3 and the return of the entry dialog
    // that the state calls for.
    DestroyWindow();
}

void CDlgTrfdShow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Keeps the button in the top right corner: at a width of 1152 its left edge is at 1112. The
    // window test matters because resizes also arrive while the dialog is being built or after its
    // controls are gone.
    if (QWidget* closeButton = m_hasWindow ? platform::GetDlgItem(this, IDC_CLOSE) : nullptr)
        closeButton->setGeometry(width() - kCloseWidth, 0, kCloseWidth, kCloseHeight);
}
