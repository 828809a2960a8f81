#include "BatchDialogs.h"
#include "CombrelMessages.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/TextHelpers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <cstdio>

namespace {

// Colour value 14186556 (0x00BBGGRR) of the running position and the void column.
const QColor kBlue(0x3C, 0x76, 0xD8);
constexpr int kLastCheck = Qt::UserRole + 1;
constexpr int kMostPauseEvery = 10;
// 已经作废: the receipt was voided before.
constexpr const char* kAlreadyVoided = "\xD2\xD1\xBE\xAD\xD7\xF7\xB7\xCF";

QString Gbk(const std::string& text) { return platform::GbkToQString(text); }

std::string Trimmed(const QTreeWidgetItem* item, int column)
{
    return item ? platform::QStringToGbk(item->text(column).trimmed()) : std::string();
}

// The list as both dialogs have it: full-row selection, grid lines, tips, 15-pixel Arial,
// centred columns of these captions and tenths of the list's width.
void SetUpList(QTreeWidget* list, const std::vector<std::pair<uint32_t, int>>& columns)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    list->setFont(font);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    list->setColumnCount(static_cast<int>(columns.size()));
    QTreeWidgetItem* header = list->headerItem();
    const int width = std::max(list->width(), 100);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        header->setText(c, Gbk(platform::LoadString(columns[i].first)));
        header->setTextAlignment(c, Qt::AlignCenter);
        list->setColumnWidth(c, width * columns[i].second / 20);
    }
    list->header()->setSectionsClickable(true);
}

QTreeWidgetItem* NewRow(QTreeWidget* list, const std::vector<std::string>& texts)
{
    auto* item = new QTreeWidgetItem(list);
    for (size_t i = 0; i < texts.size(); ++i) {
        item->setText(static_cast<int>(i), Gbk(texts[i]));
        item->setTextAlignment(static_cast<int>(i), Qt::AlignCenter);
        item->setToolTip(static_cast<int>(i), Gbk(texts[i]));
    }
    return item;
}

// The first row showing the ticket number (in either form) and `compared` in `column`.
QTreeWidgetItem* FindReplyRow(QTreeWidget* list, const std::string& ticketNo, int column, const std::string& compared)
{
    const std::string other = OtherTicketForm(ticketNo);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        const std::string shown = Trimmed(item, 1);
        if ((shown == ticketNo || (!other.empty() && shown == other)) && Trimmed(item, column) == compared) {
            return item;
        }
    }
    return nullptr;
}

void CentreOnScreen(QWidget* dialog)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
}

bool IsEnterOrEscape(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

QLabel* Label(const QDialog& dialog, int id) { return qobject_cast<QLabel*>(platform::GetDlgItem(&dialog, id)); }

} // namespace

// --- CDlgTicketPrint ---

CDlgTicketPrint::CDlgTicketPrint(BatchActions actions, QWidget* owner)
    : QDialog(owner, Qt::Window), m_actions(std::move(actions))
{
    platform::BuildDialog(*this, kTemplate);
    setModal(false);
    m_list = qobject_cast<QTreeWidget*>(platform::GetDlgItem(this, kList));
    m_note = Label(*this, kNote);
    m_position = Label(*this, kPosition);
    m_total = Label(*this, kTotal);
    m_pause = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kPause));
    if (!m_list || !m_note || !m_position || !m_total || !m_pause) {
        // A language module without the template: the commands cannot work.
        return;
    }
    SetUpList(m_list, {{171, 2}, {172, 4}, {173, 2}, {175, 3}, {174, 5}, {176, 4}});
    QPalette red = m_note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_note->setPalette(red);
    connect(m_list, &QTreeWidget::itemChanged, this, &CDlgTicketPrint::OnItemChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CDlgTicketPrint::OnHeaderClick);
    connect(m_pause, &QLineEdit::textEdited, this, &CDlgTicketPrint::OnPauseChange);
    const std::pair<int, void (CDlgTicketPrint::*)()> buttons[] = {
        {kPrintAll, &CDlgTicketPrint::OnPrintAll}, {kVoidChecked, &CDlgTicketPrint::OnVoidChecked},
        {kDeleteChecked, &CDlgTicketPrint::OnDeleteChecked}, {kReturn, &CDlgTicketPrint::OnReturnResults}};
    for (const auto& [id, command] : buttons) {
        if (auto* button = qobject_cast<QPushButton*>(platform::GetDlgItem(this, id))) {
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, command);
        }
    }
    Reset();
    UpdateHeader();
    CentreOnScreen(this);
}

CDlgTicketPrint::~CDlgTicketPrint() = default;

