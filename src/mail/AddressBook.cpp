/*
 * Runs the modal windows that edit contacts and pick mail recipients, turning Qt text into GBK
 * records and back. The book window loads its store into a tree list and mirrors its add, change
 * and delete actions in both, relying on list row n being store position n + 1. Adding and
 * changing go through the contact window, which writes to the caller's record on OK alone; the
 * book then stores that record. The picker has a store of its own, can narrow its list by name,
 * and collects To and CC choices in a private copy that the caller reads once the dialog is
 * accepted.
 */
#include "mail/AddressBook.h"

#include "mail/MailDialogs.h"
#include "mail/OutlookExchange.h"
#include "mail/core/MailTexts.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace mail {

namespace {

// A limit in bytes, not characters: in GBK, 125 double-byte characters already fill it. OnOK
// refuses a longer remark rather than cutting it.
constexpr size_t kMaxRemarkBytes = 250;

QString Q(const std::string& gbk)
{
    return platform::GbkToQString(gbk);
}

// Each pair is a text id and a column width in pixels. The titles go in first, because setting
// them creates the columns that the widths then apply to.
void SetUpList(QTreeWidget* list, std::initializer_list<std::pair<int, int>> columns)
{
    QStringList titles;
    for (const auto& [text, width] : columns) {
        titles << Q(MailText(text));
    }
    list->setHeaderLabels(titles);
    int i = 0;
    for (const auto& column : columns) {
        list->setColumnWidth(i++, column.second);
    }
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
}

// Gives -1 unless the current item is also selected: Qt can keep a current item whose selection
// was taken away, and acting on it would hit a row that isn't marked.
int SelectedRow(const QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? list->indexOfTopLevelItem(item) : -1;
}

// The cast is unchecked, so id has to name a push button of the dialog's template.
QPushButton* ButtonOf(QWidget* dialog, int id)
{
    return static_cast<QPushButton*>(platform::GetDlgItem(dialog, id));
}

} // namespace

// Keeps a reference to the record so that OnOK can write back, so the record must outlive the
// dialog.
CContactDlg::CContactDlg(ContactRecord& record, QWidget* parent) : QDialog(parent), m_record(record)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_CONTACT));
    auto edit = [this](int id) { return static_cast<QLineEdit*>(platform::GetDlgItem(this, id)); };
    // Limits typing to digits but not their number, and an empty field passes too; OnOK copes with
    // both when it converts the text.
    edit(238)->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    auto* sex = static_cast<QComboBox*>(platform::GetDlgItem(this, 232));
    sex->addItem(Q(MailText(kTextMale)));
    sex->addItem(Q(MailText(kTextFemale)));

    edit(237)->setText(Q(FieldText(record.name)));
    edit(238)->setText(QString::number(record.age));
    // The indexes follow the order of the addItem calls. A stored value other than the female
    // text, a blank one included, shows as the first entry.
    sex->setCurrentIndex(FieldText(record.sex) == MailText(kTextFemale) ? 1 : 0);
    edit(233)->setText(Q(FieldText(record.homeAddress)));
    edit(234)->setText(Q(FieldText(record.phone)));
    edit(235)->setText(Q(FieldText(record.mobile)));
    edit(236)->setText(Q(FieldText(record.fax)));
    edit(211)->setText(Q(FieldText(record.email)));
    SetPlainText(static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 239)), FieldText(record.remark));

    connect(ButtonOf(this, 1), &QPushButton::clicked, this, &CContactDlg::OnOK);
    connect(ButtonOf(this, 2), &QPushButton::clicked, this, &QDialog::reject);
}

// The checks come before the first write to m_record, so a refused OK leaves the caller's record
// as it was and the dialog open for correction.
void CContactDlg::OnOK()
{
    auto text = [this](int id) {
        return platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, id))->text());
    };
    const std::string remark = PlainTextOf(static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 239)));
    if (text(237).empty()) {
        MailMessageBox(this, MailText(kTextNameEmpty));
        return;
    }
    if (text(211).empty()) {
        MailMessageBox(this, MailText(kTextEmailEmpty));
        return;
    }
    if (remark.size() > kMaxRemarkBytes) {
        MailMessageBox(this, MailText(kTextRemarkTooLong));
        return;
    }
    // Starting from an empty record keeps old contents from surviving beside the new texts.
    m_record = EmptyContact();
    SetFieldText(m_record.name, text(237));
    // strtoll gives 0 for an empty field and stops at the long long limit for a huge one; the
    // clamp then fits the result to 32 bits. "99999999999" becomes 2147483647 instead of wrapping
    // to an unrelated number.
    m_record.age = static_cast<int32_t>(std::clamp(std::strtoll(text(238).c_str(), nullptr, 10),
                                                   static_cast<long long>(INT32_MIN),
                                                   static_cast<long long>(INT32_MAX)));
    SetFieldText(m_record.sex, platform::QStringToGbk(static_cast<QComboBox*>(platform::GetDlgItem(this, 232))->currentText()));
    SetFieldText(m_record.homeAddress, text(233));
    SetFieldText(m_record.phone, text(234));
    SetFieldText(m_record.mobile, text(235));
    SetFieldText(m_record.fax, text(236));
    SetFieldText(m_record.email, text(211));
    SetFieldText(m_record.remark, remark);
    accept();
}

