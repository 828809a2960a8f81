// The settings sheet, its texts and the helpers every page uses.
#include "settings/qt/SetupSheet.h"

#include "settings/qt/SetupPages.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace setupsheet {

const char* TextModuleFor(int curLang)
{
    switch (curLang) {
    case 1: return "SetupLangCht";
    case 2: return "SetupLangEn";
    default: return "SetupLangChs";
    }
}

const platform::ModuleStrings& Texts()
{
    static const platform::ModuleStrings texts = [] {
        std::string ini = platform::ProgramFile("Kavlo3.ini");
        int curLang = static_cast<int>(
            platform::GetPrivateProfileInt("MultiLanguage", "CurLang", 0, ini.c_str()));
        platform::ModuleStrings strings;
        if (!strings.Load(TextModuleFor(curLang))) {
            strings.Load(TextModuleFor(0));
        }
        return strings;
    }();
    return texts;
}

QString T(uint32_t id)
{
    bool found = false;
    std::string text = Texts().String(id, &found);
    return found ? platform::GbkToQString(text) : QStringLiteral("#%1").arg(id);
}

QString FromField(const char* field, size_t size)
{
    return platform::GbkToQString(std::string_view(field, strnlen(field, size)));
}

QString LabelOf(const QWidget* widget)
{
    return widget ? widget->property("setupLabel").toString() : QString();
}

void SetLabel(QWidget* widget, const QString& label)
{
    widget->setProperty("setupLabel", label);
}

bool Fail(QWidget* widget, const QString& reason, Problem& problem)
{
    problem.field = widget;
    problem.reason = reason;
    return false;
}

bool TextInto(char* field, size_t size, const QString& text, QWidget* widget, Problem& problem)
{
    std::string gbk = platform::QStringToGbk(text, '\0');
    if (gbk.find('\0') != std::string::npos) {
        return Fail(widget, T(kBadCharacters), problem);
    }
    if (gbk.size() >= size) {
        return Fail(widget, T(kTooLong), problem);
    }
    std::memset(field, 0, size);
    std::memcpy(field, gbk.data(), gbk.size());
    return true;
}

bool NumberFrom(const QString& text, int low, int high, int32_t& value, QWidget* widget,
                Problem& problem)
{
    bool ok = false;
    int number = text.trimmed().toInt(&ok);
    if (!ok || number < low || number > high) {
        return Fail(widget, T(kNotNumber).arg(low).arg(high), problem);
    }
    value = number;
    return true;
}

bool Required(const QString& text, QWidget* widget, Problem& problem)
{
    return text.trimmed().isEmpty() ? Fail(widget, T(kEmpty), problem) : true;
}

Form::Form(QWidget* page) : m_layout(new QFormLayout(page)) {}

void Form::Row(uint32_t label, QWidget* widget)
{
    SetLabel(widget, T(label));
    if (qobject_cast<QCheckBox*>(widget)) {
        m_layout->addRow(widget);
    } else {
        m_layout->addRow(T(label), widget);
    }
}

QLineEdit* Form::Edit(const char* name, uint32_t label, bool password)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    Row(label, edit);
    return edit;
}

QCheckBox* Form::Check(const char* name, uint32_t label)
{
    auto* box = new QCheckBox(T(label));
    box->setObjectName(name);
    Row(label, box);
    return box;
}

QComboBox* Form::Combo(const char* name, uint32_t label, const QStringList& items)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    Row(label, combo);
    return combo;
}

QTableWidget* Table(const char* name, const QList<uint32_t>& headers, int rows)
{
    auto* table = new QTableWidget(rows, headers.size());
    table->setObjectName(name);
    QStringList labels;
    for (uint32_t id : headers) {
        labels << T(id);
    }
    table->setHorizontalHeaderLabels(labels);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void LayOutEditableTable(QWidget* page, QTableWidget* table, const QString& prefix)
{
    auto* add = new QPushButton(T(kAdd));
    add->setObjectName(prefix + ".add");
    auto* remove = new QPushButton(T(kDelete));
    remove->setObjectName(prefix + ".delete");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(table);
    layout->addLayout(buttons);
    QObject::connect(add, &QPushButton::clicked, table, [table] {
        table->insertRow(table->rowCount());
        table->setCurrentCell(table->rowCount() - 1, 0);
    });
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        if (table->currentRow() >= 0) {
            table->removeRow(table->currentRow());
        }
    });
}

