/*
 * Runs the dialog in which an operator completes one job's ticket data, checks it and sends it
 * back. OnInitDialog spreads m_record over the controls; SaveFields gathers them into it again and
 * runs before samples are built or the job is written. BuildSamples cuts the record into tickets
 * and renders each as a text grid for the sample view and the preview window. OnStartPrint checks
 * the record, writes the output file and only then notifies the console. Record texts are GBK and
 * Qt's are Unicode, so texts are converted on their way in and out.
 */
#include "ticketform/IssueLedger/SGInfopg.h"

#include "platform/Beep.h"
#include "platform/Component.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/Automation.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/controls/HyperLink.h"
#include "ticketform/ConfigCalls.h"
#include "ticketform/IssueLedger/HistoryEdit.h"
#include "ticketform/TicketFormat.h"
#include "ticketform/TicketSampleGenerator.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

using issueledger::kGridColumns;
using issueledger::kGridRows;
using issueledger::kVisibleRows;

namespace {

constexpr const char* kCaption = "IssueLedger";
constexpr int kRowPitch = 18;
constexpr int kGridLeft = 45;
constexpr int kMarkLeft = 25;
// The highest row that may stand at the top while the last row still fills the bottom of the
// panel.
constexpr int kMaxFirstRow = kGridRows - kVisibleRows;
constexpr int kConsoleCallTimeoutMs = 5000;

// Source literals are UTF-8 but message boxes and records take GBK, so a literal passes through
// here before it is joined to a record's text.
std::string Gbk(std::string_view utf8)
{
    return platform::Utf8ToGbk(utf8);
}

QString Q(const std::string& gbk)
{
    return platform::GbkToQString(gbk);
}

std::string Bytes(const QString& text)
{
    return platform::QStringToGbk(text);
}

void Tell(QWidget* owner, std::string_view utf8, uint32_t flags = platform::MB_OK)
{
    platform::ShowMessageBox(owner, Gbk(utf8), kCaption, flags);
}

std::string Trimmed(const QString& text)
{
    // Trimmed while still Unicode, so that the full-width Chinese space goes as well as the ASCII
    // blanks.
    return Bytes(text.trimmed());
}

// Sized in pixels and of fixed pitch, so that the sample's columns line up and the grid cells keep
// their layout at any screen resolution setting.
QFont SongFont(int pixels)
{
    QFont font(QStringLiteral("宋体"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}

bool HasText(const std::string& name, const char* part)
{
    return name.find(part) != std::string::npos;
}

// A multi-line edit whose letters become capitals as they are typed.
class CCapitalTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        // Only key text that begins with an ASCII character is changed. A replacement event is
        // needed because the text has to reach the base class already in capitals. Pasted text
        // does not come as key text and keeps its case.
        if (!text.isEmpty() && text != text.toUpper() && text.at(0).unicode() < 0x80) {
            QKeyEvent upper(event->type(), event->key(), event->modifiers(), text.toUpper(), event->isAutoRepeat(),
                            static_cast<ushort>(event->count()));
            QPlainTextEdit::keyPressEvent(&upper);
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

void NotifyConsole(uint32_t token, int job)
{
    // Sends the job number to the window named by the token. The call's result is not looked at,
    // so a console that does not answer changes nothing in the dialog.
    if (token == 0) {
        return;  // no window was named: the notice reaches nobody
    }
    platform::AutomationClient console(QString::fromLatin1(ticketdata::kLedgerNotifyService));
    console.Call(QString::fromLatin1(ticketdata::kLedgerNotifyPath), QString::fromLatin1(ticketdata::kLedgerNotifyInterface),
                 QString::fromLatin1(ticketdata::kLedgerNotifyMethod), {QVariant::fromValue(token), QVariant::fromValue(job)},
                 kConsoleCallTimeoutMs);
}

// ---- sample view

CSampleView::CSampleView(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves out clearing the background, so paintEvent must cover the whole rectangle
    // itself, as its fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void CSampleView::SetSample(const std::string& gbk, int lineLength, int fontPixels)
{
    m_text = gbk;
    // Must stay above zero: paintEvent advances by this length, and a step of 0 would never reach
    // the end of the text.
    m_lineLength = lineLength > 0 ? lineLength : 80;
    m_fontPixels = fontPixels;
    update();
}

void CSampleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(10, 234, 10));
    const QFont font = SongFont(m_fontPixels);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const size_t length = static_cast<size_t>(m_lineLength);
    int y = 3;
    // The grid holds no line breaks; every m_lineLength bytes make one line. With 80 columns, 200
    // bytes give lines starting at 0, 80 and 160, the last one 40 bytes long. Counting GBK bytes
    // gives a Chinese character two columns.
    for (size_t at = 0; at < m_text.size(); at += length) {
        painter.drawText(5, y + metrics.ascent(), Q(m_text.substr(at, length)));
        y += metrics.height();
    }
}

// ---- passenger selection

CPassengerSelectDlg::CPassengerSelectDlg(const std::vector<Entry>& entries, QWidget* parent) : QDialog(parent)
{
    // Works on its own copy of the names. Nothing reaches the ticket dialog until that one reads
    // Entries() after an accepted exec.
    setWindowTitle(QStringLiteral("出票旅客"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setMinimumSize(320, 240);
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(Q(entry.name), m_list);
        // Editable lets the operator correct a name in place; the tick is what decides whether the
        // passenger is selected.
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.selected ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list);
    layout->addWidget(new QLabel(QStringLiteral("右键弹出选择出票旅客快捷菜单"), this));
    layout->addWidget(new QLabel(QStringLiteral("两次左键单击姓名可以修改旅客姓名"), this));
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<CPassengerSelectDlg::Entry> CPassengerSelectDlg::Entries() const
{
    // Rows are neither added, removed nor sorted here, so entry i is still the caller's passenger
    // i, even after its name was changed.
    std::vector<Entry> entries;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        entries.push_back({Bytes(item->text()), item->checkState() == Qt::Checked});
    }
    return entries;
}

void CPassengerSelectDlg::Select(Pick pick)
{
    // Each choice sets every tick anew instead of adding to the present ones. "LI/MING CHD" is
    // ticked by the children's choice and cleared by the adults'. The search is case-sensitive and
    // goes by the name as it now stands in the list.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const std::string name = Bytes(item->text());
        bool on = false;
        switch (pick) {
        case Pick::Adults:
            on = !HasText(name, "CHD") && !HasText(name, "INF");
            break;
        case Pick::Children:
            on = HasText(name, "CHD");
            break;
        case Pick::Infants:
            on = HasText(name, "INF");
            break;
        case Pick::All:
            on = true;
            break;
        case Pick::None:
            break;
        }
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void CPassengerSelectDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(QStringLiteral("选择旅客快捷菜单"), this);
    const std::pair<const char16_t*, Pick> items[] = {{u"选中所有成人", Pick::Adults},
                                                      {u"选中所有小孩", Pick::Children},
                                                      {u"选中所有婴儿", Pick::Infants},
                                                      {u"选中所有人", Pick::All},
                                                      {u"不选任何人", Pick::None}};
    for (const auto& [text, pick] : items) {
        // A structured binding cannot be captured by a lambda before C++20, so the value is copied
        // into a plain variable.
        const Pick chosen = pick;
        menu.addAction(QString::fromUtf16(text), this, [this, chosen] { Select(chosen); });
    }
    menu.exec(event->globalPos());
}

// ---- preview window

CTicketPreviewDlg::CTicketPreviewDlg(int kind, const std::vector<ticketdata::Brimquell_Ticket_Sample>& samples,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("〓〓〓机票打印服务〓〓〓  ★票样预览★"));
    resize(820, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::string error;
    // The class must be registered before CreateComponent can find it by its id. If creation
    // fails, the window shows the error text instead, and m_control stays null, which the other
    // methods test for.
    stubglance::RegisterStubGlance();
    m_control = platform::CreateComponent<stubglance::IStubGlance>(stubglance::kClsid, &error);
    if (!m_control) {
        layout->addWidget(new QLabel(Q(error), this));
        return;
    }
    QWidget* view = m_control->Widget();
    view->setParent(this);
    // With this policy a right click on the view is passed to its parent, so this window's own
    // menu appears.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(view);
    m_control->SetTicketType(static_cast<int16_t>(kind));
    // The type is set first, then the tickets are added between Begin and End; the passenger and
    // ticket counts are asked for only when the batch is complete.
    m_control->BeginAddTickets();
    for (const ticketdata::Brimquell_Ticket_Sample& sample : samples) {
        // A grid that fills its whole array has no closing zero, so the length is bounded by the
        // array size.
        const std::string grid(sample.grid, strnlen(sample.grid, sizeof sample.grid));
        int16_t result = 0;
        m_control->AddTicket(grid.c_str(), &result);
    }
    m_control->EndAddTickets();
    m_control->GetPassengerNum(&m_passengers);
    m_control->GetTicketsPerPassenger(&m_perPassenger);
    m_index = 0;
    m_control->ShowTicket(0, 0);
}

CTicketPreviewDlg::~CTicketPreviewDlg()
{
    // The control owns its widget: it goes with the control, not with this window.
    if (m_control) {
        // QWidget's destructor deletes the children it still has. This body runs before it, so the
        // view is no longer among them.
        m_control->Widget()->setParent(nullptr);
    }
}

void CTicketPreviewDlg::NextTicket()
{
    if (!m_control) {
        return;
    }
    // The index runs through the tickets of all passengers: with 2 passengers of 3 tickets each it
    // goes from 0 to 5, and the next step returns to 0. With no tickets at all it stays at 0.
    ++m_index;
    if (m_index >= m_passengers * m_perPassenger) {
        m_index = 0;
    }
    m_control->ShowTicket(0, static_cast<int16_t>(m_index));
}

void CTicketPreviewDlg::SetBackground(int mode)
{
    if (m_control) {
        m_control->SetBackgroundMode(static_cast<int16_t>(mode));
    }
}

void CTicketPreviewDlg::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_control) {
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("黑色背景"), this, [this] { SetBackground(0); });
    menu.addAction(QStringLiteral("机票图片"), this, [this] { SetBackground(1); });
    menu.addAction(QStringLiteral("设置文字颜色"), this, [this] {
        const QColor colour = QColorDialog::getColor(Qt::black, this);
        // Cancelling the colour dialog returns an invalid colour, and the present one is kept.
        if (colour.isValid()) {
            // Red goes in the lowest byte, then green, then blue: (255, 128, 0) becomes 255 + 128
            // * 256 = 33023. QColor's own rgb() value has red and blue the other way round.
            m_control->SetFontColor(static_cast<int32_t>(colour.red() | colour.green() << 8 | colour.blue() << 16));
        }
    });
    menu.addAction(QStringLiteral("下一张票"), this, [this] { NextTicket(); });
    menu.addAction(QStringLiteral("关于..."), this, [this] { m_control->AboutBox(); });
    menu.exec(event->globalPos());
}

// ---- about box

CLedgerAboutDlg::CLedgerAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于 IssueLedger"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral("补充出票数据程序1.0.0.0"), this));
    layout->addWidget(new QLabel(QStringLiteral("BUILD:20040915"), this));
    auto* maker = new CHyperLink(this);
    maker->setObjectName(QStringLiteral("maker"));
    maker->setText(QStringLiteral("岚桥集团"));
    maker->SetLinkTarget(CSGInfopg::kContactMail);
    layout->addWidget(maker, 0, Qt::AlignLeft);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// ---- the ticket data dialog

CSGInfopg::CSGInfopg(QWidget* parent, int kind, std::string printerKey)
    : QDialog(parent), m_kind(kind), m_domestic(kind != 0 && kind != 1), m_printerKey(std::move(printerKey)),
      m_notifier(NotifyConsole)
{
    setWindowTitle(QStringLiteral("本票打印"));
    BuildControls();
    // Installed on the application rather than on the dialog, so the function keys are seen
    // whichever control has the focus.
    qApp->installEventFilter(this);
}

CSGInfopg::~CSGInfopg()
{
    // Done before the members and child controls go, because eventFilter looks them up for each
    // event it sees.
    qApp->removeEventFilter(this);
}

QWidget* CSGInfopg::GetDlgItem(int id) const
{
    // The dialog's own controls come first: a few of their ids fall among the cells' ids.
    if (const auto found = m_items.find(id); found != m_items.end()) {
        return found->second;
    }
    if (id >= IDC_MARK && id < IDC_MARK + kGridRows) {
        return m_marks[static_cast<size_t>(id - IDC_MARK)];
    }
    // Cell ids go in steps of 16 a row, whatever the number of columns: IDC_CELL + 35 is row 2,
    // column 3. An id in the unused part of a row gives null through Cell's range check.
    if (id >= IDC_CELL && id < IDC_CELL + kGridRows * 16) {
        return Cell((id - IDC_CELL) / 16, (id - IDC_CELL) % 16);
    }
    return nullptr;
}

CHistoryEdit* CSGInfopg::Cell(int row, int column) const
{
    if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) {
        return nullptr;
    }
    return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

QLineEdit* CSGInfopg::Field(int id) const
{
    // Null for an unknown id and for a control that is not a line edit. History edits count as
    // line edits, since they derive from QLineEdit.
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

std::string CSGInfopg::FieldText(int id) const
{
    // The fare calculation is a multi-line edit, which Field() cannot return, so it is read on its
    // own.
    if (id == IDC_FARE_CALC) {
        return Bytes(static_cast<QPlainTextEdit*>(GetDlgItem(id))->toPlainText());
    }
    const QLineEdit* edit = Field(id);
    return edit ? Bytes(edit->text()) : std::string();
}

void CSGInfopg::SetFieldText(int id, const std::string& gbk)
{
    // The order of the cases matters: a CHistoryEdit is a QLineEdit too, and a plain setText on it
    // would start completion. It is found with dynamic_cast because qobject_cast needs the
    // Q_OBJECT macro, which that class does not have. On a plain edit setText emits textChanged,
    // so setting an amount here also runs the handlers connected in BuildControls.
    if (id == IDC_FARE_CALC) {
        static_cast<QPlainTextEdit*>(GetDlgItem(id))->setPlainText(Q(gbk));
    } else if (auto* history = dynamic_cast<CHistoryEdit*>(GetDlgItem(id))) {
        history->SetTextQuietly(Q(gbk));
    } else if (QLineEdit* edit = Field(id)) {
        edit->setText(Q(gbk));
    }
}

void CSGInfopg::BuildControls()
{
    // Every control made here is entered in m_items under its id, which is how the rest of the
    // dialog reaches it. The dialog is the Qt parent and deletes them.
    auto* layout = new QVBoxLayout(this);
    auto add = [this](int id, QWidget* widget) {
        m_items[id] = widget;
        return widget;
    };
    auto edit = [&](int id, int maxBytes = 0) {
        auto* e = new QLineEdit(this);
        e->setValidator(new CCapitalValidator(maxBytes, e));
        add(id, e);
        return e;
    };
    auto history = [&](int id, const char* section) {
        auto* e = new CHistoryEdit(this);
        // The section name is only noted here; OnInitDialog passes it to SetSection, which loads
        // the history.
        e->setProperty("section", QString::fromLatin1(section));
        add(id, e);
        return e;
    };
    auto display = [&](int id) {
        QLineEdit* e = edit(id);
        // Disabled, so the operator can't type in it; program code still sets its text.
        e->setEnabled(false);
        return e;
    };

    auto* title = new QLabel(this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    add(IDC_TITLE, title);
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("旅客总人数："), this));
    top->addWidget(add(IDC_PASSENGER_COUNT, new QLabel(this)));
    auto* warning = new QLabel(QStringLiteral("警告：已经打印过！"), this);
    warning->setAutoFillBackground(true);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    warning->setPalette(palette);
    warning->hide();
    top->addWidget(add(IDC_PRINTED_WARNING, warning));
    layout->addLayout(top);

    auto* head = new QGridLayout;
    int cell = 0;
    auto place = [&](const char16_t* label, QWidget* widget) {
        // Four pairs of label and control to a row: cell 5 goes to row 1, with its label in column
        // 2 and its control in column 3.
        head->addWidget(new QLabel(QString::fromUtf16(label), this), cell / 4, (cell % 4) * 2);
        head->addWidget(widget, cell / 4, (cell % 4) * 2 + 1);
        ++cell;
    };
    place(u"订座编号", edit(IDC_PNR_NO, 5));
    place(u"出票日期", edit(IDC_ISSUE_DATE, 7));
    place(u"签注", history(IDC_ENDORSEMENT, "EI"));
    place(u"旅游编号", history(IDC_TOUR_CODE, "TC"));
    place(u"换开凭证", edit(IDC_EXCHANGE));
    place(u"原出票", edit(IDC_ORIGINAL_ISSUE));
    place(u"连续票号", history(IDC_CONJUNCTION, "ConjunctionTickets"));
    place(u"销售标志", history(IDC_SELL_FLAG, "SellFlag"));
    place(u"当前票号", display(IDC_TICKET_NO));
    place(u"始发地/目的地", display(IDC_ORIGIN_DEST));
    place(u"IATA号", display(IDC_IATA));
    place(u"出票地点", display(IDC_PLACE));
    place(u"OFFICE号", display(IDC_OFFICE));
    place(u"打票机编号", display(IDC_PRINTER_NO));
    place(u"营业员", display(IDC_AGENT));
    layout->addLayout(head);

    auto* middle = new QHBoxLayout;
    middle->addWidget(MakeGridPanel());
    m_passengerList = new QListWidget(this);
    m_passengerList->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The list then emits a signal for a right click, and the click does not open the dialog's own
    // menu.
    m_passengerList->setContextMenuPolicy(Qt::CustomContextMenu);
    add(IDC_PASSENGERS, m_passengerList);
    connect(m_passengerList, &QListWidget::itemDoubleClicked, this, [this] { OnPassengerSelect(); });
    connect(m_passengerList, &QListWidget::customContextMenuRequested, this, [this] { OnPassengerSelect(); });
    connect(m_passengerList, &QListWidget::itemChanged, this, [](QListWidgetItem* item) {
        const QString upper = item->text().toUpper();
        // Setting the text emits itemChanged again; the second time the text is already in
        // capitals, which ends the recursion. Ticking an item comes through here too and changes
        // nothing.
        if (upper != item->text()) {
            item->setText(upper);
        }
    });
    m_passengerList->setMinimumWidth(160);
    middle->addWidget(m_passengerList);
    layout->addLayout(middle);

    auto* fares = new QGridLayout;
    cell = 0;
    auto placeFare = [&](const char16_t* label, QWidget* widget) {
        fares->addWidget(new QLabel(QString::fromUtf16(label), this), cell / 5, (cell % 5) * 2);
        fares->addWidget(widget, cell / 5, (cell % 5) * 2 + 1);
        ++cell;
    };
    placeFare(u"票价", edit(IDC_FARE));
    placeFare(u"实付等值货币", edit(IDC_EQUIV));
    placeFare(u"税款1", edit(IDC_TAX1));
    placeFare(u"税款2", edit(IDC_TAX2));
    placeFare(u"税款3", edit(IDC_TAX3));
    placeFare(u"总数", edit(IDC_TOTAL));
    placeFare(u"付款方式", edit(IDC_FORM));
    placeFare(u"货币", edit(IDC_CURRENCY));
    placeFare(u"手续费费率", edit(IDC_COMMISSION));
    auto* fuel = new QCheckBox(QStringLiteral("燃油加价"), this);
    add(IDC_FUEL, fuel);
    // Nine fields are placed by now, so the box goes to row 9 / 5 = 1, column 4 * 2 = 8, and
    // covers both columns of the pair.
    fares->addWidget(fuel, cell / 5, (cell % 5) * 2, 1, 2);
    // Not shown, but in use: OnAmountChanged writes the total into it and SaveFields reads it back
    // into the record.
    QLineEdit* cash = edit(IDC_CASH);
    cash->hide();
    layout->addLayout(fares);
    auto* fareCalcRow = new QHBoxLayout;
    fareCalcRow->addWidget(new QLabel(QStringLiteral("票价计算"), this));
    auto* fareCalc = new CCapitalTextEdit(this);
    fareCalc->setFixedHeight(48);
    add(IDC_FARE_CALC, fareCalc);
    fareCalcRow->addWidget(fareCalc);
    layout->addLayout(fareCalcRow);

    auto* sampleRow = new QHBoxLayout;
    m_sampleView = new CSampleView(this);
    m_sampleView->setMinimumSize(660, 200);
    add(IDC_SAMPLE, m_sampleView);
    sampleRow->addWidget(m_sampleView, 1);
    auto* sampleSpin = new QSpinBox(this);
    // Stays at 0 until OnRefreshSamples knows how many samples there are.
    sampleSpin->setRange(0, 0);
    add(IDC_SAMPLE_SPIN, sampleSpin);
    sampleRow->addWidget(sampleSpin);
    layout->addLayout(sampleRow);
    connect(sampleSpin, &QSpinBox::valueChanged, this, [this](int value) { ShowSample(value); });

    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char16_t*> buttonTexts[] = {{IDC_START_PRINT, u"开始打印"}, {IDCANCEL_PRINT, u"取消打印"},
                                                           {IDC_REFRESH, u"刷新票样"},     {IDC_PREVIEW, u"+"},
                                                           {IDC_CONFIG, u"配置打票机"}};
    buttons->addStretch();
    for (const auto& [id, text] : buttonTexts) {
        auto* button = new QPushButton(QString::fromUtf16(text), this);
        // A QPushButton in a dialog is an auto-default button unless told otherwise, and Enter
        // could then press it.
        button->setAutoDefault(false);
        // A click does not take the focus, so the cursor stays in the field the operator was
        // working in.
        button->setFocusPolicy(Qt::TabFocus);
        add(id, button);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(static_cast<QPushButton*>(m_items[IDC_START_PRINT]), &QPushButton::clicked, this, [this] { OnStartPrint(); });
    connect(static_cast<QPushButton*>(m_items[IDCANCEL_PRINT]), &QPushButton::clicked, this, &QDialog::reject);
    connect(static_cast<QPushButton*>(m_items[IDC_REFRESH]), &QPushButton::clicked, this, [this] { OnRefreshSamples(); });
    connect(static_cast<QPushButton*>(m_items[IDC_PREVIEW]), &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(static_cast<QPushButton*>(m_items[IDC_CONFIG]), &QPushButton::clicked, this, [this] { OnConfigPrinter(); });

    for (int id : {IDC_FARE, IDC_EQUIV, IDC_TAX1, IDC_TAX2, IDC_TAX3}) {
        connect(Field(id), &QLineEdit::textChanged, this, [this, id] {
            // While OnInitDialog fills the fields one by one, a change must not run SaveFields: it
            // would read controls that are still empty and overwrite the record being shown.
            if (!m_ready) {
                return;
            }
            // The total comes first and for any of the five amounts; the fare calculation follows
            // the fare alone.
            OnAmountChanged();
            if (id == IDC_FARE) {
                OnFareChanged();
            }
        });
    }
    connect(fareCalc, &QPlainTextEdit::textChanged, this, [fareCalc] {
        const QString text = fareCalc->toPlainText();
        // Keeps the fare calculation to one line: "AB\nCD" becomes "ABCD", with nothing put in
        // between. setPlainText emits textChanged again, and the second pass finds no line feed.
        if (text.contains(QLatin1Char('\n'))) {
            QString joined = text;
            joined.remove(QLatin1Char('\n'));
            fareCalc->setPlainText(joined);
        }
    });
}

QWidget* CSGInfopg::MakeGridPanel()
{
    // Makes a check box and a full set of edits for every row at once. Only kVisibleRows of them
    // are shown at a time; scrolling moves the same widgets about, so their texts stay where they
    // are.
    m_gridPanel = new QWidget(this);
    int right = kGridLeft;
    for (const auto& column : issueledger::kGridLayout) {
        right += column.width;
    }
    // The 24 pixels on the right hold a gap of 4 and the scroll bar's 18; the 20 at the top hold
    // the captions.
    m_gridPanel->setFixedSize(right + 24, 20 + kRowPitch * kVisibleRows + 4);
    // Each caption stands over its own column.
    const char* captions[] = {"APT.", "CARR.", "FLIGHT", "CL", "DATE", "TIME", "ST.", "FAREBASIS", "NOTBEFORE",
                              "NOTAFTER", "ALLOW", "PRICE"};
    auto* stopover = new QLabel(QStringLiteral("X/O"), m_gridPanel);
    stopover->setFont(SongFont(10));
    stopover->setGeometry(kMarkLeft - 4, 2, kGridLeft - kMarkLeft + 4, 16);
    int captionX = kGridLeft;
    // Captions and kGridLayout are matched by index, so a column added, removed or moved in one
    // needs the same change in the other.
    for (size_t c = 0; c < std::size(captions); ++c) {
        auto* caption = new QLabel(QString::fromLatin1(captions[c]), m_gridPanel);
        caption->setFont(SongFont(10));
        caption->setGeometry(captionX, 2, issueledger::kGridLayout[c].width, 16);
        captionX += issueledger::kGridLayout[c].width;
    }
    for (int i = 0; i < kVisibleRows; ++i) {
        auto* label = new QLabel(QString::number(i + 1), m_gridPanel);
        label->setGeometry(2, 20 + i * kRowPitch, 20, kRowPitch);
        // The labels belong to places on the panel, not to grid rows; ScrollGrid changes their
        // numbers.
        m_items[IDC_ROW_LABEL + i] = label;
    }
    auto* spin = new QScrollBar(Qt::Vertical, m_gridPanel);
    spin->setRange(0, kMaxFirstRow);
    spin->setPageStep(1);
    spin->setGeometry(right + 4, 20, 18, kRowPitch * kVisibleRows);
    m_items[IDC_GRID_SPIN] = spin;
    connect(spin, &QScrollBar::valueChanged, this, [this](int value) { ScrollGrid(value); });

    const QFont font = SongFont(16);
    for (int r = 0; r < kGridRows; ++r) {
        auto* mark = new QCheckBox(m_gridPanel);
        // The operator cannot tick the first row's mark; FillGrid can still set it.
        mark->setEnabled(r != 0);
        mark->hide();
        m_marks[static_cast<size_t>(r)] = mark;
        int x = kGridLeft;
        for (int c = 0; c < kGridColumns; ++c) {
            const auto& layout = issueledger::kGridLayout[static_cast<size_t>(c)];
            auto* cellEdit = new CHistoryEdit(m_gridPanel, layout.maxBytes);
            cellEdit->setFont(font);
            cellEdit->setFrame(false);
            cellEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #909090; background: white; }"));
            // Only x and the size are final. ScrollGrid gives the cell its height on the panel and
            // shows it, which is why it starts at 0 and hidden.
            cellEdit->setGeometry(x, 0, layout.width, kRowPitch);
            cellEdit->hide();
            // A column without a section gets an empty name, and its cells then neither load nor
            // save a history.
            cellEdit->setProperty("section", layout.section ? QString::fromLatin1(layout.section) : QString());
            m_cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = cellEdit;
            x += layout.width;
        }
    }
    return m_gridPanel;
}

void CSGInfopg::SetRecord(const ticketdata::PnrRecord& record)
{
    // Only stores the copy. The controls are filled by OnInitDialog, which therefore has to be
    // called afterwards.
    m_record = record;
}

void CSGInfopg::OnInitDialog()
{
    // The edit is fetched with static_cast, so an id listed here must belong to a CHistoryEdit.
    for (int id : {IDC_ENDORSEMENT, IDC_TOUR_CODE, IDC_CONJUNCTION, IDC_SELL_FLAG}) {
        auto* edit = static_cast<CHistoryEdit*>(GetDlgItem(id));
        edit->SetSection(edit->property("section").toString().toStdString());
    }
    static_cast<QLabel*>(GetDlgItem(IDC_PASSENGER_COUNT))->setText(QString::number(m_record.passengers.size()));

    SetFieldText(IDC_PNR_NO, m_record.strPnrNo);
    SetFieldText(IDC_ISSUE_DATE, m_record.strIssueDate);
    SetFieldText(IDC_ENDORSEMENT, m_record.strEndorsement);
    SetFieldText(IDC_TOUR_CODE, m_record.strTourCode);
    SetFieldText(IDC_SELL_FLAG, m_record.strSellFlag);
    SetFieldText(IDC_EXCHANGE, m_record.strExchangeFor);
    SetFieldText(IDC_ORIGINAL_ISSUE, m_record.strOriginalIssue);
    SetFieldText(IDC_FARE, m_record.fare.strFare);
    SetFieldText(IDC_EQUIV, m_record.fare.strEquivFare);
    SetFieldText(IDC_TAX1, m_record.fareCalc.strTax1);
    SetFieldText(IDC_TAX2, m_record.fareCalc.strTax2);
    SetFieldText(IDC_TAX3, m_record.fareCalc.strTax3);
    SetFieldText(IDC_TOTAL, m_record.fare.strTotal);
    SetFieldText(IDC_CASH, m_record.fare.strCashCollection);
    SetFieldText(IDC_FORM, m_record.payment.strForm);
    SetFieldText(IDC_CURRENCY, m_record.payment.strCurrency);
    SetFieldText(IDC_COMMISSION, m_record.fare.strCommission);
    SetFieldText(IDC_FARE_CALC, m_record.fareCalc.strFareCalc);
    static_cast<QCheckBox*>(GetDlgItem(IDC_FUEL))->setChecked(m_record.nFuelSurcharge != 0);

    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            CHistoryEdit* edit = Cell(r, c);
            edit->SetSection(edit->property("section").toString().toStdString());
        }
    }
    // Also shows the origin and destination, because FillGrid ends in ScrollGrid, which derives
    // them from the cells.
    FillGrid(issueledger::GridFromSegments(m_record.segments));

    auto* title = static_cast<QLabel*>(GetDlgItem(IDC_TITLE));
    title->setText(m_kind == 0 ? QStringLiteral("国际本票") : m_kind == 2 ? QStringLiteral("国内本票") : QStringLiteral("*"));
    EnableByKind();
    // Everyone starts ticked. The list must be filled before OnRefreshSamples, whose SaveFields
    // takes the passengers back from it and would otherwise leave the record with none.
    ListPassengers(m_record.passengers, std::vector<bool>(m_record.passengers.size(), true));
    // All fields now hold the record, so from here on a changed amount may be saved and summed.
    m_ready = true;
    OnRefreshSamples();
}

void CSGInfopg::EnableByKind()
{
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) {
            GetDlgItem(id)->setEnabled(on);
        }
    };
    // Kind 0 opens the second currency and all three taxes, kind 2 only the first tax and the fuel
    // mark. Other kinds keep the state the controls were built with. SaveFields reads disabled
    // fields as well, so their values stay in the record.
    if (m_kind == 0) {
        enable({IDC_EQUIV, IDC_TAX1, IDC_TAX2, IDC_TAX3, IDC_SELL_FLAG}, true);
        enable({IDC_FUEL, IDC_COMMISSION}, false);
    } else if (m_kind == 2) {
        enable({IDC_TAX1, IDC_FUEL}, true);
        enable({IDC_EQUIV, IDC_TAX2, IDC_TAX3, IDC_SELL_FLAG, IDC_COMMISSION}, false);
    }
}

