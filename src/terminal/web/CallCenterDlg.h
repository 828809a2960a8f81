#pragma once
// CCallCenterDlg: the call-centre page, a page of the function bar made from template 364 as a
// child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>
#include <vector>

class CCallCenterDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 364;
    CCallCenterDlg();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
    // The page's browser goes to `address` (GBK). TODO(K50): the browser; until it lands the
    // addresses asked for are kept.
    void Navigate(const std::string& address) { m_addresses.push_back(address); }
    const std::vector<std::string>& Addresses() const { return m_addresses; }

private:
    std::vector<std::string> m_addresses;
};
