/*
 * Builds the page's controls in code on one scrolling content widget and runs paged order queries
 * against a model. A query leaves through StartQuery and its answer comes back as a message:
 * OnMessage hands it to OnOrderReply, which passes a page's own answer to FillList and any other
 * answer to the reminder popup. m_currentPage ties the steps together, since it goes out with the
 * query and later gives the rows their serials and the clicks their model index. The controls
 * exist only after Create, so the paging methods need it to have run. Status changes are stored in
 * m_status and reach the screen when ShowStatus is called.
 */
#include "terminal/web/DlgOrderQuery.h"

#include "terminal/web/DlgDetailOrder.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/OrderQueryData.h"
#include "terminal/web/WebHost.h"

#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/qt/Fonts.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Shared by the labels, the counters and the two clickable columns, so they look alike.
const QColor kLinkText(60, 120, 216);
constexpr const char* kCaption = "Kavlo3";
// These two zero-based columns are both drawn in the link colour by AddRow and answered with the
// detail dialog by OnOrderListClick, so the two uses have to stay in step.
constexpr int kPnrColumn = 1;
constexpr int kTripColumn = 3;

// Column headings and their shares of the list's width (in 28ths).
constexpr uint32_t kHeadings[kOrderListColumns] = {295, 296, 302, 297, 298, 299, 300, 301, 303, 304, 305, 306, 307};
// The thirteen factors add up to 28, the divisor in LayOut. Changing one factor means changing
// another or the divisor, or the columns no longer fill the list.
constexpr double kColumnFactors[kOrderListColumns] = {1, 2.5, 3, 2.5, 2, 2, 2, 3, 2, 2, 2, 2, 2};

// String resources hold GBK bytes, so widget texts go through this conversion, while Warn gives
// the loaded bytes straight to the message box.
QString Text(uint32_t id) { return platform::GbkToQString(platform::LoadString(id)); }

bool English() { return GetInterfaceLanguage() == kLanguageEnglish; }

DayDate DayOf(const QDate& date) { return {date.year(), date.month(), date.day()}; }

void Warn(QWidget* owner, uint32_t text)
{
    platform::ShowMessageBox(owner, platform::LoadString(text), kCaption, platform::MB_OK | platform::MB_ICONWARNING);
}

// A colour button: white text on blue in every state.
QPushButton* ColourButton(QWidget* parent, int id, uint32_t text, const QFont& font)
{
    auto* button = new QPushButton(Text(text), parent);
    platform::SetDlgCtrlID(button, id);
    button->setFont(font);
    // A push button in a dialog is otherwise auto-default, and Enter could then press it.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(96,167,249); color: white; border: none; }"
                                         "QPushButton:disabled { color: white; }"));
    return button;
}

QLabel* PageText(QWidget* parent, int id, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    platform::SetDlgCtrlID(label, id);
    label->setFont(font);
    // Plain text keeps a label from reading its string as markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLinkText);
    label->setPalette(palette);
    return label;
}

QDate SetBackToNow(QDateEdit* picker, const QDate& today)
{
    // Without the blocker setDate would emit dateChanged and run the date handler again from
    // inside itself.
    const QSignalBlocker quiet(picker);
    picker->setDate(today);
    return today;
}

} // namespace