void CDlgTicketPrint::Reset()
{
    if (!m_list) {
        return;
    }
    m_list->clear();
    m_next = 0;
    m_pauseEvery = 0;
    m_records = 0;
    m_doneCount = 0;
    m_filled = false;
    m_position->setText(QStringLiteral("0"));
    m_total->setText(QStringLiteral("0"));
    m_pause->setText(QStringLiteral("0"));
    UpdateHeader();
}

void CDlgTicketPrint::ShowForRun(bool on)
{
    if (!on) {
        hide();
        Reset();
        return;
    }
    show();
    raise();
    if (m_note) {
        m_note->show();
    }
    EnableCommands(false);
}

void CDlgTicketPrint::SetTotal(int total)
{
    m_records = total;
    if (m_total) {
        m_total->setText(QString::number(total));
    }
}

void CDlgTicketPrint::AddResultRow(const TicketJob& record)
{
    if (!m_list) {
        return;
    }
    const int number = m_list->topLevelItemCount() + 1;
    QTreeWidgetItem* item =
        NewRow(m_list, {std::to_string(number), record.ticketNo, record.pnr, record.fare,
                        record.printed ? record.receiptNo : record.result, ""});
    const QSignalBlocker quiet(m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kLastCheck, false);
}

void CDlgTicketPrint::MarkFilled(bool enable)
{
    EnableCommands(enable);
    if (m_note) {
        m_note->hide();
    }
    m_filled = enable;
}

void CDlgTicketPrint::OnVoidReply(const std::string& ticketNo, const std::string& receiptNo, const std::string& status)
{
    if (!m_list) {
        return;
    }
    if (QTreeWidgetItem* item = FindReplyRow(m_list, ticketNo, kReceiptColumn, receiptNo)) {
        item->setText(kStatusColumn, Gbk(status.empty() ? std::string(combrel::kVoidStatusText) : status));
    }
}

std::string CDlgTicketPrint::Text(int row, int column) const
{
    const QTreeWidgetItem* item = m_list ? m_list->topLevelItem(row) : nullptr;
    return item ? platform::QStringToGbk(item->text(column)) : std::string();
}

void CDlgTicketPrint::SetText(int row, int column, const std::string& gbk)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setText(column, Gbk(gbk));
    }
}

bool CDlgTicketPrint::IsChecked(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

int CDlgTicketPrint::CheckedCount() const
{
    int count = 0;
    for (int i = 0; m_list && i < m_list->topLevelItemCount(); ++i) {
        count += IsChecked(i) ? 1 : 0;
    }
    return count;
}

void CDlgTicketPrint::OnItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0) {
        return;
    }
    const bool checked = item->checkState(0) == Qt::Checked;
    if (item->data(0, kLastCheck).toBool() == checked) {
        return;  // another change of the first column
    }
    {
        const QSignalBlocker quiet(m_list);
        item->setData(0, kLastCheck, checked);
    }
    const int count = CheckedCount();
    if (checked && count > m_next && count <= kMostPauseEvery) {
        m_pauseEvery = count;
    } else if (!checked && count < m_pauseEvery) {
        m_pauseEvery = count;
    }
    m_pause->setText(QString::number(m_pauseEvery));
    UpdateHeader();
}

void CDlgTicketPrint::OnHeaderClick(int column)
{
    if (!m_filled || column != 0) {
        return;
    }
    const bool tick = CheckedCount() != m_list->topLevelItemCount();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        m_list->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    }
    UpdateHeader();
}

void CDlgTicketPrint::UpdateHeader()
{
    const bool all = m_list->topLevelItemCount() > 0 && CheckedCount() == m_list->topLevelItemCount();
    m_list->headerItem()->setIcon(0, QIcon(platform::LoadPixmap(all ? kTickedPicture : kUntickedPicture)));
    m_list->headerItem()->setData(0, Qt::UserRole, all);
}

void CDlgTicketPrint::OnPauseChange()
{
    bool ok = false;
    const int value = m_pause->text().trimmed().toInt(&ok);
    if (ok && value >= 1 && value <= kMostPauseEvery) {
        m_pauseEvery = value;
    } else {
        m_pause->setText(QString::number(m_pauseEvery));
    }
}

void CDlgTicketPrint::EnableCommands(bool enable)
{
    for (int id : {kPrintAll, kVoidChecked, kDeleteChecked, kReturn}) {
        if (QWidget* button = platform::GetDlgItem(this, id)) {
            button->setEnabled(enable);
        }
    }
    if (m_pause) {
        m_pause->setReadOnly(!enable);
    }
}

void CDlgTicketPrint::OnPrintAll()
{
    if (m_running || !m_list) {
        return;
    }
    m_timers.Kill(kPrintTimer);
    m_timers.Set(kPrintTimer, kPrintInterval);
    m_doneCount = 0;
    m_next = 0;
    EnableCommands(false);
    SetRunning(true);
    m_position->setText(QStringLiteral("0"));
}

