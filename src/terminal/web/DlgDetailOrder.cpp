/*
 * Shows one order in two lists and a row of read-only edits. The constructor builds the window
 * from its template and prepares the lists; ShowOrder then replaces the contents and can be called
 * again for another order. The OK button, Escape and the close box all end in Notify, which posts
 * a message and leaves the window open, so its lifetime is in the hands of whoever receives that
 * message.
 */
#include "terminal/web/DlgDetailOrder.h"

#include "terminal/common/qt/Fonts.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kOkButton = 1;

void PrepareList(QTreeWidget* list, const std::vector<uint32_t>& headings, const QFont& font)
{
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFont(font);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    QStringList labels;
    for (uint32_t id : headings)
        labels << platform::GbkToQString(platform::LoadString(id));
    list->setHeaderLabels(labels);
    list->header()->setDefaultAlignment(Qt::AlignCenter);
    list->header()->setStretchLastSection(false);
}

// The item adds itself to the list, which then owns it. The strings are read through the pointers
// only during the call.
void AddRow(QTreeWidget* list, const std::vector<const std::string*>& values)
{
    auto* row = new QTreeWidgetItem(list);
    for (size_t i = 0; i < values.size(); ++i) {
        row->setText(static_cast<int>(i), platform::GbkToQString(*values[i]));
        row->setTextAlignment(static_cast<int>(i), Qt::AlignCenter);
    }
}

} // namespace

CDlgDetailOrder::CDlgDetailOrder(QWidget* parent) : QDialog(parent, Qt::Dialog), m_listFont(CreateArialFont(15, false))
{
    platform::BuildDialog(*this, kTemplateId);
    m_flights = qobject_cast<QTreeWidget*>(platform::GetDlgItem(this, kFlightList));
    m_passengers = qobject_cast<QTreeWidget*>(platform::GetDlgItem(this, kPassengerList));
    // Should the template yield no tree widget under this id, an own one takes its place, so later
    // code can use both pointers unchecked.
    if (!m_flights)
        m_flights = new QTreeWidget(this);
    if (!m_passengers)
        m_passengers = new QTreeWidget(this);
    PrepareList(m_flights, {286, 92, 287, 93, 288, 289, 290}, m_listFont);
    PrepareList(m_passengers, {291, 57, 292, 62, 293}, m_listFont);
    SetColumns();
    for (int id : kEdits)
        if (auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, id)))
            edit->setReadOnly(true);
    if (auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kOkButton)))
        connect(ok, &QPushButton::clicked, this, [this] { accept(); });
}

void CDlgDetailOrder::SetColumns()
{
    // Widths are shares of each list's width: ninths for the flights, eighths and quarters for
    // the passengers.
    const int flightWidth = m_flights->viewport()->width();
    // The factors add up to 9, so the columns fill the width: at 900 pixels, a factor of 1 gives
    // 100 and 1.5 gives 150.
    const double flightFactors[] = {1.2, 1, 1.5, 1, 1.5, 1.3, 1.5};
    for (int i = 0; i < 7; ++i)
        m_flights->setColumnWidth(i, static_cast<int>(flightWidth * flightFactors[i] / 9));
    const int passengerWidth = m_passengers->viewport()->width();
    // The first two shares together make a quarter, so all five add up to 1: a width of 800 gives
    // about 60, 140 and three times 200.
    const double passengerShares[] = {0.6 / 8, 1.4 / 8, 0.25, 0.25, 0.25};
    for (int i = 0; i < 5; ++i)
        m_passengers->setColumnWidth(i, static_cast<int>(passengerWidth * passengerShares[i]));
}

void CDlgDetailOrder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The constructor measured the lists before the window was shown, so the widths are worked out
    // again here. Doing it only the first time keeps widths the user has dragged since.
    if (!m_columnsSet) {
        m_columnsSet = true;
        SetColumns();
    }
}

void CDlgDetailOrder::ShowOrder(const OrderRecord& order)
{
    const auto& t = order.text;
    // Follows the order of kEdits, not of the record: office takes text 6 and state text 5. The
    // remark is set to an empty text.
    m_texts = {t[0], t[1], t[4], t[6], t[5], t[7], std::string()};
    m_segments = order.segments;
    m_passengerRecords = order.passengers;
    m_flights->clear();
    for (const SegmentRecord& segment : m_segments) {
        const auto& s = segment.text;
        // Text 0 of a segment is not shown; the seven columns start at text 1.
        AddRow(m_flights, {&s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]});
    }
    m_passengers->clear();
    for (const PassengerRecord& passenger : m_passengerRecords) {
        const auto& p = passenger.text;
        AddRow(m_passengers, {&p[0], &p[1], &p[2], &p[3], &p[4]});
    }
    for (size_t i = 0; i < kEdits.size(); ++i)
        if (auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kEdits[i])))
            edit->setText(platform::GbkToQString(m_texts[i]));
}

// Reads the edits themselves, not m_texts; an edit that is not found gives an empty string.
std::array<std::string, 7> CDlgDetailOrder::Texts() const
{
    std::array<std::string, 7> shown;
    for (size_t i = 0; i < kEdits.size(); ++i)
        if (auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(this, kEdits[i])))
            shown[i] = platform::QStringToGbk(edit->text());
    return shown;
}

// Posted, not sent, so the receiver acts only after the button or key handler has returned and
// does not destroy the dialog in the middle of it.
void CDlgDetailOrder::Notify() { platform::PostMessage(m_notify, kMsgDetailClosed, 0, 0); }

// QDialog::accept is left out on purpose, as it would hide the dialog before the page has reacted;
// the same holds for reject.
void CDlgDetailOrder::accept() { Notify(); }

void CDlgDetailOrder::reject() { Notify(); }

void CDlgDetailOrder::closeEvent(QCloseEvent* event)
{
    // The page destroys the dialog when it hears of the close.
    event->ignore();
    Notify();
}
