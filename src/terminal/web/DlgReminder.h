#pragma once
// The order-reminder popup: the items of a host notice, shown above the tray.

#include "terminal/web/NoticeMessage.h"

#include <vector>

class CHtmlDoc;

class CDlgReminder {
public:
    // The popup once its window exists; none before.
    static CDlgReminder* Instance();
    void SetReminders(const std::vector<NoticeMessage>& items);
    void ShowPopup();
    // A plain panel's document is going: the list forgets it.
    void OnHtmlDocClosed(CHtmlDoc* doc);

    // The stand-in's record, for tests.
    const std::vector<NoticeMessage>& Reminders() const { return m_items; }
    int Shown() const { return m_shown; }
    const std::vector<CHtmlDoc*>& ClosedDocs() const { return m_closedDocs; }
    static void CreateForTests();

private:
    std::vector<NoticeMessage> m_items;
    int m_shown = 0;
    std::vector<CHtmlDoc*> m_closedDocs;
};

void ResetDlgReminderForTests();
