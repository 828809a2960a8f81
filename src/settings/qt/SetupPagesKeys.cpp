// The batch, key map, function map and plug-in pages.
#include "settings/qt/SetupPages.h"

#include "inputengine/FunctionCodes.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

namespace setupsheet {
namespace {

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

void SetCell(QTableWidget* table, int row, int column, const QString& text)
{
    table->setItem(row, column, new QTableWidgetItem(text));
}

// A wrong cell: its row made current, named by its column's title.
bool FailCell(QTableWidget* table, int row, int column, const QString& reason, Problem& p)
{
    table->setCurrentCell(row, column);
    SetLabel(table, table->horizontalHeaderItem(column)->text() + QStringLiteral(" (%1)").arg(row + 1));
    return Fail(table, reason, p);
}

// The keys a batch may be bound to.
QStringList BatchShortcuts()
{
    QStringList keys{""};
    for (int f = 1; f <= 10; ++f) {
        keys << QStringLiteral("Ctrl+F%1").arg(f);
    }
    for (int d = 0; d <= 9; ++d) {
        keys << QStringLiteral("Ctrl+%1").arg(d);
    }
    return keys;
}

// The key-map entries that have a key name.
QList<int> NamedKeys()
{
    QList<int> keys;
    for (int i = 1; i < kKeyMapCount; ++i) {
        if (*KeyMapEntryName(i)) {
            keys << i;
        }
    }
    return keys;
}

// A cell edited by picking one of a list.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList items, QObject* parent) : QStyledItemDelegate(parent), m_items(std::move(items)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        combo->addItems(m_items);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    QStringList m_items;
};

QString FunctionName(int32_t code)
{
    const inputengine::FunctionCode* f = inputengine::FindFunctionCode(code);
    return f ? QString::fromLatin1(f->name.data(), static_cast<int>(f->name.size())) : QString();
}

class BatchPage : public SetupPage {
public:
    enum Column { kColName, kColShortcut, kColSession, kColDays, kColTime };

    explicit BatchPage(SheetState& state) : SetupPage(state, 10)
    {
        m_table = Table("batch.table", {kBatchName, kShortcut, kSession, kDays, kTime}, kBatchCount);
        QStringList rows;
        for (int i = 0; i < kBatchCount; ++i) {
            rows << T(kBatchRow).arg(i + 1);
        }
        m_table->setVerticalHeaderLabels(rows);
        m_table->setItemDelegateForColumn(kColShortcut, new ChoiceDelegate(BatchShortcuts(), m_table));
        m_commands = new QPlainTextEdit;
        m_commands->setObjectName("batch.commands");
        SetLabel(m_commands, T(kCommands));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_table, 2);
        auto* form = new QFormLayout;
        form->addRow(T(kCommands), m_commands);
        layout->addLayout(form, 1);
        QObject::connect(m_table, &QTableWidget::currentCellChanged, this,
                         [this](int row, int, int previous, int) {
                             if (row == previous || row < 0) {
                                 return;
                             }
                             if (previous >= 0) {
                                 m_texts[previous] = m_commands->toPlainText();
                             }
                             m_commands->setPlainText(m_texts[row]);
                         });
    }

    ~BatchPage() override { FreeRecords(); }

