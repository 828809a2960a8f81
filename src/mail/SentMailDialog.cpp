#include "mail/SentMailDialog.h"

#include "mail/MailDialogs.h"
#include "mail/OutlookExchange.h"
#include "mail/core/MailTexts.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace mail {

namespace {

QString Q(const std::string& gbk)
{
    return platform::GbkToQString(gbk);
}

} // namespace

CSentMailDlg::CSentMailDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_SENTMAIL));
    m_list = static_cast<QTreeWidget*>(platform::GetDlgItem(this, 211));
    m_query = static_cast<QLineEdit*>(platform::GetDlgItem(this, 245));
    m_column = static_cast<QComboBox*>(platform::GetDlgItem(this, 253));
    m_body = static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 202));
    for (const char* item : {"收件人", "主  题", "日  期"}) {
        m_column->addItem(QString::fromUtf8(item));
    }
    m_column->setCurrentIndex(0);

    QStringList titles;
    for (int id : {kTextColumnRecipient, kTextColumnSubject, kTextColumnDate, kTextColumnSize, kTextColumnId}) {
        titles << Q(MailText(id));
    }
    m_list->setHeaderLabels(titles);
    int column = 0;
    for (int width : {80, 200, 100, 100, 20}) {
        m_list->setColumnWidth(column++, width);
    }
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);

    auto button = [this](int id) { return static_cast<QPushButton*>(platform::GetDlgItem(this, id)); };
    connect(m_query, &QLineEdit::textChanged, this, &CSentMailDlg::OnFilter);
    connect(m_column, &QComboBox::currentIndexChanged, this, &CSentMailDlg::OnFilter);
    connect(m_list, &QTreeWidget::itemClicked, this, &CSentMailDlg::OnRowClicked);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CSentMailDlg::OnEdit);
    connect(button(250), &QPushButton::clicked, this, &CSentMailDlg::OnDelete);
    connect(button(249), &QPushButton::clicked, this, &CSentMailDlg::OnClear);
    connect(button(251), &QPushButton::clicked, this, &CSentMailDlg::OnEdit);
    connect(button(254), &QPushButton::clicked, this, [this] { ExportSentMailToOutlook(this, m_store); });

    m_store.LoadSentMail([this](const std::string& text) { Notify(text); });
    OnFilter();
}

void CSentMailDlg::Notify(const std::string& text)
{
    MailMessageBox(this, text);
}

void CSentMailDlg::OnFilter()
{
    const auto column = static_cast<SentMailColumn>(std::max(0, m_column->currentIndex()));
    m_list->clear();
    for (size_t i : FilterSentMail(m_store.Entries(), column, platform::QStringToGbk(m_query->text()))) {
        const SentMailEntry& e = m_store.Entries()[i];
        m_list->addTopLevelItem(new QTreeWidgetItem({Q(e.recipient), Q(e.subject), Q(e.date), Q(e.size), Q(e.id)}));
    }
}

std::string CSentMailDlg::RowId(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? platform::QStringToGbk(item->text(4)) : std::string();
}

void CSentMailDlg::OnRowClicked()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (item && m_store.ReadSentMail(RowId(m_list->indexOfTopLevelItem(item)), [this](const std::string& t) {
            Notify(t);
        })) {
        SetPlainText(m_body, m_store.Last().body);
    }
}

void CSentMailDlg::OnDelete()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !AskOkCancel(this, MailText(kTextAskDeleteMail))) {
        return;
    }
    const int row = m_list->indexOfTopLevelItem(item);
    if (m_store.RemoveSentMail(RowId(row), [this](const std::string& t) { Notify(t); })) {
        delete m_list->takeTopLevelItem(row);
    }
}

void CSentMailDlg::OnClear()
{
    if (!AskOkCancel(this, MailText(kTextAskClearMail))) {
        return;
    }
    for (int rows = m_list->topLevelItemCount(); rows > 0; --rows) {
        if (m_store.RemoveSentMail(RowId(0), [this](const std::string& t) { Notify(t); })) {
            delete m_list->takeTopLevelItem(0);
        }
    }
}

void CSentMailDlg::OnEdit()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (item && m_store.ReadSentMail(RowId(m_list->indexOfTopLevelItem(item)), [this](const std::string& t) {
            Notify(t);
        })) {
        accept();
    }
}

} // namespace mail
