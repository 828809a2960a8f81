#pragma once
// CDlgFlyer: the frequent-traveller dialog, a page of the function bar made from template 353
// as a child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CDlgFlyer : public QDialog {
public:
    static constexpr unsigned kTemplateId = 353;
    CDlgFlyer();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
};
