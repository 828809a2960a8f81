#pragma once
// CKavloView: the window of one screen of a host session. It paints the 24 x 80 GBK cells,
// their attributes, the caret and the scroll-back pages of the screen history (through
// SessionPainter), turns keys into key-map entries and function codes, carries out the view
// codes (selection, clipboard, pages, recall, find, undo and redo) and hands every other code
// to its document. It keeps the 60 ms receive timer that paints the document's queued host
// blocks, and takes the member results worker threads post to its message target.
// UI thread only.

#include "platform/MessageTarget.h"

#include <QWidget>

#include <memory>
#include <string>

class CKavloDoc;
class ISessionHost;
namespace colorscreen {
struct AvParseResult;
}
namespace inputengine {
struct ScreenText;
}
class QMenu;
class QTimer;
class ViewButtonSet;

namespace platform {
class QtDispatcher;
}

// Where a view cell is: `page` 0 is the live screen, 1 the newest history screen, ...
struct ViewCell {
    int page = 0;
    int row = 0;
    int col = 0;
    bool operator==(const ViewCell&) const = default;
};

class CKavloView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReceiveTimer = 60;  // ms
    // Member results posted by worker threads: kinds "ID", "CID", "ULS".
    static constexpr uint32_t kMsgMemberCid = 1225, kMsgMemberId = 1226, kMsgMemberUls = 1227;
    // From the RTKT dialog: it closed (the screen before the query comes back); show its reply.
    static constexpr uint32_t kMsgRtktClosed = 1126, kMsgRtktShow = 1127;
    // The tab strip asks for the window's menu; the answer is a QMenu* or 0.
    static constexpr uint32_t kMsgTabMenu = 33684;
    // The refund form's submit timer.
    static constexpr int kSubmitTimer = 1003;
    // Commands of the ticket-number menu.
    enum TicketCommand : uint32_t {
        kCmdTicketCopy = 32901,
        kCmdTicketRefund = 32888,
        kCmdTicketPrint = 32890,
        kCmdTicketExpress = 32891,
        kCmdTicketRtkt = 32906,
        kCmdTicketDetr = 32907,
        kCmdMailScreen = 32889,
    };

    CKavloView(CKavloDoc& doc, ISessionHost& host, int screen, QWidget* parent = nullptr);
    ~CKavloView() override;

    CKavloDoc& Document() { return m_doc; }
    int Screen() const { return m_screen; }
    platform::TargetId Target() const { return m_target; }

    // --- commands, by function code or key-map entry ---
    // View codes here, undo codes to the document's undo, the rest to the document.
    void OnFunctionCode(int code);
    // What the key-map entry is bound to: its function code, a batch (a Ctrl key with
    // text), or its text.
    void OnKeyMapEntry(int entry);
    int LastKeyMapEntry() const { return m_lastEntry; }

    // --- services ---
    bool IsFullScreenMode() const;
    void ScrollCaretIntoView();
    void RefreshDisplay(bool caret);
    // Mouse move, press and release 10 pixels inside the bottom-right corner of the 80 x 24
    // area (the top-left one with `top`), on the live screen.
    void ClickNearScreenEnd(bool top);
    void ClearScreenHistory();
    // Sizes the window (and its frame) to show the 80 x 24 cells whole.
    void FitFrameToScreen();
    QSize CellSize() const { return {m_cellWidth, m_cellHeight}; }
    QSize ScreenPixels() const { return {80 * m_cellWidth, 24 * m_cellHeight}; }

    // The page shown (0 live), the caret and the selection.
    int ShownPage() const { return m_page; }
    bool CaretInHistory() const { return m_caret.page != 0; }
    ViewCell Caret() const { return m_caret; }
    void Select(ViewCell from, ViewCell to);
    bool HasSelection() const { return m_hasSelection; }
    // The selected cells, rows joined by CR LF, trailing blanks of each row cut (GBK).
    std::string SelectedText() const;
    void CopySelection();
    void PasteClipboard();
    void CutSelection();
    // Selects the next occurrence of `text` on the shown page after the caret; false when
    // there is none.
    bool FindText(const std::string& text);
    // Types the previous (-1) or next (+1) entry of the screen's history behind a new mark.
    void RecallEntry(int step);

    // The ticket number (13 digits, or 3-10 with a dash) that covers the cell; "" for none.
    std::string TicketNumberAt(ViewCell cell) const;
    // Carries out a ticket-menu command on a ticket number (the mail command mails the
    // screen and takes no number).
    void OnTicketCommand(uint32_t command, const std::string& ticket);
    // Starts the one-shot submit timer of the refund form.
    void StartSubmitTimer(int milliseconds);
    bool IsSubmitTimerRunning() const;
    // A timer of the view went off (kSubmitTimer: it is killed and the refund form submits).
    void OnTimer(int id);
    // What 1126 does: the screen shown before the RTKT query comes back.
    void RestoreBeforeRtkt();
    // The menu the tab strip shows for this window.
    QMenu* TabMenu();

    // After an availability reply: the reply parsers run on a copy of the screen, which is
    // shown with their page buttons written in and their regions in the session's link
    // colour until the screen changes. `command` is the entry the reply answers.
    void OnReplyPainted(const QString& command);
    // The regions of the last parsed availability reply; null when none is shown.
    const colorscreen::AvParseResult* AvRegions() const { return m_avResult.get(); }

    // --- member results ---
    // A member page: the command and the result typed on a cleared screen, the caret at the
    // result's extent, the page buttons of the display mode. Without a page ready the reply
    // alone is shown.
    void ShowMemberPage();
    // A click on a view button: page buttons page and post the kind's message to this view;
    // other codes are the request's row buttons.
    void OnMemberButton(int code);
    ViewButtonSet& Buttons() { return *m_buttons; }

    // The cell under a widget point (on the shown page).
    ViewCell CellAt(QPoint point) const;
    // The text of a shown-page row (80 cells, GBK).
    std::string RowText(int page, int row) const;

signals:
    void activated(CKavloView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void ApplyFont();
    void ShowPage(int page);
    int HistoryPages() const;
    const char* PageCells(int page) const;
    void MoveSelection(int code);
    void HideTip();

    CKavloDoc& m_doc;
    ISessionHost& m_host;
    int m_screen;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_page = 0;
    ViewCell m_caret;
    bool m_hasSelection = false;
    bool m_dragging = false;
    ViewCell m_anchor, m_end;
    int m_recall = -1;
    int m_lastEntry = 0;
    QTimer* m_receiveTimer = nullptr;
    QTimer* m_submitTimer = nullptr;
    QMenu* m_tabMenu = nullptr;
    std::string m_rtktTicket;  // the ticket of the last RTKT query
    std::unique_ptr<ViewButtonSet> m_buttons;
    std::unique_ptr<inputengine::ScreenText> m_avScreen;
    std::unique_ptr<colorscreen::AvParseResult> m_avResult;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};
