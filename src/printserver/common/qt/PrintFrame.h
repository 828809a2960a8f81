#pragma once
// CPrintFrame: what the print programs' main frames share. A fixed 600 x 200 window with its
// message target (named after the program's window class, answering the second start of the
// program too), a menu bar of commands by id, the status panes with their one-second timer,
// the printer watch of "LPT1", the notification icon and the splash picture. Minimising hides
// it; menu help texts go into pane 0. UI thread only.

#include "platform/MessageTarget.h"
#include "printserver/common/qt/PrintFrameParts.h"

#include <QBasicTimer>
#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

class InstanceServer;
class QMenu;

namespace platform {
class QtDispatcher;
}

class CPrintFrame : public QMainWindow {
    Q_OBJECT
public:
    // Messages every frame takes: the notification icon's callback and the printer watch.
    static constexpr uint32_t kTrayNotify = 1101;
    static constexpr uint32_t kPrinterWatch = platform::WM_USER + 0x762;
    static constexpr uint32_t kCommand = 0x0111;
    static constexpr uint32_t kClose = 0x0010;

    ~CPrintFrame() override;

    platform::TargetId Target() const { return m_target; }
    CPrintStatusBar* StatusPanes() const { return m_panes; }
    CPrintTrayIcon* TrayIcon() const { return m_tray; }
    void SetStatusPaneText(int pane, const QString& text);
    // The menu-bar item of a command, or null.
    QAction* Command(int id) const;
    // A double click shows the window, a right-button press pops up MakeTrayMenu().
    platform::LResult OnTrayNotify(int lParam);

    // The notification icon's menu, owned by the caller.
    virtual QMenu* MakeTrayMenu() = 0;
    // Commands every frame takes: show, hide, exit.
    static constexpr int kShowWindow = 32803;
    static constexpr int kHideWindow = 32804;
    static constexpr int kAppExit = 57665;

    // A command of the menus, the notification menu or a posted WM_COMMAND: show, hide and
    // exit here, the others to OnFrameCommand; then the menu states.
    void OnCommand(int id);
    // The timer step.
    virtual void OnTimer() = 0;
    virtual void UpdatePrinterStatus() = 0;
    // Enabled and checked states of the menu items.
    virtual void UpdateCommandUI() {}

protected:
    explicit CPrintFrame(const char* windowClass, const QString& title);
    // The rest of the start, once the subclass holds its menus and client: the panes, the
    // timer (run once at once), the printer watch, the icon (not added yet) and the splash.
    void StartFrame(const std::vector<CPrintStatusBar::Pane>& panes, const QString& trayTip, const char* splashFile);
    // A menu item that runs OnCommand(id), kept for Command(id).
    QAction* AddCommand(QMenu* menu, int id, const QString& text);
    // A notification menu item that runs OnCommand(id), with its bitmap (0 none).
    QAction* AddTrayItem(QMenu* menu, int id, const QString& text, int bitmap);
    virtual void OnFrameCommand(int id) = 0;
    // The program's own messages; the rest of OnMessage's. Returns false when not handled.
    virtual bool OnFrameMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam,
                                platform::LResult& result) = 0;

    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void StopTimer() { m_timer.stop(); }

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::unique_ptr<InstanceServer> m_instanceServer;
    CPrintStatusBar* m_panes = nullptr;
    CPrintTrayIcon* m_tray = nullptr;
    QBasicTimer m_timer;
    std::map<int, QAction*> m_commands;
};
