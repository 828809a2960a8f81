#pragma once
// CDlgTrfdShow: the refund form, one instance at a time, and the refund-choice dialog beside
// it. The main frame destroys both when it is minimised (the form keeps its field texts) and
// opens the form again with those texts when it comes back, and asks it to lay itself out
// again (message 1124, posted) when the frame moves or the right bar is toggled. UI thread only.

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class CDlgTrfdShow : public QDialog {
public:
    CDlgTrfdShow();
    ~CDlgTrfdShow() override;

    // The texts of the form's fields, in field order (GBK).
    const std::vector<std::string>& FieldTexts() const { return m_fields; }
    void SetFieldTexts(std::vector<std::string> texts) { m_fields = std::move(texts); }
    // Keeps the field texts beyond this instance, and gives the kept ones back.
    void SaveFieldTexts();
    void RestoreFieldTexts();
    // Message 1124: lay out again beside the frame.
    void OnFrameLayout() { ++m_layoutRequests; }
    int LayoutRequests() const { return m_layoutRequests; }

private:
    std::vector<std::string> m_fields;
    int m_layoutRequests = 0;
};

// The refund form while one exists, else null.
CDlgTrfdShow* GetTrfdShowDlg();
// The form again (made when none exists), shown.
CDlgTrfdShow* ReopenTrfdShowDlg();
// The refund-choice dialog while one exists, else null.
QDialog* GetTrfdChooseDlg();
void ResetTrfdShowDlgForTests();
