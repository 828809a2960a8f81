#pragma once
// CCarRentDlg: the car-rental web page, a page of the function bar made from template 273 as a
// child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CCarRentDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 273;
    CCarRentDlg();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
    // Opens `address` in the page's browser.
    void Navigate(const std::string& address);
    // The address last navigated to.
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
};
