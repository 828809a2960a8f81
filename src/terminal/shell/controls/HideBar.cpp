/*
 * Builds a fixed-width dock bar whose single button sends a toggle message to a target window. A
 * click does not change the bar's own state: the arrow changes when SetBarShown is called.
 */
#include "terminal/shell/controls/HideBar.h"

#include "terminal/shell/controls/ButtonST.h"

#include "platform/qt/ResourcesQt.h"

#include <QDialog>
#include <QVBoxLayout>

CHideBar::CHideBar(QWidget* parent) : QDockWidget(parent)
{
    // An empty widget in place of the title bar keeps the dock from drawing its own.
    setTitleBarWidget(new QWidget(this));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_content = new QDialog(this);
    m_content->setWindowFlags(Qt::Widget);
    platform::BuildDialog(*m_content, kTemplateId);
    // As wide as the template, as tall as the dock area makes it.
    const int width = m_content->width();
    m_content->setMinimumSize(width, 0);
    m_content->setMaximumSize(width, QWIDGETSIZE_MAX);
    setWidget(m_content);
    InitBar();
}

void CHideBar::InitBar()
{
    if (!m_button) {
        m_button = new CButtonST(m_content);
        m_button->setText(QStringLiteral(">"));
        platform::SetDlgCtrlID(m_button, kButtonId);
        // The target is read at the click, not here, so SetNotifyWindow can be called after
        // construction.
        connect(m_button, &QAbstractButton::clicked, this,
                [this] { platform::SendMessage(m_notifyWindow, kMsgToggleFunctionBar, 0, 0); });
        // The button fills the bar, however tall the dock area makes it.
        auto* fill = new QVBoxLayout(m_content);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(m_button);
    }
    m_button->setText(m_shown ? QStringLiteral("> ") : QStringLiteral("< "));
}

// Only records the value for BarHeight; the bar is not resized.
void CHideBar::SetBarHeight(int height) { m_barHeight = height; }

void CHideBar::SetBarShown(bool shown)
{
    m_shown = shown;
    if (m_button) {
        m_button->setText(shown ? QStringLiteral("> ") : QStringLiteral("< "));
    }
}
