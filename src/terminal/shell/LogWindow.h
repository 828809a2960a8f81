#pragma once
// The log window: a document "Log Windows" holding no data, its MDI child frame and a
// read-only view that keeps the newest 80 lines of the connection log. Enter in it asks
// the main frame to sign in. UI thread only.

#include <QMdiSubWindow>
#include <QObject>
#include <QPlainTextEdit>

#include <deque>
#include <string>

class CMainFrame;

class CLogDoc : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 130;
    static constexpr const char* kTitle = "Log Windows";
    static constexpr const char* kDocName = "LogDoc";
    using QObject::QObject;
};

class CLogView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr size_t kKeptLines = 80;
    static constexpr size_t kDroppedAtOnce = 5;

    explicit CLogView(CMainFrame& frame, QWidget* parent = nullptr);

    // Keeps the line (GBK; dropping the five oldest when 80 are kept) and shows the kept
    // lines, each followed by a line end, scrolled to the bottom.
    void AppendLine(const std::string& line);
    const std::deque<std::string>& Lines() const { return m_lines; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMainFrame& m_frame;
    std::deque<std::string> m_lines;
};

class CLogFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CLogFrame(CMainFrame& frame, QWidget* parent = nullptr);
    ~CLogFrame() override;

    CLogDoc& Document() { return m_doc; }
    CLogView* View() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CMainFrame& m_frame;
    CLogDoc m_doc;
    CLogView* m_view;
    bool m_closed = false;  // the frame was told already
};

// Enter in the log window goes to the main frame as a key-down message.
void PostEnterToFrame(const CMainFrame& frame);