void CDlgTicketPrint::OnVoidChecked()
{
    if (m_running || !m_list) {
        return;
    }
    m_timers.Kill(kVoidTimer);
    m_timers.Set(kVoidTimer, kPrintInterval / 4);
    m_next = 0;
    EnableCommands(false);
    SetRunning(true);
}

void CDlgTicketPrint::SetRunning(bool running)
{
    m_running = running;
    // While a run goes the position is drawn in blue on the button face.
    QPalette palette = m_position->palette();
    palette.setColor(QPalette::WindowText, running ? kBlue : QGuiApplication::palette().color(QPalette::WindowText));
    palette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
    m_position->setPalette(palette);
}

void CDlgTicketPrint::OnTimer(int id)
{
    if (!m_running) {
        return;
    }
    if (id == kPrintTimer) {
        PrintNext();
    } else if (id == kVoidTimer) {
        VoidNext();
    }
}

void CDlgTicketPrint::PrintNext()
{
    const int rows = m_list->topLevelItemCount();
    const int checked = CheckedCount();
    for (;;) {
        while (m_next < rows && !IsChecked(m_next)) {
            ++m_next;
        }
        if (m_next >= rows || m_doneCount >= checked) {
            EndRun(kPrintTimer);
            return;
        }
        const int row = m_next++;
        ++m_doneCount;
        m_position->setText(QString::number(m_next));
        const bool allHandled = m_doneCount >= checked;
        const std::string ticketNo = Text(row, kTicketColumn);
        if (Text(row, kStatusColumn) == combrel::kPrintStatusText) {
            m_skipped += (ticketNo.empty() ? Text(row, kPnrColumn) : ticketNo) + ",";
        } else if (m_actions.print && m_actions.print(ticketNo, Text(row, kPnrColumn))) {
            SetText(row, kStatusColumn, combrel::kPrintStatusText);
            if (!AskToContinue()) {
                EndRun(kPrintTimer);
            }
            return;  // the next row on the next tick
        }
        if (allHandled || !AskToContinue()) {
            EndRun(kPrintTimer);
            return;
        }
    }
}

bool CDlgTicketPrint::AskToContinue()
{
    // An interval of 0 never asks.
    if (m_pauseEvery <= 0 || m_doneCount % m_pauseEvery != 0 || m_doneCount >= CheckedCount()) {
        return true;
    }
    m_timers.Kill(kPrintTimer);
    char text[128];
    std::snprintf(text, sizeof text, platform::Utf8ToGbk("当前已打印完%d张行程单，继续吗？").c_str(), m_doneCount);
    if (combrel::ShowTextMessage(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK) {
        return false;
    }
    m_timers.Set(kPrintTimer, kPrintInterval);
    return true;
}

void CDlgTicketPrint::VoidNext()
{
    const int rows = m_list->topLevelItemCount();
    for (;;) {
        while (m_next < rows && (!IsChecked(m_next) || Text(m_next, kTicketColumn).empty())) {
            ++m_next;
        }
        if (m_next >= rows) {
            EndRun(kVoidTimer);
            return;
        }
        const int row = m_next++;
        const std::string ticketNo = Text(row, kTicketColumn);
        const std::string receiptNo = Text(row, kReceiptColumn);
        if (IsAllDigits(receiptNo)) {
            if (m_actions.voidReceipt) {
                m_actions.voidReceipt(ticketNo, receiptNo);
            }
            return;
        }
        m_skipped += ticketNo + ",";
    }
}

void CDlgTicketPrint::EndRun(int id)
{
    m_timers.Kill(id);
    EnableCommands(true);
    SetRunning(false);
    m_list->setFocus();
    if (!m_skipped.empty()) {
        const char* format = id == kPrintTimer ? "These tickets %s were already been successfull printed!"
                                               : "There is something wrong with tickets %s those who can't be invalidated!";
        std::string text(format);
        text.replace(text.find("%s"), 2, m_skipped);
        m_skipped.clear();
        combrel::ShowTextMessage(text, platform::MB_OK | platform::MB_ICONWARNING);
    }
}

void CDlgTicketPrint::OnDeleteChecked()
{
    if (m_running || !m_list) {
        return;
    }
    EnableCommands(false);
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (IsChecked(i)) {
            delete m_list->takeTopLevelItem(i);
            const int count = CheckedCount();
            if (count < m_pauseEvery && count <= kMostPauseEvery) {
                m_pauseEvery = count;
            }
        }
    }
    {
        const QSignalBlocker quiet(m_list);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            m_list->topLevelItem(i)->setText(kNumberColumn, QString::number(i + 1));
        }
    }
    m_pause->setText(QString::number(m_pauseEvery));
    UpdateHeader();
    EnableCommands(true);
}

