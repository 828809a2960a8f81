/*
 * Keeps one button for the whole program in a function-local static, together with its toolbar and
 * the callback that starts the timer. SetHost has to come first, as Instance makes nothing without
 * a toolbar. The toolbar is the button's parent, and the QPointers turn null if either is
 * destroyed, so a later Instance call can make a new button on a new toolbar.
 */
#include "terminal/session/TimerButton.h"

#include "platform/Text.h"
#include "platform/qt/TextQt.h"

#include <QPointer>
#include <QToolBar>

namespace {

struct ButtonHost {
    QPointer<QToolBar> toolBar;
    std::function<void()> startTimer;
    QPointer<TimerButton> button;
};

ButtonHost& Host()
{
    static ButtonHost host;
    return host;
}

void RemoveAll(std::string& text, const std::string& part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

} // namespace

TimerButton::TimerButton(QWidget* parent) : QToolButton(parent) { setAutoRaise(true); }

void TimerButton::SetHost(QToolBar* toolBar, std::function<void()> startTimer)
{
    Host().toolBar = toolBar;
    Host().startTimer = std::move(startTimer);
}

TimerButton* TimerButton::Instance()
{
    ButtonHost& host = Host();
    if (!host.button && host.toolBar)
        host.button = new TimerButton(host.toolBar);
    return host.button;
}

TimerButton* TimerButton::Existing() { return Host().button; }

void TimerButton::Release()
{
    if (Host().button)
        Host().button->deleteLater();
    // deleteLater only schedules the deletion; clearing the pointer now keeps Existing from
    // handing out a dying button.
    Host().button = nullptr;
}

std::string TimerButton::ButtonText(const std::string& text)
{
    std::string shown = text;
    RemoveAll(shown, "<TIMER>");
    RemoveAll(shown, "</TIMER>");
    size_t cut = 0;
    while (cut < shown.size()) {
        const bool pair = platform::IsGbkLeadByte(static_cast<unsigned char>(shown[cut])) && cut + 1 < shown.size();
        const size_t next = cut + (pair ? 2 : 1);
        // After 19 single bytes a pair would end at 21, so the cut stays at 19.
        if (next > kMaxText)
            break;
        cut = next;
    }
    return shown.substr(0, cut);
}

void TimerButton::ShowText(const std::string& text)
{
    setText(platform::GbkToQString(ButtonText(text)));
    adjustSize();
    if (Host().startTimer)
        Host().startTimer();
    show();
}

void TimerButton::SetSlot(int slot) { move(slot * 24 + 7, y()); }
