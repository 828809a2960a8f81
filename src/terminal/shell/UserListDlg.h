#pragma once
// The popup list of the terminal's users under the account button. CUserListDlg is the
// popup (template 362); CUserListBox its only control (1116), a list it paints itself: one
// 26-pixel row per user with the user's picture, label and delete cross, and a last row with
// a plus sign that adds a user. A click on a row switches to that user (1407 to the frame),
// on a cross deletes a further user or resets a built-in one, on the plus sign adds a user
// through the settings sheet. The users come from the settings library and go to the record
// file. Made by the account button (the frame gives it the maker), UI thread only.

#include "terminal/shell/controls/DropDownDlg.h"

#include "platform/MessageTarget.h"
#include "settings/SetupStore.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CUserListDlg;

// To the frame: switch to the user index in wParam.
constexpr uint32_t kMsgUserListSelect = 1407;

// What the list asks of the main frame.
struct UserListFrame {
    platform::TargetId target = platform::kNoTarget;  // receives 1405 and 1407
    std::function<int()> currentUserIndex;
    std::function<void(int)> setCurrentUserIndex;
    std::function<void()> refreshUserSlots;
};

class CUserListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;
    static constexpr int kRowWidth = 120;  // what the list reports for every row
    static constexpr int kIconLeft = 7, kIconTop = 2;
    static constexpr int kMarkSize = 8;
    static constexpr int kMaxRowsShown = 11;  // shown when more than 10 rows
    static constexpr int kNoRow = -1;
    static constexpr int kTimerDeleted = 11, kTimerReset = 12;
    static constexpr int kNoticeMs = 1000;
    static constexpr uint32_t kIconBitmap = 336;
    static constexpr uint32_t kCurrentUserText = 334, kOtherUserText = 335, kUnsetNameText = 336;
    static constexpr uint32_t kBusyText = 415, kAddRowText = 717;
    static const QColor kSelectedFill, kBackground, kMarkColor;

    CUserListBox(CUserListDlg* popup, const UserListFrame& frame, bool openedByClick);
    ~CUserListBox() override;

    // Fills the rows from the settings library and the frame's current user.
    void Fill();
    // Sizes the popup and the list to the rows: up to 11 shown, the widest label + 52 wide.
    void SizeToRows();
    void UpdateScrollRange();
    // Rows the popup shows at once.
    int RowsShown() const;

    void SetPresetIndex(int index);
    bool SelectUser(int row);
    bool AddUser();
    bool DeleteOrResetUser(int row);

    // The selected row (kNoRow for none); SetCurSel selects one without acting on it.
    int GetCurSel() const { return m_selected; }
    void SetCurSel(int row);
    int RowCount() const { return static_cast<int>(m_labels.size()); }
    int ItemCount() const { return m_itemCount; }
    int CurrentUserIndex() const { return m_currentIndex; }
    bool IsPreset() const { return m_preset; }
    bool IsBusy() const { return m_busy; }
    int BusyRow() const { return m_busyRow; }
    bool IsOpenedByClick() const { return m_openedByClick; }
    int ScrollPosition() const;
    // A row's label (GBK); the add row has its text here but shows none.
    std::string Label(int row) const;
    int WidestLabel() const { return m_widest; }
    // A row's rectangles in the list's coordinates (the viewport's).
    QRect IconRect(int row) const;
    QRect LabelRect(int row) const;
    QRect CrossRect(int row) const;
    const QFont& ListFont() const { return m_font; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnSelChange(const QPoint& pointer);
    void OnTimer(int id);
    void StartNotice(int row, int timerId);
    void PaintRow(QPainter& painter, int row, const QRect& rowRect);
    // Hides the popup while it is kept open, else closes it.
    void HideOrClose();
    bool PointerInPopup() const;
    int RowAt(int y) const;
    int RowTop(int row) const;
    int LabelWidth(int row) const;
    std::string MakeLabel(int index, const MUL_KAVLO_INFO& record) const;
    void SetLabel(int row, std::string label);
    void ShowBox(uint32_t textId, uint32_t icon);

    CUserListDlg* m_popup;
    UserListFrame m_frame;
    bool m_keepOpen = false;
    bool m_openedByClick;
    bool m_preset = false;
    bool m_busy = false;
    int m_busyRow = kNoRow;
    int m_selected = kNoRow;
    int m_currentIndex = 0;
    int m_itemCount = 0;
    int m_widest = 0;
    QPixmap m_icon;
    QFont m_font;
    std::vector<std::string> m_labels;  // GBK
    std::vector<int> m_widths;          // measured in the list's font
    std::unique_ptr<MULTI_USER_INFOS> m_users;
    std::vector<EXTERNAL_USER_INFO> m_furtherUsers;
    QTimer m_timerDeleted, m_timerReset;
};

class CUserListDlg : public CDropDownDlg {
    Q_OBJECT
public:
    static constexpr int kListControl = 1116;

    CUserListDlg(CButtonST* owner, uint8_t openedByClick, const UserListFrame& frame);
    ~CUserListDlg() override;

    // Builds the popup under its owner button and fills it; false when the pointer has
    // already left both (the popup then closes at once).
    bool Create(uint32_t templateId, QWidget* parent) override;
    CUserListBox* List() const { return m_list; }

protected:
    bool OnInitDialog();
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    UserListFrame m_frame;
    CUserListBox* m_list = nullptr;
};
