/*
 * Passes traffic both ways between the embedded screen control and the session view. Control
 * messages arrive in OnTdeMessage and leave as upper-case entries, object events or form JSON,
 * while host replies enter through ShowHostText. The two directions share m_formState, which
 * decides whether host text is shown as ordinary output, as a form or as the end of one, and
 * m_refundKind, which goes into the form JSON. Colours, fonts and hot keys are written to one
 * configuration document and pushed to the control as a whole. The view must be set before Create,
 * which reads the hot keys from it.
 */
#include "terminal/colorscreen/TdeControl.h"

#include "platform/qt/ResourcesQt.h"
#include "terminal/colorscreen/CommonTipPanel.h"
#include "terminal/colorscreen/TdeSessionLink.h"
#include "terminal/colorscreen/core/EntryKinds.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/HostOutput.h"
#include "terminal/colorscreen/core/TdeConfig.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/colorscreen/tdecontrol/PexmoCtl2.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/AvPanelEntry.h"
#include "terminal/session/core/SessionText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include <charconv>

namespace colorscreen {

namespace {

constexpr std::string_view kEscapedStartOfEntry = "&#x10;";

// Searches from the front after each erase, so a piece formed by joining the two sides of a
// removed one goes too. The piece must not be empty, since an empty one would be found forever.
void RemoveAll(std::string& text, std::string_view piece)
{
    for (size_t at; (at = text.find(piece)) != std::string::npos;) {
        text.erase(at, piece.size());
    }
}

std::string Trimmed(std::string text)
{
    return TrimBoth(text);
}

} // namespace

CTdeControl::CTdeControl(QWidget* parent) : QWidget(parent)
{
    // The dialog's size in dialog units; the view resizes it to its client area.
    resize(platform::DialogUnitsToPixels(0, 0, 317, 183, platform::DialogBaseUnitsOf(font())).size());
    TheTdeConfigDocument();
}

CTdeControl::~CTdeControl() = default;

bool CTdeControl::Create()
{
    auto ctl = std::make_unique<CPexmoCtl2>(this);
    if (!ctl->Create(this)) {
        return false;
    }
    // From here m_ctl is a plain pointer to an object constructed with this widget as its parent.
    // On the failure path above the unique_ptr still owns it and deletes it, and m_ctl stays null,
    // which the other methods test for.
    m_ctl = ctl.release();
    connect(m_ctl, &CPexmoCtl2::tdeMessage, this, &CTdeControl::OnTdeMessage);
    connect(m_ctl, &CPexmoCtl2::keyName, this, &CTdeControl::OnKeyName);
    connect(m_ctl, &CPexmoCtl2::cursorReport, this, [this](int row, int col, int, int, int) { OnCursorReport(row, col); });
    connect(m_ctl, &CPexmoCtl2::tipHideAt, this, [this](int, int) { HideTip(); });
    connect(m_ctl, &CPexmoCtl2::tipHide, this, &CTdeControl::HideTip);
    // The filter lets this widget see key presses before the screen control handles them.
    m_ctl->Control()->installEventFilter(this);
    m_ctl->MoveControl(0, 0, width(), height());
    // Comes after m_ctl is set, because ApplyConfiguration does nothing without a control.
    ApplyHotKeys(m_view != nullptr ? m_view->GetHotKeyText() : std::string());
    return true;
}

TdeScreenControl* CTdeControl::ScreenControl() const
{
    return m_ctl != nullptr ? m_ctl->Control() : nullptr;
}

void CTdeControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_ctl != nullptr) {
        m_ctl->MoveControl(0, 0, width(), height());
    }
}

// Parses the hot-key text against the shared configuration document and replaces both the key map
// and the extra functions, so nothing from an earlier text remains. The control is reconfigured
// only when the setup asks for it.
void CTdeControl::ApplyHotKeys(const std::string& text)
{
    HotKeySetup setup = ApplyHotKeyText(text, TheTdeConfigDocument());
    m_hotKeyMap = std::move(setup.HotKeyMap);
    m_extraFunctions = std::move(setup.ExtraFunctions);
    if (setup.Configure) {
        ApplyConfiguration();
    }
}

// Typed text and history text get the same colour. Without a control the document still changes,
// but nothing is pushed.
void CTdeControl::SetTextColour(const std::string& colour)
{
    TheTdeConfigDocument().SetText("Color/Text", colour);
    TheTdeConfigDocument().SetText("Color/HistoryText", colour);
    ApplyConfiguration();
}

