/*
 * Closing and destruction both lead to TellOwner, which clears the owner pointer on its first run,
 * so the button gets one notice at most.
 */
#include "terminal/shell/controls/DropDownDlg.h"

#include "terminal/shell/controls/ButtonST.h"

#include "platform/qt/ResourcesQt.h"

#include <QCloseEvent>

CDropDownDlg::CDropDownDlg(CButtonST* owner, uint8_t mode) : m_owner(owner), m_mode(mode)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CDropDownDlg::~CDropDownDlg() { TellOwner(); }

void CDropDownDlg::TellOwner()
{
    if (m_owner) {
        CButtonST* owner = m_owner;
        // Cleared before the call, so that if ResetDropDown leads back here, the nested call finds
        // no owner.
        m_owner = nullptr;
        owner->ResetDropDown();
    }
}

void CDropDownDlg::closeEvent(QCloseEvent* event)
{
    TellOwner();
    m_closed = true;
    QDialog::closeEvent(event);
}

bool CDropDownDlg::Create(uint32_t templateId, QWidget* parent)
{
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
    if (!platform::BuildDialog(*this, templateId)) {
        resize(160, 120);
    }
    return true;
}
