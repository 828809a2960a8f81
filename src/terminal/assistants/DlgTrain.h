#pragma once
// CDlgTrain: the self-training pages, a page of the function bar made from template 299 as a
// child of the bar's tab control. UI thread only.

#include <QDialog>

#include <string>

class CDlgTrain : public QDialog {
public:
    static constexpr unsigned kTemplateId = 299;
    CDlgTrain();
    // Makes the page window as a child of `parent`; false when it cannot be made.
    bool Create(QWidget* parent);
    // Installs the page's own control container; runs before the window exists.
    static void EnableStyleContainer();
    static bool StyleContainerEnabled() { return s_styleContainer; }

private:
    static inline bool s_styleContainer = false;
};