// Only the message target is set up here; the widgets wait for Create. The registered handler
// captures this, which binds its life to the page's.
CDlgOrderQuery::CDlgOrderQuery()
    : m_dispatcher(std::make_unique<platform::QtDispatcher>(this)), m_model(std::make_unique<COrderQueryData>()),
      m_today([] { return QDate::currentDate(); }), m_bigFont(CreateArialFont(17, false)),
      m_font(CreateArialFont(15, false))
{
    m_target = platform::RegisterTarget(
        "CDlgOrderQuery",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

CDlgOrderQuery::~CDlgOrderQuery()
{
    // The target goes first, so that the handler is withdrawn while the members it works on still
    // exist.
    platform::UnregisterTarget(m_target);
    DestroyDetailDlg();
}

bool CDlgOrderQuery::Create(QWidget* parent)
{
    // A QDialog is a top-level window by default; the Widget flag makes it an ordinary child of
    // the parent.
    setParent(parent, Qt::Widget);
    const bool built = platform::BuildDialog(*this, kTemplateId);
    // Lifts size limits the template may have set, so that the page can follow its parent's size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_model->SetOwnerWindow(m_target);
    MakeControls();
    // The proportions are fixed here from the parent's width, or the page's own when the parent is
    // null or has no width yet. A later resize only runs PlaceContent and does not lay the
    // controls out again.
    LayOut(parent && parent->width() > 0 ? parent->width() : width());
    // A failed template does not stop the setup: the controls are made all the same, and only the
    // result tells the caller.
    return built;
}

QDate CDlgOrderQuery::Today() const { return m_today(); }

void CDlgOrderQuery::MakeControls()
{
    // Everything lies on one content widget that the page's own scroll bars move.
    m_content = new QWidget(this);
    // The template's list is used when it has one; otherwise a new one takes its place. Either way
    // it moves onto the content widget, so that it scrolls with the rest.
    m_list = qobject_cast<QTreeWidget*>(platform::GetDlgItem(this, kOrderList));
    if (!m_list)
        m_list = new QTreeWidget(this);
    m_list->setParent(m_content);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setFont(m_font);
    QStringList headings;
    for (uint32_t id : kHeadings)
        headings << Text(id);
    m_list->setHeaderLabels(headings);
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->header()->setStretchLastSection(false);
    // An item view gets its mouse events on the viewport, so the filter has to sit there and not
    // on the list itself.
    m_list->viewport()->installEventFilter(this);

    PageText(m_content, 544, Text(425), m_bigFont);
    PageText(m_content, 545, Text(426), m_bigFont);
    const QDate today = Today();
    // The stored dates start equal to the pickers' initial value, because the change signals are
    // connected later and do not report it.
    m_startDate = m_endDate = today;
    for (QDateEdit** picker : {&m_startPicker, &m_endPicker}) {
        *picker = new QDateEdit(today, m_content);
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        (*picker)->setFont(m_font);
    }
    platform::SetDlgCtrlID(m_startPicker, kStartPicker);
    platform::SetDlgCtrlID(m_endPicker, kEndPicker);
    connect(m_startPicker, &QDateEdit::dateChanged, this, [this] { OnStartDateChange(); });
    connect(m_endPicker, &QDateEdit::dateChanged, this, [this] { OnEndDateChange(); });

    m_view = ColourButton(m_content, kViewButton, 194, m_bigFont);
    m_prev = ColourButton(m_content, kPrevButton, 271, m_font);
    m_next = ColourButton(m_content, kNextButton, 272, m_font);
    connect(m_view, &QPushButton::clicked, this, [this] { OnViewOrders(); });
    connect(m_prev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNextPage(); });

    m_within = new QRadioButton(Text(427), m_content);
    m_over = new QRadioButton(Text(428), m_content);
    platform::SetDlgCtrlID(m_within, kWithinThreeMonths);
    platform::SetDlgCtrlID(m_over, kOverThreeMonths);
    for (QRadioButton* radio : {m_within, m_over})
        radio->setFont(m_font);
    // Matches the initial false of m_outward. The clicked signal does not fire for setChecked, so
    // the two have to agree from the start.
    m_within->setChecked(true);
    connect(m_within, &QRadioButton::clicked, this, [this] { m_outward = false; });
    connect(m_over, &QRadioButton::clicked, this, [this] { m_outward = true; });

    m_chooser = new QComboBox(m_content);
    platform::SetDlgCtrlID(m_chooser, kPageChooser);
    m_chooser->setEditable(true);
    // A typed page number must not become a new entry, since an entry's index stands for its page.
    m_chooser->setInsertPolicy(QComboBox::NoInsert);
    m_chooser->setFont(m_font);
    // Lets through digits only, but also an empty text and numbers of any size; GotoTypedPage
    // checks the range.
    m_chooser->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_chooser));
    m_chooser->lineEdit()->installEventFilter(this);
    // The activated signal comes from a user's choice only, so FillList can refill the chooser and
    // set its index without starting another query.
    connect(m_chooser, &QComboBox::activated, this, [this](int index) { OnPageSelected(index); });

    // Same order as the values array in ShowCounters, which fills these fields by position.
    const int counterIds[4] = {kTotalPages, kCurrentPage, kSelectedRecord, kTotalRecords};
    for (int i = 0; i < 4; ++i) {
        m_counters[i] = new QLineEdit(m_content);
        platform::SetDlgCtrlID(m_counters[i], counterIds[i]);
        m_counters[i]->setReadOnly(true);
        m_counters[i]->setFont(m_font);
        QPalette palette = m_counters[i]->palette();
        palette.setColor(QPalette::Text, kLinkText);
        m_counters[i]->setPalette(palette);
    }
    // In English, string 433 moves from the end of the paging row to its front and the last label
    // stays empty.
    PageText(m_content, 546, Text(English() ? 433 : 284), m_font);
    PageText(m_content, 547, Text(429), m_font);
    PageText(m_content, 548, Text(430), m_font);
    PageText(m_content, 549, Text(431), m_font);
    PageText(m_content, 550, Text(432), m_font);
    PageText(m_content, 551, English() ? QString() : Text(433), m_font);
    // The order follows the Status values: entry 0 belongs to status 1, entry 1 to status 2 and
    // entry 2 to status 3, as ShowStatus expects.
    const int statusIds[3] = {kStatusQuerying, kStatusNoPrevious, kStatusNoNext};
    for (int i = 0; i < 3; ++i) {
        m_statusTexts[i] = PageText(m_content, statusIds[i], Text(434 + static_cast<uint32_t>(i)), m_font);
        m_statusTexts[i]->hide();
    }

    m_vertical = new QScrollBar(Qt::Vertical, this);
    m_horizontal = new QScrollBar(Qt::Horizontal, this);
    // The actionTriggered signal comes before the bar takes its new value, which lets ScrollPage
    // work out the position itself and write it back.
    connect(m_vertical, &QScrollBar::actionTriggered, this, [this](int action) { ScrollPage(Qt::Vertical, action); });
    connect(m_horizontal, &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollPage(Qt::Horizontal, action); });
    ShowCounters();
}

