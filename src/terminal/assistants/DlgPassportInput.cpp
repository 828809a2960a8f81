#include "terminal/assistants/DlgPassportInput.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/shell/controls/PromptEdit.h"
#include "terminal/web/FuncStatManager.h"
#include "inputengine/FunctionCodes.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr const char* kCaption = "Kavlo 3";
constexpr const char* kEditPrompt = "<Enter Text Here>";
constexpr int kTimerPeriodMs = 100;
constexpr uint32_t kFirstHeading = 57;  // 57-63: the columns' headings
constexpr int kFirstExample = 1081, kLastExample = 1088;
constexpr int kBlueStatics[] = {1091, 1094, 1095};

CDlgPassportInput* g_dialog = nullptr;

QRect ScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void Count(const char* utf8Name)
{
    CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk(utf8Name));
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

CDlgPreviewCmd::CDlgPreviewCmd(CDlgPassportInput* owner) : QDialog(owner), m_owner(owner)
{
    platform::BuildDialog(*this, kTemplateId);
    m_edit = qobject_cast<QPlainTextEdit*>(platform::GetDlgItem(this, IDC_PREVIEW_TEXT));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Sized beside its owner, the edit filling it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void CDlgPreviewCmd::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_edit)
        m_edit->setGeometry(rect());
}

void CDlgPreviewCmd::SetPreviewText(const std::string& text)
{
    if (m_edit)
        m_edit->setPlainText(platform::GbkToQString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

std::string CDlgPreviewCmd::PreviewText() const
{
    return m_edit ? platform::QStringToGbk(m_edit->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n")))
                  : std::string();
}

void CDlgPreviewCmd::closeEvent(QCloseEvent* event)
{
    event->accept();
    hide();
    deleteLater();
    if (m_owner)
        m_owner->ShowAtHome();
}

CDlgPassportInput* CDlgPassportInput::Existing() { return g_dialog; }

CDlgPassportInput* CDlgPassportInput::Create(QWidget* parent)
{
    return g_dialog ? g_dialog : new CDlgPassportInput(parent);
}

CDlgPassportInput* GetPassportInputDlg(QWidget* parent) { return CDlgPassportInput::Create(parent); }

CDlgPassportInput* ShowPassportInputDlg(QWidget* parent)
{
    if (CDlgPassportInput* dialog = CDlgPassportInput::Existing()) {
        dialog->SetWasClosed(false);
        if (dialog->isVisible())
            return dialog;
        delete dialog;
    }
    CDlgPassportInput* dialog = CDlgPassportInput::Create(parent);
    dialog->SetWasClosed(false);
    dialog->show();
    return dialog;
}

CDlgPassportInput::CDlgPassportInput(QWidget* parent)
    : QDialog(parent), m_clock([] { return std::time(nullptr); })
{
    g_dialog = this;
    setWindowFlag(Qt::Window);
    platform::BuildDialog(*this, kTemplateId);
    m_retrievalTimer.setInterval(kTimerPeriodMs);
    m_sendTimer.setInterval(kTimerPeriodMs);
    connect(&m_retrievalTimer, &QTimer::timeout, this, [this] { OnRetrievalTick(); });
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { OnSendTick(); });
    OnInitDialog();
}

CDlgPassportInput::~CDlgPassportInput()
{
    if (m_waitingForPnr || m_retrievalTimer.isActive())
        colorscreen::ThePnrCollect().PnrCollectState = colorscreen::kPnrCollectIdle;
    if (g_dialog == this)
        g_dialog = nullptr;
}

void CDlgPassportInput::OnInitDialog()
{
    for (int c = 0; c < kPassportColumnCount; ++c) {
        for (int r = 0; r < kGridRows; ++r) {
            auto* edit = new CPromptEdit(kEditPrompt, true, 0, this);
            if (QWidget* item = platform::GetDlgItem(this, IDC_FIRST_EDIT + 9 * c + r))
                edit->SubclassDlgItem(item);
            edit->SetPrompt(platform::LoadString(kFirstHeading + static_cast<uint32_t>(c)), true, kPromptColorGray);
            m_edits[static_cast<size_t>(c * kGridRows + r)] = edit;
        }
    }
    // Tab walks the grid row by row.
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kPassportColumnCount; ++c) {
            QWidget* next = c + 1 < kPassportColumnCount ? Edit(c + 1, r) : (r + 1 < kGridRows ? Edit(0, r + 1) : nullptr);
            if (next)
                setTabOrder(Edit(c, r), next);
        }
    for (int r = 0; r < kGridRows; ++r)
        m_ticks[static_cast<size_t>(r)] = qobject_cast<QCheckBox*>(platform::GetDlgItem(this, IDC_FIRST_TICK + r));

    QFont example(QStringLiteral("Arial"));
    example.setPixelSize(15);
    example.setBold(true);
    for (int id = kFirstExample; id <= kLastExample; ++id)
        if (QWidget* label = platform::GetDlgItem(this, id)) {
            label->setFont(example);
            SetTextColor(label, QColor(0, 0, 255));
        }
    for (int id : kBlueStatics)
        SetTextColor(platform::GetDlgItem(this, id), QColor(0, 0, 255));
    SetTextColor(platform::GetDlgItem(this, IDC_STATUS), QColor(255, 0, 0));

    for (auto [id, action] : {std::pair<int, void (CDlgPassportInput::*)()>{IDC_PREVIEW, &CDlgPassportInput::OnPreview},
                              {IDC_GENERATE, &CDlgPassportInput::OnGenerate},
                              {IDC_CLEAR, &CDlgPassportInput::OnClear}})
        if (auto* button = qobject_cast<QPushButton*>(platform::GetDlgItem(this, id)))
            connect(button, &QPushButton::clicked, this, [this, action = action] { (this->*action)(); });
}

void CDlgPassportInput::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_positionSet) {
        const QRect screen = ScreenRect();
        m_home = QPoint((screen.width() - width()) / 2, (screen.height() - height()) / 2);
        m_positionSet = true;
        move(m_home);
    }
}

