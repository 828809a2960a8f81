// TODO(K39): the page itself; until then an empty page made from its template.
#include "terminal/assistants/DlgFlyer.h"

#include "platform/qt/ResourcesQt.h"

CDlgFlyer::CDlgFlyer() = default;

bool CDlgFlyer::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