// Places everything in proportion to the given width, with fixed heights and rows. At a width of
// 1200 the unit u is 10: the first label starts at 10 and is 36 wide, the start picker starts at
// 56 and is 120 wide, and the list starts at 10 and is 1180 wide.
void CDlgOrderQuery::LayOut(int clientWidth)
{
    const double u = clientWidth / 120.0;
    const auto at = [&](int id, double x, int y, double w, int h) {
        // An id without a control is skipped, and a width that truncates to zero becomes 1.
        if (QWidget* control = platform::GetDlgItem(m_content, id))
            control->setGeometry(static_cast<int>(x), y, std::max(1, static_cast<int>(w)), h);
    };
    const double W = clientWidth;
    double x = u;
    at(544, x, 20, 0.03 * W, 20);
    x += 0.03 * W + u;
    at(kStartPicker, x, 20, 0.10 * W, 20);
    x += 0.10 * W + u;
    at(545, x, 20, 0.0125 * W, 20);
    x += 0.0125 * W + u;
    at(kEndPicker, x, 20, 0.10 * W, 20);
    x += 0.10 * W + 2 * u;
    at(kViewButton, x, 20, 0.06 * W, 20);
    at(kWithinThreeMonths, u, 55, 0.10 * W, 15);
    at(kOverThreeMonths, u + 0.10 * W + u, 55, 0.15 * W, 15);
    const int listWidth = std::max(1, clientWidth - static_cast<int>(2 * u));
    // With a list width of 1180, the column with factor 1 gets 42 pixels and those with factor 3
    // get 126; the fractions are dropped, so the sum stays slightly below the width.
    m_list->setGeometry(static_cast<int>(u), 80, listWidth, 540);
    for (int i = 0; i < kOrderListColumns; ++i)
        m_list->setColumnWidth(i, static_cast<int>(listWidth * kColumnFactors[i] / 28));
    // The three status texts share one place, which works because ShowStatus shows at most one of
    // them.
    for (int id : {kStatusQuerying, kStatusNoPrevious, kStatusNoNext})
        at(id, u, 625, 0.5 * W, 15);

    const bool english = English();
    const double button = (english ? 0.18 : 0.10) * W;
    // The unit of the paging row. At a width of 1200 it is 120 for Chinese, the same as a button,
    // and 172.8 for English, where a button is 216 wide.
    const double w = english ? 0.8 * button : button;
    at(kPrevButton, 0, 650, button, 15);
    at(kNextButton, button + 5, 650, button, 15);
    // The paging row: 第, chooser, 页/共, total, 页 第, current, 页-第, selected, 条记录/共, total, 条记录.
    const int rowIds[11] = {546, kPageChooser, 547, kTotalPages, 548, kCurrentPage, 549, kSelectedRecord, 550,
                            kTotalRecords, 551};
    // Start positions in units of w, listed in the order of rowIds and not from left to right: in
    // the English row the current page field, at 9.4, stands right of the total record field, at
    // 7.8.
    const double chinese[11] = {2.7, 3, 4, 4.6, 5.1, 5.8, 6.3, 6.9, 7.7, 8.7, 9.5};
    const double latin[11] = {3.2, 3.8, 4.8, 5.1, 6, 9.4, 7.6, 6.8, 8.6, 7.8, 9.9};
    const double* starts = english ? latin : chinese;
    for (int i = 0; i < 11; ++i) {
        // Each item reaches to the next start to its right.
        double width = 0.5 * w;
        bool bounded = false;
        for (int j = 0; j < 11; ++j) {
            // Looks for the nearest start to the right, because the next array entry may lie
            // elsewhere. The English selected record field starts at 6.8 and its neighbour at 7.6,
            // so it gets 0.8 * w, or 138 pixels at w = 172.8. The rightmost item finds no
            // neighbour and keeps half a unit.
            if (starts[j] > starts[i] && (!bounded || (starts[j] - starts[i]) * w < width)) {
                width = (starts[j] - starts[i]) * w;
                bounded = true;
            }
        }
        at(rowIds[i], starts[i] * w, 650, width, 15);
    }
    // Wide enough for the list and its left margin; the height is the constant kContentHeight,
    // whatever the page's own height.
    m_content->resize(std::max(clientWidth, static_cast<int>(u) + listWidth), kContentHeight);
    PlaceContent();
}

