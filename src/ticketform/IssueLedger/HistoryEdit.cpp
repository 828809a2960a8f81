/*
 * Implements an edit with a stored history and its drop-down. Each text change runs Complete,
 * which fills in the rest of the first matching entry; the down key opens the list, whose
 * selection is copied back through SetTextQuietly. Entries are loaded when the edit gains the
 * focus and the current text is added when it loses it. Three flags decide whether a change may
 * complete: m_completing stops re-entry, m_suppress turns completion off, and m_keyMark records
 * that a deleting key did so.
 */
#include "ticketform/IssueLedger/HistoryEdit.h"

#include "platform/qt/TextQt.h"
#include "ticketform/IssueLedger/HistoryProfile.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

QValidator::State CCapitalValidator::validate(QString& input, int&) const
{
    for (QChar& c : input) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    // The limit counts GBK bytes, not characters: with 5, two Chinese characters and one letter
    // fit. Invalid makes QLineEdit refuse the keystroke or paste.
    if (m_maxBytes > 0 && static_cast<int>(platform::QStringToGbk(input).size()) > m_maxBytes) {
        return Invalid;
    }
    return Acceptable;
}

CHistoryList::CHistoryList(CHistoryEdit* owner, QWidget* parent)
    : QListWidget(parent), m_owner(owner)
{
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setSortingEnabled(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(owner->font());
}

void CHistoryList::HideAndEmpty()
{
    hide();
    clear();
}

bool CHistoryList::event(QEvent* event)
{
    // Tab would move the focus inside the pop-up; it gives the focus back instead.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            m_owner->activateWindow();
            m_owner->setFocus();
            return true;
        }
    }
    return QListWidget::event(event);
}

void CHistoryList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The selected text is already in the edit, so Escape keeps it just as Enter does. Moving the
    // focus away then hides and empties the list through focusOutEvent.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        m_owner->activateWindow();
        m_owner->setFocus();
        return;
    }
    if (key == Qt::Key_Delete) {
        const int row = currentRow();
        if (row < 0) {
            return;
        }
        // takeItem hands the item over to the caller, so it is deleted here, after its text has
        // been copied for RemoveEntry.
        QListWidgetItem* removed = takeItem(row);
        const std::string text = platform::QStringToGbk(removed->text());
        delete removed;
        if (count() == 0) {
            m_owner->SetTextQuietly(QString());
            hide();
        } else {
            // The next row moves up into the gap; after the last one, the new last is taken:
            // deleting row 2 of 3 selects min(2, 1) = 1.
            setCurrentRow(std::min(row, count() - 1));
            m_owner->SetTextQuietly(currentItem()->text());
        }
        m_owner->RemoveEntry(text);
        return;
    }
    // The base class moves the current row first; only then does currentItem() give the entry to
    // copy.
    QListWidget::keyPressEvent(event);
    if (QListWidgetItem* item = currentItem(); item && item->isSelected()) {
        m_owner->SetTextQuietly(item->text());
    }
}

void CHistoryList::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        if (QListWidgetItem* item = itemAt(event->position().toPoint())) {
            m_owner->SetTextQuietly(item->text());
        }
    }
}

void CHistoryList::mouseDoubleClickEvent(QMouseEvent*)
{
    HideAndEmpty();
}

void CHistoryList::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    // A pop-up such as a context menu takes the focus only for a while, so the list stays open for
    // it.
    if (event->reason() != Qt::PopupFocusReason) {
        HideAndEmpty();
    }
}