void CDlgTicketPrint::OnReturnResults()
{
    EnableCommands(false);
    if (m_actions.returnResults) {
        m_actions.returnResults();
    }
    EnableCommands(true);
}

void CDlgTicketPrint::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgTicketPrint::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    Reset();
}

// --- CDlgVoucherInvalid ---

CDlgVoucherInvalid::CDlgVoucherInvalid(BatchActions actions)
    : QDialog(nullptr, Qt::Window), m_actions(std::move(actions))
{
    platform::BuildDialog(*this, kTemplate);
    setModal(false);
    m_list = qobject_cast<QTreeWidget*>(platform::GetDlgItem(this, kList));
    m_note = Label(*this, kNote);
    m_clicked = Label(*this, kClicked);
    m_listed = Label(*this, kListed);
    m_total = Label(*this, kTotal);
    if (!m_list || !m_note || !m_clicked || !m_listed || !m_total) {
        return;
    }
    SetUpList(m_list, {{171, 2}, {172, 4}, {174, 4}, {177, 8}, {0x0, 2}});
    m_list->headerItem()->setText(kVoidColumn, Gbk("\xD7\xF7\xB7\xCF"));  // 作废
    QPalette red = m_note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_note->setPalette(red);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        OnListClick(m_list->indexOfTopLevelItem(item), column);
    });
    Reset();
    CentreOnScreen(this);
}

CDlgVoucherInvalid::~CDlgVoucherInvalid() = default;

void CDlgVoucherInvalid::Reset()
{
    if (!m_list) {
        return;
    }
    m_list->clear();
    m_clicked->setText(QStringLiteral("0"));
    m_total->setText(QStringLiteral("0"));
    Count();
}

void CDlgVoucherInvalid::Count() { m_listed->setText(QString::number(m_list->topLevelItemCount())); }

void CDlgVoucherInvalid::ShowForRun()
{
    show();
    raise();
    if (m_note) {
        m_note->show();
    }
}

void CDlgVoucherInvalid::SetTotal(int total)
{
    if (m_total) {
        m_total->setText(QString::number(total));
    }
}

void CDlgVoucherInvalid::AddResultRow(const TicketJob& record)
{
    if (!m_list) {
        return;
    }
    const bool obsolete = record.printed || record.result.find(kAlreadyVoided) != std::string::npos;
    QTreeWidgetItem* item =
        NewRow(m_list, {std::to_string(m_list->topLevelItemCount() + 1), record.ticketNo, record.receiptNo,
                        record.result, obsolete ? combrel::kObsoleteMarker : kInvalidate});
    item->setForeground(kVoidColumn, kBlue);
    Count();
}

void CDlgVoucherInvalid::EnableClicks(bool enable)
{
    m_enabled = enable;
    if (m_note) {
        m_note->hide();
    }
}

void CDlgVoucherInvalid::OnVoidReply(const std::string& ticketNo, const std::string& receiptNo,
                                     const std::string& status)
{
    if (!m_list) {
        return;
    }
    QTreeWidgetItem* item = FindReplyRow(m_list, ticketNo, kReceiptColumn, receiptNo);
    if (!item) {
        return;
    }
    item->setText(kResultColumn, Gbk(status));
    item->setToolTip(kResultColumn, Gbk(status));
    // A refusal leaves the receipt to void, unless the host says it was voided before.
    if (status == "Succeed" || status.find(kAlreadyVoided) != std::string::npos) {
        item->setText(kVoidColumn, QString::fromLatin1(combrel::kObsoleteMarker));
    }
}

void CDlgVoucherInvalid::OnListClick(int row, int column)
{
    if (!m_enabled || !m_list || row < 0 || row >= m_list->topLevelItemCount()) {
        return;
    }
    m_clicked->setText(QString::number(row + 1));
    if (column != kVoidColumn) {
        return;
    }
    if (Text(row, kVoidColumn) != combrel::kObsoleteMarker) {
        if (m_actions.voidReceipt) {
            m_actions.voidReceipt(Text(row, kTicketColumn), Text(row, kReceiptColumn));
        }
    } else {
        combrel::ShowTextMessage("This ticket was already obsolete!", platform::MB_OK | platform::MB_ICONWARNING);
    }
}

std::string CDlgVoucherInvalid::Text(int row, int column) const
{
    const QTreeWidgetItem* item = m_list ? m_list->topLevelItem(row) : nullptr;
    return item ? platform::QStringToGbk(item->text(column)) : std::string();
}

void CDlgVoucherInvalid::keyPressEvent(QKeyEvent* event)
{
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgVoucherInvalid::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    Reset();
}