void CTdeControl::SetBackgroundColour(const std::string& colour)
{
    TheTdeConfigDocument().SetText("Color/BackGround", colour);
    ApplyConfiguration();
}

void CTdeControl::SetFontSize(const std::string& size)
{
    TheTdeConfigDocument().SetText("FontSize", size);
    ApplyConfiguration();
}

// With the English interface the given name is ignored and Fixedsys is set instead.
void CTdeControl::SetFontName(const std::string& name)
{
    TheTdeConfigDocument().SetText("Font", GetInterfaceLanguage() == kLanguageEnglish ? std::string("Fixedsys") : name);
    ApplyConfiguration();
}

void CTdeControl::ApplyConfiguration()
{
    if (m_ctl != nullptr) {
        m_ctl->SetConfiguration(TheTdeConfigDocument().Print());
    }
}

void CTdeControl::SendToSession(const std::string& text, bool functionKey, bool fullScreen)
{
    if (m_view != nullptr) {
        m_view->Send(text, functionKey, fullScreen);
    }
}

void CTdeControl::InputText(const std::string& text)
{
    if (m_ctl != nullptr) {
        m_ctl->InputText(text, 0);
    }
}

void CTdeControl::SetKeyboardLocked(bool locked)
{
    if (m_ctl != nullptr) {
        m_ctl->SetKeyboardLocked(locked);
    }
}

// Without a control the keyboard counts as unlocked.
bool CTdeControl::IsKeyboardLocked() const
{
    return m_ctl != nullptr && m_ctl->GetKeyboardLocked();
}

void CTdeControl::DisplayMessage(const std::string& message)
{
    if (m_ctl != nullptr) {
        m_ctl->DisplayMessage(message);
    }
}

void CTdeControl::AppendMessage(const std::string& message)
{
    if (m_ctl != nullptr) {
        m_ctl->AppendMessage(message);
    }
}

void CTdeControl::Transmit()
{
    if (m_ctl != nullptr) {
        m_ctl->Transmit();
    }
}

std::string CTdeControl::GetInputText() const
{
    return m_ctl != nullptr ? m_ctl->GetInputText() : std::string();
}

std::string CTdeControl::GetScreenText() const
{
    return m_ctl != nullptr ? m_ctl->GetScreenText() : std::string();
}

void CTdeControl::FocusScreen()
{
    if (m_ctl != nullptr) {
        m_ctl->Control()->setFocus();
    }
}

void CTdeControl::HideTip()
{
    GetCommonTipPanel().HideTip();
}

// Text that does not parse is dropped and leaves the tip alone; any parsed message hides it,
// whatever its kind.
void CTdeControl::OnTdeMessage(const std::string& text)
{
    CTdeMessage message;
    if (!message.Parse(text)) {
        return;
    }
    if (message.GetKind() == kTdeKindCommand) {
        if (CTdeCommand* command = message.GetCommand(); command != nullptr) {
            // Works on a copy and writes it back, so HandleEntry sees line feeds for carriage
            // returns and no outer blanks.
            std::string entry = command->GetRawData();
            ReplaceCrWithLf(entry);
            TrimBoth(entry);
            command->SetRawData(entry);
            // A function key that names an extra function is a key macro: it has no entry.
            if (!entry.empty() || !command->GetFunctionKey().empty()) {
                HandleEntry(*command);
            }
        }
    } else if (message.GetKind() == kTdeKindEvent) {
        // Clicks and other object events are dropped while the keyboard is locked.
        if (const CTdeEvent* event = message.GetEvent(); event != nullptr && !IsKeyboardLocked() && m_view != nullptr) {
            m_view->DispatchEvent(*event);
        }
    } else if (message.GetKind() == kTdeKindData) {
        // Form data counts only while a form is on the screen. The stored form is cleared before
        // the data goes out, so a form found later is not the one just answered.
        if (CTdeData* data = message.GetData(); data != nullptr && m_formState == kFormShown) {
            if (m_view != nullptr) {
                m_view->ClearStoredForm();
            }
            HandleFormData(*data);
        }
    }
    HideTip();
}

