// TODO(K35): the refund form and the refund-choice dialog themselves; until then a form that
// holds only its field texts, and no choice dialog.
#include "terminal/assistants/DlgTrfdShow.h"

namespace {

QPointer<CDlgTrfdShow> g_form;
std::vector<std::string> g_keptTexts;

} // namespace

CDlgTrfdShow::CDlgTrfdShow() { g_form = this; }

CDlgTrfdShow::~CDlgTrfdShow() = default;

void CDlgTrfdShow::SaveFieldTexts() { g_keptTexts = m_fields; }

void CDlgTrfdShow::RestoreFieldTexts() { m_fields = g_keptTexts; }

CDlgTrfdShow* GetTrfdShowDlg() { return g_form; }

CDlgTrfdShow* ReopenTrfdShowDlg()
{
    if (!g_form)
        new CDlgTrfdShow;
    g_form->show();
    return g_form;
}

QDialog* GetTrfdChooseDlg() { return nullptr; }

void ResetTrfdShowDlgForTests()
{
    delete g_form.data();
    g_keptTexts.clear();
}
