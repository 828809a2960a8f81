/*
 * Moves the program's settings between "Itinerary.ini" and a tabbed window. Pages load their
 * values when built, and their handlers copy most choices into the values as the user makes them;
 * the receipt page reads its edits back when saving. OK on the sheet saves the three pages, then
 * tells the frame, while Cancel loads the file again over whatever was changed. The agent dialog
 * stands apart: it loads at each opening and saves on its own OK. Controls are found by their
 * numeric template ids, and text crosses between GBK in the values and Unicode in Qt.
 */
#include "OptionSheet.h"

#include "CombrelMessages.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// First id and count of a run of consecutive strings. The ports take 61261 to 61273 and the
// printer types start right after at 61274, so another port string can't simply be added at the
// end.
constexpr uint32_t kPortStrings = 61261, kPortCount = 13;
constexpr uint32_t kPrinterTypeStrings = 61274, kPrinterTypeCount = 11;
constexpr uint32_t kRunModeChangedString = 61462;
// In tab order, which must match the pages array in COption::SelectTab.
constexpr uint32_t kTabStrings[3] = {61256, 61257, 61258};

// Null when the id is missing or belongs to another kind of control, so callers test the result.
QAbstractButton* Button(const QWidget* page, int id)
{
    return qobject_cast<QAbstractButton*>(platform::GetDlgItem(page, id));
}

QComboBox* Combo(const QWidget* page, int id)
{
    return qobject_cast<QComboBox*>(platform::GetDlgItem(page, id));
}

// Selects the entry with this text; none when it is not listed.
void SelectText(QComboBox* combo, const std::string& gbk)
{
    if (combo) {
        combo->setCurrentIndex(combo->findText(platform::GbkToQString(gbk)));
    }
}

// Qt emits clicked for the user's clicks but not for setChecked, so filling a page from the
// settings does not run these handlers. With the page as context, the connection ends when the
// page is destroyed.
void OnClicked(QWidget* page, int id, std::function<void()> handler)
{
    if (QAbstractButton* button = Button(page, id)) {
        QObject::connect(button, &QAbstractButton::clicked, page, [handler] { handler(); });
    }
}

// Works for single-line edits only. The signal comes on Return as well as on losing the focus, and
// setText does not raise it.
void OnLeft(QWidget* page, int id, std::function<void()> handler)
{
    if (auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(page, id))) {
        QObject::connect(edit, &QLineEdit::editingFinished, page, [handler] { handler(); });
    }
}

} // namespace

// --- COptionPage ---

COptionPage::COptionPage(uint32_t templateId, QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, templateId);
}

QWidget* COptionPage::Item(int id) const
{
    return platform::GetDlgItem(this, id);
}

// Tries the control kinds in turn; a missing item or another kind gives an empty string.
std::string COptionPage::ItemText(int id) const
{
    QWidget* item = Item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        return platform::QStringToGbk(edit->text());
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(item)) {
        return platform::QStringToGbk(text->toPlainText());
    }
    if (auto* combo = qobject_cast<QComboBox*>(item)) {
        return platform::QStringToGbk(combo->currentText());
    }
    return {};
}