void CSGInfopg::ListPassengers(const std::vector<ticketdata::PassengerEntry>& passengers, const std::vector<bool>& marks)
{
    // Rebuilds the whole list, which deletes the old items; no pointer to one may be kept across
    // this call.
    m_passengerList->clear();
    for (size_t i = 0; i < passengers.size(); ++i) {
        auto* item = new QListWidgetItem(Q(passengers[i].strName).toUpper(), m_passengerList);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        // A passenger without a mark of its own, when marks is the shorter list, is left unticked.
        item->setCheckState(i < marks.size() && marks[i] ? Qt::Checked : Qt::Unchecked);
        // The element number travels with the item, so a passenger whose name is edited still goes
        // back into the record under the same number.
        item->setData(Qt::UserRole, passengers[i].nElementNo);
    }
}

void CSGInfopg::FillGrid(const issueledger::SegmentGrid& grid)
{
    for (int r = 0; r < kGridRows; ++r) {
        m_marks[static_cast<size_t>(r)]->setChecked(grid[static_cast<size_t>(r)].stopover);
        for (int c = 0; c < kGridColumns; ++c) {
            // Set quietly, or a short text such as an airport code could be completed to a longer
            // entry from the history.
            Cell(r, c)->SetTextQuietly(Q(grid[static_cast<size_t>(r)].cells[static_cast<size_t>(c)]));
        }
    }
    // The same first row is laid out again, because this also refreshes the origin and
    // destination.
    ScrollGrid(m_firstRow);
}

