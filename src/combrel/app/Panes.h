#pragma once
// The frame's two panes as plain widgets until their own work lands: the function panel on
// the left (CLeftView) and the document pane on the right (CItineraryView). The left view
// keeps whether its controls are enabled, which the frame's run logic switches.

#include <QWidget>

class CLeftView : public QWidget {
    Q_OBJECT
public:
    explicit CLeftView(QWidget* parent = nullptr) : QWidget(parent) {}
    // TODO(K54): the function panel's controls; until then only their enabled state.
    void EnableControls(bool enabled) { m_controlsEnabled = enabled; }
    bool ControlsEnabled() const { return m_controlsEnabled; }

private:
    bool m_controlsEnabled = true;
};

class CItineraryView : public QWidget {
    Q_OBJECT
public:
    // TODO(K54): the document view and its browser printing.
    explicit CItineraryView(QWidget* parent = nullptr) : QWidget(parent) {}
};
