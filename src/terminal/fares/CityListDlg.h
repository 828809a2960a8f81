#pragma once
// CCityListDlg: the pick list the low-price search panel opens under its departure,
// arrival or airline field while the agent types. It draws a header with a hint and a
// close mark and up to ten airports or airlines with the matching part in orange; it keeps
// only what the panel hands it (records belong to the panel's lists). It tells the panel
// (its owner target) when it hides (1226) and when a row is clicked (1227 with Enter,
// field 3). A press outside it and outside the two city fields closes it: one city popup
// at a time holds that watch. A frameless tool window that never takes the focus, so the
// field keeps it. UI thread only.

#include "terminal/common/AirportList.h"
#include "terminal/fares/core/CityListRows.h"

#include "platform/MessageTarget.h"

#include <QColor>
#include <QDialog>
#include <QRect>

#include <string>
#include <vector>

class CCityListDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 291;
    static constexpr uint32_t kMsgHidden = 1226;
    static constexpr uint32_t kMsgKey = 1227;
    static constexpr int kVkReturn = 0x0D;
    static constexpr int kClickedField = 3;
    static constexpr int kMaxItems = 10;
    static constexpr int kNoSelection = -1;
    static inline const QColor kFrame{0, 0, 0};
    static inline const QColor kHeaderHint{153, 153, 153};
    static inline const QColor kCloseMark{50, 50, 50};
    static inline const QColor kRowText{49, 49, 49};
    static inline const QColor kHighlight{44, 161, 230};
    static inline const QColor kMatch{255, 108, 12};
    static constexpr uint32_t kAirportHint = 274, kAirlineHint = 275, kNoAirport = 276, kNoAirline = 277;

    CCityListDlg();
    ~CCityListDlg() override;
    // Makes the window from template 291, owned by `parent` (the panel); hidden.
    bool Create(QWidget* parent);

    // The panel: its target gets 1226 and 1227; its fields 1101 and 1102 keep the popup open.
    void SetOwnerWindow(QWidget* owner, platform::TargetId target);
    void SetAirlineMode(bool airlines) { m_airlineMode = airlines; }
    bool IsAirlineMode() const { return m_airlineMode; }
    void SetFilterText(const std::string& filter) { m_filter = filter; }
    const std::string& FilterText() const { return m_filter; }
    // The first ten are kept.
    void SetItems(const std::vector<TAirportInfo*>& items);
    const std::vector<TAirportInfo*>& Items() const { return m_items; }
    void SetRowHeight(int pixels) { m_rowHeight = pixels; }
    int RowHeight() const { return m_rowHeight; }
    // Only 0 to 9 are taken.
    void SetSelectedIndex(int index);
    // kNoSelection when the highlighted index lies outside 0 to 9.
    int GetSelectedIndex() const;
    void SelectNext();
    void SelectPrevious();
    void InstallMouseHook();
    void RemoveMouseHook();
    // The popup the watch serves now, if any (one for the process).
    static CCityListDlg* HookedPopup();

    // Row rectangles: row 0 the header, row i item i - 1.
    std::vector<QRect> BuildRowRects() const;
    QRect CloseMarkRect() const;
    // The item row under a client point (1 and below), or 0 for none.
    int HitTestRow(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnPaint(QPainter& painter);
    void DrawRows(QPainter& painter, const std::vector<QRect>& rows);
    void DrawHeader(QPainter& painter, const QRect& header);
    void DrawAirportRow(QPainter& painter, const QRect& rect, int item);
    void DrawAirlineRow(QPainter& painter, const QRect& rect, int item);
    void DrawRecordRow(QPainter& painter, const QRect& rect, int item, uint32_t noneText,
                       CityRowPieces (*piecesOf)(const TAirportInfo&, std::string_view, bool));
    void OnLButtonUp(QPoint at);

    QWidget* m_owner = nullptr;
    platform::TargetId m_ownerTarget = platform::kNoTarget;
    std::vector<TAirportInfo*> m_items;
    int m_rowHeight = 0;
    int m_selected = 0;
    std::string m_filter;
    bool m_airlineMode = false;
};
