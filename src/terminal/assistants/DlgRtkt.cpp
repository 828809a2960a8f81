/*
 * Shows a host reply in a pane beside a list of ticket numbers and asks the main window for the
 * record of a double-clicked one. Callers store the reply, the numbers and the requested ticket
 * first; ShowReply then copies them into the controls. The controls are looked up by id at each
 * use, and most steps skip one that is not there. Text is held as GBK and converted at the
 * widgets.
 */
#include "terminal/assistants/DlgRtkt.h"

#include "settings/SetupStore.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTextEdit>

#include <cstring>

namespace {

// Counted in bytes of the GBK name, before it is converted to a QString.
constexpr size_t kMaxFaceName = 31;

// The pane's face: string 719 of the language library, else the session screen's face.
QString ReplyFace()
{
    bool found = false;
    std::string face = platform::LoadString(CDlgRtkt::kMsgFaceName, &found);
    if (!found || face.empty()) {
        FONT_COLOR record{};
        PeekFont_Color(0, &record);
        // The face name is a fixed array that may fill up without a terminating NUL, so the length
        // is bounded by the array's size.
        face.assign(record.Font.lfFaceName, strnlen(record.Font.lfFaceName, sizeof record.Font.lfFaceName));
    }
    return platform::GbkToQString(face.substr(0, kMaxFaceName));
}

} // namespace

CDlgRtkt::CDlgRtkt() = default;

bool CDlgRtkt::Create(QWidget* parent)
{
    // The window flag is passed again because setParent without flags would turn the dialog into a
    // plain child widget.
    setParent(parent, Qt::Dialog);
    if (!platform::BuildDialog(*this, kTemplateId))
        return false;
    // The dialog is resizable.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QListWidget* list = TicketList())
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnTicketDoubleClick(); });
    // Runs after BuildDialog, since it styles and places the controls made from the template.
    OnInitDialog();
    return true;
}

void CDlgRtkt::OnInitDialog()
{
    if (QTextEdit* pane = ReplyPane()) {
        pane->setReadOnly(true);
        pane->setAcceptRichText(false);
        QFont font(ReplyFace());
        font.setPointSize(10);
        pane->setFont(font);
        QPalette colours = pane->palette();
        colours.setColor(QPalette::Base, Qt::black);
        colours.setColor(QPalette::Text, QColor(0, 255, 0));
        pane->setPalette(colours);
        pane->setTextColor(QColor(0, 255, 0));
    }
    if (auto* hint = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_HINT))) {
        QPalette red = hint->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        hint->setPalette(red);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // Lays the controls out once by hand, so the first show does not depend on a resize event.
    LayoutControls();
    hide();
}

QListWidget* CDlgRtkt::TicketList() const { return qobject_cast<QListWidget*>(platform::GetDlgItem(this, IDC_TICKETS)); }

QTextEdit* CDlgRtkt::ReplyPane() const { return qobject_cast<QTextEdit*>(platform::GetDlgItem(this, IDC_REPLY)); }

void CDlgRtkt::FillTicketList()
{
    QListWidget* list = TicketList();
    if (!list)
        return;
    list->clear();
    for (const std::string& ticket : m_ticketNumbers)
        list->addItem(platform::GbkToQString(ticket));
}

void CDlgRtkt::SelectRequestedTicket()
{
    QListWidget* list = TicketList();
    if (!list)
        return;
    // The match is on the exact text. A ticket that is not in the list leaves nothing selected,
    // and of duplicates the first row is taken.
    const QString wanted = platform::GbkToQString(m_requestedTicket);
    list->setCurrentRow(-1);
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == wanted) {
            list->setCurrentRow(row);
            return;
        }
    }
}

void CDlgRtkt::ShowReply()
{
    // The refill drops the old rows and their selection, so it has to come before
    // SelectRequestedTicket, which searches the new rows.
    FillTicketList();
    if (QTextEdit* pane = ReplyPane())
        pane->setPlainText(platform::GbkToQString(m_replyText));
    show();
    SelectRequestedTicket();
}

void CDlgRtkt::OnTicketDoubleClick()
{
    QListWidget* list = TicketList();
    QListWidgetItem* item = list ? list->currentItem() : nullptr;
    // The current item can exist without being selected, as after clearSelection; only a selected
    // one is asked for.
    if (!item || !item->isSelected())
        return;
    const std::string ticket = platform::QStringToGbk(item->text());
    // One byte more than the text, for the NUL. The block goes along as the message's lParam and
    // is not freed here.
    auto* block = static_cast<char*>(platform::AllocMessageBlock(ticket.size() + 1));
    std::memcpy(block, ticket.c_str(), ticket.size() + 1);
    platform::SendMessage(m_mainWindow, WM_RTKT_QUERY_TICKET, 0, reinterpret_cast<platform::LParam>(block));
    m_requestedTicket = ticket;
    list->setCurrentItem(item);
}

void CDlgRtkt::LayoutControls()
{
    const QRect client = rect();
    const double w = client.width(), h = client.height();
    // With a client area of 1000 by 500, the list takes x 0 to 199 and y 0 to 449, the pane starts
    // at x 220 and the hint at y 470. QRect built from two points includes both corners, hence the
    // "- 1" on the right and bottom edges.
    const int listRight = client.left() + static_cast<int>(0.2 * w);
    const int listBottom = client.top() + static_cast<int>(0.9 * h);
    if (QWidget* list = platform::GetDlgItem(this, IDC_TICKETS))
        list->setGeometry(QRect(QPoint(client.left(), client.top()), QPoint(listRight - 1, listBottom - 1)));
    if (QWidget* pane = platform::GetDlgItem(this, IDC_REPLY))
        pane->setGeometry(QRect(QPoint(listRight + static_cast<int>(0.02 * w), client.top()),
                                QPoint(client.right(), listBottom - 1)));
    if (QWidget* hint = platform::GetDlgItem(this, IDC_HINT))
        hint->setGeometry(QRect(QPoint(client.left(), listBottom + static_cast<int>(0.04 * h)),
                                QPoint(client.right(), client.bottom())));
}

void CDlgRtkt::closeEvent(QCloseEvent* event)
{
    // The dialog lives as long as the main window: closing only hides it.
    event->ignore();
    platform::PostMessage(m_notifyWindow, WM_RTKT_CLOSED, 0, 0);
    // Numbers pile up through AddTicketNumber, so they are dropped here for the next reply. The
    // list widget itself keeps its rows until FillTicketList runs; the reply text and requested
    // ticket stay.
    m_ticketNumbers.clear();
    hide();
}

void CDlgRtkt::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A resize can arrive before the template's controls exist, which is why LayoutControls tests
    // each one.
    LayoutControls();
}
