#pragma once
// Internal to SetupStoreQt: the page base class, the state the pages share and the helpers
// that move texts and numbers between widgets and fixed record fields.

#include "settings/SetupStore.h"
#include "settings/qt/SetupTexts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

class QTableWidget;

namespace setupsheet {

// What the pages share: the copies of the users and the key map, the sessions offered.
struct SheetState {
    int sessionCount = 32;
    int userIndex = 0;                          // the user the user pages show
    std::map<int, EXTERNAL_USER_INFO> users;    // copies, loaded on first use
    KEY_MAP_ITEM keys[kKeyMapCount];            // the key map both key pages edit
    bool keysChanged = false;
    // Called when users were added or deleted: the user pages show the selected user again.
    std::function<void()> usersChanged;

    EXTERNAL_USER_INFO& User(int index);
};

// A wrong value: the widget that holds it and why.
struct Problem {
    QWidget* field = nullptr;
    QString reason;
};

class SetupPage : public QWidget {
public:
    SetupPage(SheetState& state, int number);
    int Number() const { return m_number; }
    bool IsLoaded() const { return m_loaded; }
    // Shows the state (first activation, or when what the page shows changed).
    void Activate();
    void Reload() { m_loaded = false; Activate(); }
    // Widgets into the copies; false with the wrong value in `problem`.
    virtual bool Commit(Problem& problem) = 0;
    // The copies into the store; false when a write failed.
    virtual bool Store() = 0;

protected:
    virtual void Load() = 0;
    SheetState& m_state;

private:
    int m_number;
    bool m_loaded = false;
};

// Every page of the sheet, in page order.
std::vector<SetupPage*> MakePages(SheetState& state);

// --- texts ---
QString T(uint32_t id);
QString FromField(const char* field, size_t size);
template <size_t N>
QString FromField(const char (&field)[N])
{
    return FromField(field, N);
}
// The label a widget was made with ("" when none).
QString LabelOf(const QWidget* widget);
void SetLabel(QWidget* widget, const QString& label);

// --- checks: each fills `problem` and returns false on a wrong value ---
bool TextInto(char* field, size_t size, const QString& text, QWidget* widget, Problem& problem);
template <size_t N>
bool TextInto(char (&field)[N], QLineEdit* edit, Problem& problem);
bool NumberFrom(const QString& text, int low, int high, int32_t& value, QWidget* widget,
                Problem& problem);
bool Fail(QWidget* widget, const QString& reason, Problem& problem);
bool Required(const QString& text, QWidget* widget, Problem& problem);

// --- building ---
// A form whose rows are made with their label text and the object name given.
class Form {
public:
    explicit Form(QWidget* page);
    QFormLayout* Layout() const { return m_layout; }
    QLineEdit* Edit(const char* name, uint32_t label, bool password = false);
    QCheckBox* Check(const char* name, uint32_t label);
    QComboBox* Combo(const char* name, uint32_t label, const QStringList& items);
    void Row(uint32_t label, QWidget* widget);

private:
    QFormLayout* m_layout;
};

// A table with its column titles; the last column stretches.
QTableWidget* Table(const char* name, const QList<uint32_t>& headers, int rows);
// The page's layout: the table over Add and Delete buttons ("<prefix>.add", "<prefix>.delete")
// that append a row and remove the current one.
void LayOutEditableTable(QWidget* page, QTableWidget* table, const QString& prefix);

QString PortText(int32_t port);
// A combo of sessions 1..count (item i is session i).
QComboBox* SessionCombo(const char* name, int count);

// Pages, by group.
SetupPage* MakeUsersPage(SheetState&);
SetupPage* MakeLoginPage(SheetState&);
SetupPage* MakeProxyPage(SheetState&);
SetupPage* MakeMailPage(SheetState&);
SetupPage* MakeDatabasePage(SheetState&);
SetupPage* MakeOthersPage(SheetState&);
SetupPage* MakeWorkLogPage(SheetState&);
SetupPage* MakeFontPage(SheetState&);
SetupPage* MakeSessionPrintPage(SheetState&);
SetupPage* MakeSessionLogPage(SheetState&);
SetupPage* MakeBatchPage(SheetState&);
SetupPage* MakeKeyMapPage(SheetState&);
SetupPage* MakeFunctionMapPage(SheetState&);
SetupPage* MakePlugInPage(SheetState&);
SetupPage* MakeAirlinePage(SheetState&);
SetupPage* MakeCityPage(SheetState&);
SetupPage* MakePrinterFramePage(SheetState&);

// The session pages' selected session.
void SelectSessionOnPage(SetupPage* page, int session);

} // namespace setupsheet

#include <QLineEdit>

template <size_t N>
bool setupsheet::TextInto(char (&field)[N], QLineEdit* edit, Problem& problem)
{
    return TextInto(field, N, edit->text(), edit, problem);
}
