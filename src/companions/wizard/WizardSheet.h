#pragma once
// CKavloWizardSheet: the white wizard sheet of the eight pages, modal over the caller's
// window. It exists only while ShowWizard runs. UI thread only.

#include <QWizard>

namespace kavlowizard {

class CWizardPage;

class CKavloWizardSheet : public QWizard {
    Q_OBJECT
public:
    explicit CKavloWizardSheet(QWidget* parent);

    // Shows exactly the buttons of a page at `position` (1 first, 2 middle, 3 last).
    void SetWizardButtons(int position);
    CWizardPage* Page(int index) const;
    static constexpr int kPageCount = 8;

private:
    void OnPageChanged(int id);
};

} // namespace kavlowizard