    bool Commit(Problem& p) override
    {
        int current = m_table->currentRow();
        if (current >= 0) {
            m_texts[current] = m_commands->toPlainText();
        }
        static const QRegularExpression time("^([01][0-9]|2[0-3]):[0-5][0-9](:[0-5][0-9])?$");
        static const QRegularExpression days("^[01]{7}$");
        QStringList shortcuts;
        bool ended = false;
        for (int row = 0; row < kBatchCount; ++row) {
            QString name = Cell(m_table, row, kColName);
            bool empty = name.isEmpty() && Cell(m_table, row, kColShortcut).isEmpty() &&
                         m_texts[row].trimmed().isEmpty();
            if (empty) {
                ended = true;
                continue;
            }
            // The batch list ends at its first empty line.
            if (ended || name.isEmpty()) {
                return FailCell(m_table, row, kColName, T(kEmpty), p);
            }
            for (int column : {kColName, kColShortcut, kColSession, kColDays, kColTime}) {
                if (Cell(m_table, row, column).contains(';')) {
                    return FailCell(m_table, row, column, T(kSemicolon), p);
                }
            }
            if (m_texts[row].contains(';')) {
                m_table->setCurrentCell(row, kColName);
                return Fail(m_commands, T(kSemicolon), p);
            }
            if (name.contains("==>")) {
                return FailCell(m_table, row, kColName, T(kBadBatchName), p);
            }
            QString shortcut = Cell(m_table, row, kColShortcut);
            if (!BatchShortcuts().contains(shortcut)) {
                return FailCell(m_table, row, kColShortcut, T(kNotValid), p);
            }
            if (!shortcut.isEmpty() && shortcuts.contains(shortcut)) {
                return FailCell(m_table, row, kColShortcut, T(kTwice), p);
            }
            shortcuts << shortcut;
            int32_t session = 0;
            if (!Cell(m_table, row, kColSession).isEmpty() &&
                !NumberFrom(Cell(m_table, row, kColSession), 1, m_state.sessionCount, session,
                            m_table, p)) {
                return FailCell(m_table, row, kColSession, p.reason, p);
            }
            if (!Cell(m_table, row, kColDays).isEmpty() &&
                !days.match(Cell(m_table, row, kColDays)).hasMatch()) {
                return FailCell(m_table, row, kColDays, T(kNotDays), p);
            }
            QString at = Cell(m_table, row, kColTime);
            if (!at.isEmpty() && !time.match(at).hasMatch()) {
                return FailCell(m_table, row, kColTime, T(kNotTime), p);
            }
            char check[512];
            if (!TextInto(check, sizeof check, name, m_table, p)) {
                return FailCell(m_table, row, kColName, p.reason, p);
            }
        }
        return true;
    }

    bool Store() override
    {
        BATCH_INFO records[kBatchCount];
        std::memset(records, 0, sizeof records);
        std::vector<std::string> texts;
        texts.reserve(kBatchCount * 3);
        for (int row = 0; row < kBatchCount; ++row) {
            QString name = Cell(m_table, row, kColName);
            if (name.isEmpty()) {
                break;
            }
            BATCH_INFO& r = records[row];
            Problem unused;
            TextInto(r.Name, sizeof r.Name, name, m_table, unused);
            TextInto(r.Shortcut, sizeof r.Shortcut, Cell(m_table, row, kColShortcut), m_table, unused);
            QString dayText = Cell(m_table, row, kColDays);
            for (int d = 0; d < 7 && d < dayText.size(); ++d) {
                r.WeekDays[d] = dayText.at(d) == '1';
            }
            // Commands one to a line with CR LF, empty lines dropped, as they read back.
            std::string commands;
            for (const QString& line : m_texts[row].split('\n')) {
                QString command = line;
                command.remove('\r');
                if (!command.trimmed().isEmpty()) {
                    commands += platform::QStringToGbk(command) + "\r\n";
                }
            }
            texts.push_back(commands);
            r.Command = texts.back().data();
            texts.push_back(platform::QStringToGbk(Cell(m_table, row, kColTime)));
            r.Time = texts.back().data();
            QString session = Cell(m_table, row, kColSession);
            texts.push_back(platform::QStringToGbk(session.isEmpty() ? QStringLiteral("1") : session));
            r.Session = texts.back().data();
        }
        if (!SetBatchInfo(records)) {
            return false;
        }
        // The shortcuts start their batches, as reading the files binds them.
        for (const BATCH_INFO& r : records) {
            if (!r.Name[0]) {
                break;
            }
            for (int k : NamedKeys()) {
                if (std::strcmp(KeyMapEntryName(k), r.Shortcut) == 0) {
                    KEY_MAP_ITEM& key = m_state.keys[k];
                    key.ActionKind = kActionText;
                    key.HasText = 1;
                    std::memset(key.Text, 0, sizeof key.Text);
                    std::memcpy(key.Text, r.Name, strnlen(r.Name, sizeof key.Text - 1));
                    m_state.keysChanged = true;
                }
            }
        }
        return true;
    }

protected:
    void Load() override
    {
        FreeRecords();
        std::memset(m_records, 0, sizeof m_records);
        KEY_MAP_ITEM keys[kKeyMapCount];
        PeekBatchInfo(m_records, keys);
        for (int row = 0; row < kBatchCount; ++row) {
            const BATCH_INFO& r = m_records[row];
            SetCell(m_table, row, kColName, FromField(r.Name));
            SetCell(m_table, row, kColShortcut, FromField(r.Shortcut));
            // Rows without a batch stay blank; a blank session is 1, blank days none.
            SetCell(m_table, row, kColSession, r.Session ? platform::GbkToQString(r.Session) : "");
            QString dayText;
            for (int32_t d : r.WeekDays) {
                dayText += d ? '1' : '0';
            }
            SetCell(m_table, row, kColDays, r.Name[0] ? dayText : QString());
            SetCell(m_table, row, kColTime, r.Time ? platform::GbkToQString(r.Time) : "");
            QString commands = r.Command ? platform::GbkToQString(r.Command) : QString();
            commands.remove('\r');
            if (commands.endsWith('\n')) {
                commands.chop(1);
            }
            m_texts[row] = commands;
        }
        m_table->setCurrentCell(0, 0);
        m_commands->setPlainText(m_texts[0]);
    }

private:
    void FreeRecords()
    {
        for (BATCH_INFO& r : m_records) {
            std::free(r.Command);
            std::free(r.Time);
            std::free(r.Session);
            r.Command = r.Time = r.Session = nullptr;
        }
    }

