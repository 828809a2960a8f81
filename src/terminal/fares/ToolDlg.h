#pragma once
// CToolDlg: the tool dialog with the low-price search panel, a page of the function bar made
// from template 289 as a child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>
#include <utility>

class CToolDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 289;
    CToolDlg();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
    // Hides the search panel's city popup.
    void HideCityList();
    int CityListHides() const { return m_cityListHides; }
    // Lays the panel out again for a client area of width x height.
    void LayoutPanel(int width, int height) { m_lastLayout = {width, height}; }
    std::pair<int, int> LastLayout() const { return m_lastLayout; }

private:
    int m_cityListHides = 0;
    std::pair<int, int> m_lastLayout{0, 0};
};