void CDlgPassportInput::ShowAtHome()
{
    m_preview = nullptr;
    move(m_home);
    show();
}

void CDlgPassportInput::keyPressEvent(QKeyEvent* event)
{
    if (IsSwallowedKey(event))
        return;
    QDialog::keyPressEvent(event);
}

void CDlgPassportInput::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_preview) {
        delete m_preview;
        m_preview = nullptr;
    }
    m_positionSet = false;
    ReadRows();
    if (m_saveHistory)
        m_saveHistory(SaveRows());
    hide();
    m_wasClosed = true;
}

CPromptEdit* CDlgPassportInput::Edit(int column, int row) const
{
    return m_edits[static_cast<size_t>(column * kGridRows + row)];
}

QCheckBox* CDlgPassportInput::Tick(int row) const { return m_ticks[static_cast<size_t>(row)]; }

std::string CDlgPassportInput::StatusText() const
{
    auto* label = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_STATUS));
    return label ? platform::QStringToGbk(label->text()) : std::string();
}

void CDlgPassportInput::SetStatus(const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(platform::GetDlgItem(this, IDC_STATUS)))
        label->setText(platform::GbkToQString(text));
}

void CDlgPassportInput::ShowMessage(const std::string& text)
{
    platform::ShowMessageBox(this, text, kCaption, platform::MB_OK);
}

void CDlgPassportInput::ReadRows()
{
    m_savedRows.clear();
    for (int r = 0; r < kGridRows; ++r) {
        PassportRow row;
        row.passengerNo = r + 1;
        std::string* fields[] = {&row.doc.name, &row.doc.sex, &row.doc.nationality, &row.doc.birthDate,
                                 &row.doc.issuingCountry, &row.doc.documentNo, &row.doc.expiryDate};
        for (int c = 0; c < kPassportColumnCount; ++c) {
            CPromptEdit* edit = Edit(c, r);
            if (edit && edit->HasInput())
                edit->GetInputText(*fields[c]);
        }
        m_savedRows.push_back(std::move(row));
    }
}

void CDlgPassportInput::LoadRows(const std::vector<std::string>& rows)
{
    if (m_savedRows.empty())
        m_savedRows = PassportRowsFromStrings(rows);
}

int CDlgPassportInput::ShowRows()
{
    for (const auto& row : m_savedRows) {
        if (row.passengerNo < 1 || row.passengerNo > kGridRows)
            continue;
        const std::string* fields[] = {&row.doc.name, &row.doc.sex, &row.doc.nationality, &row.doc.birthDate,
                                       &row.doc.issuingCountry, &row.doc.documentNo, &row.doc.expiryDate};
        for (int c = 0; c < kPassportColumnCount; ++c)
            if (!fields[c]->empty())
                if (CPromptEdit* edit = Edit(c, row.passengerNo - 1))
                    edit->setText(platform::GbkToQString(*fields[c]));
    }
    return static_cast<int>(m_savedRows.size());
}

std::vector<PassportFields> CDlgPassportInput::TickedRows() const
{
    std::vector<PassportFields> rows;
    for (int r = 0; r < kGridRows; ++r) {
        if (!Tick(r) || !Tick(r)->isChecked())
            continue;
        PassportFields fields;
        for (int c = 0; c < kPassportColumnCount; ++c) {
            // A prompt or blanks count as nothing typed.
            CPromptEdit* edit = Edit(c, r);
            if (edit && edit->HasInput())
                fields[static_cast<size_t>(c)] = platform::QStringToGbk(edit->text());
        }
        rows.push_back(fields);
    }
    return rows;
}

void CDlgPassportInput::OnPreview()
{
    Count("护照录入|指令预览");
    if (!RequestPnr()) {
        m_generateMode = false;
        SetStatus({});
        return;
    }
    SetStatus(platform::LoadString(kMsgPassportWorking));
}

void CDlgPassportInput::OnGenerate()
{
    Count("护照录入|指令生成");
    m_generateMode = true;
    OnPreview();
}

