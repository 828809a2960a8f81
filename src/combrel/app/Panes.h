#pragma once
// The frame's two panes as plain widgets until their own work lands: the function panel on
// the left (CLeftView) and the document pane on the right (CItineraryView). The left view
// keeps whether its controls are enabled, which the frame's run logic switches, and the
// values a job reads from it and writes back.

#include <QWidget>

#include <string>
#include <vector>

class CLeftView : public QWidget {
    Q_OBJECT
public:
    explicit CLeftView(QWidget* parent = nullptr) : QWidget(parent) {}
    // TODO(K54): the function panel's controls; until then only their enabled state and the
    // values of the function list, the entry, receipt and fare boxes and the list.
    void EnableControls(bool enabled) { m_controlsEnabled = enabled; }
    bool ControlsEnabled() const { return m_controlsEnabled; }

    void SelectFunction(int function) { m_function = function; }
    int Function() const { return m_function; }
    void SetEntryText(const std::string& text) { m_entry = text; }
    const std::string& EntryText() const { return m_entry; }
    void SetReceiptBoxText(const std::string& text) { m_receipts = text; }
    const std::string& ReceiptBoxText() const { return m_receipts; }
    void SetFareBoxText(const std::string& text) { m_fare = text; }
    const std::string& FareBoxText() const { return m_fare; }

    void AddListLine(const std::string& line) { m_lines.push_back(line); }
    void ClearList() { m_lines.clear(); }
    const std::vector<std::string>& ListLines() const { return m_lines; }
    // Lines that hold `item` get " *" unless they have a "*".
    void MarkPrinted(const std::string& item)
    {
        for (std::string& line : m_lines) {
            if (!item.empty() && line.find(item) != std::string::npos && line.find('*') == std::string::npos) {
                line += " *";
            }
        }
    }

private:
    bool m_controlsEnabled = true;
    int m_function = 0;
    std::string m_entry, m_receipts, m_fare;
    std::vector<std::string> m_lines;
};

class CItineraryView : public QWidget {
    Q_OBJECT
public:
    // TODO(K54): the document view and its browser printing.
    explicit CItineraryView(QWidget* parent = nullptr) : QWidget(parent) {}
};
