#pragma once
// The window pieces of the print programs' main frames: the status bar of fixed panes, the
// printer state text and icon, the watch of the ticket printer's port and the
// notification-area icon.

#include "platform/MessageTarget.h"

#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <functional>
#include <string>
#include <vector>

class QMainWindow;
class QMenu;

// The print programs' main frame: 600 x 200, no sizing border, no maximise box, icon 128.
void SetUpPrintFrame(QMainWindow& frame, const QString& title);
// The time pane's text, "%Y/%m/%d %H:%M'%S" of the local time.
QString PrintClockText();
// Call from the frame's changeEvent: a minimised frame is hidden instead (the notification
// icon brings it back).
void HideWhenMinimised(QMainWindow& frame, QEvent* event);
// Pops up a notification menu (deleted when it closes) left of the mouse pointer.
void PopupTrayMenu(QWidget& frame, QMenu* menu);

// The maker's name as the print programs show it (about boxes, notification menu), UTF-8.
constexpr const char* kPrintMakerName = "岚桥集团";

// The print programs' about box: its title with "(RELEASE VERSION)", text lines, link
// controls of the maker, the maker's name and "确定"; it closes itself after 30 seconds
// (timer "closeTimer").
class CPrintAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseMs = 30000;
    CPrintAboutDlg(const QString& title, const QStringList& lines, QWidget* parent = nullptr);
};

// A status bar of text panes; a pane may also show a picture. Pane 0 takes the menus' help
// texts.
class CPrintStatusBar : public QStatusBar {
    Q_OBJECT
public:
    struct Pane {
        QString text;
        int width = 0;          // pixels; 0 with stretch fills what is left
        bool border = true;
        bool stretch = false;
    };
    CPrintStatusBar(const std::vector<Pane>& panes, QWidget* parent = nullptr);

    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    QLabel* PaneLabel(int index) const;
    void SetPaneText(int index, const QString& text);
    QString PaneText(int index) const;
    // The picture id shown in the pane (0 none); an id without a picture changes nothing.
    void SetPaneIcon(int index, int pictureId);
    int PaneIcon(int index) const;

private:
    std::vector<QLabel*> m_panes;
    std::vector<int> m_icons;
};

// Pane 2's text and pane 1's icon for a print mode (2: the shared print server, whose link
// state counts; otherwise the local printer, whose last reported status counts). `icon` is 0
// when the state is none of the known ones (the icon stays as it was). Texts in UTF-8.
struct PrinterStateView {
    std::string text;
    int icon = 0;
};
// The local printer's text starts with localPrefix (the programs name it differently).
PrinterStateView DescribePrinterState(int printMode, int linkState, int printerStatus,
                                      const char* localPrefix = "【本地打票机】");

// The watch of the ticket printer's port through SpoolWatch. Its reports come on SpoolWatch's
// thread: the status of the watched task is stored, and every report posts `message` to the
// frame's target so the panes are rebuilt on the UI thread. One watch per process.
namespace printerwatch {

// Adds the task for the port; false when SpoolWatch refuses it (the status stays 0).
bool Start(const char* port, platform::TargetId frame, uint32_t message);
// Deletes the task; later reports are dropped.
void Stop();
int TaskId();     // -1 before Start
int LastStatus(); // 0 until the watched task reports
// The callback SpoolWatch is given: stores the status when the task is the watched one.
int Report(int taskId, int status, int reserved);

} // namespace printerwatch

// The notification-area icon: a double click and a right-button press go to the handlers as
// the mouse messages they stand for (0x0203, 0x0204), which a test may pass to OnNotify itself.
class CPrintTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kLeftDoubleClick = 0x0203;
    static constexpr int kRightButtonDown = 0x0204;

    CPrintTrayIcon(int id, int iconId, const QString& tip, std::function<void(int)> onNotify,
                   QObject* parent = nullptr);

    void Add();
    void Remove();
    bool IsAdded() const { return m_icon.isVisible(); }
    int Id() const { return m_id; }
    QString Tip() const { return m_icon.toolTip(); }
    // The callback message: returns its lParam.
    int OnNotify(int lParam);

private:
    int m_id;
    QSystemTrayIcon m_icon;
    std::function<void(int)> m_onNotify;
};
