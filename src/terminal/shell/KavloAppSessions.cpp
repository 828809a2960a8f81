// The application's session table and its windows by document name.
#include "KavloApp.h"
#include "MainFrame.h"
#include "terminal/colorscreen/TdeDocTemplate.h"

#include "controls/MDITabs.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/SessionDocTemplate.h"

#include <algorithm>

namespace {
constexpr uint8_t kTerminalKind = 0;
// An entry is five bytes long: the first is its kind, and the low seven bits of the last are the
// number put in the session list.
constexpr size_t kEntrySize = 5;

bool IsPanelKind(uint8_t kind) { return kind == 31 || kind == 41; }

// The TDE window's template comes with later work.
constexpr const char* kTdeDocName = "SessionTDEDoc";
} // namespace

bool CKavloApp::IsSessionSlotOpen(int slot) const
{
    return m_mainFrame && m_mainFrame->SessionTemplate().IsSessionSlotOpen(slot);
}

// Three passes over the same entries fill the slots without gaps: terminals, then kinds 31 and 41,
// then the rest, each in list order. Kinds 5, 41, 0, 31 therefore land in slots 3, 1, 0, 2. The
// caller must supply five readable bytes for each of the counted entries.
void CKavloApp::ApplySessionList(int count, const uint8_t* entries, bool noWindows)
{
    m_sessionCount = count;
    m_sessionIdList.clear();
    // Entries beyond the table's size get no slot, though m_sessionCount keeps the full count.
    const int limit = std::min(count, SessionSlotTable::kSlotCount);
    int p = 0;
    const auto fill = [&](const uint8_t* entry, const char* window) {
        SessionSlot slot = SlotFromEntry(entry);
        slot.used = 1;
        m_slots.Slot(p) = slot;
        // A slot whose window is already open gets the new data but no second window.
        if (!noWindows && !IsSessionSlotOpen(p)) {
            // OpenDocument takes no argument, so the slot must be set as the pending one before
            // the window is asked for.
            m_slots.SetSlotBeingOpened(p, slot);
            OpenWindowByDocName(window);
        }
        ++p;
    };
    // Terminal sessions first, each SID listed.
    for (int i = 0; i < count && p < limit; ++i) {
        const uint8_t* entry = entries + static_cast<size_t>(i) * kEntrySize;
        if (entry[0] != kTerminalKind)
            continue;
        // The top bit is masked off: 0x85 is listed as "5,".
        m_sessionIdList += std::to_string(entry[4] & 0x7F) + ",";
        fill(entry, "SessionDoc");
    }
    // At this point p counts the terminal sessions alone; the later passes raise it further, so
    // the call cannot move below them.
    if (m_mainFrame)
        m_mainFrame->SetTerminalSessionCount(p);
    // Drops the comma after the last number, turning "1,2," into "1,2".
    if (!m_sessionIdList.empty())
        m_sessionIdList.pop_back();
    for (int i = 0; i < count && p < limit; ++i) {
        const uint8_t* entry = entries + static_cast<size_t>(i) * kEntrySize;
        if (IsPanelKind(entry[0]))
            fill(entry, entry[0] == 41 ? "HTMLDoc" : "SessionDoc");
    }
    for (int i = 0; i < count && p < limit; ++i) {
        const uint8_t* entry = entries + static_cast<size_t>(i) * kEntrySize;
        if (entry[0] != kTerminalKind && !IsPanelKind(entry[0]))
            fill(entry, "SessionDoc");
    }
    if (!noWindows && IsSessionSlotOpen(0)) {
        // Going through no session first makes slot 0 a change even when it was already the active
        // one.
        m_slots.SetActiveSession(SessionSlotTable::kNoSession);
        m_slots.SetActiveSession(0);
    }
    if (m_mainFrame) {
        if (CChildFrame* first = m_mainFrame->SessionTemplate().FirstShownFrame())
            first->showMaximized();
        if (m_mainFrame->MdiTabs())
            m_mainFrame->MdiTabs()->Update();
    }
    m_sessionsReady = true;
}

bool CKavloApp::OpenWindowByDocName(std::string_view name)
{
    // Without a main frame nothing is opened, yet the answer is true.
    if (!m_mainFrame)
        return true;
    if (name == "SessionDoc") {
        m_mainFrame->SessionTemplate().OpenDocument();
        return true;
    }
    // A negative active session is passed as 0. This is the only branch that can answer false,
    // when the template returns no document.
    if (name == kTdeDocName) {
        // The frame set the next session number (the active session) before it asked.
        return m_mainFrame->TdeTemplate().OpenDocument(std::max(0, m_slots.ActiveSession())) != nullptr;
    }
    // Panel names are tried before the fallback, so a name that nobody knows ends in the log
    // window.
    if (OpenPanelByDocName(name))
        return true;
    m_mainFrame->OpenLogWindow();
    return true;
}
