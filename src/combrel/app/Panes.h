#pragma once
// The frame's two panes: the function panel on the left (CLeftView) and the document pane on
// the right (CItineraryView).

#include "LeftView.h"

#include <QWidget>

class CItineraryView : public QWidget {
    Q_OBJECT
public:
    // TODO(K54): the document view and its browser printing.
    explicit CItineraryView(QWidget* parent = nullptr) : QWidget(parent) {}
};
