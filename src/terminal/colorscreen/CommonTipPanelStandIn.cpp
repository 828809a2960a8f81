#include "terminal/colorscreen/CommonTipPanel.h"

#include <memory>

namespace colorscreen {

namespace {

std::unique_ptr<CCommonTipPanel>& Panel()
{
    static std::unique_ptr<CCommonTipPanel> panel;
    return panel;
}

} // namespace

void CCommonTipPanel::ShowTip(const std::string& entry, int, int, int, int)
{
    m_visible = true;
    m_entry = entry;
}

void CCommonTipPanel::HideTip()
{
    m_visible = false;
}

CCommonTipPanel& GetCommonTipPanel()
{
    if (!Panel()) {
        Panel() = std::make_unique<CCommonTipPanel>();
    }
    return *Panel();
}

void ResetCommonTipPanelForTests()
{
    Panel().reset();
}

} // namespace colorscreen
