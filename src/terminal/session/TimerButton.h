#pragma once
// The toolbar's timer button (command 32924): the one button that shows the text of a
// "<TIMER>" reply while the main frame's timer 124 counts. Made on first use on the toolbar
// the frame hands over. UI thread only.

#include <QToolButton>

#include <functional>
#include <string>

class QToolBar;

class TimerButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kCommand = 32924;
    static constexpr size_t kMaxText = 20;

    // The toolbar the button goes on and how the frame's timer 124 is started.
    static void SetHost(QToolBar* toolBar, std::function<void()> startTimer);
    // The button, made on first use; null while no toolbar was handed over.
    static TimerButton* Instance();
    // The button while it exists; never makes one.
    static TimerButton* Existing();
    // Drops the button (the frame's windows close).
    static void Release();

    // "<TIMER>" and "</TIMER>" stripped, cut to 20 characters (never half a GBK pair);
    // starts the frame's timer and shows the text.
    void ShowText(const std::string& text);
    // Places the button at x = slot * 24 + 7 of its toolbar.
    void SetSlot(int slot);

    // The text as shown (GBK), for the frame's timer and for tests.
    static std::string ButtonText(const std::string& text);

private:
    explicit TimerButton(QWidget* parent);
};