QString PortText(int32_t port)
{
    return QString::number(port);
}

QComboBox* SessionCombo(const char* name, int count)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    for (int i = 0; i < count; ++i) {
        combo->addItem(QStringLiteral("%1 %2").arg(T(kSession)).arg(i + 1));
    }
    SetLabel(combo, T(kSession));
    return combo;
}

EXTERNAL_USER_INFO& SheetState::User(int index)
{
    auto it = users.find(index);
    if (it == users.end()) {
        EXTERNAL_USER_INFO user;
        int selected = getUserIndex();
        setUserIndex(index);
        GetMulKavloInfo(&user.KavloInfo);
        GetMailInfo(&user.MailInfo);
        GetDBInfo(&user.DBInfo);
        GetProxyInfo(&user.ProxyInfo);
        setUserIndex(selected);
        it = users.emplace(index, user).first;
    }
    return it->second;
}

SetupPage::SetupPage(SheetState& state, int number) : m_state(state), m_number(number)
{
    setObjectName(QStringLiteral("page.%1").arg(number));
}

void SetupPage::Activate()
{
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
}

std::vector<SetupPage*> MakePages(SheetState& state)
{
    return {MakeUsersPage(state),       MakeLoginPage(state),       MakeProxyPage(state),
            MakeMailPage(state),        MakeDatabasePage(state),    MakeOthersPage(state),
            MakeWorkLogPage(state),     MakeFontPage(state),        MakeSessionPrintPage(state),
            MakeSessionLogPage(state),  MakeBatchPage(state),       MakeKeyMapPage(state),
            MakeFunctionMapPage(state), MakePlugInPage(state),      MakeAirlinePage(state),
            MakeCityPage(state),        MakePrinterFramePage(state)};
}

} // namespace setupsheet

using namespace setupsheet;

