/*
 * Types follow-up refund entries into the active session and shows which ticket and refund form
 * they concern. Create builds the window, wires the buttons and fills the message; a click then
 * gathers the ticket number and international flag from the choice dialog, the printer number from
 * the refund form and the form number kept here. BuildFunctionEntry turns these into a command,
 * which TypeCommand types. Both other dialog objects must exist before a click, and the choice
 * dialog already before Create, because the message reads its ticket number.
 */
#include "terminal/assistants/TrfdFun.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/core/TrfdFunctions.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "inputengine/FunctionCodes.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>

namespace {

// The format's "%s" marks filled in turn; a mark without a value stays empty.
std::string FillMarks(const std::string& format, std::initializer_list<std::string> values)
{
    std::string text;
    auto next = values.begin();
    // Only the format is scanned, so a "%s" inside a value is not filled again. With "%s-%s" and
    // the single value "A" the result is "A-".
    for (size_t at = 0; at < format.size(); ++at) {
        if (format.compare(at, 2, "%s") == 0) {
            if (next != values.end())
                text += *next++;
            ++at;
            continue;
        }
        text += format[at];
    }
    return text;
}

} // namespace

CTrfdFun::CTrfdFun() = default;

bool CTrfdFun::Create(QWidget* parent)
{
    setParent(parent, Qt::Dialog);
    if (!platform::BuildDialog(*this, kTemplateId))
        return false;
    // The size limits are lifted so that the window can be resized freely; resizeEvent then places
    // the buttons again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A button id that the template lacks is passed over, here and in LayoutButtons.
    for (int id : trfd::kFunctionButtons)
        if (auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, id)))
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnFunctionButton(id); });
    OnInitDialog();
    hide();
    return true;
}

void CTrfdFun::OnInitDialog()
{
    ShowRefundMessage();
    LayoutButtons();
}

void CTrfdFun::SetRefundFormNumber(const std::string& number)
{
    m_formNumber = number;
    ShowRefundMessage();
}

// `number` keeps its old value when the reply holds no refund number, but the log lines are posted
// either way.
bool CTrfdFun::ParseRefundReply(const std::string& reply, std::string& number)
{
    const trfd::RefundNumber result = trfd::ParseRefundNumber(reply);
    for (const std::string& line : result.logLines)
        PostTextBlock(m_logWindow, WM_ADD_LOG_LINE, line);
    if (result.found)
        number = result.number;
    return result.found;
}

// The ticket number is read at the moment of the call, so a later change in the choice dialog
// shows only after another call.
void CTrfdFun::ShowRefundMessage()
{
    if (auto* label = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_MESSAGE)))
        label->setText(platform::GbkToQString(
            FillMarks(platform::LoadString(kMsgGenerated), {GetTrfdChooseDlg()->GetTicketNo(), m_formNumber})));
}

std::string CTrfdFun::MessageText() const
{
    const auto* label = qobject_cast<const QLabel*>(platform::GetDlgItem(this, IDC_MESSAGE));
    return label ? platform::QStringToGbk(label->text()) : std::string();
}

void CTrfdFun::OnFunctionButton(int id)
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    const trfd::FunctionEntry command = trfd::BuildFunctionEntry(
        id, entry->GetTicketNo(), GetTrfdShowDlg()->GetPrinterNo(), entry->IsInternational(), m_formNumber);
    // An empty text means there is nothing to type for this button, and the session stays
    // untouched.
    if (!command.text.empty())
        TypeCommand(command.text, command.transmit);
}

void CTrfdFun::TypeCommand(const std::string& text, bool transmit)
{
    CKavloDoc* doc = FindActiveSessionDocument();
    if (!doc)
        return;
    // The order counts: the screen is cleared before the start mark and the text go in, and the
    // transmit key comes last so that it follows the complete entry.
    doc->SetWaitingReply(false);
    doc->SetCursor(0, 0);
    doc->InputFunctionKey(inputengine::kClearScreen);
    doc->InputFunctionKey(inputengine::kSetSoe);
    doc->InputText(text);
    if (transmit)
        doc->InputFunctionKey(inputengine::kXmit);
    // A document without a view still gets the entry; just the redraw and the keyboard focus are
    // left out.
    if (CKavloView* view = SessionViewOf(doc)) {
        view->ScrollCaretIntoView();
        view->RefreshDisplay(true);
        doc->CopyScreenToView();
        view->setFocus();
    }
}

void CTrfdFun::LayoutButtons()
{
    for (int id : trfd::kFunctionButtons) {
        if (QWidget* button = platform::GetDlgItem(this, id)) {
            const trfd::ButtonRect place = trfd::FunctionButtonRect(id, width(), height());
            button->setGeometry(place.x, place.y, place.width, place.height);
        }
    }
}

void CTrfdFun::closeEvent(QCloseEvent* event)
{
    // The dialog lives as long as the main window: closing only hides it.
    event->ignore();
    hide();
}

void CTrfdFun::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutButtons();
}
