/*
 * Shows a short notice over the main frame by building a fresh child dialog from a template each
 * time. SetFrame, SetText and SetTopOffset only store values, so a change becomes visible at the
 * next ShowStrip. GetCommonTipDlg creates the shared object on first use and hands out a pointer
 * it keeps owning. The frame, toolbar and strip are held in QPointers, which turn null once the
 * widget is destroyed.
 */
#include "terminal/shell/controls/CommonTipDlg.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <memory>

namespace {
std::unique_ptr<CCommonTipDlg> g_strip;
}

CCommonTipDlg* GetCommonTipDlg()
{
    if (!g_strip) {
        g_strip = std::make_unique<CCommonTipDlg>();
    }
    return g_strip.get();
}

void ResetCommonTipDlgForTests() { g_strip.reset(); }

void CCommonTipDlg::SetFrame(QMainWindow* frame, QToolBar* toolBar)
{
    m_frame = frame;
    m_toolBar = toolBar;
}

void CCommonTipDlg::ShowStrip()
{
    if (!m_frame) {
        return;
    }
    delete m_window;
    m_window = new QDialog(m_frame);
    m_window->setWindowFlags(Qt::Widget);  // a strip inside the frame, not a window
    m_window->setObjectName(QStringLiteral("CommonTipStrip"));
    platform::BuildDialog(*m_window, kTemplateId);
    // White everywhere, the notice in blue.
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    if (auto* text = qobject_cast<QLabel*>(platform::GetDlgItem(m_window, kTextId))) {
        text->setText(platform::GbkToQString(m_text));
        QPalette blue = text->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
        text->setPalette(blue);
    }
    // Below the menu bar and a docked toolbar (a floating one takes no room).
    int top = m_frame->menuWidget() && m_frame->menuWidget()->isVisible() ? m_frame->menuWidget()->geometry().bottom() + 1 : 0;
    // The toolbar's bottom replaces the menu's rather than adding to it, since both are in frame
    // coordinates. A toolbar at y 24 and 30 high has bottom() 53, so top is 54, and an offset of 6
    // gives 60.
    if (m_toolBar && !m_toolBar->isFloating() && m_toolBar->isVisible()) {
        top = m_toolBar->geometry().bottom() + 1;
    }
    top += m_topOffset;
    const int height = m_window->height();
    // The limits are lifted because a fixed size on the dialog would override the geometry set
    // next, a quarter of the frame's width.
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_window->setGeometry(0, top, m_frame->width() / 4, height);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->show();
    m_window->raise();
}

void CCommonTipDlg::HideStrip()
{
    if (m_window) {
        m_window->hide();
    }
}
