/*
 * Runs the input panel where the user picks a function, types a ticket, PNR, receipt or fare entry
 * and starts a job. The selected function drives everything: UpdateControls looks up its row in
 * kLayouts to arrange the boxes and buttons, ValidateInput checks what that function needs, and
 * ChooseCommand turns function and entry kind into the command passed to the frame's RunFunction.
 * Controls are disabled while a job is started and stay so once the frame accepts it, until
 * EnableControls is called again. Texts cross the class boundary as GBK bytes and are converted to
 * QString at the widgets.
 */
#include "LeftView.h"

#include "CombrelMessages.h"
#include "EditDer.h"
#include "MainFrame.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/common/qt/Fonts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kSection = "LEFTVIEW";
constexpr const char* kKey = "SELECT_FUNCTION";
constexpr uint32_t WM_COMMAND = CEditDer::WM_COMMAND;

// String ids of the texts and messages.
constexpr uint32_t kInfoString = 61205, kSessionString = 61206, kFunctionString = 61207, kPnrTicketString = 61214,
                   kReceiptNoString = 61215, kPrintAllString = 61218, kListTitle = 61220, kTicketPrintString = 61221,
                   kCreateItineraryString = 61222, kPrintItineraryString = 61223, kCreateReceiptString = 61224,
                   kPrintReceiptString = 61225, kVoidReceiptString = 61226, kBadEntry = 61232, kBadEntryLength = 61233,
                   kBadReceipts = 61234, kCurrentNoString = 61286, kRemainingString = 61287, kFareString = 61446,
                   kVoidBlankString = 61447, kVoidInternationalString = 61449, kTicketNoString = 61450,
                   kBadFare = 61451, kPnrHint = 61455, kVoidHint = 61456, kReceiptHint = 61457,
                   kItineraryHint = 61458, kGetFareString = 61459, kSingleTicketOnly = 61461,
                   kBadTicket = 61463, kChineseInEntry = 61464, kBadPnr = 61465, kImportString = 61473;

QString Text(uint32_t id)
{
    return platform::GbkToQString(platform::LoadString(id));
}

