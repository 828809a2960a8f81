#pragma once
// The window class of the terminal control as its host sees it: creating it makes the
// screen control as a child of the host, its members are the control's operations and its
// signals the control's events. User-interface thread.

#include <QObject>
#include <QString>

#include <string>

class QWidget;

namespace colorscreen {

class TdeScreenControl;

class CPexmoCtl2 : public QObject {
    Q_OBJECT

public:
    explicit CPexmoCtl2(QObject* parent = nullptr);

    // The control as a visible child of `parent`, filling nothing until MoveControl.
    bool Create(QWidget* parent);
    TdeScreenControl* Control() const { return m_control; }

    bool GetKeyboardLocked() const;
    void SetKeyboardLocked(bool locked);
    void DisplayMessage(const std::string& message);
    void AppendMessage(const std::string& message);
    void InputText(const std::string& text, int flag);
    void SetConfiguration(const std::string& xml);
    void MoveControl(int left, int top, int width, int height);
    void Transmit();
    std::string GetScreenText() const;
    void EndFullScreen();
    std::string GetInputText() const;

signals:
    void tdeMessage(const std::string& text);                    // event 1
    void keyName(const std::string& name);                       // event 8
    void cursorReport(int row, int col, int a, int b, int c);    // event 14
    void tipHideAt(int x, int y);                                // event 2
    void tipHide();                                              // event 16

private:
    TdeScreenControl* m_control = nullptr;
};

} // namespace colorscreen