issueledger::SegmentGrid CSGInfopg::ReadGrid(bool* complete) const
{
    issueledger::SegmentGrid grid;
    if (complete) {
        *complete = true;
    }
    // Takes all rows, not only the visible ones. If a cell is missing, the operator is told and
    // the rows read so far are returned with *complete false, so that the caller can tell a
    // partial grid from a short itinerary.
    for (int r = 0; r < kGridRows; ++r) {
        for (int c = 0; c < kGridColumns; ++c) {
            const CHistoryEdit* edit = Cell(r, c);
            if (!edit) {
                platform::ShowMessageBox(nullptr, Gbk("真奇怪，动态创建的输入框没了！"), kCaption, platform::MB_OK);
                if (complete) {
                    *complete = false;
                }
                return grid;
            }
            grid[static_cast<size_t>(r)].cells[static_cast<size_t>(c)] = Trimmed(edit->text());
        }
        grid[static_cast<size_t>(r)].stopover = m_marks[static_cast<size_t>(r)]->isChecked();
    }
    return grid;
}

void CSGInfopg::ScrollGrid(int firstRow)
{
    if (firstRow < 0 || firstRow > kMaxFirstRow) {
        return;  // a step out of range is refused
    }
    m_firstRow = firstRow;
    auto* spin = static_cast<QScrollBar*>(GetDlgItem(IDC_GRID_SPIN));
    // setValue calls this method again through valueChanged. The inner call finds the bar already
    // at firstRow and does the layout; the outer one then repeats it with the same result. The
    // test keeps it from going any deeper.
    if (spin->value() != firstRow) {
        spin->setValue(firstRow);
    }
    for (int r = 0; r < kGridRows; ++r) {
        const bool shown = r >= firstRow && r < firstRow + kVisibleRows;
        // Rows are placed relative to the first visible one: with firstRow 2, row 3 stands at 20 +
        // (3 - 2) * 18 = 38. Rows outside the window get a position too, but are hidden.
        const int y = 20 + (r - firstRow) * kRowPitch;
        QCheckBox* mark = m_marks[static_cast<size_t>(r)];
        mark->setGeometry(kMarkLeft, y, 18, kRowPitch);
        mark->setVisible(shown);
        for (int c = 0; c < kGridColumns; ++c) {
            CHistoryEdit* edit = Cell(r, c);
            edit->move(edit->x(), y);
            edit->setVisible(shown);
        }
    }
    for (int i = 0; i < kVisibleRows; ++i) {
        // Row numbers count from 1: with firstRow 2 the first label reads 3.
        static_cast<QLabel*>(GetDlgItem(IDC_ROW_LABEL + i))->setText(QString::number(firstRow + i + 1));
    }
    SetFieldText(IDC_ORIGIN_DEST, issueledger::OriginDestination(ReadGrid()));
}