// Empty text passes, so callers test for emptiness themselves. The cast is needed because isdigit
// is undefined for negative char values, which GBK bytes can give.
bool DigitsAndPoints(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

void Drop(std::string& text, char c)
{
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

std::string Trimmed(std::string text)
{
    return TrimBoth(text);
}

// How the controls stand for one function (0: a button keeps "-" and is hidden).
struct Layout {
    // Two functions may share one row; a row for a single function repeats its id so that both
    // slots can be compared without a special case.
    int functions[2];
    uint32_t create, print, printAll;
    bool counters;     // the counters, else the hint
    uint32_t hint;     // 0: the hint keeps its text
    int entryLabel;    // 1011 or 1018; 0: the entry row hidden and emptied
    bool receiptRow, fareRow;
};

// For example, 61445 has entry label 0 and only receiptRow set: the entry box is hidden and
// emptied, the receipt box is shown, and the two print buttons disappear because their text ids
// are 0.
constexpr Layout kLayouts[] = {
    {{61208, 61475}, kCreateReceiptString, kPrintReceiptString, 0, true, 0, CLeftView::kEntryLabel, false, false},
    {{61444, 61474}, kCreateReceiptString, kPrintReceiptString, kGetFareString, true, 0, CLeftView::kTicketLabel, false, true},
    {{61209, 61485}, kVoidReceiptString, 0, 0, false, kVoidHint, CLeftView::kTicketLabel, true, false},
    {{61448, 61448}, kVoidInternationalString, 0, 0, false, 0, CLeftView::kTicketLabel, true, false},
    {{61445, 61445}, kVoidBlankString, 0, 0, false, kReceiptHint, 0, true, false},
    {{61210, 61210}, kTicketPrintString, 0, 0, false, kPnrHint, CLeftView::kEntryLabel, false, false},
    {{61211, 61211}, kCreateItineraryString, kPrintItineraryString, kPrintAllString, false, kItineraryHint, CLeftView::kEntryLabel, false, false},
    {{61212, 61213}, kCreateItineraryString, kPrintItineraryString, 0, false, kPnrHint, CLeftView::kEntryLabel, false, false},
};

// The host command by function and kind of entry; a message id when the entry does not suit
// the function (`message` set), 0 for a function without a command.
int ChooseCommand(int function, int mode, const std::string& fare, uint32_t& message)
{
    const bool pnr = mode == CLeftView::kEntryPnr;
    message = 0;
    switch (function) {
    // A six-character entry under 61208 gives command 61239, and a 13-digit ticket gives 61242.
    case 61208: return pnr ? 61239 : 61242;
    case 61475: return pnr ? 61239 : 61471;
    case 61444:
    case 61474:
        if (pnr) {
            return 61239;
        }
        // Only a ticket entry gets this far, so the fare is required for tickets and not for a
        // PNR.
        if (fare.empty()) {
            message = kBadFare;
            return 0;
        }
        return function == 61444 ? 61453 : 61470;
    case 61211: return pnr ? 61239 : 61240;
    case 61212:
        if (!pnr) {
            message = kBadEntry;
        }
        return pnr ? 61241 : 0;
    case 61210:
    case 61213:
        if (!pnr) {
            message = kBadEntry;
        }
        return pnr ? 61237 : 0;
    case 61209:
    case 61448:
        if (pnr) {
            message = kVoidHint;
        }
        return pnr ? 0 : 61243;
    // This function and the next take one command whatever the entry is, so `mode` plays no part.
    case 61485: return 61472;
    case 61445: return 61454;
    default: return 0;
    }
}

} // namespace

CLeftView::CLeftView(CMainFrame* frame, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    // Registered before CreateControls, because the edit boxes made there are given m_target as
    // their owner.
    m_target = platform::RegisterTarget(
        kTargetClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    CreateControls();
}

CLeftView::~CLeftView()
{
    // Goes first so that no message is delivered to a view that is being destroyed.
    platform::UnregisterTarget(m_target);
    // A view that was never shown has not read the stored function yet, and writing then would
    // overwrite the user's last choice with the initial value.
    if (m_initialised) {
        platform::WritePrivateProfileString(kSection, kKey, std::to_string(m_function).c_str(),
                                            combrel::ItineraryIniPath().c_str());
    }
}

void CLeftView::CreateControls()
{
    setFont(CreateSimpleFont(QStringLiteral("宋体"), 14, false));
    // The arguments are the edges of the control, not its size: 10, 50, 260, 70 gives a box 250
    // wide and 20 high.
    const auto place = [this](QWidget* control, int id, int left, int top, int right, int bottom) {
        control->setParent(this);
        control->setGeometry(left, top, right - left, bottom - top);
        platform::SetDlgCtrlID(control, id);
        // Each control starts disabled; SetConnectedState enables the input controls once there is
        // a connection. The list is the exception and is enabled separately below.
        control->setEnabled(false);
    };
    const auto label = [&](int id, uint32_t text, int left, int top, int right, int bottom) {
        auto* l = new QLabel(Text(text));
        QPalette red = l->palette();
        red.setColor(QPalette::WindowText, QColor(255, 0, 0));
        red.setColor(QPalette::Window, Qt::white);
        l->setPalette(red);
        place(l, id, left, top, right, bottom);
        return l;
    };
    const auto edit = [&](int id, int left, int top, int right, int bottom) {
        auto* e = new CEditDer;
        e->SetOwner(m_target);
        place(e, id, left, top, right, bottom);
        // Upper case as typed.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            const QString upper = text.toUpper();
            // setText moves the cursor to the end, so its position is saved and put back;
            // otherwise typing in the middle of the text would jump. There is no recursion,
            // because textEdited is not emitted for changes made by setText.
            if (upper != text) {
                const int cursor = e->cursorPosition();
                e->setText(upper);
                e->setCursorPosition(cursor);
            }
        });
        return e;
    };
    const auto button = [&](int id, uint32_t text, int left, int top, int right, int bottom) {
        auto* b = new QPushButton(Text(text));
        place(b, id, left, top, right, bottom);
        return b;
    };

    auto* info = new QPlainTextEdit(Text(kInfoString));
    info->setReadOnly(true);
    place(info, kInfoEdit, 10, 5, 350, 45);
    // The info box lies over the button of the same row, so only one of the two is shown:
    // ShowInfoText brings up the box and SetConnectedState the button.
    info->hide();
    m_info = info;
    m_infoButton = button(kInfoButton, kInfoString, 10, 5, 160, 25);
    m_sessionLabel = label(kSessionLabel, kSessionString, 10, 30, 200, 50);
    m_sessions = new QComboBox;
    place(m_sessions, kSessionList, 10, 50, 260, 70);
    m_functionLabel = label(kFunctionLabel, kFunctionString, 10, 75, 78, 95);
    m_functions = new QComboBox;
    place(m_functions, kFunctionList, 70, 73, 260, 93);
    std::vector<uint32_t> names;
    // With language values 0 and 1 the list has ten functions; with others just the four itinerary
    // and ticket functions added below.
    if (combrel::LanguageValue() == 0 || combrel::LanguageValue() == 1) {
        names = {61475, 61474, 61445, 61444, 61208, 61209};
    }
    for (uint32_t id : {61210u, 61211u, 61212u, 61213u}) {
        names.push_back(id);
    }
    for (uint32_t id : names) {
        m_functions->addItem(Text(id), static_cast<int>(id));
    }
    m_entryLabel = label(kEntryLabel, kPnrTicketString, 5, 100, 70, 120);
    m_ticketLabel = label(kTicketLabel, kTicketNoString, 10, 100, 70, 120);
    m_entry = edit(kEntry, 70, 95, 260, 115);
    m_fareLabel = label(kFareLabel, kFareString, 10, 125, 70, 145);
    m_fareLabel->hide();
    m_fare = edit(kFare, 70, 120, 205, 140);
    // Eight characters fit the longest fare ValidateInput accepts with a point: five digits, the
    // point and two decimals, as in 12345.67.
    m_fare->setMaxLength(8);
    m_fare->hide();
    m_receiptLabel = label(kReceiptLabel, kReceiptNoString, 10, 125, 100, 145);
    m_receiptLabel->hide();
    m_receipts = edit(kReceipts, 80, 120, 205, 140);
    m_receipts->hide();
    // The counters and the hint occupy the same rectangle, and a layout shows one or the other.
    // Their text comes later, so the caption from id 0 is emptied at once.
    m_counters = label(kCounters, 0, 10, 145, 310, 162);
    m_counters->setText(QString());
    m_hint = label(kHint, 0, 10, 145, 310, 162);
    m_hint->setText(QString());
    m_create = button(kCreate, kCreateItineraryString, 10, 160, 160, 185);
    m_create->setDefault(true);
    m_print = button(kPrint, kPrintItineraryString, 10, 185, 160, 210);
    m_printAll = button(kPrintAll, kPrintAllString, 10, 210, 160, 235);
    m_import = button(kImport, kImportString, 10, 235, 160, 260);
    m_import->hide();
    m_list = new QTableWidget(0, 1);
    place(m_list, kList, 10, 260, 240, 510);
    m_list->setHorizontalHeaderLabels({Text(kListTitle)});
    m_list->setColumnWidth(0, 240);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setEnabled(true);
    m_list->hide();

    connect(m_create, &QPushButton::clicked, this, [this] { OnCreateJob(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(m_printAll, &QPushButton::clicked, this, [this] { OnPrintAllOrGetFare(); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { OnReceiptUserInfo(); });
    // Connected only after the list is filled: adding the first item changes the current index,
    // and UpdateControls would then touch buttons and labels that did not exist yet.
    connect(m_functions, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_list, &QTableWidget::cellClicked, this, [this] {
        if (m_frame) {
            m_frame->ShowDocumentAt(GetSelectedIndex());
        }
    });
    const std::pair<Qt::Key, QPushButton*> keys[] = {{Qt::Key_F5, m_create}, {Qt::Key_F6, m_print}, {Qt::Key_F7, m_printAll}};
    for (const auto& [key, target] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // A plain copy, since a structured binding cannot be captured by a lambda before C++20.
        QPushButton* b = target;
        connect(shortcut, &QShortcut::activated, b, [b] {
            // A key whose button the current layout hides does nothing. A disabled button needs no
            // test, because click() ignores it.
            if (b->isVisible() || !b->isHidden()) {
                b->click();
            }
        });
    }
}

QWidget* CLeftView::Control(int id) const
{
    return platform::GetDlgItem(this, id);
}

void CLeftView::OnInitialUpdate()
{
    // showEvent calls this each time the view appears, but the stored function may be applied only
    // once, or it would undo a later choice.
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    m_function = static_cast<int>(
        platform::GetPrivateProfileInt(kSection, kKey, 0, combrel::ItineraryIniPath().c_str()));
    SelectFunction(m_function);
    // Reads the function back from the list. With a stored 0 or an id the list lacks,
    // SelectFunction leaves the selection alone, and this call replaces m_function with the item
    // actually shown.
    UpdateControls();
}

void CLeftView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    OnInitialUpdate();
}

void CLeftView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Ten pixels stay free on the left and right. The lower bound of 0 keeps a very small pane
    // from giving a negative size: a width of 15 would otherwise become -5.
    m_list->setGeometry(10, 250, std::max(0, width() - 20), std::max(0, height() - 170));
}

platform::LResult CLeftView::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam)
{
    // Starts the job as a click on the create button would. The enabled test drops requests that
    // arrive while a job has the controls locked.
    if (message == WM_COMMAND && wParam == static_cast<platform::WParam>(kCreate) && m_create->isEnabled()) {
        OnCreateJob();
    }
    return 0;
}

void CLeftView::EnableControls(bool enabled)
{
    // The list is left out, so its lines can still be selected while a job runs. Both print
    // buttons are included, so a call after UpdateControls overrides the disabled state that it
    // gave them.
    for (QWidget* control : std::initializer_list<QWidget*>{m_infoButton, m_create, m_receipts, m_sessions, m_entry,
                                                            m_functions, m_printAll, m_print, m_fare}) {
        control->setEnabled(enabled);
    }
}

bool CLeftView::ControlsEnabled() const
{
    // The create button can stand for the whole group because EnableControls switches them
    // together and UpdateControls leaves its enabled state alone.
    return m_create->isEnabled();
}

void CLeftView::SetConnectedState(bool connected)
{
    m_print->setEnabled(false);
    m_printAll->setEnabled(false);
    m_info->hide();
    m_infoButton->show();
    EnableControls(connected);
    // Connecting and disconnecting both drop the old session text and leave one empty line until
    // ShowSessionText supplies a new one.
    m_sessions->clear();
    m_sessions->addItem(QString());
    m_sessions->setCurrentIndex(0);
}

void CLeftView::ShowSessionText(const std::string& text)
{
    m_sessions->clear();
    m_sessions->addItem(platform::GbkToQString(text));
    m_sessions->setCurrentIndex(0);
    m_sessions->show();
}

void CLeftView::ShowReceiptCounters(const std::string& next, const std::string& remaining)
{
    m_counters->setText(Text(kCurrentNoString) + platform::GbkToQString(next) + QStringLiteral("  ") +
                        Text(kRemainingString) + platform::GbkToQString(remaining));
}

void CLeftView::AddListLine(const std::string& line)
{
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, 0, new QTableWidgetItem(platform::GbkToQString(line)));
    // The list is created hidden and appears with its first line.
    m_list->show();
}

