#pragma once
// CReminderCtrl: the list inside the order-reminder popup. It keeps at most 15 reminders (with
// the order of each order reminder), paints each as a title row and a framed text row, draws a
// host notice's PNR and order-number parts as blue links and acts on clicks, which the popup
// passes on in list coordinates. What a click opens or types goes through ReminderActions,
// which the main frame supplies. UI thread only.

#include "terminal/web/OrderListing.h"
#include "terminal/web/OrderQueryData.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CHtmlDoc;

// What a click on a reminder needs of the terminal (the main frame implements it).
class ReminderActions {
public:
    virtual ~ReminderActions() = default;
    // The signed-in account's user name (GBK), empty without one.
    virtual std::string CurrentUserName() const = 0;
    // A new plain panel showing the file at `path`; null when none could be opened.
    virtual CHtmlDoc* OpenFilePanel(const std::string& path) = 0;
    // A new plain panel loading `address` as the pending plain address, brought to the top
    // and made the web frame; null when none could be opened.
    virtual CHtmlDoc* OpenLinkPanel(const std::string& address) = 0;
    virtual void CloseDocument(CHtmlDoc* doc) = 0;
    // The main window's current tab, and bringing one forward (maximised).
    virtual int CurrentTab() const = 0;
    virtual void ShowTab(int index) = 0;
    // Types `entry` into the active session and transmits it; false when no session is active.
    virtual bool SendToActiveSession(const std::string& entry) = 0;
    virtual void FocusActiveSession() = 0;
    virtual void BringMainWindowForward() = 0;
};
// The process-wide actions (the main frame sets them while it lives; null: clicks do nothing).
void SetReminderActions(ReminderActions* actions);
ReminderActions* GetReminderActions();

// One character placed in a text row.
struct ReminderGlyph {
    QString text;
    QRect rect;
    bool link = false;
};
struct ReminderTextLayout {
    std::vector<ReminderGlyph> glyphs;
    QRect pnrLink;
    QRect orderLink;
};
// Size of one character in the list's font.
using GlyphMeasure = std::function<QSize(const QString&)>;
// Lays out text + PNR part + label + order-number part character by character in `row`: a
// character that would pass the right edge goes to the next line; once the plain text has
// wrapped and the pen is past a third of the row, the rest of it becomes "......". `label` is
// drawn only before a non-empty order-number part. Characters are those of the GBK texts.
ReminderTextLayout LayoutReminderText(const ReminderItem& item, const QString& label, const QRect& row,
                                      const GlyphMeasure& measure);

class CReminderCtrl : public QWidget {
public:
    static constexpr int kMaxItems = 15;
    static constexpr int kControlId = 548;
    static constexpr uint32_t kStringOrderNo = 706;

    explicit CReminderCtrl(QWidget* parent = nullptr);

    void AddItem(const ReminderItem& item);
    // Attaches the order to the reminder added last.
    void AddOrder(const OrderRecord& order);
    void Clear();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const ReminderItem& Item(int index) const { return m_items[static_cast<size_t>(index)]; }
    // The order of reminder `index`, none for a notice.
    const std::optional<OrderRecord>& OrderOf(int index) const { return m_orders[static_cast<size_t>(index)]; }
    void Refresh();
    int RowHeight() const { return m_rowHeight; }
    void ForgetDocument(CHtmlDoc* doc);
    CHtmlDoc* PageDocument() const { return m_pageDocument; }

    void OnLButtonUp(int x, int y);
    void OnMouseMove(int x, int y);
    bool IsOverLink() const { return m_overLink; }
    void ClearLinkHover() { m_overLink = false; }

    // The hit rectangles of the last paint: title, text row, PNR link, order link.
    struct CItemRect {
        QRect title;
        QRect text;
        QRect pnrLink;
        QRect orderLink;
    };
    const std::vector<CItemRect>& ItemRects() const { return m_rects; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawItems(class QPainter& painter);
    void OpenOrderPage(int index, ReminderActions& actions);
    void SendRtCommand(const std::string& pnr, ReminderActions& actions);
    void OpenLink(const std::string& link, ReminderActions& actions);

    int m_rowHeight = 0;
    CHtmlDoc* m_pageDocument = nullptr;
    int m_savedTab = 0;
    int m_linkTab = -1;
    bool m_overLink = false;
    std::deque<ReminderItem> m_items;
    std::deque<std::optional<OrderRecord>> m_orders;
    std::vector<CItemRect> m_rects;
    QFont m_font;
};
