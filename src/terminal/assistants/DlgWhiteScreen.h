#pragma once
// CDlgWhiteScreen: the graphical function menu, a page of the function bar made from template
// 307 as a child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CDlgWhiteScreen : public QDialog {
public:
    static constexpr unsigned kTemplateId = 307;
    CDlgWhiteScreen();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
};