void CLeftView::ClearList()
{
    m_list->setRowCount(0);
}

void CLeftView::MarkPrinted(const std::string& item)
{
    // Every string contains the empty string, so without this test an empty item would mark the
    // whole list.
    if (item.empty()) {
        return;
    }
    const QString text = platform::GbkToQString(item);
    for (int row = 0; row < m_list->rowCount(); ++row) {
        QTableWidgetItem* line = m_list->item(row, 0);
        // Each row containing the text is marked, not just the first. The test for the star keeps
        // a second print from adding another.
        if (line && line->text().contains(text) && !line->text().contains(QLatin1Char('*'))) {
            line->setText(line->text() + QStringLiteral(" *"));
        }
    }
}

std::vector<std::string> CLeftView::ListLines() const
{
    std::vector<std::string> lines;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        // A row without an item still yields an empty string, so that positions in the result
        // match the row numbers.
        lines.push_back(m_list->item(row, 0) ? platform::QStringToGbk(m_list->item(row, 0)->text()) : std::string());
    }
    return lines;
}

int CLeftView::GetSelectedIndex() const
{
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    // No selection counts as row 0, so printing without choosing a line takes the first document.
    // An empty list gives 0 too, which callers must allow for.
    return selected.isEmpty() ? 0 : selected.front()->row();
}

