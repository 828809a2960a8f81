#pragma once
// CDlgWaiting: the program's one waiting popup (template 321, no caption), a line of text
// over the window that waits. Made by the first ShowWaitingDialog, shown and hidden again by
// later calls, gone with the program (or with the window it was made for). UI thread only.

#include <QDialog>

#include <string>

class QLabel;

class CDlgWaiting : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 321;
    static constexpr int kTextControl = 1090;

    explicit CDlgWaiting(QWidget* parent);
    // The text shown (GBK).
    std::string Text() const;
    void SetText(const std::string& text);

private:
    QLabel* m_text = nullptr;
};

// Makes the popup on first use with `parent` as its owner, shows `text` (GBK) unless it is
// empty (the text shown last stays), centres the popup over its owner and shows it.
void ShowWaitingDialog(QWidget* parent, const std::string& text);
// Hides the popup when it exists.
void HideWaitingDialog();
// The popup, or null before the first ShowWaitingDialog.
CDlgWaiting* GetWaitingDialog();
// Tests: the popup goes, as at a fresh start.
void ResetWaitingDialogForTests();
