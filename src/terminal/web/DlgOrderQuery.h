#pragma once
// CDlgOrderQuery: the order query page of a web-terminal service user, a page of the function
// bar (template 341, a child of the bar's tab control). It asks the service for one page of 32
// orders of a booking-date range at a time, lists them, pages through them and opens the order
// detail dialog for a clicked PNR or trip. It is also the window that takes the answers of the
// periodic order poll (message 1124) and hands their orders to the reminder popup. UI thread
// only.

#include "terminal/web/OrderListing.h"

#include "platform/MessageTarget.h"

#include <QBasicTimer>
#include <QDate>
#include <QDialog>
#include <QFont>

#include <functional>
#include <memory>
#include <string>

namespace colorscreen {
class CommandNode;
}
namespace platform {
class QtDispatcher;
}
class CDlgDetailOrder;
class COrderQueryData;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTreeWidget;

class CDlgOrderQuery : public QDialog {
public:
    static constexpr unsigned kTemplateId = 341;
    static constexpr uint32_t kMsgOrderReply = 1124;   // lParam a command node (PostCommandNode)
    static constexpr uint32_t kMsgDetailClosed = 1125;
    static constexpr uint32_t kMsgFocusActiveView = 1629;
    static constexpr int kTimerAnswer = 1;
    static constexpr int kTimerStatus = 2;
    static constexpr int kAnswerMs = 1000;
    static constexpr int kStatusMs = 5000;
    enum Control : int {
        kStartPicker = 512, kEndPicker = 513, kViewButton = 515, kPrevButton = 516, kNextButton = 517,
        kPageChooser = 518, kTotalPages = 519, kCurrentPage = 520, kSelectedRecord = 521, kTotalRecords = 528,
        kWithinThreeMonths = 529, kOverThreeMonths = 530, kStatusQuerying = 552, kStatusNoPrevious = 553,
        kStatusNoNext = 560, kOrderList = 1116,
    };
    enum Status : int { kStatusNone = 0, kStatusBusy = 1, kStatusFirstPage = 2, kStatusLastPage = 3 };
    static constexpr int kContentHeight = 680;

    CDlgOrderQuery();
    ~CDlgOrderQuery() override;
    // Makes the page window as a child of `parent`; false when its template is missing.
    bool Create(QWidget* parent);
    platform::TargetId Target() const { return m_target; }
    // How the page brings its own tab forward (the bar sets it).
    void SetShowOwnTab(std::function<void()> show) { m_showOwnTab = std::move(show); }
    // Today's date (tests give their own).
    void SetToday(std::function<QDate()> today) { m_today = std::move(today); }

    void OnViewOrders();
    void OnPrevPage();
    void OnNextPage();
    void OnPageSelected(int index);
    void GotoTypedPage();
    void OnStartDateChange();
    void OnEndDateChange();
    void OnOrderReply(const std::shared_ptr<colorscreen::CommandNode>& node);
    // A click on `row` (-1: below the last row) in `column`.
    void OnOrderListClick(int row, int column);
    void OnDetailClosed() { DestroyDetailDlg(); }
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    CDlgDetailOrder* GetDetailDlg() const { return m_detail; }
    void DestroyDetailDlg();

    int CurrentPage() const { return m_currentPage; }
    int TotalPages() const { return m_totalPages; }
    int SelectedRecord() const { return m_selectedRecord; }
    int TotalRecords() const { return m_totalRecords; }
    int StatusShown() const { return m_status; }
    bool Outward() const { return m_outward; }
    QWidget* Content() const { return m_content; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void MakeControls();
    void LayOut(int clientWidth);
    void StartQuery();
    void FillList(const std::string& reply);
    void AddRow(const OrderRecord& order, int serial);
    void ShowCounters();
    void ShowStatus();
    void EnableButtons(bool on);
    void StartStatusTimer(int status);
    void ScrollPage(Qt::Orientation orientation, int action);
    void PlaceContent();
    QDate Today() const;

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::unique_ptr<COrderQueryData> m_model;
    CDlgDetailOrder* m_detail = nullptr;
    std::function<void()> m_showOwnTab;
    std::function<QDate()> m_today;

    QDate m_startDate;
    QDate m_endDate;
    int m_currentPage = 0;
    int m_totalPages = 0;
    int m_selectedRecord = 0;
    int m_totalRecords = 0;
    bool m_outward = false;
    bool m_listFilled = false;
    int m_status = kStatusNone;
    QBasicTimer m_answerTimer;
    QBasicTimer m_statusTimer;

    QWidget* m_content = nullptr;
    QScrollBar* m_vertical = nullptr;
    QScrollBar* m_horizontal = nullptr;
    QPoint m_scroll;
    QFont m_bigFont;
    QFont m_font;
    QDateEdit* m_startPicker = nullptr;
    QDateEdit* m_endPicker = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QRadioButton* m_within = nullptr;
    QRadioButton* m_over = nullptr;
    QTreeWidget* m_list = nullptr;
    QComboBox* m_chooser = nullptr;
    QLineEdit* m_counters[4] = {};
    QLabel* m_statusTexts[3] = {};
};
