#pragma once
// CDlgPassportInput: the passport-entry dialog (template 308), one per program; the
// application hands it the rows saved for the current login and takes them back. UI thread
// only.

#include <QDialog>

#include <string>
#include <vector>

class CDlgPassportInput : public QDialog {
public:
    static constexpr unsigned kTemplateId = 308;

    // The dialog once its window is made; null before.
    static CDlgPassportInput* Existing();
    // Makes the window over `parent` when there is none; the one dialog.
    static CDlgPassportInput* Create(QWidget* parent);

    // Takes the saved rows (GBK texts, in the dialog's order) in place of those held.
    void LoadRows(const std::vector<std::string>& rows);
    // Shows the held rows in the dialog's fields; how many rows it holds.
    int ShowRows();
    // The rows the dialog holds.
    std::vector<std::string> SaveRows() const;

    ~CDlgPassportInput() override;

private:
    explicit CDlgPassportInput(QWidget* parent);

    std::vector<std::string> m_rows;
};
