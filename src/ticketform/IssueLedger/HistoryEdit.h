#pragma once
// CHistoryEdit: a one-line edit that remembers what was entered in it (one profile section
// per use, shared by every edit of that section), completes typing from that history and
// offers the matching entries in a drop-down CHistoryList on the down arrow. Letters become
// capitals as they are typed. Made by the ticket data dialog; UI thread only.

#include <QLineEdit>
#include <QListWidget>
#include <QValidator>

#include <string>
#include <vector>

class CHistoryEdit;

// Capital letters as they are typed or pasted, and at most maxBytes GBK bytes (0: no limit);
// a text set by the program that is already longer stays until it is edited.
class CCapitalValidator : public QValidator {
public:
    explicit CCapitalValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_maxBytes;
};

// The drop-down: a sorted list in a tool window that stays on top, owned by its edit.
class CHistoryList : public QListWidget {
public:
    explicit CHistoryList(CHistoryEdit* owner, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void HideAndEmpty();
    CHistoryEdit* m_owner;
};

class CHistoryEdit : public QLineEdit {
public:
    explicit CHistoryEdit(QWidget* parent = nullptr, int maxBytes = 0);
    ~CHistoryEdit() override;

    // Keeps the name (empty: no history) and loads its history.
    void SetSection(const std::string& section);
    const std::string& Section() const { return m_section; }
    // The owner's own text changes do not complete while this is on.
    void SetSuppression(bool on);
    // The owner's text change, never completed.
    void SetTextQuietly(const QString& text);
    // Removes the first entry equal to text (GBK), saves and loads again.
    void RemoveEntry(const std::string& text);

    const std::vector<std::string>& Entries() const { return m_entries; }
    int VisibleLines() const { return m_visibleLines; }
    // Height of one drop-down line.
    int LineHeight() const;
    // The drop-down, null until its first use.
    CHistoryList* DropDown() const { return m_list; }

    void Load();
    void Save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Complete(const QString& text);
    void OpenDropDown();
    void AddCurrentText();

    std::string m_section;
    std::vector<std::string> m_entries;
    int m_visibleLines = 3;
    bool m_suppress = false;
    bool m_keyMark = false;
    bool m_completing = false;
    CHistoryList* m_list = nullptr;
};
