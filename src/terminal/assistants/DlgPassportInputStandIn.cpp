// TODO(K37): the dialog itself; until then a window that keeps the rows it is handed.
#include "terminal/assistants/DlgPassportInput.h"

namespace {
CDlgPassportInput* g_dialog = nullptr;
} // namespace

CDlgPassportInput::CDlgPassportInput(QWidget* parent) : QDialog(parent) { g_dialog = this; }

CDlgPassportInput::~CDlgPassportInput()
{
    if (g_dialog == this)
        g_dialog = nullptr;
}

CDlgPassportInput* CDlgPassportInput::Existing() { return g_dialog; }

CDlgPassportInput* CDlgPassportInput::Create(QWidget* parent)
{
    return g_dialog ? g_dialog : new CDlgPassportInput(parent);
}

void CDlgPassportInput::LoadRows(const std::vector<std::string>& rows) { m_rows = rows; }

int CDlgPassportInput::ShowRows() { return static_cast<int>(m_rows.size()); }

std::vector<std::string> CDlgPassportInput::SaveRows() const { return m_rows; }