CAddressBookDlg::CAddressBookDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_ADDRESSBOOK));
    m_list = static_cast<QTreeWidget*>(platform::GetDlgItem(this, 231));
    SetUpList(m_list, {{kTextColumnName, 80}, {kTextColumnEmail, 140}, {kTextColumnPhone, 100}, {kTextColumnFax, 100}});
    AddDialogMenuBar(*this, IDR_ADDRESSBOOK_MENU, [this](uint32_t id) { OnCommand(id); });
    connect(ButtonOf(this, 205), &QPushButton::clicked, this, &CAddressBookDlg::OnAdd);
    connect(ButtonOf(this, 206), &QPushButton::clicked, this, &CAddressBookDlg::OnDelete);
    connect(ButtonOf(this, 207), &QPushButton::clicked, this, &CAddressBookDlg::OnClear);
    connect(ButtonOf(this, 208), &QPushButton::clicked, this, &CAddressBookDlg::OnChange);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CAddressBookDlg::OnChange);

    // LoadContacts runs only after a successful Open. Rows are added in Entries order, which is
    // what lets a row number serve as a store position later.
    if (m_store.Open([this](const std::string& text) { Notify(text); }) && m_store.LoadContacts()) {
        for (const ContactEntry& entry : m_store.Entries()) {
            AddRow(entry);
        }
    }
}

void CAddressBookDlg::Notify(const std::string& text)
{
    MailMessageBox(this, text);
}

void CAddressBookDlg::FillRow(int row, const ContactEntry& entry)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    item->setText(0, Q(entry.name));
    item->setText(1, Q(entry.email));
    item->setText(2, Q(entry.phone));
    item->setText(3, Q(entry.fax));
}

// The blank item goes in first because FillRow finds its item by row number.
void CAddressBookDlg::AddRow(const ContactEntry& entry)
{
    m_list->addTopLevelItem(new QTreeWidgetItem);
    FillRow(m_list->topLevelItemCount() - 1, entry);
}

void CAddressBookDlg::OnCommand(uint32_t id)
{
    switch (id) {
    case ID_BOOK_NEWUSER: OnAdd(); break;
    case ID_BOOK_IMPORT: ImportOutlookContacts(this, m_store); break;
    case ID_BOOK_EXPORT: ExportOutlookContacts(this, m_store); break;
    case ID_BOOK_EXIT: reject(); break;
    default: break;  // 关于 does nothing here
    }
}

// The store is written before the list, so a failed write adds no row. The new row is filled from
// the store's last entry rather than from the dialog's record.
void CAddressBookDlg::OnAdd()
{
    ContactRecord record = EmptyContact();
    CContactDlg dialog(record, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (m_store.AppendContact(record) != 0) {
        Notify(MailText(kTextWriteContactFailed));
        return;
    }
    AddRow(m_store.Entries().back());
}

// The row goes away only when the store reports 0; dropping it after a failed removal would shift
// the later rows off their positions. Row 3 is position 4, as the store's calls count from 1.
// takeTopLevelItem gives up ownership of the item, hence the delete.
void CAddressBookDlg::OnDelete()
{
    const int row = SelectedRow(m_list);
    if (row < 0 || !AskOkCancel(this, MailText(kTextAskDeleteContact))) {
        return;
    }
    if (m_store.RemoveContact(static_cast<size_t>(row) + 1, [this](const std::string& t) { Notify(t); }) == 0) {
        delete m_list->takeTopLevelItem(row);
    }
}

// Removes position 1 repeatedly, as the remaining contacts move up after a removal. The row count
// is read once, so three rows give three attempts and the loop ends even if a removal fails.
void CAddressBookDlg::OnClear()
{
    if (!AskOkCancel(this, MailText(kTextAskClearContacts))) {
        return;
    }
    for (int rows = m_list->topLevelItemCount(); rows > 0; --rows) {
        if (m_store.RemoveContact(1, [this](const std::string& t) { Notify(t); }) == 0) {
            delete m_list->takeTopLevelItem(0);
        }
    }
}

// Reads the record from the store before editing, because the list shows just four of its fields.
void CAddressBookDlg::OnChange()
{
    const int row = SelectedRow(m_list);
    if (row < 0) {
        return;
    }
    const size_t position = static_cast<size_t>(row) + 1;
    ContactRecord record = EmptyContact();
    if (m_store.ReadContact(position, record) != 0) {
        Notify(MailText(kTextReadContactFailed));
        return;
    }
    CContactDlg dialog(record, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (m_store.WriteContact(record, position) != 0) {
        Notify(MailText(kTextWriteContactFailed));
        return;
    }
    // Entries counts from 0 and the store's calls from 1: row 2 was written as position 3 and is
    // read back from Entries()[2].
    FillRow(row, m_store.Entries()[position - 1]);
}

// An Enter key that no child widget has used edits the selected contact; the base class would
// click the default button instead.
void CAddressBookDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnChange();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The picks are taken by value and edited here, so cancelling leaves the caller's own picks
// unchanged.
CRecipientDlg::CRecipientDlg(RecipientPicks picks, QWidget* parent) : QDialog(parent), m_picks(std::move(picks))
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_PICKER));
    m_list = static_cast<QTreeWidget*>(platform::GetDlgItem(this, 211));
    SetUpList(m_list, {{kTextColumnName, 50}, {kTextColumnEmail, 130}, {kTextColumnId, 130}});
    m_toList = static_cast<QListWidget*>(platform::GetDlgItem(this, 215));
    m_ccList = static_cast<QListWidget*>(platform::GetDlgItem(this, 216));

    connect(static_cast<QLineEdit*>(platform::GetDlgItem(this, 245)), &QLineEdit::textChanged, this,
            &CRecipientDlg::OnFind);
    connect(ButtonOf(this, 246), &QPushButton::clicked, this, &CRecipientDlg::OnFind);
    connect(ButtonOf(this, 212), &QPushButton::clicked, this, [this] { OnPick(RecipientPicks::kTo); });
    connect(ButtonOf(this, 213), &QPushButton::clicked, this, [this] { OnPick(RecipientPicks::kCc); });
    connect(ButtonOf(this, 217), &QPushButton::clicked, this, [this] { OnUnpick(RecipientPicks::kTo); });
    connect(ButtonOf(this, 218), &QPushButton::clicked, this, [this] { OnUnpick(RecipientPicks::kCc); });
    connect(m_toList, &QListWidget::itemSelectionChanged, this, [this] { ButtonOf(this, 217)->setEnabled(true); });
    connect(m_ccList, &QListWidget::itemSelectionChanged, this, [this] { ButtonOf(this, 218)->setEnabled(true); });
    connect(ButtonOf(this, 1), &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonOf(this, 2), &QPushButton::clicked, this, &QDialog::reject);

    if (m_store.Open([this](const std::string& text) { MailMessageBox(this, text); })) {
        m_store.LoadContacts();
    }
    for (const ContactEntry& entry : m_store.Entries()) {
        m_list->addTopLevelItem(new QTreeWidgetItem({Q(entry.name), Q(entry.email), Q(entry.id)}));
    }
    FillPickLists();
}

