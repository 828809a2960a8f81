#include "terminal/shell/DlgWaiting.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<CDlgWaiting> g_waiting;

} // namespace

CDlgWaiting::CDlgWaiting(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    if (platform::BuildDialog(*this, kTemplate))
        m_text = qobject_cast<QLabel*>(platform::GetDlgItem(this, kTextControl));
    if (!m_text) {
        // A language module without the template: the line alone.
        m_text = new QLabel(this);
        platform::SetDlgCtrlID(m_text, kTextControl);
        m_text->setAlignment(Qt::AlignCenter);
        resize(240, 48);
        m_text->setGeometry(rect());
    }
}

std::string CDlgWaiting::Text() const { return platform::QStringToGbk(m_text->text()); }

void CDlgWaiting::SetText(const std::string& text) { m_text->setText(platform::GbkToQString(text)); }

void ShowWaitingDialog(QWidget* parent, const std::string& text)
{
    if (!g_waiting)
        g_waiting = new CDlgWaiting(parent);
    CDlgWaiting& popup = *g_waiting;
    if (!text.empty())
        popup.SetText(text);
    QRect over;
    if (QWidget* owner = popup.parentWidget())
        over = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    QRect place(QPoint(0, 0), popup.size());
    place.moveCenter(over.center());
    popup.move(place.topLeft());
    popup.show();
}

void HideWaitingDialog()
{
    if (g_waiting)
        g_waiting->hide();
}

CDlgWaiting* GetWaitingDialog() { return g_waiting.data(); }

void ResetWaitingDialogForTests() { delete g_waiting.data(); }