void CLeftView::SelectFunctionByName(const std::string& name)
{
    const int index = m_functions->findText(platform::GbkToQString(name));
    if (index >= 0) {
        // Unlike SelectFunction, this lets the change signal through, so UpdateControls runs when
        // the index really changes.
        m_functions->setCurrentIndex(index);
    }
}

void CLeftView::SelectFunction(int function)
{
    // The overdue variant is displayed as the ordinary void function, while m_function keeps the
    // value that was asked for.
    const int shown = function == CItinProcess::kVoidOverdueReceipt ? CItinProcess::kVoidReceipt : function;
    const int index = m_functions->findData(shown);
    if (index >= 0) {
        // Without the blocker the change would call UpdateControls, which sets m_function from the
        // list before the caller is ready for it.
        const QSignalBlocker quiet(m_functions);
        m_functions->setCurrentIndex(index);
    }
    m_function = function;
}

void CLeftView::SetEntryText(const std::string& text)
{
    m_entry->setText(platform::GbkToQString(text));
}

void CLeftView::SetFareBoxText(const std::string& text)
{
    m_fare->setText(platform::GbkToQString(text));
}

void CLeftView::SetReceiptBoxText(const std::string& text)
{
    m_receipts->setText(platform::GbkToQString(text));
}

void CLeftView::SetFareText(const std::string& text)
{
    // isHidden reports only whether the box itself was hidden, so the fare is also accepted while
    // the surrounding window is not on screen.
    if (!m_fare->isHidden()) {
        SetFareBoxText(text);
    }
}

