#pragma once
// CCal: the calendar window of the Tools menu (template 136), a month calendar opening on
// today's month with today marked, and OK. The frame runs it modally; nothing is read back
// and nothing goes to the host. UI thread only.

#include <QDialog>

class CCal : public QDialog {
public:
    static constexpr unsigned kTemplateId = 136;
    static constexpr int kMonthCalendarId = 1003;
    explicit CCal(QWidget* parent = nullptr);
    ~CCal() override;
};
