#pragma once
// The terminal screen: 24 rows of 80 GBK columns above rows of history, drawn in the
// configured colours. Host output arrives as TDE data messages (raw text, objects, forms);
// the user types after the last start-of-entry mark, and what the screen sends (an entry,
// a click on an object, the fields of a form) leaves as TDE messages through `message`.
// Keys bound by the configuration's hot keys run the control's functions; function keys
// and Ctrl or Alt keys left over are named through `unhandledKey`. User-interface thread.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace colorscreen {

class TdeScreenControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 24;
    static constexpr int kColumns = 80;

    explicit TdeScreenControl(QWidget* parent = nullptr);

    bool KeyboardLocked() const { return m_locked; }
    void SetKeyboardLocked(bool locked);

    // A new screen from row 1 (the rows shown so far go into history), or rows under the
    // last one written. False when the text is no data message for the control.
    bool DisplayMessage(const std::string& message);
    bool AppendMessage(const std::string& message);
    // Typed at the cursor: byte 16 sets the start-of-entry mark, byte 127 a tab stop, LF
    // or CR a new row.
    void InputText(const std::string& text);
    // Colours, font, mode, history length and hot keys; false when the text is not a
    // configuration (nothing changes).
    bool SetConfiguration(const std::string& xml);
    void Transmit();
    // Rows up to the input row joined by LF, blanks at their ends removed; the last line
    // is the input row from its start-of-entry mark on.
    std::string GetScreenText() const;
    // The entry after the mark, blanks at both ends removed.
    std::string GetInputText() const;
    void EndFullScreen();
    bool IsFullScreen() const { return m_form; }

    // Row and column of the cursor from 0, and the rows of history scrolled back.
    int CursorRow() const { return m_cursorRow; }
    int CursorColumn() const { return m_cursorCol; }
    int HistoryOffset() const { return m_historyOffset; }
    int HistoryRows() const { return static_cast<int>(m_history.size()); }
    // The 80 bytes of a screen row (0-23) as it is drawn, or of a history row from the oldest.
    std::string RowText(int row) const;
    std::string HistoryRowText(int row) const;
    // The top-left pixel of a cell and one cell's size.
    QPoint CellOrigin(int row, int col) const;
    QSize CellSize() const { return {m_cellWidth, m_cellHeight}; }
    QColor TextColour() const { return m_text; }
    QColor BackgroundColour() const { return m_background; }
    QFont ScreenFont() const { return font(); }

    // Runs one of the control's function names ("XMIT", "GO_LEFT"); false for others.
    bool RunFunction(const std::string& name);

    QSize sizeHint() const override;

signals:
    void message(const QByteArray& text);      // a TDE message for the host
    void unhandledKey(const QString& name);     // "F3", "CtrlF1"
    void cursorReport(int row, int col, int historyOffset, int historyRows, int locked);
    void tipHideAt(int row, int col);           // a mouse press on the screen
    void tipHide();                             // the history was paged

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Cell {
        char byte = ' ';
        QColor colour;          // invalid: the text colour
        int object = -1;        // clickable object index in m_objects
        int field = -1;         // form field index in m_fields
        bool taken = false;     // written by host output
    };
    using Row = std::vector<Cell>;
    struct ClickObject {
        int id = 0;
        std::string payload;
    };
    struct Field {
        int row = 0, col = 0, width = 0, length = 0;
        std::string editNo;
        bool editable = false, password = false, tabStop = false;
    };
    struct Snapshot {
        std::vector<Row> screen;
        int cursorRow = 0, cursorCol = 0;
    };

    static Row BlankRow();
    bool ShowMessage(const std::string& text, bool append);
    void NewScreen();
    void ScrollUp();
    void EnsureRow(int& row);
    void PutBytes(int row, int col, const std::string& bytes, const QColor& colour, int object, int field);
    void WriteRawText(const std::string& text);
    void NewLine();
    void TypeBytes(const std::string& bytes);
    void TypeCharacter(const std::string& bytes);
    void DeleteAt(int row, int col);
    void MoveCursor(int row, int col);
    void ReportCursor();
    std::string EntryText() const;
    int FieldAt(int row, int col) const;
    bool CanEdit(int row, int col) const;
    void JumpField(bool next);
    void JumpTabStop(bool next);
    void SendForm();
    void PageHistory(int rows);
    void PushUndo();
    void SetSelection(int row0, int col0, int row1, int col1);
    std::string SelectedText() const;
    std::string KeyName(const QKeyEvent& event) const;
    bool HandleEditingKey(QKeyEvent& event);
    void UpdateMetrics();

    std::vector<Row> m_screen;
    std::deque<Row> m_history;
    size_t m_historyLimit = 500;
    int m_historyOffset = 0;
    int m_cursorRow = 0;
    int m_cursorCol = 0;
    int m_nextRow = 0;          // row under the last one written
    int m_soeRow = -1;          // start-of-entry mark, -1 when none
    int m_soeCol = -1;
    std::vector<std::pair<int, int>> m_tabStops;
    bool m_locked = false;
    bool m_insert = true;
    bool m_form = false;
    std::vector<ClickObject> m_objects;
    std::vector<Field> m_fields;
    std::map<std::string, std::string> m_hotKeys; // key text to function
    std::vector<std::string> m_recent;            // transmitted entries, newest last
    int m_recentAt = -1;
    std::vector<Snapshot> m_undo, m_redo;
    int m_selRow0 = -1, m_selCol0 = 0, m_selRow1 = -1, m_selCol1 = 0;
    std::string m_lastFind;
    QColor m_background{0, 0, 0};
    QColor m_text{0, 255, 0};
    QColor m_historyBackground{0x50, 0x50, 0x50};
    QColor m_historyText{0, 255, 0};
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
};

} // namespace colorscreen