// Types the text of an extra function if the key names one, then logs and sends the entry if there
// is one. An empty entry returns before m_lastEntry and m_refundKind change, so a key macro leaves
// both as the previous entry set them.
void CTdeControl::HandleEntry(CTdeCommand& command)
{
    const std::string& key = command.GetFunctionKey();
    if (key.size() > 1 && key[0] == 'F') {
        size_t n = 0;
        const char* end = key.data() + key.size();
        const auto [ptr, ec] = std::from_chars(key.data() + 1, end, n);
        // Function numbers start at 1: "F12" gives n = 12 and takes element 11. "F0", a number
        // beyond the list and a name with trailing characters such as "F1x" type nothing.
        if (ec == std::errc() && ptr == end && n >= 1 && n <= m_extraFunctions.size()) {
            InputText(m_extraFunctions[n - 1]);
        }
    }
    const std::string entry = Trimmed(command.GetRawData());
    if (entry.empty()) {
        return; // a key macro types its text and sends nothing
    }
    const std::string upper = UpperAscii(entry);
    m_lastEntry = upper;
    m_refundKind = GetRefundFormKind(upper);
    if (m_view != nullptr) {
        // Sign-in entries carry passwords: the log gets them masked.
        m_view->WriteSessionLog(MaskLogEntry(">" + upper));
    }
    std::vector<std::string> tokens;
    SplitAvCommand(tokens, upper);
    // The command and date members live on between entries, so a later command is read together
    // with what earlier ones left there.
    UpdateAvPanelFromCommand(tokens, m_avPanelCommand, m_avPanelDate);
    // Focus is set on the next turn of the event loop, after the control's current signal has been
    // handled. With this object as context, the call is dropped if the widget is gone by then.
    QTimer::singleShot(0, this, [this] {
        if (m_ctl != nullptr) {
            m_ctl->Control()->setFocus();
        }
    });
    SendToSession(upper, false, false);
}

// F3 and F5 go to the session as full-screen function keys, and other names go to the view. F3 on
// a shown form only marks it as ending; the form leaves the screen when the next host text reaches
// ShowHostText.
void CTdeControl::OnKeyName(const std::string& name)
{
    if (name == "F3") {
        SendToSession("F3", true, true);
        if (m_formState == kFormShown) {
            m_formState = kFormEnding;
        }
    } else if (name == "F5") {
        SendToSession("F5", true, true);
    } else if (m_view != nullptr) {
        m_view->OnHotKey(name);
    }
}

void CTdeControl::OnCursorReport(int row, int col)
{
    if (m_view != nullptr) {
        m_view->ReportCursor(row, col);
        // The waiting state follows the keyboard lock at each cursor report.
        m_view->SetWaitingReply(IsKeyboardLocked());
    }
}

// Watches key presses of the screen control to drive the tip panel. It returns false for them, so
// the control still receives every key.
bool CTdeControl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_ctl == nullptr || watched != m_ctl->Control() || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_F12 && m_view != nullptr) {
        m_view->CancelPendingRequests();
    }
    static const int kTipKeys[] = {Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_End,
                                   Qt::Key_Home,   Qt::Key_Left,   Qt::Key_Right,     Qt::Key_Up,  Qt::Key_Down};
    // Ctrl combinations, function keys and the caret and erase keys hide the tip. Delete and
    // Backspace do not bring it back, as OnCharacter accepts printable ASCII only.
    if (ctrl || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12) ||
        std::find(std::begin(kTipKeys), std::end(kTipKeys), key->key()) != std::end(kTipKeys)) {
        HideTip();
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !ctrl && GetCommonTipPanel().IsTipVisible()) {
        // The screen is read before the control handles Enter, while the typed entry is still its
        // last line. The first character of that line is dropped, so ">SSR DOCS" is compared as
        // "ssr docs".
        const std::string screen = m_ctl->GetScreenText();
        if (!screen.empty()) {
            const size_t lf = screen.rfind('\n');
            std::string last = lf == std::string::npos ? screen : screen.substr(lf + 1);
            last = ToLowerGbk(Trimmed(last.empty() ? last : last.substr(1)));
            if (last == "ssr docs" || last == "ssr doca" || last == "osi") {
                GetCommonTipPanel().OnEnterKey();
            }
        }
        HideTip();
    }
    const QString text = key->text();
    if (text.size() == 1) {
        const int code = text.at(0).unicode();
        const bool ctrlHeld = ctrl;
        // After the control has typed the character.
        QTimer::singleShot(0, this, [this, code, ctrlHeld] {
            if (!ctrlHeld) {
                OnCharacter(code);
            }
        });
    }
    return false;
}