// Runs on each change of the search text as well as on the button. Once the list is filtered, a
// row number no longer matches an index in Entries.
void CRecipientDlg::OnFind()
{
    const std::string text =
        platform::QStringToGbk(static_cast<QLineEdit*>(platform::GetDlgItem(this, 245))->text());
    m_list->clear();
    for (size_t i : FilterContactsByName(m_store.Entries(), text)) {
        const ContactEntry& entry = m_store.Entries()[i];
        m_list->addTopLevelItem(new QTreeWidgetItem({Q(entry.name), Q(entry.email), Q(entry.id)}));
    }
}

// Takes name and id from the row's own cells, which stays right while the list is filtered. The
// check for an earlier pick goes by id and passes no flag.
void CRecipientDlg::OnPick(int flag)
{
    const int row = SelectedRow(m_list);
    if (row < 0) {
        return;
    }
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const std::string id = platform::QStringToGbk(item->text(2));
    if (m_picks.Holds(id)) {
        MailMessageBox(this, MailText(kTextRecipientPicked));
        return;
    }
    m_picks.Add(platform::QStringToGbk(item->text(0)), id, flag);
    FillPickLists();
}

void CRecipientDlg::OnUnpick(int flag)
{
    QListWidget* list = flag == RecipientPicks::kTo ? m_toList : m_ccList;
    QListWidgetItem* line = list->currentItem();
    if (!line) {
        return;
    }
    const std::string text = platform::QStringToGbk(line->text());
    // Recovers the id from the line FillPickLists built: in "Li <IID>0001" the '>' is at 7, so up
    // to 20 bytes from 8 on give "0001".
    const size_t mark = text.find('>');
    if (mark != std::string::npos) {
        m_picks.Remove(text.substr(mark + 1, 20), flag);
    }
    FillPickLists();
    // Comes after the refill, which leaves nothing selected; the next selection in that list turns
    // the button on again.
    ButtonOf(this, flag == RecipientPicks::kTo ? 217 : 218)->setEnabled(false);
}

void CRecipientDlg::FillPickLists()
{
    // Clearing a list can emit itemSelectionChanged, whose handlers enable the remove buttons.
    // Blocking both lists leaves that to a real selection.
    const QSignalBlocker blockTo(m_toList);
    const QSignalBlocker blockCc(m_ccList);
    m_toList->clear();
    m_ccList->clear();
    // ids, names and flags run in parallel: one index describes one pick.
    for (size_t i = 0; i < m_picks.ids.size(); ++i) {
        QListWidget* list = m_picks.flags[i] == RecipientPicks::kTo ? m_toList : m_ccList;
        list->addItem(Q(m_picks.names[i] + " <IID>" + m_picks.ids[i]));
    }
}

} // namespace mail