    QTableWidget* m_table;
    QPlainTextEdit* m_commands;
    QString m_texts[kBatchCount];
    BATCH_INFO m_records[kBatchCount]{};
};

class KeyMapPage : public SetupPage {
public:
    explicit KeyMapPage(SheetState& state) : SetupPage(state, 11)
    {
        m_keys = new QListWidget;
        m_keys->setObjectName("keymap.keys");
        SetLabel(m_keys, T(kKey));
        for (int k : NamedKeys()) {
            auto* item = new QListWidgetItem(KeyMapEntryName(k));
            item->setData(Qt::UserRole, k);
            m_keys->addItem(item);
        }
        auto* right = new QWidget;
        Form form(right);
        m_kind = form.Combo("keymap.kind", kBinding, {T(kBindNone), T(kBindFunction), T(kBindText)});
        QStringList functions{""};
        for (const inputengine::FunctionCode& f : inputengine::kFunctionCodes) {
            if (inputengine::FindFunctionCode(f.code) == &f) {
                functions << FunctionName(f.code);
            }
        }
        m_function = form.Combo("keymap.function", kBindFunction, functions);
        m_text = form.Edit("keymap.text", kBindText);
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(m_keys, 1);
        layout->addWidget(right, 2);
        QObject::connect(m_keys, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row == m_shown || row < 0) {
                return;
            }
            Problem p;
            if (m_shown >= 0 && !Commit(p)) {
                QSignalBlocker block(m_keys);
                m_keys->setCurrentRow(m_shown);
                return;
            }
            Show(row);
        });
        QObject::connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int kind) {
            m_function->setEnabled(kind == 1);
            m_text->setEnabled(kind == 2);
        });
    }

    bool Commit(Problem& p) override
    {
        if (m_shown < 0) {
            return true;
        }
        KEY_MAP_ITEM key = m_state.keys[Entry(m_shown)];
        switch (m_kind->currentIndex()) {
        case 1: {
            auto code = inputengine::FunctionCodeByName(m_function->currentText().toStdString());
            if (!code) {
                return Fail(m_function, T(kEmpty), p);
            }
            key.FunctionCode = *code;
            key.ActionKind = 0;
            key.HasText = 0;
            std::memset(key.Text, 0, sizeof key.Text);
            break;
        }
        case 2:
            if (!Required(m_text->text(), m_text, p) ||
                !TextInto(key.Text, sizeof key.Text, m_text->text(), m_text, p)) {
                return false;
            }
            key.FunctionCode = 0;
            key.ActionKind = kActionText;
            key.HasText = 1;
            break;
        default:
            key.FunctionCode = 0;
            key.ActionKind = 0;
            key.HasText = 0;
            std::memset(key.Text, 0, sizeof key.Text);
            break;
        }
        KEY_MAP_ITEM& stored = m_state.keys[Entry(m_shown)];
        if (std::memcmp(&key, &stored, sizeof key) != 0) {
            stored = key;
            m_state.keysChanged = true;
        }
        return true;
    }

    bool Store() override { return true; }