bool CSGInfopg::SaveFields()
{
    // Works in two stages: first the checks, then the writing. When a check fails, the record has
    // not been touched and the caller gets false.
    const std::string pnrNo = FieldText(IDC_PNR_NO);
    const std::string issueDate = FieldText(IDC_ISSUE_DATE);
    // Both edits limit typing to the same lengths, but a longer text set from the record stays
    // until it is edited, so the length is checked again. Sizes are GBK bytes.
    for (const auto& [id, text, limit] : {std::tuple{IDC_PNR_NO, pnrNo, 5}, std::tuple{IDC_ISSUE_DATE, issueDate, 7}}) {
        if (static_cast<int>(text.size()) > limit) {
            Tell(this, "请输入不超过 " + std::to_string(limit) + " 个字符。", platform::MB_OK | platform::MB_ICONEXCLAMATION);
            GetDlgItem(id)->setFocus();
            return false;
        }
    }
    bool complete = true;
    const issueledger::SegmentGrid grid = ReadGrid(&complete);

    std::vector<ticketdata::PassengerEntry> passengers;
    for (int i = 0; i < m_passengerList->count(); ++i) {
        const QListWidgetItem* item = m_passengerList->item(i);
        // Only ticked passengers go into the record. The others stay in the list, so ticking them
        // again brings them back at the next save.
        if (item->checkState() == Qt::Checked) {
            passengers.push_back({item->data(Qt::UserRole).toInt(), Bytes(item->text())});
        }
    }

    m_record.strPnrNo = pnrNo;
    // A grid that could not be read in full does not replace the segments; the previous ones stay.
    if (complete) {
        m_record.segments = issueledger::SegmentsFromGrid(grid);
        // front() and back() need at least one segment. Without any, the previous origin and
        // destination text is kept.
        if (!m_record.segments.empty()) {
            m_record.strOriginDest = m_record.segments.front().strOrigin + "/" + m_record.segments.back().strDest;
        }
    }
    m_record.fareCalc.strFareCalc = FieldText(IDC_FARE_CALC);
    m_record.fareCalc.strTax1 = FieldText(IDC_TAX1);
    m_record.fareCalc.strTax2 = FieldText(IDC_TAX2);
    m_record.fareCalc.strTax3 = FieldText(IDC_TAX3);
    m_record.payment.strForm = FieldText(IDC_FORM);
    const std::string currency = FieldText(IDC_CURRENCY);
    // The field holds a three-letter currency, one separating character and a remark: "CNY CASH"
    // gives "CNY" and "CASH". With just four bytes the remark becomes empty; with three or fewer
    // the record's former remark stays.
    m_record.payment.strCurrency = currency.substr(0, 3);
    if (currency.size() > 3) {
        m_record.payment.strRemark = currency.size() > 4 ? currency.substr(4) : std::string();
    }
    m_record.fare.strCashCollection = FieldText(IDC_CASH);
    m_record.fare.strFare = FieldText(IDC_FARE);
    m_record.fare.strCommission = FieldText(IDC_COMMISSION);
    m_record.fare.strTotal = FieldText(IDC_TOTAL);
    m_record.fare.strEquivFare = FieldText(IDC_EQUIV);
    m_record.strEndorsement = FieldText(IDC_ENDORSEMENT);
    m_record.strExchangeFor = FieldText(IDC_EXCHANGE);
    m_record.strTourCode = FieldText(IDC_TOUR_CODE);
    m_record.strOriginalIssue = FieldText(IDC_ORIGINAL_ISSUE);
    m_record.nFuelSurcharge = static_cast<QCheckBox*>(GetDlgItem(IDC_FUEL))->isChecked() ? 1 : 0;
    m_record.strSellFlag = FieldText(IDC_SELL_FLAG);
    m_record.ticketNo.strConjunction = FieldText(IDC_CONJUNCTION);
    m_record.strIssueDate = issueDate;
    // Moved last; the local list isn't used again.
    m_record.passengers = std::move(passengers);
    return true;
}

