#include "terminal/fares/PriceDlg.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QPainter>
#include <QResizeEvent>

CPriceDlg::CPriceDlg(QWidget* parent) : QDialog(parent)
{
    // A dialog is a window whatever flags it is made with; this one lives inside its page.
    setWindowFlags(Qt::Widget);
    m_grid.hide();
}

bool CPriceDlg::Create()
{
    if (!platform::BuildDialog(*this, kTemplateId)) {
        return false;
    }
    // A child dialog takes the size its page gives it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return OnInitDialog();
}

bool CPriceDlg::OnInitDialog()
{
    if (m_gridCreated) {
        return true;
    }
    m_gridCreated = true;
    m_grid.setParent(this);
    m_grid.setWindowTitle(platform::GbkToQString(platform::LoadString(kGridText)));
    m_grid.setFocusPolicy(Qt::TabFocus);
    platform::SetDlgCtrlID(&m_grid, kGridId);
    m_grid.setGeometry(0, 0, width(), kGridHeightAtCreation);
    m_grid.show();
    m_sizeAtInit = size();
    return true;
}

void CPriceDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Showing the dialog the first time reports the size it was made with: no resize.
    if (!m_gridCreated || (!m_resized && event->size() == m_sizeAtInit)) {
        return;
    }
    m_resized = true;
    m_grid.setGeometry(0, 0, width(), kGridHeight);
    update();
}

void CPriceDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}
