// TODO(K48): the reminder popup; until then it exists only when a test makes it, and keeps
// what it is given, closed plain-panel documents too.
#include "terminal/web/DlgReminder.h"

#include <memory>

namespace {
std::unique_ptr<CDlgReminder> g_popup;
}

CDlgReminder* CDlgReminder::Instance() { return g_popup.get(); }

void CDlgReminder::SetReminders(const std::vector<NoticeMessage>& items) { m_items = items; }

void CDlgReminder::ShowPopup() { ++m_shown; }

void CDlgReminder::OnHtmlDocClosed(CHtmlDoc* doc) { m_closedDocs.push_back(doc); }

void CDlgReminder::CreateForTests() { g_popup = std::make_unique<CDlgReminder>(); }

void ResetDlgReminderForTests() { g_popup.reset(); }