void CDlgOrderQuery::PlaceContent()
{
    // The range is the part of the content that does not fit, so a page 500 high scrolls by up to
    // 180 of the 680 pixels. When all fits, the range is 0 and the bar is hidden.
    const int rangeX = std::max(0, m_content->width() - width());
    const int rangeY = std::max(0, m_content->height() - height());
    // Each placement returns to the top left corner; position, bar values and content offset are
    // reset together so that they agree.
    m_scroll = {0, 0};
    m_horizontal->setRange(0, rangeX);
    m_vertical->setRange(0, rangeY);
    m_horizontal->setValue(0);
    m_vertical->setValue(0);
    m_horizontal->setVisible(rangeX > 0);
    m_vertical->setVisible(rangeY > 0);
    const int bar = m_vertical->sizeHint().width();
    m_vertical->setGeometry(width() - bar, 0, bar, height());
    // Stops short of the vertical bar when that one is shown, so that they do not overlap in the
    // corner.
    m_horizontal->setGeometry(0, height() - bar, width() - (rangeY > 0 ? bar : 0), bar);
    m_content->move(0, 0);
    // The bars lie over the content, not beside it, and have to be above it in the stacking order.
    m_vertical->raise();
    m_horizontal->raise();
}

void CDlgOrderQuery::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A resize can arrive before Create has made the controls, when m_content is still null.
    if (m_content)
        PlaceContent();
}

void CDlgOrderQuery::ScrollPage(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Vertical ? m_vertical : m_horizontal;
    const ScrollCode code = ScrollCodeForBarAction(action);
    // A reference into m_scroll, so that assigning the new position below also changes what the
    // content move uses.
    int& position = orientation == Qt::Vertical ? m_scroll.ry() : m_scroll.rx();
    position = ScrollTo(code, position, bar->maximum(), bar->sliderPosition());
    bar->setSliderPosition(position);
    // Scrolling forward moves the content the other way: at position 100 its top lies at -100.
    m_content->move(-m_scroll.x(), -m_scroll.y());
}

void CDlgOrderQuery::wheelEvent(QWheelEvent* event)
{
    m_scroll.ry() = WheelScroll(event->angleDelta().y(), m_scroll.y(), m_vertical->maximum());
    // Setting the value in code does not emit actionTriggered, so ScrollPage does not run and the
    // content has to be moved here.
    m_vertical->setValue(m_scroll.y());
    m_content->move(-m_scroll.x(), -m_scroll.y());
}

