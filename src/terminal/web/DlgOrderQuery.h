#pragma once
// CDlgOrderQuery: the order query page, a page of the function bar made from template 341 as a
// child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CDlgOrderQuery : public QDialog {
public:
    static constexpr unsigned kTemplateId = 341;
    CDlgOrderQuery();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
};
