// What a click on a colour-screen object does: its payload's prefix names the action.
#include "terminal/colorscreen/TdeControl.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/colorscreen/TdeHost.h"
#include "terminal/colorscreen/core/ReplyColoring.h"
#include "terminal/colorscreen/tdecontrol/PexmoCtl2.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/fares/AirlineQueDlg.h"
#include "terminal/web/FuncStatManager.h"

#include <QCursor>
#include <QMenu>

#include <cstdlib>

namespace colorscreen {

namespace {

// Resource ids of the pop-up menus, passed to ShowObjectMenu.
constexpr uint32_t kPnrMenu = 343;
constexpr uint32_t kTicketMenu = 304;
// How many characters of the screen after the set-page label hold the page typed there.
constexpr size_t kSetPageDigits = 2;

// On a match rest receives what follows the prefix; otherwise it keeps its value, so the caller
// can try one prefix after another with the same string. The comparison is case-sensitive.
bool HasPrefix(const std::string& payload, std::string_view prefix, std::string& rest)
{
    if (payload.compare(0, prefix.size(), prefix) != 0)
        return false;
    rest = payload.substr(prefix.size());
    return true;
}

// The names are UTF-8 literals, while the counter is given GBK.
void CountUse(const char* utf8Name) { CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk(utf8Name)); }

} // namespace

// Shows the entry on the screen first and then sends it, so the entry stands ahead of its reply.
// Without an owner view or its document nothing is shown or sent.
void CTdeControl::SendObjectEntry(const std::string& entry)
{
    if (m_ownerView == nullptr || m_ownerView->Document() == nullptr) {
        return;
    }
    ShowHostText(entry);
    m_ownerView->Document()->SendCommand(entry, false, false);
}

// Picks the action by the payload prefix; a payload with none of them does nothing. The refund
// kind is reset for every event, even one whose type is then ignored.
void CTdeControl::DispatchObjectEvent(const CTdeEvent& event)
{
    m_refundKind = -1;
    const std::string& type = event.GetEventType();
    if (type.find("DblClick") == std::string::npos && type.find("Click") == std::string::npos &&
        type.find("MouseOver") == std::string::npos) {
        return;
    }
    const std::string& payload = event.GetContent();
    std::string rest;
    if (HasPrefix(payload, "AvStruct:", rest)) {
        CountUse("彩屏交互|av");
        // The test for an empty rest keeps size() - 1 below from wrapping round and a bare
        // passenger count from being sent.
        if (m_ownerView == nullptr || m_ownerView->Document() == nullptr || rest.empty()) {
            return;
        }
        // The seat count of the payload gives way to the passengers of the search panel.
        int passengers = 1;
        if (const CAirlineQueDlg* panel = m_ownerView->Document()->Host().AvailabilityPanel()) {
            passengers = std::atoi(panel->GetAdultCountText().c_str()) + std::atoi(panel->GetChildCountText().c_str());
        }
        // The last character of the payload is replaced: "AvStruct:XYZ1" with 2 adults and 1 child
        // in the panel sends "XYZ3". Without a panel the count is 1.
        SendObjectEntry(rest.substr(0, rest.size() - 1) + std::to_string(passengers));
    } else if (HasPrefix(payload, "PgStruct:", rest) || HasPrefix(payload, "QtStruct:", rest) ||
               HasPrefix(payload, "XsfsqStruct:", rest)) {
        SendObjectEntry(rest);
    } else if (HasPrefix(payload, "RtStruct:", rest)) {
        CountUse("PNR快捷操作");
        if (m_ownerView != nullptr) {
            // The selection is set before the menu opens, as the menu's commands reach the view
            // later and carry only their id. The ticket branch keeps the same order.
            m_ownerView->SetSelectedLocator(rest);
            ShowObjectMenu(kPnrMenu);
        }
    } else if (HasPrefix(payload, "TicketNo:", rest)) {
        CountUse("票号快捷操作");
        if (m_ownerView != nullptr) {
            m_ownerView->SetSelectedTicket(rest);
            ShowObjectMenu(kTicketMenu);
        }
    } else if (HasPrefix(payload, "ShopStruct:", rest)) {
        if (m_ownerView == nullptr || m_ownerView->Document() == nullptr) {
            return;
        }
        const std::string entry = ToLowerGbk(rest);
        std::string page;
        // Only an "spg" entry takes a page number, read from the screen as the user typed it
        // behind the label.
        if (entry.find("spg") != std::string::npos) {
            const std::string screen = GetScreenText();
            const std::string label = platform::LoadString(kIdsShopSetPage);
            // An empty label would be found at position 0, so it is treated as not found.
            const size_t at = label.empty() ? std::string::npos : screen.find(label);
            if (at != std::string::npos) {
                page = screen.substr(std::min(screen.size(), at + label.size()), kSetPageDigits);
                TrimBoth(page);
                // Underscores fill the unused places: "3_" gives page "3", and "__" gives no page,
                // so the entry goes out unchanged.
                std::erase(page, '_');
            }
        }
        SendObjectEntry(entry + page);
    }
}

// Opens the menu without waiting for a choice, so the menu has to outlive this call and deletes
// itself on closing. The commands go to the owner view held when the menu was built.
void CTdeControl::ShowObjectMenu(uint32_t menuId)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QString::number(menuId));
    CKavloTDEView* view = m_ownerView;
    if (!platform::BuildPopupMenu(*menu, menuId, [view](uint32_t id) {
            if (view != nullptr) {
                view->OnCommand(id);
            }
        })) {
        // A menu that was never shown never closes, so it is deleted here.
        delete menu;
        return;
    }
    QPoint at = QCursor::pos();
    if (m_ctl != nullptr) {
        const TdeScreenControl* screen = m_ctl->Control();
        // With a control the menu opens at the caret cell of the screen and not at the mouse; the
        // cell position is relative to the control and has to be mapped to global coordinates.
        at = screen->mapToGlobal(screen->CellOrigin(screen->CursorRow(), screen->CursorColumn()));
    }
    menu->popup(at);
}

} // namespace colorscreen