CHistoryEdit::CHistoryEdit(QWidget* parent, int maxBytes) : QLineEdit(parent)
{
    setValidator(new CCapitalValidator(maxBytes, this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { Complete(text); });
}

CHistoryEdit::~CHistoryEdit()
{
    Save();
}

void CHistoryEdit::SetSection(const std::string& section)
{
    m_section = section;
    Load();
}

void CHistoryEdit::SetSuppression(bool on)
{
    m_suppress = on;
    // With the mark cleared, typing does not lift a suppression set by the owner; keyPressEvent
    // lifts only one that Backspace or Delete began.
    m_keyMark = false;
}

void CHistoryEdit::SetTextQuietly(const QString& text)
{
    const bool suppress = m_suppress;
    const bool mark = m_keyMark;
    m_suppress = true;
    setText(text);
    m_suppress = suppress;
    m_keyMark = mark;
}

void CHistoryEdit::Load()
{
    if (m_section.empty()) {
        return;
    }
    issueledger::StoredHistory stored = issueledger::LoadHistory(m_section);
    m_entries = std::move(stored.entries);
    m_visibleLines = stored.listSize;
}

void CHistoryEdit::Save()
{
    if (!m_section.empty()) {
        issueledger::SaveHistory(m_section, m_entries, m_visibleLines, issueledger::SaveRule::UnlessContained);
    }
}

void CHistoryEdit::RemoveEntry(const std::string& text)
{
    const auto found = std::find(m_entries.begin(), m_entries.end(), text);
    if (found != m_entries.end()) {
        m_entries.erase(found);
    }
    if (!m_section.empty()) {
        // UnlessContained would lose a removal at the end: "AB|" is contained in the stored
        // "AB|CD|", so CD would come back with the Load below.
        issueledger::SaveHistory(m_section, m_entries, m_visibleLines, issueledger::SaveRule::UnlessEqual);
    }
    Load();
}

int CHistoryEdit::LineHeight() const
{
    return fontMetrics().height();
}

void CHistoryEdit::Complete(const QString& qtext)
{
    if (m_completing || m_suppress || m_entries.empty() || qtext.isEmpty()) {
        return;
    }
    const std::string text = platform::QStringToGbk(qtext);
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const std::string& e) { return e.compare(0, text.size(), text) == 0; });
    if (entry == m_entries.end()) {
        return;
    }
    m_completing = true;
    // Read before setText, which moves the cursor to the end. With "CASH" stored, typing "CA"
    // gives start 2 and leaves "SH" selected, so the next letter replaces it.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    setText(platform::GbkToQString(*entry));
    setSelection(start, static_cast<int>(this->text().size()) - start);
    update();
    m_completing = false;
}

void CHistoryEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_list && m_list->isVisible()) {
        m_list->hide();
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Without this the shortened text would be completed again at once and nothing could be
        // deleted from the end.
        m_suppress = true;
        m_keyMark = true;
        break;
    case Qt::Key_Down:
        OpenDropDown();
        return;
    default:
        if (m_suppress && m_keyMark) {
            m_suppress = false;
            m_keyMark = false;
            update();
        }
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void CHistoryEdit::OpenDropDown()
{
    if (!m_list) {
        m_list = new CHistoryList(this, parentWidget());
    } else {
        m_list->clear();
    }
    const std::string text = platform::QStringToGbk(this->text());
    for (const std::string& entry : m_entries) {
        if (entry.compare(0, text.size(), text) == 0) {
            m_list->addItem(platform::GbkToQString(entry));
        }
    }
    // A single match is not worth a list, so it takes two or more; an empty edit matches every
    // entry.
    if (m_list->count() < 2) {
        m_list->hide();
        setFocus();
        return;
    }
    const int line = LineHeight();
    const QPoint corner = mapToGlobal(QPoint(0, line + 1));
    // One line more than the entries shown: 5 matches, 3 visible lines and a line height of 16
    // give (3 + 1) * 16 = 64 pixels.
    m_list->setGeometry(corner.x(), corner.y(), width(), (std::min(m_visibleLines, m_list->count()) + 1) * line);
    // Set before the focus moves to the list: AddCurrentText then finds a stored entry and does
    // not add the half-typed text.
    SetTextQuietly(m_list->item(0)->text());
    m_list->setCurrentRow(0);
    m_list->show();
    m_list->activateWindow();
    m_list->setFocus();
}

void CHistoryEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    Load();
}

void CHistoryEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    AddCurrentText();
}

void CHistoryEdit::AddCurrentText()
{
    const std::string text = platform::QStringToGbk(this->text());
    if (text.empty()) {
        return;
    }
    // A text that begins a stored entry counts as known: "CA" is not added beside "CASH", but
    // "CASH" is added beside "CA".
    const bool known = std::any_of(m_entries.begin(), m_entries.end(),
                                   [&](const std::string& e) { return e.compare(0, text.size(), text) == 0; });
    if (known) {
        return;
    }
    if (text.size() >= 2) {
        m_entries.push_back(text);
    }
    Save();
}