void CLeftView::ShowInfoText(const std::string& text)
{
    static_cast<QPlainTextEdit*>(m_info)->setPlainText(platform::GbkToQString(text));
    m_info->show();
    m_infoButton->hide();
}

std::string CLeftView::EntryText() const
{
    return platform::QStringToGbk(m_entry->text());
}

std::string CLeftView::FareBoxText() const
{
    return platform::QStringToGbk(m_fare->text());
}

std::string CLeftView::ReceiptBoxText() const
{
    return platform::QStringToGbk(m_receipts->text());
}

std::string CLeftView::GetDefaultFileName() const
{
    // With no lines the entry text names the file, so ABC123 gives ABC123.mht. Otherwise the
    // selected line does, or the first one when none is selected.
    if (m_list->rowCount() == 0) {
        return EntryText() + ".mht";
    }
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    const QTableWidgetItem* line = selected.isEmpty() ? m_list->item(0, 0) : selected.front();
    return (line ? platform::QStringToGbk(line->text()) : std::string()) + ".mht";
}

std::vector<std::string> CLeftView::FunctionNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_functions->count(); ++i) {
        names.push_back(platform::QStringToGbk(m_functions->itemText(i)));
    }
    return names;
}

void CLeftView::UpdateControls()
{
    int function = m_functions->currentData().toInt();
    // The list cannot tell the two void functions apart, as both are shown by the same item. The
    // frame's current function decides which is meant.
    if (function == CItinProcess::kVoidReceipt && m_frame &&
        m_frame->CurrentFunction() == CItinProcess::kVoidOverdueReceipt) {
        function = CItinProcess::kVoidOverdueReceipt;
    }
    m_function = function;
    m_print->show();
    m_printAll->show();
    const auto found = std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const Layout& layout) {
        return layout.functions[0] == function || layout.functions[1] == function;
    });
    // A function without a row leaves the arrangement as it was; that includes 0, which an empty
    // list selection gives.
    if (found != std::end(kLayouts)) {
        const Layout& layout = *found;
        const auto setButton = [](QPushButton* b, uint32_t text) {
            b->setText(text ? Text(text) : QStringLiteral("-"));
            b->setVisible(text != 0);
        };
        m_create->setText(Text(layout.create));
        m_create->show();
        setButton(m_print, layout.print);
        setButton(m_printAll, layout.printAll);
        m_counters->setVisible(layout.counters);
        m_hint->setVisible(!layout.counters);
        if (layout.hint != 0) {
            m_hint->setText(Text(layout.hint));
        }
        m_entryLabel->setVisible(layout.entryLabel == kEntryLabel);
        m_ticketLabel->setVisible(layout.entryLabel == kTicketLabel);
        m_entry->setVisible(layout.entryLabel != 0);
        // Hidden boxes are emptied here and below so that text left from another function cannot
        // reach ValidateInput and have a job refused over a field the user does not see.
        if (layout.entryLabel == 0) {
            m_entry->clear();
        }
        m_receiptLabel->setVisible(layout.receiptRow);
        m_receipts->setVisible(layout.receiptRow);
        if (!layout.receiptRow) {
            m_receipts->clear();
        }
        m_fareLabel->setVisible(layout.fareRow);
        m_fare->setVisible(layout.fareRow);
        if (!layout.fareRow) {
            m_fare->clear();
        }
    }
    m_print->setEnabled(false);
    // For this function the button starts the fare query, which needs no earlier result, so it is
    // usable straight away.
    m_printAll->setEnabled(function == CItinProcess::kInternationalReceipt);
}

