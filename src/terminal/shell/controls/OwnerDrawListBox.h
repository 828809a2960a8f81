#pragma once
// COwnerDrawListBox: a list of text items (GBK) drawn with the part that matches the filter
// in red and a delete icon on each item. It tells its owner target of choices (1041, 1042),
// Enter (1043), Escape (1044) and deletions (1046, 1047). Used by the customer-code picker;
// UI thread only.

#include "platform/MessageTarget.h"

#include <QListWidget>

#include <string>
#include <utility>
#include <vector>

// One item: the owner's number and the text.
struct PickerItem {
    int data = 0;
    std::string text;  // GBK
};

// A copy of an item posted with 1041 and 1043, in a message block the receiver frees
// (platform::FreeMessageBlock).
struct PickerItemMessage {
    int data;
    uint32_t length;
    char text[1];  // length bytes and a NUL
    std::string Text() const { return std::string(text, length); }
};

class COwnerDrawListBox : public QListWidget {
public:
    static constexpr uint32_t kMsgChosen = platform::WM_USER + 17;     // posted, a copy
    static constexpr uint32_t kMsgChosenDone = platform::WM_USER + 18; // posted, 0
    static constexpr uint32_t kMsgEnter = platform::WM_USER + 19;      // posted, a copy or 0
    static constexpr uint32_t kMsgEscape = platform::WM_USER + 20;     // posted, 0
    static constexpr uint32_t kMsgDeleted = platform::WM_USER + 22;    // sent, const std::string*
    static constexpr uint32_t kMsgDeletedDone = platform::WM_USER + 23;// sent, 0
    static constexpr int kItemHeight = 24, kItemWidth = 498;
    static constexpr uint32_t kDeleteIcon = 324, kDeleteIconHot = 323;
    static inline const QColor kMatchColor{255, 0, 0};
    static inline const QColor kSelectedFill{190, 206, 245};
    static inline const QColor kGridColor{230, 230, 230};

    explicit COwnerDrawListBox(QWidget* parent = nullptr);
    ~COwnerDrawListBox() override;

    void AddItem(const std::string& text, int data);
    // Removes every item with its record (QListWidget::clear would leave the records).
    void ResetContent();
    void SetOwnerWnd(platform::TargetId owner) { m_owner = owner; }
    const PickerItem* ItemAt(int row) const;
    // The delete icon's rectangle of an item rectangle.
    static QRect IconRect(const QRect& item);
    // The text in pieces as drawn: (bytes, drawn red).
    static std::vector<std::pair<std::string, bool>> Pieces(const std::string& text, const std::string& filter);
    // The rows that draw their delete icon hot.
    int HotRow() const { return m_hotRow; }

    // The filter the owner sets (GBK).
    std::string m_filter;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PickerDelegate;
    void DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const;
    void Post(uint32_t message, const PickerItem* item);

    platform::TargetId m_owner = platform::kNoTarget;
    int m_hotRow = -1;
};
