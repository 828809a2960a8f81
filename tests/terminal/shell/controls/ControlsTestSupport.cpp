#include "ControlsTestSupport.h"

#include "terminal/shell/controls/OwnerDrawListBox.h"
#include "terminal/shell/controls/RichEditST.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace controlstest {

RecordingOwner::RecordingOwner() : m_dispatcher(std::make_unique<platform::QtDispatcher>())
{
    m_target = platform::RegisterTarget(
        "ControlsTestOwner",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
            Received r{message, wParam, lParam, {}};
            switch (message) {
            case COwnerDrawListBox::kMsgChosen:
            case COwnerDrawListBox::kMsgEnter:
                if (lParam) {
                    auto* block = reinterpret_cast<PickerItemMessage*>(lParam);
                    r.text = std::to_string(block->data) + ":" + block->Text();
                    platform::FreeMessageBlock(block);
                }
                break;
            case COwnerDrawListBox::kMsgDeleted:
                r.text = *reinterpret_cast<const std::string*>(lParam);
                break;
            case CRichEditST::kMsgChanged:
            case CRichEditST::kMsgChangedField3:
                r.text = *reinterpret_cast<const std::string*>(wParam);
                break;
            default:
                break;
            }
            m_messages.push_back(r);
            return 0;
        },
        *m_dispatcher);
}

RecordingOwner::~RecordingOwner() { platform::UnregisterTarget(m_target); }

std::vector<uint32_t> RecordingOwner::Numbers() const
{
    std::vector<uint32_t> numbers;
    for (const Received& r : m_messages) {
        numbers.push_back(r.message);
    }
    return numbers;
}

namespace {

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void Press(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    Mouse(widget, QEvent::MouseButtonPress, at, button, button);
}

void Release(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    Mouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void Click(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    Press(widget, at, button);
    Release(widget, at, button);
}

void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

void MoveMouse(QWidget* widget, QPoint at)
{
    Mouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

void Key(QWidget* widget, int key, const QString& text, bool autoRepeat)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(widget, &event);
}

void KeyRelease(QWidget* widget, int key, bool autoRepeat)
{
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(widget, &event);
}

void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        Key(widget, QKeySequence(QString(c).toUpper())[0].key(), QString(c));
        KeyRelease(widget, QKeySequence(QString(c).toUpper())[0].key());
    }
}

void Pump()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

} // namespace controlstest
