// TODO(K39): the page itself; until then an empty page made from its template.
#include "terminal/assistants/DlgTrain.h"

#include "platform/qt/ResourcesQt.h"

CDlgTrain::CDlgTrain() = default;

bool CDlgTrain::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

void CDlgTrain::EnableStyleContainer() { s_styleContainer = true; }
