/*
 * Stands between a host and the screen control: calls are passed down to the control, and its
 * signals are passed up with Qt strings turned into std::string. Create has to come first. Until
 * it has succeeded the other calls do nothing, and the getters answer false or an empty string.
 */
#include "terminal/colorscreen/tdecontrol/PexmoCtl2.h"

#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"

namespace colorscreen {

CPexmoCtl2::CPexmoCtl2(QObject* parent) : QObject(parent) {}

bool CPexmoCtl2::Create(QWidget* parent)
{
    // One control per object: a second one would leave the first on the screen with nothing here
    // pointing to it.
    if (m_control != nullptr || parent == nullptr) {
        return false;
    }
    // The host widget is the control's Qt parent and deletes it, so no call may be made here once
    // the host is gone.
    m_control = new TdeScreenControl(parent);
    m_control->setGeometry(0, 0, 0, 0);
    m_control->show();
    // With this object as context Qt drops the connection when it is destroyed, so the lambda
    // cannot run on a dead object.
    connect(m_control, &TdeScreenControl::message, this,
            [this](const QByteArray& text) { emit tdeMessage(text.toStdString()); });
    connect(m_control, &TdeScreenControl::unhandledKey, this,
            [this](const QString& name) { emit keyName(name.toStdString()); });
    connect(m_control, &TdeScreenControl::cursorReport, this, &CPexmoCtl2::cursorReport);
    connect(m_control, &TdeScreenControl::tipHideAt, this, &CPexmoCtl2::tipHideAt);
    connect(m_control, &TdeScreenControl::tipHide, this, &CPexmoCtl2::tipHide);
    return true;
}

bool CPexmoCtl2::GetKeyboardLocked() const
{
    return m_control != nullptr && m_control->KeyboardLocked();
}

void CPexmoCtl2::SetKeyboardLocked(bool locked)
{
    if (m_control != nullptr) {
        m_control->SetKeyboardLocked(locked);
    }
}

void CPexmoCtl2::DisplayMessage(const std::string& message)
{
    if (m_control != nullptr) {
        m_control->DisplayMessage(message);
    }
}

void CPexmoCtl2::AppendMessage(const std::string& message)
{
    if (m_control != nullptr) {
        m_control->AppendMessage(message);
    }
}

// The second argument is ignored: the text is typed the same way for any flag.
void CPexmoCtl2::InputText(const std::string& text, int)
{
    if (m_control != nullptr) {
        m_control->InputText(text);
    }
}

void CPexmoCtl2::SetConfiguration(const std::string& xml)
{
    if (m_control != nullptr) {
        m_control->SetConfiguration(xml);
    }
}

void CPexmoCtl2::MoveControl(int left, int top, int width, int height)
{
    if (m_control != nullptr) {
        m_control->setGeometry(left, top, width, height);
    }
}

void CPexmoCtl2::Transmit()
{
    if (m_control != nullptr) {
        m_control->Transmit();
    }
}

std::string CPexmoCtl2::GetScreenText() const
{
    return m_control != nullptr ? m_control->GetScreenText() : std::string();
}

void CPexmoCtl2::EndFullScreen()
{
    if (m_control != nullptr) {
        m_control->EndFullScreen();
    }
}

std::string CPexmoCtl2::GetInputText() const
{
    return m_control != nullptr ? m_control->GetInputText() : std::string();
}

} // namespace colorscreen
