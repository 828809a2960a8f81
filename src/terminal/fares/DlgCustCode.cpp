/*
 * Connects a list of customer codes to the edit field it serves. The panel fills the list and
 * forwards the field's keys to it, since the popup has no focus; the list answers with messages to
 * m_target, which OnMessage turns into new field text, a removed code or a closed popup. Create
 * must run before the list is used, and until then the list methods do nothing. The popup and its
 * mouse watch are taken down together, and the watch only by the popup that holds it.
 */
#include "terminal/fares/DlgCustCode.h"

#include "terminal/fares/PopupMouseFilter.h"

#include "terminal/shell/controls/OwnerDrawListBox.h"
#include "terminal/shell/controls/RichEditST.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The one watch of a customer-code popup in the process.
PopupWatchSlot g_watch;

// Returns 0 for a key the list is not given, which ForwardKey takes as a sign to drop it.
int QtKeyOf(int virtualKey)
{
    switch (virtualKey) {
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x26: return Qt::Key_Up;
    case 0x28: return Qt::Key_Down;
    case 0x09: return Qt::Key_Tab;
    default: return 0;
    }
}

} // namespace

CDlgCustCode::CDlgCustCode() : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    // The dispatcher is passed by reference and the handler captures this, so both must stay alive
    // until the destructor unregisters the target.
    m_target = platform::RegisterTarget(
        "CDlgCustCode",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

CDlgCustCode::~CDlgCustCode()
{
    RemoveMouseHook();
    platform::UnregisterTarget(m_target);
}

bool CDlgCustCode::Create(QWidget* parent)
{
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    const bool built = platform::BuildDialog(*this, kTemplateId);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The list the template places becomes the picker list under the same id.
    if (QWidget* placed = platform::GetDlgItem(this, kListId)) {
        delete placed;
    }
    m_list = new COwnerDrawListBox(this);
    platform::SetDlgCtrlID(m_list, kListId);
    m_list->SetOwnerWnd(m_target);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setGeometry(rect());
    hide();
    return built;
}

void CDlgCustCode::SetTargetEdit(CRichEditST* field, platform::TargetId fieldParent)
{
    m_targetEdit = field;
    m_fieldParent = fieldParent;
}

void CDlgCustCode::FillList(const std::vector<std::string>& codes)
{
    if (!m_list) {
        return;
    }
    m_list->ResetContent();
    int data = 0;
    for (const std::string& code : codes) {
        // Each item's data is its position in codes, so three codes carry 0, 1 and 2.
        m_list->AddItem(code, data++);
    }
}

// Changes only the text to mark; RepaintList makes it visible.
void CDlgCustCode::SetHighlightText(const std::string& text)
{
    if (m_list) {
        m_list->m_filter = text;
    }
}

void CDlgCustCode::RepaintList()
{
    if (m_list) {
        // A scrolling list paints in its viewport, so that is the widget to update.
        m_list->viewport()->update();
    }
}

void CDlgCustCode::ForwardKey(int virtualKey)
{
    const int key = QtKeyOf(virtualKey);
    if (!m_list || !key) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // Only a press is sent, with no release.
    QApplication::sendEvent(m_list, &press);
}

CDlgCustCode* CDlgCustCode::HookedPopup() { return static_cast<CDlgCustCode*>(g_watch.Popup()); }

void CDlgCustCode::InstallMouseHook()
{
    // Without a target field the list stays empty, and any left or right press outside the popup
    // closes it.
    std::vector<QRect> keepOpen;
    if (m_targetEdit) {
        keepOpen.push_back(ScreenRect(m_targetEdit));
    }
    g_watch.Install(this, std::move(keepOpen), [this] {
        hide();
        RemoveMouseHook();
    });
}

void CDlgCustCode::RemoveMouseHook()
{
    if (g_watch.Popup() == this) {
        g_watch.Remove();
    }
}

void CDlgCustCode::HideAndUnhook()
{
    hide();
    RemoveMouseHook();
}

void CDlgCustCode::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_list) {
        m_list->setGeometry(rect());
    }
}

platform::LResult CDlgCustCode::OnMessage(uint32_t message, platform::WParam, platform::LParam lParam)
{
    // Copies of an item arrive in a message block this side frees.
    std::string chosen;
    // Only these two messages own a block; the lParam of a deletion points to a string that is not
    // freed here.
    const bool hasItem = (message == COwnerDrawListBox::kMsgChosen || message == COwnerDrawListBox::kMsgEnter) && lParam;
    if (hasItem) {
        auto* block = reinterpret_cast<PickerItemMessage*>(lParam);
        // The text is copied before the block is freed, so it stays valid while the field changes
        // and the list may be refilled.
        chosen = block->Text();
        platform::FreeMessageBlock(block);
    }
    switch (message) {
    case COwnerDrawListBox::kMsgChosen:   // 1041: a click on an item
        if (hasItem && m_targetEdit) {
            m_targetEdit->setPlainText(platform::GbkToQString(chosen));
        }
        break;
    // A click takes two messages: 1041 sets the field and this one closes the popup.
    case COwnerDrawListBox::kMsgChosenDone:   // 1042
    case COwnerDrawListBox::kMsgEscape:       // 1044
        HideAndUnhook();
        break;
    case COwnerDrawListBox::kMsgEnter:   // 1043
        // Enter without an item leaves the popup open.
        if (hasItem && m_list) {
            if (m_targetEdit) {
                m_targetEdit->setPlainText(platform::GbkToQString(chosen));
            }
            HideAndUnhook();
        }
        break;
    case COwnerDrawListBox::kMsgDeleted:   // 1046: the list has dropped the item already
        if (lParam) {
            RemoveCode(*reinterpret_cast<const std::string*>(lParam));
        }
        break;
    case COwnerDrawListBox::kMsgDeletedDone: {   // 1047
        if (!m_targetEdit) {
            break;
        }
        if (isVisible()) {
            RemoveMouseHook();
            hide();
        }
        // The prompt shown in an unfilled field counts as no text, so the panel does not take it
        // for a code.
        const std::string text = m_targetEdit->IsEmptyOrPrompt() ? std::string() : m_targetEdit->Text();
        // The message carries the address of a local string, so the receiver must read or copy it
        // before SendMessage returns.
        platform::SendMessage(m_fieldParent, kMsgCustCodeChanged, reinterpret_cast<platform::WParam>(&text), 0);
        break;
    }
    default:
        break;
    }
    return 0;
}