platform::LResult CDlgOrderQuery::OnMessage(uint32_t message, platform::WParam, platform::LParam lParam)
{
    // Only the two messages the page knows have an effect; the result is 0 in each case.
    if (message == kMsgOrderReply) {
        OnOrderReply(colorscreen::TakeCommandNode(lParam));
        return 0;
    }
    if (message == kMsgDetailClosed) {
        OnDetailClosed();
        return 0;
    }
    return 0;
}

// --- queries and paging ---

void CDlgOrderQuery::StartQuery()
{
    // Reads the pickers again, so the query carries the dates on show. The page is taken from
    // m_currentPage, which the caller must have set before.
    if (m_startPicker && m_endPicker) {
        m_startDate = m_startPicker->date();
        m_endDate = m_endPicker->date();
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    m_model->ClearOrders();
    m_model->QueryOrders(m_startDate.toString(format).toStdString(), m_endDate.toString(format).toStdString(),
                         m_currentPage, kOrdersPerPage, m_outward);
    // The buttons stay off until the answer arrives or the answer timer runs out, whichever comes
    // first.
    EnableButtons(false);
    m_answerTimer.start(kAnswerMs, this);
    // While paging, the old rows stay on show although the model has been cleared. This flag makes
    // OnOrderListClick ignore them until FillList has matching orders again.
    m_listFilled = false;
    m_status = kStatusBusy;
}

void CDlgOrderQuery::OnViewOrders()
{
    // The counters are shown while all are zero and the page is set to 1 only afterwards, so the
    // fields read 0 until the answer is listed.
    m_currentPage = m_totalPages = m_selectedRecord = m_totalRecords = 0;
    m_chooser->clear();
    m_list->clear();
    ShowCounters();
    m_currentPage = 1;
    StartQuery();
    ShowStatus();
}

void CDlgOrderQuery::StartStatusTimer(int status)
{
    m_status = status;
    // Starting a running timer begins its time anew, so a repeated press keeps the message up for
    // another full interval.
    m_statusTimer.start(kStatusMs, this);
}

void CDlgOrderQuery::OnPrevPage()
{
    // On page 1 this shows a message instead of querying. Page 0, which stands for no result,
    // matches neither branch and nothing is requested.
    if (m_currentPage > 1) {
        --m_currentPage;
        StartQuery();
    } else if (m_currentPage == 1) {
        StartStatusTimer(kStatusFirstPage);
    }
    ShowStatus();
}

void CDlgOrderQuery::OnNextPage()
{
    // Without a known page count there is nothing to page through. On page 3 of 3 the last-page
    // message appears; on page 2 of 3 the next query starts.
    if (m_totalPages > 0) {
        if (m_currentPage < m_totalPages) {
            ++m_currentPage;
            StartQuery();
        } else {
            StartStatusTimer(kStatusLastPage);
        }
    }
    ShowStatus();
}

void CDlgOrderQuery::OnPageSelected(int index)
{
    // The chooser lists the pages from 1 on, so index 2 is page 3.
    m_currentPage = index + 1;
    StartQuery();
    ShowStatus();
}

void CDlgOrderQuery::GotoTypedPage()
{
    bool number = false;
    const int page = m_chooser->currentText().toInt(&number);
    // An empty text or a number too large for int fails the conversion and is refused like a page
    // out of range. With no pages known every number is refused. m_currentPage stays as it was.
    if (!number || page < 1 || page > m_totalPages) {
        Warn(this, 419);
        return;
    }
    m_currentPage = page;
    StartQuery();
    ShowStatus();
}

void CDlgOrderQuery::EnableButtons(bool on)
{
    // Covers only these three buttons; the pickers, radio buttons and page chooser remain usable
    // during a query.
    for (QPushButton* button : {m_view, m_prev, m_next})
        button->setEnabled(on);
}

void CDlgOrderQuery::ShowStatus()
{
    // Text i belongs to status i + 1, so at most one is visible and kStatusNone hides all three.
    for (int i = 0; i < 3; ++i)
        m_statusTexts[i]->setVisible(m_status == i + 1);
}

void CDlgOrderQuery::ShowCounters()
{
    // Must keep the order of counterIds in MakeControls.
    const int values[4] = {m_totalPages, m_currentPage, m_selectedRecord, m_totalRecords};
    for (int i = 0; i < 4; ++i)
        m_counters[i]->setText(QString::number(values[i]));
}

void CDlgOrderQuery::OnTimer(int id)
{
    // No answer came in time: the buttons work again and the busy text goes. A later answer is
    // still accepted, as OnOrderReply does not look at this timer.
    if (id == kTimerAnswer) {
        EnableButtons(true);
        m_answerTimer.stop();
        m_status = kStatusNone;
    } else if (id == kTimerStatus) {
        m_status = kStatusNone;
        // A QBasicTimer fires again and again until stopped, and the message needs to be cleared
        // only once.
        m_statusTimer.stop();
    } else {
        return;
    }
    ShowStatus();
}

bool CDlgOrderQuery::IsTimerRunning(int id) const
{
    return id == kTimerAnswer ? m_answerTimer.isActive() : id == kTimerStatus && m_statusTimer.isActive();
}

void CDlgOrderQuery::timerEvent(QTimerEvent* event)
{
    // Maps the ids Qt gave the timers to the page's own numbers, so that OnTimer can also be
    // called directly with those.
    if (event->timerId() == m_answerTimer.timerId())
        OnTimer(kTimerAnswer);
    else if (event->timerId() == m_statusTimer.timerId())
        OnTimer(kTimerStatus);
    else
        QDialog::timerEvent(event);
}

// --- answers ---

void CDlgOrderQuery::OnOrderReply(const std::shared_ptr<colorscreen::CommandNode>& node)
{
    // Happens before the null check, so even an answer without a node takes the status text away.
    m_status = kStatusNone;
    ShowStatus();
    if (!node)
        return;
    if (node->GetType() == colorscreen::kNodeOrderQuery) {
        // Calling an empty std::function would throw, and the bar may not have set one.
        if (m_showOwnTab)
            m_showOwnTab();
        FillList(node->GetReply());
        return;
    }
    // The poll's answer: its orders become reminders; the list stays as it is.
    COrderQueryData polled;
    // Parsed into a local model, because m_model has to go on matching the rows in the list.
    polled.ParseReply(node->GetReply());
    CDlgReminder* popup = CDlgReminder::Instance();
    if (polled.GetTotalResults() > 0 && popup) {
        popup->AddOrders(&polled);
        popup->ShowPopup();
    }
    // Sent after each poll answer, with or without new orders and even when there is no popup.
    if (const WebHost* host = GetWebHost())
        platform::PostMessage(host->MainWindow(), kMsgFocusActiveView, 0, 0);
}

void CDlgOrderQuery::FillList(const std::string& reply)
{
    m_model->ParseReply(reply);
    // The total covers the whole query and gives the page count, while GetOrderCount further down
    // covers only the orders of this page.
    const int total = m_model->GetTotalResults();
    if (total > 0) {
        m_totalRecords = total;
        m_totalPages = OrderPageCount(total);
        m_chooser->clear();
        for (int page = 1; page <= m_totalPages; ++page)
            m_chooser->addItem(QString::number(page));
        // The page asked for is selected again after the refill: page 3 is index 2.
        m_chooser->setCurrentIndex(m_currentPage - 1);
        m_list->clear();
        for (int i = 0; i < m_model->GetOrderCount(); ++i) {
            OrderRecord order;
            m_model->GetOrder(&order, i);
            AddRow(order, OrderSerial(m_currentPage, i));
        }
    } else {
        // Page 0 makes the previous-page button idle until a new query sets a page.
        m_currentPage = 0;
        platform::ShowMessageBox(this, "No PNR was found!", "Kavlo 3", platform::MB_OK);
    }
    EnableButtons(true);
    // The answer is here, so the timer must not fire later and clear a status set in the meantime.
    m_answerTimer.stop();
    m_listFilled = true;
    ShowCounters();
}

void CDlgOrderQuery::AddRow(const OrderRecord& order, int serial)
{
    // The number for display is one above the serial. OnOrderListClick reads it back from column 0
    // as the selected record, so that column has to stay a plain number.
    const auto texts = OrderListRow(order, serial + 1);
    auto* row = new QTreeWidgetItem();
    for (int column = 0; column < kOrderListColumns; ++column) {
        row->setText(column, platform::GbkToQString(texts[static_cast<size_t>(column)]));
        row->setTextAlignment(column, Qt::AlignCenter);
        if (column == kPnrColumn || column == kTripColumn)
            row->setForeground(column, kLinkText);
    }
    // Keeps the position between 0 and the present row count. The tree would not take in a row
    // with an index outside that range; once inserted, the row belongs to the tree.
    const int position = std::clamp(OrderRowOfSerial(serial, m_currentPage), 0, m_list->topLevelItemCount());
    m_list->insertTopLevelItem(position, row);
}

void CDlgOrderQuery::OnOrderListClick(int row, int column)
{
    if (!m_listFilled)
        return;
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    // A click below the last row has no item and sets the selected record back to 0.
    m_selectedRecord = item ? item->text(0).toInt() : 0;
    ShowCounters();
    // A click in another column only updates the counter.
    if (!item || (column != kPnrColumn && column != kTripColumn))
        return;
    OrderRecord order;
    // Turns the record number, which runs through all pages, into an index within the orders of
    // the current page.
    m_model->GetOrder(&order, OrderIndexOfSelected(m_selectedRecord, m_currentPage));
    // One detail dialog serves all clicks: the first creates it, later ones only give it another
    // order. Its close message leads to DestroyDetailDlg, so that the next click makes a new one.
    if (!m_detail) {
        m_detail = new CDlgDetailOrder(this);
        m_detail->ShowOrder(order);
        m_detail->SetNotifyWnd(m_target);
        m_detail->show();
    } else {
        m_detail->ShowOrder(order);
    }
}

void CDlgOrderQuery::DestroyDetailDlg()
{
    // The member is null before the delete runs, so nothing reached from the destructor can find
    // the dying dialog. A null pointer is deleted without effect.
    delete std::exchange(m_detail, nullptr);
}

// --- dates ---

void CDlgOrderQuery::OnStartDateChange()
{
    // Read once, so the check and the reset use the same day even around midnight. The start date
    // is compared with today alone; the end date is not looked at.
    const QDate today = Today();
    switch (CheckStartDate(DayOf(m_startPicker->date()), DayOf(today))) {
    case DateVerdict::kKeep: m_startDate = m_startPicker->date(); return;
    case DateVerdict::kStartAfterToday: Warn(this, 416); break;
    default: break;
    }
    // Reached for each verdict but kKeep, with or without a warning; picker and stored date go
    // back to today together.
    m_startDate = SetBackToNow(m_startPicker, today);
}

void CDlgOrderQuery::OnEndDateChange()
{
    const QDate today = Today();
    // Unlike the start date, the end date is checked against both the start picker and today.
    switch (CheckEndDate(DayOf(m_endPicker->date()), DayOf(m_startPicker->date()), DayOf(today))) {
    case DateVerdict::kKeep: m_endDate = m_endPicker->date(); return;
    case DateVerdict::kEndBeforeStart: Warn(this, 417); break;
    case DateVerdict::kEndAfterToday: Warn(this, 418); break;
    default: break;
    }
    m_endDate = SetBackToNow(m_endPicker, today);
}

// --- keys and clicks ---

void CDlgOrderQuery::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the page; Enter acts only inside the page chooser.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's own close handling also goes through reject, so an empty body keeps the page in its
// tab on that path too.
void CDlgOrderQuery::reject() {}

bool CDlgOrderQuery::eventFilter(QObject* watched, QEvent* event)
{
    // The list's filter is installed before the chooser is made, so m_chooser can still be null
    // here.
    if (m_chooser && watched == m_chooser->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GotoTypedPage();
            // Consumes the key, so the combo box does not handle the same Enter as a choice of its
            // own.
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint point = mouse->position().toPoint();
            const QModelIndex index = m_list->indexAt(point);
            // The column comes from the header and not from the index, so it is known even where
            // no row lies under the mouse.
            const int column = m_list->header()->logicalIndexAt(point.x());
            OnOrderListClick(index.isValid() ? index.row() : -1, column);
        }
    }
    // The click is passed on, so the list still does its own selection.
    return QDialog::eventFilter(watched, event);
}