bool CDlgPassportInput::RequestPnr()
{
    // Without an active session "RT" would go nowhere and the retrieval would hold the
    // shared PNR values for ever.
    CKavloDoc* doc = FindActiveSessionDocument();
    if (!doc)
        return false;
    m_waitingForPnr = true;
    auto& collect = colorscreen::ThePnrCollect();
    collect.PnrCarrierList.clear();
    collect.PnrCollectState = colorscreen::kPnrCollectCollecting;
    collect.PnrCollectFirstPagePending = true;
    m_airlines.clear();
    // TODO(K37): a user of the web terminal retrieves through the active TDE session.
    doc->SendRawText("RT");
    m_retrievalTimer.start();
    return true;
}

void CDlgPassportInput::OnRetrievalTick()
{
    auto& collect = colorscreen::ThePnrCollect();
    if (collect.PnrCollectState == colorscreen::kPnrCollectCollecting)
        return;
    m_retrievalTimer.stop();
    m_waitingForPnr = false;
    bool sending = false;
    bool anyTick = false;
    for (int r = 0; r < kGridRows; ++r)
        anyTick = anyTick || (Tick(r) && Tick(r)->isChecked());
    if (collect.PnrCollectState == colorscreen::kPnrCollectNoPnr) {
        ShowMessage(platform::LoadString(kMsgPnrNoSegments));
    } else if (collect.PnrCollectState == colorscreen::kPnrCollectComplete) {
        if (!anyTick) {
            ShowMessage(std::string(kPassportNoTickText));
        } else if (collect.PnrCarrierList.empty()) {
            ShowMessage(platform::LoadString(kMsgPnrNoAirline));
        } else {
            m_airlines = AirlineSetOf(collect.PnrCarrierList);
            BuildEntries();
            m_airlines.clear();
            if (m_generateMode && !m_built.entries.empty()) {
                m_sendTimer.start();
                sending = true;
            }
        }
    }
    collect.PnrCarrierList.clear();
    collect.PnrCollectState = colorscreen::kPnrCollectIdle;
    m_generateMode = false;
    SetStatus(sending ? platform::LoadString(kMsgPassportSending) : std::string());
}

void CDlgPassportInput::BuildEntries()
{
    m_built = {};
    m_savedRows.clear();
    const PassportValidation checked = ValidateTickedRows(TickedRows(), m_clock());
    auto text = [](uint32_t id) { return platform::LoadString(id); };
    for (const auto& message : checked.messages)
        ShowMessage(FormatPassportMessage(message, text));
    m_validated = checked.validated;
    if (m_validated.empty())
        return;
    m_built = BuildPassportEntries(m_validated, m_airlines);
    if (!m_generateMode)
        ShowPreview();
}

void CDlgPassportInput::ShowPreview()
{
    if (!m_preview) {
        m_preview = new CDlgPreviewCmd(this);
        m_preview->SetOwner(this);
    }
    const QRect screen = ScreenRect();
    const int w = frameGeometry().width(), h = frameGeometry().height();
    const int x = (screen.width() - 2 * w) / 2, y = (screen.height() - h) / 2;
    move(x, y);
    m_positionSet = true;
    m_preview->setGeometry(x + w, y, 2 * w / 3, h);
    m_preview->SetPreviewText(PassportPreviewText(m_built));
    m_preview->show();
    m_preview->raise();
}

void CDlgPassportInput::OnSendTick()
{
    CKavloDoc* doc = FindActiveSessionDocument();
    if (doc && doc->IsWaitingReply())
        return;
    const std::string batch = TakeNextPassportBatch(m_built);
    if (batch.empty() || !doc) {
        m_built = {};
        SetStatus({});
        m_sendTimer.stop();
        return;
    }
    TypeAndTransmit(batch);
}

bool CDlgPassportInput::TypeAndTransmit(const std::string& text)
{
    CKavloDoc* doc = FindActiveSessionDocument();
    if (!doc)
        return false;
    doc->InputFunctionKey(inputengine::kClearScreen);
    doc->InputFunctionKey(inputengine::kSetSoe);
    doc->InputText(text);
    if (CKavloView* view = SessionViewOf(doc)) {
        view->ScrollCaretIntoView();
        view->update();
    }
    doc->CopyScreenToView();
    doc->InputFunctionKey(inputengine::kXmit);
    return true;
}

void CDlgPassportInput::OnClear()
{
    for (int r = 0; r < kGridRows; ++r) {
        if (!Tick(r) || !Tick(r)->isChecked())
            continue;
        for (int c = 0; c < kPassportColumnCount; ++c)
            if (CPromptEdit* edit = Edit(c, r)) {
                edit->SetPrompt(platform::LoadString(kFirstHeading + static_cast<uint32_t>(c)), true, kPromptColorGray);
                edit->setText(platform::GbkToQString(edit->GetPromptText()));
                edit->SetPromptColorKind(kPromptColorGray);
            }
    }
}
