// The library's exports.
#include "companions/wizard/KavloWizard.h"

#include "companions/wizard/WizardChoice.h"
#include "companions/wizard/WizardSheet.h"

#include <QWidget>

extern "C" bool ShouldShowWizard()
{
    return kavlowizard::ReadWizardChoice(nullptr) == kavlowizard::WizardChoice::Show;
}

extern "C" void ShowWizard(QWidget* parent)
{
    kavlowizard::CKavloWizardSheet sheet(parent);
    sheet.exec();
}
