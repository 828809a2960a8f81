#pragma once
// CDropDownDlg: the popup a CButtonST drops down under itself, a frameless tool window made
// from a dialog template. It belongs to itself: closing its window deletes it, and it tells
// its owner button (CButtonST::ResetDropDown) when it closes. The terminal's user list
// (CUserListDlg of the shell) is one; a button without a maker drops down the bare template.
// UI thread only.

#include <QDialog>

#include <cstdint>

class CButtonST;

class CDropDownDlg : public QDialog {
    Q_OBJECT
public:
    CDropDownDlg(CButtonST* owner, uint8_t mode);
    ~CDropDownDlg() override;
    // Makes the popup window from template `templateId` as a child of `parent`; false when
    // the popup closed itself instead of opening (it then goes of its own accord).
    virtual bool Create(uint32_t templateId, QWidget* parent);
    uint8_t Mode() const { return m_mode; }
    CButtonST* Owner() const { return m_owner; }
    // Closed (it goes at the next turn of the event loop); a hidden popup is not.
    bool IsClosed() const { return m_closed; }
    // The owner goes first: nothing is told to it any more.
    void DetachOwner() { m_owner = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tells the owner once that its drop-down is gone.
    void TellOwner();

private:
    CButtonST* m_owner;
    uint8_t m_mode;
    bool m_closed = false;
};