void CSGInfopg::OnAmountChanged()
{
    SaveFields();
    // The total is built from all five amounts, whichever of them changed. Its two target fields
    // are not among those watched, so setting them does not lead back here. The record takes the
    // new total at the next SaveFields.
    const std::string total = issueledger::TotalText(
        {FieldText(IDC_FARE), FieldText(IDC_EQUIV), FieldText(IDC_TAX1), FieldText(IDC_TAX2), FieldText(IDC_TAX3)});
    SetFieldText(IDC_TOTAL, total);
    SetFieldText(IDC_CASH, total);
}

void CSGInfopg::OnFareChanged()
{
    // Replaces whatever stands in the fare calculation, so text typed there is lost when the fare
    // changes. Kinds 0 and 1 are not domestic and keep theirs.
    if (m_domestic) {
        SetFieldText(IDC_FARE_CALC, issueledger::DomesticFareCalc(ReadGrid(), FieldText(IDC_FARE)));
    }
}

void CSGInfopg::OnFareFocus()
{
    if (m_kind == 0) {
        return;
    }
    // Runs when the cursor enters the fare field, so prices entered in the grid can supply the
    // fare. A fare that differs from the one shown then sets off the total through textChanged.
    SaveFields();
    const std::string fare = issueledger::FareFromPrices(ReadGrid());
    // An empty result means the grid gives no fare, and the one in the field stays.
    if (!fare.empty()) {
        SetFieldText(IDC_FARE, fare);
    }
}

