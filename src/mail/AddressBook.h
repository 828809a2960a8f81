#pragma once
// The address book windows: the book itself (dialog 205, menu 206), the contact dialog (208)
// and the recipient picker (207). The book and the picker each own a ContactStore, opened
// when they are made; the file is exclusive, so the modal windows never share it.

#include "mail/core/ContactStore.h"
#include "mail/core/Recipients.h"

#include <QDialog>

class QTreeWidget;
class QListWidget;

namespace mail {

// Dialog 208 "添加/修改": edits one record; OK checks name, e-mail and remark, then fills
// the record, every text cut to its field.
class CContactDlg : public QDialog {
    Q_OBJECT
public:
    CContactDlg(ContactRecord& record, QWidget* parent = nullptr);
    void OnOK();

private:
    ContactRecord& m_record;
};

// Dialog 205 "通讯簿".
class CAddressBookDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddressBookDlg(QWidget* parent = nullptr);

    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnChange();
    void OnCommand(uint32_t id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddRow(const ContactEntry& entry);
    void FillRow(int row, const ContactEntry& entry);
    void Notify(const std::string& text);

    ContactStore m_store;
    QTreeWidget* m_list = nullptr;
};

// Dialog 207 "添加": picks To and CC recipients from the book.
class CRecipientDlg : public QDialog {
    Q_OBJECT
public:
    CRecipientDlg(RecipientPicks picks, QWidget* parent = nullptr);
    const RecipientPicks& Picks() const { return m_picks; }

    void OnFind();
    void OnPick(int flag);
    void OnUnpick(int flag);

private:
    void FillPickLists();

    ContactStore m_store;
    RecipientPicks m_picks;
    QTreeWidget* m_list = nullptr;
    QListWidget* m_toList = nullptr;
    QListWidget* m_ccList = nullptr;
};

} // namespace mail