void CLeftView::RefuseInput(uint32_t messageId)
{
    combrel::ShowStringMessage(messageId, platform::MB_OK);
}

// Checks in two passes: first the form of whatever was filled in, then whether the current
// function has what it needs. The first failure shows its message and ends the check. Entry and
// receipts are changed in place, and `mode` is left alone when the entry is empty.
bool CLeftView::ValidateInput(std::string& entry, std::string& receipts, const std::string& fare, int& mode)
{
    // Separators are optional in what the user types: 123-4567890123 becomes 1234567890123, and
    // only then are the lengths compared.
    for (char c : {'-', '/'}) {
        Drop(entry, c);
        Drop(receipts, c);
    }
    if (!entry.empty()) {
        // This has to come before the length tests, which count bytes: three Chinese characters
        // take six bytes in GBK and would pass as a PNR.
        if (std::any_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; })) {
            RefuseInput(kChineseInEntry);
            return false;
        }
        const size_t length = entry.size();
        if (length < 5) {
            RefuseInput(kBadEntry);
            return false;
        }
        // Five or six characters are a PNR, and 13 or 15 digits a ticket. Lengths from 7 to 12, 14
        // and above 15 are refused.
        if (length <= 6) {
            mode = kEntryPnr;
        } else if ((length == 13 || length == 15) && DigitsAndPoints(entry)) {
            mode = kEntryTicket;
        } else {
            RefuseInput(kBadEntryLength);
            return false;
        }
    }
    if (!receipts.empty() && (!DigitsAndPoints(receipts) || (receipts.size() != 10 && receipts.size() != 12))) {
        RefuseInput(kBadReceipts);
        UpdateControls();
        return false;
    }
    if (!fare.empty()) {
        bool good = DigitsAndPoints(fare);
        const size_t point = fare.find('.');
        // With a point, 12345.67 passes, while .50 fails for lack of a leading digit and 10. for
        // lack of a decimal. Without one, up to six digits are allowed, so 123456 passes and
        // 1234567 does not.
        if (good && point != std::string::npos) {
            const size_t after = fare.size() - point - 1;
            good = point >= 1 && point <= 5 && after >= 1 && after <= 2;
        } else if (good) {
            good = fare.size() < 7;
        }
        if (!good) {
            RefuseInput(kBadFare);
            return false;
        }
    }
    // From here on the form is known to be good, and only the needs of the function count. A
    // 12-digit receipt entry got through above, for instance, but 61445 accepts exactly 10.
    uint32_t missing = 0;
    switch (m_function) {
    case 61208: case 61211: case 61475:
        missing = entry.empty() ? kBadEntry : 0;
        break;
    case 61210: case 61212: case 61213:
        missing = entry.empty() ? kBadPnr : 0;
        break;
    case 61444: case 61474:
        missing = entry.size() == 13 || entry.size() == 15 ? 0 : kBadTicket;
        break;
    case 61209: case 61448: case 61485:
        missing = receipts.empty() ? kBadReceipts : 0;
        break;
    case 61445:
        missing = receipts.size() == 10 ? 0 : kBadReceipts;
        break;
    default:
        break;
    }
    if (missing != 0) {
        RefuseInput(missing);
        return false;
    }
    return true;
}