void COptionPage::SetItemText(int id, const std::string& gbk)
{
    QWidget* item = Item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        edit->setText(platform::GbkToQString(gbk));
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(item)) {
        // Qt's plain text edit breaks lines at "\n", so the pair "\r\n" is reduced to it first.
        text->setPlainText(platform::GbkToQString(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

bool COptionPage::IsChecked(int id) const
{
    QAbstractButton* button = Button(this, id);
    return button && button->isChecked();
}

void COptionPage::SetChecked(int id, bool checked)
{
    if (QAbstractButton* button = Button(this, id)) {
        button->setChecked(checked);
    }
}

void COptionPage::EnableItem(int id, bool enabled)
{
    if (QWidget* item = Item(id)) {
        item->setEnabled(enabled);
    }
}

// --- CReceiptOption ---

CReceiptOption::CReceiptOption(QWidget* parent) : COptionPage(132, parent)
{
    // Buttons 1003 and 1004 choose between a port and a Windows printer; 2001 to 2003 stand for
    // run modes 0 to 2.
    OnClicked(this, 1003, [this] { OnPrintMode(false); });
    OnClicked(this, 1004, [this] { OnPrintMode(true); });
    OnClicked(this, 2001, [this] { OnRunMode(0); });
    OnClicked(this, 2002, [this] { OnRunMode(1); });
    OnClicked(this, 2003, [this] { OnRunMode(2); });
    // The activated signal comes only from a choice by the user, so the selections made in
    // InitControls do not write back into m_values.
    if (QComboBox* types = Combo(this, 1002)) {
        connect(types, &QComboBox::activated, this, [this](int index) { m_values.printType = index; });
    }
    if (QComboBox* ports = Combo(this, 1001)) {
        connect(ports, &QComboBox::activated, this, [this] { m_values.printPort = ItemText(1001); });
    }
    if (QComboBox* printers = Combo(this, 1005)) {
        connect(printers, &QComboBox::activated, this, [this] { m_values.printWinName = ItemText(1005); });
    }
    // Leaving the address or the port: the last of these events decides the mark.
    OnLeft(this, 2000, [this] { m_changeMark = ItemText(2000) != m_loadedIp ? 3 : 0; });
    OnLeft(this, 1011, [this] { m_changeMark = ItemText(1011) != m_loadedPort ? 3 : 0; });
    // Text that does not start with a number gives 0, and "12x" gives 12.
    OnLeft(this, 1009, [this] { m_values.printAdjust = std::atoi(ItemText(1009).c_str()); });
    // Start, end and next number are checked together, so leaving any of the three runs the same
    // check.
    for (int id : {1006, 1007, 1008}) {
        OnLeft(this, id, [this] { OnRangeEditLeft(); });
    }
    InitControls();
}

// Also takes the copies the change mark is measured against, so a reload starts again with nothing
// marked as changed.
void CReceiptOption::LoadSettings()
{
    m_values.Load(combrel::ItineraryIniPath());
    m_loadedRunMode = m_values.runMode;
    m_loadedIp = m_values.serverIp;
    m_loadedPort = m_values.serverPort;
    m_changeMark = 0;
}

void CReceiptOption::InitControls()
{
    LoadSettings();
    // Cancel on the sheet runs this method again; without the flag the 13 ports would then be
    // listed twice.
    if (!m_listsFilled) {
        m_listsFilled = true;
        if (QComboBox* ports = Combo(this, 1001)) {
            for (uint32_t i = 0; i < kPortCount; ++i) {
                ports->addItem(platform::GbkToQString(platform::LoadString(kPortStrings + i)));
            }
        }
        if (QComboBox* types = Combo(this, 1002)) {
            for (uint32_t i = 0; i < kPrinterTypeCount; ++i) {
                types->addItem(platform::GbkToQString(platform::LoadString(kPrinterTypeStrings + i)));
            }
        }
        if (QComboBox* printers = Combo(this, 1005)) {
            for (const std::string& name : platform::PrinterNames()) {
                printers->addItem(QString::fromStdString(name));
            }
        }
    }
    SelectText(Combo(this, 1001), m_values.printPort);
    SelectText(Combo(this, 1005), m_values.printWinName);
    if (QComboBox* types = Combo(this, 1002)) {
        // An unknown type selects nothing.
        types->setCurrentIndex(m_values.printType >= 0 && m_values.printType < types->count() ? m_values.printType : -1);
    }
    // Any text but "0" counts as the Windows printer, an empty one included.
    const bool windowsPrinter = m_values.printMode != "0";
    SetChecked(windowsPrinter ? 1004 : 1003, true);
    EnableItem(1001, !windowsPrinter);
    EnableItem(1005, windowsPrinter);
    for (int id : {1006, 1007, 1008}) {
        if (auto* edit = qobject_cast<QLineEdit*>(Item(id))) {
            edit->setMaxLength(10);
        }
        EnableItem(id, true);
    }
    // Mode 1 needs an address and a port, mode 2 only a port. Any other value is shown as mode 0
    // with both edits disabled.
    switch (m_loadedRunMode) {
    case 1:
        EnableItem(2000, true);
        EnableItem(1011, true);
        SetChecked(2002, true);
        break;
    case 2:
        EnableItem(2000, false);
        EnableItem(1011, true);
        SetChecked(2003, true);
        break;
    default:
        EnableItem(2000, false);
        EnableItem(1011, false);
        SetChecked(2001, true);
        break;
    }
    SetItemText(2000, m_values.serverIp);
    SetItemText(1011, m_values.serverPort);
    SetItemText(1006, m_values.receiptNoStart);
    SetItemText(1007, m_values.receiptNoEnd);
    SetItemText(1008, m_values.receiptNoNext);
    SetItemText(1009, std::to_string(m_values.printAdjust));
}

// Only the list that belongs to the chosen way of printing stays enabled: ports for "0", Windows
// printers for "1".
void CReceiptOption::OnPrintMode(bool windowsPrinter)
{
    EnableItem(1001, !windowsPrinter);
    EnableItem(1005, windowsPrinter);
    m_values.printMode = windowsPrinter ? "1" : "0";
}

// Mode 0 leaves the receipt numbers editable and locks address and port; mode 1 opens address and
// port and locks the numbers; mode 2 opens the port and the numbers.
void CReceiptOption::OnRunMode(int mode)
{
    EnableItem(2000, mode == 1);
    EnableItem(1011, mode != 0);
    for (int id : {1006, 1007, 1008}) {
        EnableItem(id, mode != 1);
    }
    m_values.runMode = mode;
    m_changeMark = mode == m_loadedRunMode ? 0 : 3;
}

void CReceiptOption::OnRangeEditLeft()
{
    // Works on local copies, so when the check fails the edits keep what the user typed.
    std::string start = ItemText(1006), end = ItemText(1007), next = ItemText(1008);
    if (combrel::CheckReceiptRange(start, end, next)) {
        SetItemText(1006, start);
        SetItemText(1007, end);
        SetItemText(1008, next);
    }
}

// Covers the edits only; modes, printer type, port and printer name are already in m_values
// through their handlers. Reading here also catches an edit that has not lost the focus yet.
void CReceiptOption::ReadControls()
{
    m_values.serverIp = ItemText(2000);
    m_values.serverPort = ItemText(1011);
    m_values.receiptNoStart = ItemText(1006);
    m_values.receiptNoEnd = ItemText(1007);
    m_values.receiptNoNext = ItemText(1008);
    m_values.printAdjust = std::atoi(ItemText(1009).c_str());
}

// The controls must be read first, or the file would get the values from the last load for the
// edits.
bool CReceiptOption::SaveSettings()
{
    ReadControls();
    return m_values.Save(combrel::ItineraryIniPath());
}

// --- CSystemOption ---

CSystemOption::CSystemOption(QWidget* parent) : COptionPage(133, parent)
{
    OnClicked(this, 1022, [this] { m_values.pnrSystem = "B"; });
    OnClicked(this, 1023, [this] { m_values.pnrSystem = "C3"; });
    InitControls();
}

void CSystemOption::LoadSettings()
{
    m_values.Load(combrel::ItineraryIniPath());
}

void CSystemOption::InitControls()
{
    LoadSettings();
    // Any value but "B" shows button 1023; m_values keeps its text until one of the two is
    // clicked.
    SetChecked(m_values.pnrSystem == "B" ? 1022 : 1023, true);
}

// Nothing to read back: the click handlers keep m_values current.
bool CSystemOption::SaveSettings()
{
    return m_values.Save(combrel::ItineraryIniPath());
}

// --- CAgentOption ---

CAgentOption::CAgentOption(QWidget* parent) : COptionPage(134, parent)
{
    // Makes this page a window of its own, unlike the three that COption embeds in its tab area.
    setWindowFlags(Qt::Dialog);
    OnClicked(this, 1010, [this] { OnBrowse(); });
    // 1 and 2 are the standard OK and Cancel ids. The edits are not filled here, since DoModal
    // does that at each opening.
    OnClicked(this, 1, [this] { accept(); });
    OnClicked(this, 2, [this] { reject(); });
}

// Needs the language from SetLanguage, which selects the keys to load. Loading anew also discards
// what was typed before an earlier Cancel.
void CAgentOption::OnInitDialog()
{
    m_values.Load(combrel::ItineraryIniPath(), m_prefix);
    SetItemText(2005, m_values.prefix);
    SetItemText(2004, m_values.name);
    SetItemText(1017, m_values.address);
    SetItemText(1018, m_values.phone);
    SetItemText(1019, m_values.fax);
    SetItemText(1020, m_values.iconPath);
    SetItemText(1012, m_values.remarks);
}

// Callers get these by position, so the order is part of the contract.
std::array<std::string, 7> CAgentOption::GetValues() const
{
    return {m_values.name, m_values.address, m_values.phone, m_values.fax,
            m_values.iconPath, m_values.remarks, m_values.prefix};
}

int CAgentOption::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

// The values are taken over before the base class ends exec, so GetValues is up to date once
// DoModal returns IDOK. The prefix in 2005 is shown but not read back.
void CAgentOption::accept()
{
    m_values.name = ItemText(2004);
    m_values.address = ItemText(1017);
    m_values.phone = ItemText(1018);
    m_values.fax = ItemText(1019);
    m_values.iconPath = ItemText(1020);
    m_values.remarks = ItemText(1012);
    m_values.Save(combrel::ItineraryIniPath());
    QDialog::accept();
}

// Fills the edit only; the path reaches m_values and the file with the dialog's OK.
void CAgentOption::OnBrowse()
{
    QFileDialog dialog(this, QString(), QString(),
                       QStringLiteral("JPG (*.jpg);;GIF (*.gif);;BMP (*.bmp);;All Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        SetItemText(1020, platform::QStringToGbk(dialog.selectedFiles().first()));
    }
}

// --- CItinOption ---

CItinOption::CItinOption(QWidget* parent) : COptionPage(131, parent)
{
    // A child of this page, so Qt deletes it along with the page.
    m_agent = new CAgentOption(this);
    // The box already has its new state when clicked arrives. The agent button 1021 is usable only
    // while the local agent is on.
    OnClicked(this, 1005, [this] {
        m_values.useLocalAgent = IsChecked(1005) ? 1 : 0;
        EnableItem(1021, m_values.useLocalAgent != 0);
    });
    OnClicked(this, 1013, [this] { m_values.showFare = IsChecked(1013) ? 1 : 0; });
    OnClicked(this, 1016, [this] { m_values.sendMail = IsChecked(1016) ? 1 : 0; });
    OnClicked(this, 1021, [this] { OnAgentInfo(); });
    // The list shows names but the settings hold codes, so the chosen name is turned back into its
    // code.
    if (QComboBox* languages = Combo(this, 1014)) {
        connect(languages, &QComboBox::activated, this,
                [this] { m_values.languageCode = combrel::CodeOfName(m_values.languages, ItemText(1014)); });
    }
    if (QComboBox* templates = Combo(this, 1015)) {
        connect(templates, &QComboBox::activated, this,
                [this] { m_values.templateCode = combrel::CodeOfName(m_values.templates, ItemText(1015)); });
    }
    OnInitDialog();
}

void CItinOption::LoadSettings()
{
    m_values.Load(combrel::ItineraryIniPath(), combrel::LanguageValue());
}

void CItinOption::ShowChoices()
{
    auto fill = [](QComboBox* combo, const std::vector<combrel::CodeChoice>& choices, const std::string& code) {
        if (!combo) {
            return;
        }
        // The choices are loaded again with the settings, so the list is rebuilt each time and not
        // just filled once as on the receipt page.
        combo->clear();
        int selected = -1;
        for (const combrel::CodeChoice& c : choices) {
            // Before addItem, count() is the index the entry is about to get. With codes A, B, B
            // and B wanted, the second entry gives 1 and the third is passed over, so the first
            // match wins.
            if (c.code == code && selected < 0) {
                selected = combo->count();
            }
            combo->addItem(platform::GbkToQString(c.name));
        }
        // Needed even for -1: Qt selects the first entry added to an empty list, which would show
        // a choice the settings don't hold.
        combo->setCurrentIndex(selected);
    };
    fill(Combo(this, 1014), m_values.languages, m_values.languageCode);
    fill(Combo(this, 1015), m_values.templates, m_values.templateCode);
}

void CItinOption::ShowChecks()
{
    SetChecked(1005, m_values.useLocalAgent != 0);
    SetChecked(1013, m_values.showFare != 0);
    SetChecked(1016, m_values.sendMail != 0);
    EnableItem(1021, m_values.useLocalAgent != 0);
}

// Loading must come first, as both show methods read m_values.
void CItinOption::OnInitDialog()
{
    LoadSettings();
    ShowChoices();
    ShowChecks();
}

bool CItinOption::SaveSettings()
{
    return m_values.Save(combrel::ItineraryIniPath());
}

// The sheet's Cancel comes here to put the stored values back in place of unsaved choices.
void CItinOption::ResetControls()
{
    LoadSettings();
    ShowChoices();
    ShowChecks();
}

// Uses the language now chosen in the list, saved or not. On OK the dialog has already written its
// keys, so a later Cancel on the sheet does not take them back; on its Cancel the earlier copy
// stays.
void CItinOption::OnAgentInfo()
{
    m_agent->SetLanguage(m_values.languageCode);
    if (m_agent->DoModal() == platform::IDOK) {
        m_agentCopy = m_agent->GetValues();
    }
}

// --- COption ---

COption::COption(platform::TargetId frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    platform::BuildDialog(*this, 130);
    QWidget* area = platform::GetDlgItem(this, 1000);
    // Without a tab area in the template a plain widget takes its place, under the same id so that
    // lookups by 1000 still find it.
    if (!area) {
        area = new QWidget(this);
        platform::SetDlgCtrlID(area, 1000);
    }
    m_tabs = new QTabBar(area);
    for (uint32_t id : kTabStrings) {
        m_tabs->addTab(platform::GbkToQString(platform::LoadString(id)));
    }
    m_tabs->setGeometry(0, 0, area->width(), m_tabs->sizeHint().height());
    m_receipt = new CReceiptOption(area);
    m_itin = new CItinOption(area);
    m_system = new CSystemOption(area);
    // A QDialog is a window by default; this flag turns the pages into plain children drawn inside
    // the area.
    for (QDialog* page : {static_cast<QDialog*>(m_receipt), static_cast<QDialog*>(m_itin),
                          static_cast<QDialog*>(m_system)}) {
        page->setWindowFlags(Qt::Widget);
    }
    // Connected only after the pages exist, because SelectTab uses all three. The first tab became
    // current while the tabs were added, before this connection, so the explicit call below is
    // what places and shows its page.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { SelectTab(index); });
    SelectTab(0);
    OnClicked(this, 1, [this] { OnOK(); });
    OnClicked(this, 2, [this] { OnCancel(); });
}

void COption::SelectTab(int index)
{
    // Qt reports -1 when no tab is current.
    if (index < 0 || index > 2) {
        return;
    }
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    QWidget* area = m_tabs->parentWidget();
    // Leaves 30 pixels at the top for the tabs and 10 on the other sides: an area of 400 by 300
    // gives a page of 380 by 260.
    const QRect place(10, 30, area->width() - 20, area->height() - 40);
    QDialog* pages[3] = {m_receipt, m_itin, m_system};
    for (int i = 0; i < 3; ++i) {
        pages[i]->setGeometry(place);
        // Exactly one page is visible after the loop.
        pages[i]->setVisible(i == index);
    }
}

int COption::CurrentTab() const
{
    return m_tabs->currentIndex();
}

// The pages are saved before the message is posted, so a frame that rereads the file on it finds
// the new values. WM_USER is 1024, which makes the message 1028. The sheet is only hidden, ready
// to be shown again.
void COption::OnOK()
{
    m_itin->SaveSettings();
    m_system->SaveSettings();
    m_receipt->SaveSettings();
    if (m_receipt->ChangeMark() == 3) {
        combrel::ShowStringMessage(kRunModeChangedString, platform::MB_OK);
    }
    platform::PostMessage(m_frame, platform::WM_USER + 4, 0, 0);
    hide();
}

// Reloading the receipt page also clears its change mark, so abandoned edits don't raise the run
// mode message at a later OK.
void COption::OnCancel()
{
    m_itin->ResetControls();
    m_system->InitControls();
    m_receipt->InitControls();
    hide();
}

void COption::OnClose()
{
    OnCancel();
    if (m_exitOnClose) {
        constexpr uint32_t kClose = 0x0010; // WM_CLOSE
        platform::PostMessage(m_frame, kClose, 0, 0);
    }
    // The mark counts for one closing only; it has to be set again before the next.
    m_exitOnClose = false;
}

// Replaces QDialog's version, which would hide the sheet but leave the unsaved edits in the
// controls.
void COption::reject()
{
    OnCancel();
}

// The base version is not called: it would go through reject and run OnCancel a second time.
void COption::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->ignore(); // hidden, never destroyed
}
