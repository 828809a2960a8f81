#pragma once
// CUserListDlg: the popup list of the terminal's users under the account button. It
// belongs to itself: closing its window deletes it, and it tells its owner button
// (CButtonST::ResetDropDown) when it goes. UI thread only.

#include <QDialog>

#include <cstdint>

class CButtonST;

class CUserListDlg : public QDialog {
public:
    CUserListDlg(CButtonST* owner, uint8_t mode);
    ~CUserListDlg() override;
    // Makes the popup window from template `templateId` as a child of `parent`.
    bool Create(uint32_t templateId, QWidget* parent);
    uint8_t Mode() const { return m_mode; }
    // The owner goes first: nothing is told to it any more.
    void DetachOwner() { m_owner = nullptr; }

private:
    CButtonST* m_owner;
    uint8_t m_mode;
};