bool CLeftView::OnCreateJob()
{
    ClearList();
    // Must run before the boxes are read: it sets m_function from the list, replacing the value
    // OnReceiptUserInfo may have left, and empties the boxes the function does not use.
    UpdateControls();
    EnableControls(false);
    std::string entry = Trimmed(EntryText());
    const std::string fare = Trimmed(FareBoxText());
    std::string receipts = Trimmed(ReceiptBoxText());
    int mode = 0;
    // The order matters: UpdateControls disables the print buttons, and EnableControls then makes
    // the input controls usable again for another try.
    const auto refuse = [this] {
        UpdateControls();
        EnableControls(true);
        return false;
    };
    if (!ValidateInput(entry, receipts, fare, mode)) {
        return refuse();
    }
    uint32_t message = 0;
    const int command = ChooseCommand(m_function, mode, fare, message);
    if (message != 0) {
        RefuseInput(message);
        return refuse();
    }
    if (command == 0 || !m_frame) {
        return refuse();
    }
    // When the frame accepts the job, the controls stay disabled after the return; only a refusal
    // unlocks them here.
    if (!m_frame->RunFunction(m_function, command, entry, receipts, fare)) {
        EnableControls(true);
        return false;
    }
    return true;
}

void CLeftView::OnPrint()
{
    const int index = GetSelectedIndex();
    if (m_frame) {
        m_frame->PrintDocumentAt(m_function, index);
    }
    // The item is null when the list is empty. An existing star is kept as it is, so repeated
    // prints leave a single mark.
    if (QTableWidgetItem* line = m_list->item(index, 0); line && !line->text().contains(QLatin1Char('*'))) {
        line->setText(line->text() + QStringLiteral(" *"));
    }
}

void CLeftView::OnPrintAllOrGetFare()
{
    // One button serves two purposes: for the two international receipt functions it queries a
    // fare, and for the others it prints all itineraries.
    if (m_function != CItinProcess::kInternationalReceipt && m_function != CItinProcess::kOverdueInternationalReceipt) {
        if (m_frame) {
            m_frame->PrintAllItineraries();
        }
        return;
    }
    ClearList();
    UpdateControls();
    EnableControls(false);
    std::string entry = Trimmed(EntryText());
    std::string receipts = Trimmed(ReceiptBoxText());
    int mode = 0;
    if (!ValidateInput(entry, receipts, Trimmed(FareBoxText()), mode)) {
        EnableControls(true);
        return;
    }
    // ValidateInput also lets 15 characters through for these functions, but the fare query takes
    // exactly one 13-digit ticket.
    if (entry.size() != 13) {
        RefuseInput(kSingleTicketOnly);
        EnableControls(true);
        return;
    }
    // The query goes out with the ticket alone; receipts and fare are passed empty even if their
    // boxes hold text.
    if (!m_frame || !m_frame->RunFunction(m_function, CItinProcess::kETicketItin, entry, "", "")) {
        EnableControls(true);
    }
}

void CLeftView::OnReceiptUserInfo()
{
    // This value has no row in kLayouts and no item in the list, so it lasts only until the next
    // UpdateControls. The controls are locked only if the frame accepts the request.
    m_function = 61285;
    if (m_frame && m_frame->RequestReceiptUserInfo()) {
        EnableControls(false);
    }
}

void CLeftView::StartItineraryForTickets(const std::string& tickets)
{
    SelectFunction(CItinProcess::kETicketItinerary);
    SetEntryText(tickets);
    AddListLine(tickets);
    // SelectFunction changed the list silently, so the layout has to be refreshed by hand. The
    // tickets then go through OnCreateJob with the same checks as typed text.
    UpdateControls();
    OnCreateJob();
    // Unlocks the controls whatever OnCreateJob returned, so unlike a job started by the button,
    // this one leaves the panel usable.
    EnableControls(true);
}
