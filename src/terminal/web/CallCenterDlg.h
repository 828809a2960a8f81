#pragma once
// CCallCenterDlg: the call-centre page, a page of the function bar made from template 364 as a
// child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CCallCenterDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 364;
    CCallCenterDlg();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
};
