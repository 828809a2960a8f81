#pragma once
// CErrorMessage: the notice that the user's configuration is in use at another terminal
// (template 147), shown when the host ends the link for that reason. At most one shows at a
// time in the process, however often the host repeats it. UI thread only.

#include <QDialog>

class CErrorMessage : public QDialog {
public:
    static constexpr unsigned kTemplateId = 147;

    explicit CErrorMessage(QWidget* parent = nullptr);

    // A notice is open right now.
    static bool IsShowing() { return s_showing; }
    // Runs the notice modally unless one is open already; false when it did not show.
    static bool ShowOnce(QWidget* parent);

private:
    static inline bool s_showing = false;
};