void CSGInfopg::ShowPrinterTexts(const std::string& key)
{
    PrintMode mode;
    // Cleared first, so a field that the call does not fill reads as zero or as an empty text.
    std::memset(&mode, 0, sizeof mode);
    ticketform::GetPrintMode(mode);
    const int ids[] = {IDC_IATA, IDC_PLACE, IDC_OFFICE, IDC_PRINTER_NO, IDC_AGENT};
    // In this mode every printer text is shown as "*" and the printer's settings are not asked
    // for.
    if (mode.nMode == 2) {
        SetFieldText(IDC_TICKET_NO, "*");
        for (int id : ids) {
            SetFieldText(id, "*");
        }
        return;
    }
    PrinterConfig config;
    std::memset(&config, 0, sizeof config);
    ticketform::GetPrinterConfig(m_kind, key, config);
    // The settings are fixed character arrays; the length is bounded in case a text fills its
    // array without a closing zero.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    SetFieldText(IDC_TICKET_NO, text(config.szTicketPrefix, sizeof config.szTicketPrefix) + "-" +
                                    text(config.szTicketSerial, sizeof config.szTicketSerial));
    SetFieldText(IDC_IATA, text(config.szIata, sizeof config.szIata));
    SetFieldText(IDC_PLACE, text(config.szIssuePlace, sizeof config.szIssuePlace));
    SetFieldText(IDC_OFFICE, text(config.szOffice, sizeof config.szOffice));
    SetFieldText(IDC_PRINTER_NO, text(config.szDevice, sizeof config.szDevice));
    SetFieldText(IDC_AGENT, text(config.szAgent, sizeof config.szAgent));
}

