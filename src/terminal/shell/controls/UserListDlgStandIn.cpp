// TODO(K28): the user list itself; until then an empty popup that closes and goes as the
// list does.
#include "terminal/shell/controls/UserListDlg.h"

#include "terminal/shell/controls/ButtonST.h"

#include "platform/qt/ResourcesQt.h"

#include <QPointer>

CUserListDlg::CUserListDlg(CButtonST* owner, uint8_t mode) : m_owner(owner), m_mode(mode)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CUserListDlg::~CUserListDlg()
{
    if (m_owner) {
        m_owner->ResetDropDown();
    }
}

bool CUserListDlg::Create(uint32_t templateId, QWidget* parent)
{
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
    if (!platform::BuildDialog(*this, templateId)) {
        resize(160, 120);
    }
    return true;
}