// Shows the tip for the whole entry typed so far, not for the single character. Codes outside 32
// to 126 are ignored, which leaves out Enter (13) and Backspace (8).
void CTdeControl::OnCharacter(int code)
{
    if (code < 32 || code > 126 || m_view == nullptr || !m_view->CommandTipsOn() || m_ctl == nullptr) {
        return;
    }
    const std::string entry = Trimmed(GetInputText());
    if (entry.empty()) {
        return;
    }
    const TdeScreenControl* screen = m_ctl->Control();
    // The tip is placed at the caret cell, with the font height and the width of an M standing for
    // the cell size.
    const QPoint caret = screen->CellOrigin(screen->CursorRow(), screen->CursorColumn());
    const QFontMetrics metrics(screen->ScreenFont());
    GetCommonTipPanel().ShowTip(entry, caret.x(), caret.y(), metrics.height(), metrics.horizontalAdvance(QLatin1Char('M')));
}

// Steps the form state with each host text. A stored form with fields is shown and the state goes
// from none through stored to shown. It returns to none when a reply reports success or after F3
// marked the form as ending. Text that is not shown as a form is wrapped as ordinary host output
// at the end.
void CTdeControl::ShowHostText(const std::string& hostText)
{
    if (m_view == nullptr || !m_view->HasDocument()) {
        return;
    }
    std::string text = hostText;
    FullScreenForm* form = m_view->StoredForm();
    if (m_formState == kFormNone && form != nullptr && !form->FullScreen.empty()) {
        if (!form->Fields.empty()) {
            m_formState = kFormStored;
        } else {
            // A full-screen reply without fields opens no form: the state stays at none and the
            // text is shown as ordinary output below.
            m_refundKind = -1;
        }
    }
    if (m_formState == kFormStored) {
        std::string message = text;
        // Each raw start-of-entry mark becomes its escaped form, which HandleFormData strips again
        // from the edited fields. The text is otherwise displayed as it came, not wrapped as host
        // output.
        for (size_t at; (at = message.find(kStartOfEntry)) != std::string::npos;) {
            message.replace(at, 1, kEscapedStartOfEntry);
        }
        DisplayMessage(message);
        m_formState = kFormShown;
        return;
    }
    if (m_formState == kFormShown) {
        const std::string fullScreen = form != nullptr ? Trimmed(form->FullScreen) : std::string();
        // Copied, because the stored form is cleared before the reply text is shown.
        const std::string reply = form != nullptr ? form->ReplyText : std::string();
        // A full-screen reply without the success text keeps the form open: the new screen
        // replaces the old one and the state stays at shown.
        if (fullScreen == "1" && reply.find("ET TRANSACTION SUCCESS") == std::string::npos) {
            DisplayMessage(text);
            m_view->ClearStoredForm();
            return;
        }
        if (fullScreen == "1") {
            if (m_ctl != nullptr) {
                m_ctl->EndFullScreen();
            }
            m_formState = kFormNone;
            m_view->ClearStoredForm();
            text = reply;
            m_refundKind = -1;
        }
    } else if (m_formState == kFormEnding) {
        if (m_ctl != nullptr) {
            m_ctl->EndFullScreen();
        }
        m_formState = kFormNone;
        const std::string reply = form != nullptr ? form->ReplyText : std::string();
        // A blank reply does not replace the host text, so closing the form still shows what the
        // host sent.
        if (!Trimmed(reply).empty()) {
            text = reply;
        }
        m_view->ClearStoredForm();
        m_refundKind = -1;
    }
    DisplayMessage(MakeHostOutputMessage(text));
}

// Cuts the text at its first NUL; without one, find returns npos and the whole text is kept.
void CTdeControl::AppendRawText(const std::string& text)
{
    AppendMessage(MakeTdeRawDataMessage(text.substr(0, text.find('\0'))));
}

// Sends the edited fields as JSON. With fields present the refund kind is worked out anew from the
// first one: 1 if it contains "TRFU:", otherwise 0. Without fields the kind set earlier goes into
// the JSON.
void CTdeControl::HandleFormData(CTdeData& data)
{
    std::vector<TdeEditField>& fields = data.GetEditFields();
    if (!fields.empty()) {
        m_refundKind = 0;
        RemoveAll(fields.front().Text, kEscapedStartOfEntry);
        if (FindGbk(fields.front().Text, "TRFU:") != std::string::npos) {
            m_refundKind = 1;
        }
    }
    std::string json = BuildEditedFieldsJson(data, m_refundKind);
    // The first field was cleaned before the test; this pass removes the marks that the other
    // fields brought into the JSON.
    RemoveAll(json, kEscapedStartOfEntry);
    SendToSession(json, false, true);
}

} // namespace colorscreen