void CSGInfopg::BuildSamples(const std::string& key)
{
    // The samples are cut from the record, so what stands in the controls has to be in it first.
    SaveFields();
    m_samples.clear();
    const std::vector<ticketdata::TicketRecord> tickets = ticketdata::CutTicketRecords(m_record);
    for (size_t k = 0; k < tickets.size(); ++k) {
        // A copy: the numbers given below serve the sample and do not reach m_record.
        ticketdata::TicketRecord ticket = tickets[k];
        if (ticket.segments.empty()) {
            Tell(this, "没有航段，无法生成票样", platform::MB_OK | platform::MB_ICONINFORMATION);
            // Stops the whole run, not just this ticket; samples already made for earlier tickets
            // are kept.
            break;
        }
        ticketform::TicketFormatDef* format =
            ticketform::QRB_ReadinTicketFormat(m_kind, ticket.segments.front().strCarrier.c_str());
        // Only one value of the format is needed, so it is copied out and the format released at
        // once. It must not be used after that call.
        const int perTicket = format->nSegments;
        ticketform::FreeTempTicketFormatDef(format);
        const int count = issueledger::TicketsFor(ticket.segments.size(), perTicket);
        ticketform::TicketNumbers numbers;
        if (ticketform::AllocateTicketNumbers(m_kind, key, count, numbers) == 0) {
            // Moves each record on past those before it: with 2 tickets per record and allocated
            // serials ending in 10 and 11, record k = 1 gets offset 2 and shows 12 and 13. If the
            // allocation returns anything but 0, the ticket keeps the numbers it came with.
            const int64_t offset = static_cast<int64_t>(count) * static_cast<int64_t>(k);
            ticket.ticketNo.strPrefix = numbers.strPrefix;
            ticket.ticketNo.strFirst = issueledger::AddToSerial(numbers.strFirst, offset);
            ticket.ticketNo.strLast = issueledger::AddToSerial(numbers.strLast, offset);
        }
        // GenerateTicketSample writes into this buffer, so it is sized to count before the call.
        std::vector<ticketdata::Brimquell_Ticket_Sample> samples(static_cast<size_t>(count));
        ticketform::GenerateTicketSample(&ticket, samples.data(), count);
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    }
    m_sampleIndex = 0;
}

void CSGInfopg::OnRefreshSamples()
{
    const std::string key = m_record.segments.empty() ? std::string() : m_record.segments.front().strCarrier;
    m_printerKey = key;
    ShowPrinterTexts(key);
    BuildSamples(key);
    auto* spin = static_cast<QSpinBox*>(GetDlgItem(IDC_SAMPLE_SPIN));
    {
        // Changing the range or value would call ShowSample through valueChanged. It is called
        // once below instead, which is needed anyway: a value that is already 0 emits no signal.
        const QSignalBlocker quiet(spin);
        // Three samples give the range 0 to 2; with none, the upper end is held at 0.
        spin->setRange(0, std::max(0, static_cast<int>(m_samples.size()) - 1));
        spin->setValue(0);
    }
    ShowSample(0);
    // Nothing scrolls here; the call brings the origin and destination up to date with the cells.
    ScrollGrid(m_firstRow);
}

