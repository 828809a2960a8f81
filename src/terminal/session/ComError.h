#pragma once
// A failed automation or component call shown to the user in a message box: the error's
// own text, with its name below so the failure can be told apart. UI thread only.

#include <QString>

class QWidget;

// `name` and `text` as the bus gives them (UTF-8); an empty text shows the name alone.
void ShowComError(QWidget* owner, const QString& name, const QString& text);
