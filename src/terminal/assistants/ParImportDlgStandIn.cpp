// TODO(K38): the group passenger import; until then an empty dialog that keeps its path.
#include "terminal/assistants/ParImportDlg.h"

#include "platform/qt/ResourcesQt.h"

CParImportDlg::CParImportDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
}