void CSGInfopg::ShowSample(int index)
{
    if (m_samples.empty()) {
        // Clears the view but keeps its line length, since there is no sample to take a format
        // for.
        m_sampleView->SetSample({}, m_sampleView->LineLength(), 16);
        return;
    }
    // Clamped, so an index beyond the samples shows the nearest one instead of reading past the
    // vector.
    m_sampleIndex = std::clamp(index, 0, static_cast<int>(m_samples.size()) - 1);
    ticketform::TicketFormatDef* format = ticketform::QRB_ReadinTicketFormat(m_kind, m_printerKey.c_str());
    // The view cuts the grid into lines of this many bytes, so it must be the column count of the
    // same ticket kind and carrier.
    const int columns = format->nColumns;
    ticketform::FreeTempTicketFormatDef(format);
    const ticketdata::Brimquell_Ticket_Sample& sample = m_samples[static_cast<size_t>(m_sampleIndex)];
    m_sampleView->SetSample(std::string(sample.grid, strnlen(sample.grid, sizeof sample.grid)), columns, 10);
}

void CSGInfopg::OnConfigPrinter()
{
    SaveFields();
    ticketform::ShowConfigDialog(nullptr, m_kind, m_printerKey, 1);
    // The settings may have changed in the dialog, so the printer texts and the sample numbers are
    // made again.
    OnRefreshSamples();
}

void CSGInfopg::OnPreview()
{
    CTicketPreviewDlg preview(m_kind, m_samples, this);
    // Points to a local dialog and is valid only while exec runs, hence the reset right after it.
    // The preview shows the samples as last built and does not refresh them.
    m_preview = &preview;
    preview.exec();
    m_preview = nullptr;
}

void CSGInfopg::OnPassengerSelect()
{
    std::vector<CPassengerSelectDlg::Entry> entries;
    // An entry carries only name and tick, so the element numbers are kept beside it by index.
    // This relies on the selection dialog leaving the order as it is.
    std::vector<int> elements;
    for (int i = 0; i < m_passengerList->count(); ++i) {
        const QListWidgetItem* item = m_passengerList->item(i);
        entries.push_back({Bytes(item->text()), item->checkState() == Qt::Checked});
        elements.push_back(item->data(Qt::UserRole).toInt());
    }
    CPassengerSelectDlg dialog(entries, this);
    // After a cancel the untouched entries are listed again, so both ways out go through the same
    // rebuild.
    const std::vector<CPassengerSelectDlg::Entry> result = dialog.exec() == QDialog::Accepted ? dialog.Entries() : entries;
    std::vector<ticketdata::PassengerEntry> passengers;
    std::vector<bool> marks;
    for (size_t i = 0; i < result.size(); ++i) {
        passengers.push_back({i < elements.size() ? elements[i] : 0, result[i].name});
        marks.push_back(result[i].selected);
    }
    ListPassengers(passengers, marks);
}

void CSGInfopg::OnStartPrint()
{
    if (!SaveFields()) {
        return;  // what would print is not what the operator sees
    }
    const issueledger::SegmentGrid grid = ReadGrid();
    // The itinerary needs an airport in each of the first two rows: one to leave from and one to
    // arrive at.
    const bool twoPoints = !grid[0].cells[issueledger::kColAirport].empty() && !grid[1].cells[issueledger::kColAirport].empty();
    const std::vector<issueledger::PrintProblem> problems = issueledger::PrintProblems(m_record, m_kind, twoPoints);
    // All problems are told one after another, not just the first. The focus ends on the field of
    // the last one that names a field; 0 stands for none.
    for (const issueledger::PrintProblem& problem : problems) {
        platform::ShowMessageBox(this, problem.message, kCaption, platform::MB_OK);
        if (problem.focusId != 0) {
            GetDlgItem(problem.focusId)->setFocus();
        }
    }
    if (!problems.empty()) {
        return;
    }
    // Shown before the output is written and not hidden again, so a second start on the same job
    // finds the warning there.
    GetDlgItem(IDC_PRINTED_WARNING)->show();
    showMinimized();
    platform::Beep(1000, 100);
    if (m_job.strOutputPath.empty()) {
        return;  // no output file was named: nothing to tell
    }
    // The file is written before the notice goes out, so the console is told only of output that
    // is there. If writing fails, no notice is sent.
    if (!ticketdata::WriteJobFile(m_job.strOutputPath, m_record)) {
        platform::ShowMessageBox(this, Gbk("无法写入出票数据文件") + m_job.strOutputPath, kCaption,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    Notify();
}

void CSGInfopg::Notify()
{
    // Token 0 means that no window asked to be told, and an empty notifier is skipped as well.
    if (m_notifier && m_job.nNotifyToken != 0) {
        m_notifier(m_job.nNotifyToken, m_job.nJob);
    }
}

void CSGInfopg::OnAbout()
{
    CLedgerAboutDlg about(this);
    about.exec();
}

bool CSGInfopg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GetDlgItem(IDC_FARE) && event->type() == QEvent::FocusIn) {
        // The event is not consumed: the field still has to receive its focus.
        OnFareFocus();
    }
    if (watched == m_passengerList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        auto* item = new QListWidgetItem(QString(), m_passengerList);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        // Starts unticked and with element number 0, so SaveFields leaves the new passenger out
        // until the operator ticks the name. The item is opened for typing at once.
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, 0);
        m_passengerList->setCurrentItem(item);
        m_passengerList->editItem(item);
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees every object in the program. Qt sends a key to the QWindow before the
        // widget, and that is no QWidget; other windows, such as the preview or a drop-down list,
        // must keep their own function keys.
        if (!widget || widget->window() != this) {
            return false;
        }
        static const std::map<int, int> hotKeys = {{Qt::Key_F5, IDC_START_PRINT}, {Qt::Key_F6, IDCANCEL_PRINT},
                                                   {Qt::Key_F7, IDC_REFRESH},     {Qt::Key_F8, IDC_PREVIEW},
                                                   {Qt::Key_F10, IDC_CONFIG}};
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto found = hotKeys.find(key->key());
        if (found == hotKeys.end()) {
            return false;
        }
        // The press is swallowed and the release acts. Holding F5 down produces repeated releases
        // marked as auto-repeat, and skipping those makes it a single start.
        if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
            auto* button = static_cast<QPushButton*>(GetDlgItem(found->second));
            if (button->isEnabled()) {
                // Queued, so the click runs after this filter has returned; its handler may open a
                // modal dialog with an event loop of its own.
                QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
        }
        return true;
    }
    return false;
}

void CSGInfopg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would press a default button on Enter. Other keys go on to it, so Escape still
    // rejects the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return;  // Enter does nothing here
    }
    QDialog::keyPressEvent(event);
}

void CSGInfopg::closeEvent(QCloseEvent* event)
{
    // Closing the window counts as cancelling: exec returns and nothing is written, since only
    // OnStartPrint writes output.
    reject();
    event->accept();
}

void CSGInfopg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("关于 IssueLedger(&A)..."), this, [this] { OnAbout(); });
    menu.exec(event->globalPos());
}