protected:
    void Load() override
    {
        m_shown = -1;
        QSignalBlocker block(m_keys);
        m_keys->setCurrentRow(0);
        Show(0);
    }

private:
    int Entry(int row) const { return m_keys->item(row)->data(Qt::UserRole).toInt(); }

    void Show(int row)
    {
        m_shown = row;
        const KEY_MAP_ITEM& key = m_state.keys[Entry(row)];
        int kind = key.ActionKind == kActionText && key.HasText ? 2 : key.FunctionCode ? 1 : 0;
        m_kind->setCurrentIndex(kind);
        m_function->setCurrentText(kind == 1 ? FunctionName(key.FunctionCode) : QString());
        m_text->setText(kind == 2 ? FromField(key.Text) : QString());
        m_function->setEnabled(kind == 1);
        m_text->setEnabled(kind == 2);
    }

    QListWidget* m_keys;
    QComboBox *m_kind, *m_function;
    QLineEdit* m_text;
    int m_shown = -1;
};

class FunctionMapPage : public SetupPage {
public:
    explicit FunctionMapPage(SheetState& state) : SetupPage(state, 12)
    {
        m_functions = new QListWidget;
        m_functions->setObjectName("funcmap.functions");
        auto* right = new QWidget;
        Form form(right);
        QStringList keys{""};
        for (int k : NamedKeys()) {
            keys << KeyMapEntryName(k);
        }
        for (int i = 0; i < 3; ++i) {
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("funcmap.key%1").arg(i));
            combo->addItems(keys);
            SetLabel(combo, T(kFunctionKey).arg(i + 1));
            form.Layout()->addRow(T(kFunctionKey).arg(i + 1), combo);
            m_combos[i] = combo;
        }
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(m_functions, 1);
        layout->addWidget(right, 1);
        QObject::connect(m_functions, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row == m_shown || row < 0) {
                return;
            }
            Problem p;
            if (m_shown >= 0 && !Commit(p)) {
                QSignalBlocker block(m_functions);
                m_functions->setCurrentRow(m_shown);
                return;
            }
            Show(row);
        });
    }

    bool Commit(Problem& p) override
    {
        if (m_shown < 0) {
            return true;
        }
        int32_t code = Code(m_shown);
        std::vector<int> chosen;
        for (QComboBox* combo : m_combos) {
            if (combo->currentText().isEmpty()) {
                continue;
            }
            int entry = EntryOf(combo->currentText());
            if (std::find(chosen.begin(), chosen.end(), entry) != chosen.end()) {
                return Fail(combo, T(kTwice), p);
            }
            chosen.push_back(entry);
        }
        // The keys of this function are exactly the chosen ones; a chosen key leaves the
        // function or text it had.
        for (int k : NamedKeys()) {
            KEY_MAP_ITEM& key = m_state.keys[k];
            bool wanted = std::find(chosen.begin(), chosen.end(), k) != chosen.end();
            bool bound = key.FunctionCode == code && key.ActionKind != kActionText;
            if (wanted && !bound) {
                key.FunctionCode = code;
                key.ActionKind = 0;
                key.HasText = 0;
                std::memset(key.Text, 0, sizeof key.Text);
                m_state.keysChanged = true;
            } else if (!wanted && bound) {
                key.FunctionCode = 0;
                m_state.keysChanged = true;
            }
        }
        return true;
    }

    bool Store() override { return true; }

protected:
    void Load() override
    {
        FUNCTION_MAP_ITEM items[kFunctionMapCount];
        GetFunctionMap(items);
        QSignalBlocker block(m_functions);
        m_functions->clear();
        for (int i = 1; i < kFunctionMapCount; ++i) {
            auto code = inputengine::FunctionCodeByName(items[i].Name);
            if (!items[i].Name[0] || !code) {
                continue;
            }
            auto* item = new QListWidgetItem(items[i].Name);
            item->setData(Qt::UserRole, *code);
            m_functions->addItem(item);
        }
        m_shown = -1;
        m_functions->setCurrentRow(0);
        Show(0);
    }

