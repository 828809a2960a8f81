#include "companions/wizard/WizardSheet.h"

#include "companions/wizard/WizardPages.h"

namespace kavlowizard {

CKavloWizardSheet::CKavloWizardSheet(QWidget* parent) : QWizard(parent)
{
    setWizardStyle(QWizard::ClassicStyle);
    setFont(QFont(QStringLiteral("新宋体"), 9));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步(&B)"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步(&N) >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));

    addPage(new CWizardFirstPage(this));
    for (int dialogId = 108; dialogId <= 113; ++dialogId) {
        addPage(new CWizardPage(dialogId, CWizardPage::kMiddlePage, this));
    }
    addPage(new CWizardLastPage(this));
    setStartId(0);
    connect(this, &QWizard::currentIdChanged, this, &CKavloWizardSheet::OnPageChanged);
}

CWizardPage* CKavloWizardSheet::Page(int index) const
{
    return qobject_cast<CWizardPage*>(page(index));
}

void CKavloWizardSheet::SetWizardButtons(int position)
{
    QList<QWizard::WizardButton> buttons{QWizard::Stretch};
    if (position != CWizardPage::kFirstPage) {
        buttons << QWizard::BackButton;
    }
    buttons << (position == CWizardPage::kLastPage ? QWizard::FinishButton : QWizard::NextButton);
    buttons << QWizard::CancelButton;
    setButtonLayout(buttons);
}

void CKavloWizardSheet::OnPageChanged(int id)
{
    if (CWizardPage* current = Page(id)) {
        setWindowTitle(current->title());
        current->OnSetActive();
    }
}

} // namespace kavlowizard
