#pragma once
// CDlgReminder: the topmost popup "New Order Message" near the lower right corner of the work
// area. It lists the orders of the web-terminal service's poll answers and the order notices
// the host pushes, in a scrollable reminder list, and hides after a minute (or 30 seconds after
// the last mouse movement over the list). One per program: the main frame creates it hidden
// and keeps it. UI thread only.

#include "terminal/web/NoticeMessage.h"
#include "terminal/web/ReminderCtrl.h"

#include <QBasicTimer>
#include <QDialog>

#include <ctime>
#include <functional>
#include <vector>

class CHtmlDoc;
class COrderQueryData;
class QScrollBar;

class CDlgReminder : public QDialog {
public:
    static constexpr unsigned kTemplateId = 344;
    static constexpr int kTimerHide = 1;
    static constexpr int kTimerHover = 2;
    static constexpr int kHideMs = 60000;
    static constexpr int kHoverMs = 30000;
    static constexpr int kRowPairHeight = 60;
    static constexpr int kFullHeight = 900;

    explicit CDlgReminder(QWidget* parent = nullptr);
    ~CDlgReminder() override;
    // The popup while one exists.
    static CDlgReminder* Instance();

    void AddOrders(const COrderQueryData* orders);
    void SetReminders(const std::vector<NoticeMessage>& items);
    void ShowPopup();
    // The close box: hidden and emptied.
    void OnClose();
    // A plain panel's document is going: the list forgets it.
    void OnHtmlDocClosed(CHtmlDoc* doc);
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    CReminderCtrl& List() { return m_list; }
    int ContentHeight() const { return m_contentHeight; }
    int ScrollPosition() const { return m_scrollPosition; }
    // The clock of the notices' arrival times (tests give their own).
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PrepareList(int adding);
    void Layout();
    void ScrollToPosition(int position);
    QRect ListRect() const;
    void StartTimer(int id);
    void KillTimer(int id);

    CReminderCtrl m_list;
    QScrollBar* m_scrollBar;
    QBasicTimer m_hideTimer;
    QBasicTimer m_hoverTimer;
    int m_contentHeight = 0;
    int m_scrollPosition = 0;
    std::function<std::time_t()> m_clock;
};

// Where the popup sits in a work area: 0.75 of its right, 0.7 of its bottom, 0.24 by 0.285 of
// its size.
QRect ReminderPopupRect(const QRect& workArea);
// The list's height for `adding` new reminders while `held` are held.
int ReminderContentHeight(int adding, int held);

// No actions left behind by a frame of an earlier test.
void ResetDlgReminderForTests();