private:
    int32_t Code(int row) const { return m_functions->item(row)->data(Qt::UserRole).toInt(); }

    static int EntryOf(const QString& name)
    {
        for (int k : NamedKeys()) {
            if (name == KeyMapEntryName(k)) {
                return k;
            }
        }
        return -1;
    }

    // Keys from the sheet's key map copy, so edits of the key map page show here.
    void Show(int row)
    {
        m_shown = row;
        int32_t code = Code(row);
        int found = 0;
        for (QComboBox* combo : m_combos) {
            combo->setCurrentIndex(0);
        }
        for (int k : NamedKeys()) {
            const KEY_MAP_ITEM& key = m_state.keys[k];
            if (found < 3 && key.FunctionCode == code && key.ActionKind != kActionText) {
                m_combos[found++]->setCurrentText(KeyMapEntryName(k));
            }
        }
    }

    QListWidget* m_functions;
    QComboBox* m_combos[3];
    int m_shown = -1;
};

class PlugInPage : public SetupPage {
public:
    enum Column { kColName, kColProgram, kColArguments, kColPicture, kColTip, kColType };

    explicit PlugInPage(SheetState& state) : SetupPage(state, 13)
    {
        m_table = Table("plugins.table", {kPlugInName, kPlugInProgram, kPlugInArguments,
                                          kPlugInPicture, kPlugInTip, kPlugInType}, 0);
        LayOutEditableTable(this, m_table, "plugins");
    }

    bool Commit(Problem& p) override
    {
        if (m_table->rowCount() > kMaxPlugIns) {
            return FailCell(m_table, kMaxPlugIns, kColName, T(kAtMost).arg(kMaxPlugIns), p);
        }
        m_list.assign(m_table->rowCount(), PLUGIN_INFO{});
        for (int row = 0; row < m_table->rowCount(); ++row) {
            PLUGIN_INFO& r = m_list[row];
            QString name = Cell(m_table, row, kColName);
            if (name.isEmpty()) {
                return FailCell(m_table, row, kColName, T(kEmpty), p);
            }
            if (name.contains('\\')) {
                return FailCell(m_table, row, kColName, T(kNotValid), p);
            }
            for (int other = 0; other < row; ++other) {
                if (Cell(m_table, other, kColName).compare(name, Qt::CaseInsensitive) == 0) {
                    return FailCell(m_table, row, kColName, T(kTwice), p);
                }
            }
            if (Cell(m_table, row, kColProgram).isEmpty()) {
                return FailCell(m_table, row, kColProgram, T(kEmpty), p);
            }
            struct Field { char* text; size_t size; int column; } fields[] = {
                {r.KeyName, sizeof r.KeyName, kColName},   {r.ExePath, sizeof r.ExePath, kColProgram},
                {r.ParaList, sizeof r.ParaList, kColArguments}, {r.BmpPath, sizeof r.BmpPath, kColPicture},
                {r.Tips, sizeof r.Tips, kColTip},          {r.Type, sizeof r.Type, kColType},
            };
            for (const Field& f : fields) {
                if (!TextInto(f.text, f.size, Cell(m_table, row, f.column), m_table, p)) {
                    return FailCell(m_table, row, f.column, p.reason, p);
                }
            }
        }
        return true;
    }

    bool Store() override
    {
        return SetPlugIn(m_list.data(), static_cast<int>(m_list.size()));
    }

protected:
    void Load() override
    {
        PLUGIN_INFO list[kMaxPlugIns];
        int count = 0;
        GetPlugIn(list, &count);
        m_table->setRowCount(count);
        for (int row = 0; row < count; ++row) {
            const PLUGIN_INFO& r = list[row];
            SetCell(m_table, row, kColName, FromField(r.KeyName));
            SetCell(m_table, row, kColProgram, FromField(r.ExePath));
            SetCell(m_table, row, kColArguments, FromField(r.ParaList));
            SetCell(m_table, row, kColPicture, FromField(r.BmpPath));
            SetCell(m_table, row, kColTip, FromField(r.Tips));
            SetCell(m_table, row, kColType, FromField(r.Type));
        }
    }

private:
    QTableWidget* m_table;
    std::vector<PLUGIN_INFO> m_list;
};

} // namespace

SetupPage* MakeBatchPage(SheetState& s) { return new BatchPage(s); }
SetupPage* MakeKeyMapPage(SheetState& s) { return new KeyMapPage(s); }
SetupPage* MakeFunctionMapPage(SheetState& s) { return new FunctionMapPage(s); }
SetupPage* MakePlugInPage(SheetState& s) { return new PlugInPage(s); }

} // namespace setupsheet