namespace {

void ShowProblem(QWidget* parent, const QString& text)
{
    platform::ShowMessageBox(parent, platform::QStringToGbk(text), platform::QStringToGbk(T(kCaption)),
                             platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

CSetupSheet::CSetupSheet(int sessionCount, int activeSession, QWidget* parent)
    : QDialog(parent), m_state(std::make_unique<SheetState>())
{
    setObjectName("sheet");
    setWindowTitle(T(kCaption));
    m_state->sessionCount = sessionCount > 0 && sessionCount <= 32 ? sessionCount : 32;
    m_state->userIndex = getUserIndex();
    // Reading the batch files binds their shortcuts into the key map; the sheet's copy holds
    // those bindings and writes them, with its own changes, only on OK.
    {
        BATCH_INFO batch[kBatchCount];
        std::memset(batch, 0, sizeof batch);
        PeekBatchInfo(batch, m_state->keys);
        for (BATCH_INFO& b : batch) {
            std::free(b.Command);
            std::free(b.Time);
            std::free(b.Session);
        }
        KEY_MAP_ITEM stored[kKeyMapCount];
        GetKeyMap(stored);
        m_state->keysChanged = std::memcmp(stored, m_state->keys, sizeof stored) != 0;
    }

    m_pageList = new QListWidget;
    m_pageList->setObjectName("sheet.pages");
    m_stack = new QStackedWidget;
    m_stack->setObjectName("sheet.stack");
    m_pages = MakePages(*m_state);
    m_state->usersChanged = [this] {
        for (int p = 1; p <= 4; ++p) {
            if (m_pages[p]->IsLoaded()) {
                m_pages[p]->Reload();
            }
        }
    };
    for (SetupPage* page : m_pages) {
        m_pageList->addItem(T(kPageTitle + page->Number()));
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        m_stack->addWidget(scroll);
    }
    m_pageList->setFixedWidth(m_pageList->sizeHintForColumn(0) + 24);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(T(kOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("sheet.ok");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(T(kCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("sheet.cancel");
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK()) {
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(m_pageList);
    top->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    connect(m_pageList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row == m_stack->currentIndex()) {
            return;
        }
        // Leaving a page takes its values; a wrong one keeps the page.
        Problem problem;
        SetupPage* leaving = m_pages[m_stack->currentIndex()];
        if (leaving->IsLoaded() && !leaving->Commit(problem)) {
            QSignalBlocker block(m_pageList);
            m_pageList->setCurrentRow(m_stack->currentIndex());
            ShowProblem(this, T(kProblem).arg(T(kPageTitle + leaving->Number()),
                                              LabelOf(problem.field), problem.reason));
            if (problem.field) {
                problem.field->setFocus();
            }
            return;
        }
        // What the user pages show follows the users page.
        if (leaving->Number() == 0) {
            for (int p = 1; p <= 4; ++p) {
                if (m_pages[p]->IsLoaded()) {
                    m_pages[p]->Reload();
                }
            }
        }
        m_pages[row]->Activate();
        m_stack->setCurrentIndex(row);
    });
    m_pages[0]->Activate();
    m_pageList->setCurrentRow(0);
    SelectSession(activeSession);
    resize(760, 560);
}

CSetupSheet::~CSetupSheet() = default;

void CSetupSheet::SetActivePage(int page)
{
    if (page >= 0 && page < static_cast<int>(m_pages.size())) {
        m_pageList->setCurrentRow(page);
    }
}

int CSetupSheet::ActivePage() const
{
    return m_stack->currentIndex();
}

void CSetupSheet::SelectSession(int session)
{
    if (session < 0 || session >= m_state->sessionCount) {
        return;
    }
    for (int p : {7, 8, 9}) {
        SelectSessionOnPage(m_pages[p], session);
    }
}

bool CSetupSheet::OnOK()
{
    for (SetupPage* page : m_pages) {
        Problem problem;
        if (page->IsLoaded() && !page->Commit(problem)) {
            SetActivePage(page->Number());
            ShowProblem(this, T(kProblem).arg(T(kPageTitle + page->Number()),
                                              LabelOf(problem.field), problem.reason));
            if (problem.field) {
                problem.field->setFocus();
            }
            return false;
        }
    }
    for (SetupPage* page : m_pages) {
        if (page->IsLoaded() && !page->Store()) {
            SetActivePage(page->Number());
            ShowProblem(this, T(kPageTitle + page->Number()) + ": " + T(kNotSaved));
            return false;
        }
    }
    // The key map is written once, after the batch page bound its shortcuts into it.
    if (m_state->keysChanged && !SetKeyMap(m_state->keys)) {
        SetActivePage(11);
        ShowProblem(this, T(kPageTitle + 11) + ": " + T(kNotSaved));
        return false;
    }
    return true;
}

bool ShowGlobalProp(int sessionCount, platform::TargetId owner, int activeSession,
                    bool openPage10, bool openSessionFont)
{
    SetSettingsOwner(owner);
    if (owner != platform::kNoTarget) {
        platform::SendMessage(owner, kMsgLoadVersions, 0, 0);
        platform::SendMessage(owner, kMsgLoadUsers, 0, 0);
    }
    CSetupSheet sheet(sessionCount, activeSession, QApplication::activeWindow());
    if (openPage10) {
        sheet.SetActivePage(kBatchPage);
    } else if (openSessionFont) {
        sheet.SelectSession(activeSession);
        sheet.SetActivePage(kSessionFontPage);
    }
    bool accepted = sheet.exec() == QDialog::Accepted;
    if (accepted && owner != platform::kNoTarget) {
        platform::SendMessage(owner, kMsgSaveUsers, 0, 0);
    }
    return accepted;
}
