// TODO(K39): the page itself; until then an empty page made from its template.
#include "terminal/assistants/DlgWhiteScreen.h"

#include "platform/qt/ResourcesQt.h"

CDlgWhiteScreen::CDlgWhiteScreen() = default;

bool CDlgWhiteScreen::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

