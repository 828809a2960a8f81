#pragma once
// CPrintStatus (template 146): the printer has stayed unavailable too long. OK stops the
// reminders, Cancel keeps them; the check box asks for the waiting jobs to be dropped.
// Shown modally by the main frame's print-watch timer.

#include <QDialog>

#include <cstdint>

class CPrintStatus : public QDialog {
public:
    static constexpr uint32_t kTemplateId = 146;
    static constexpr int kClearQueueId = 1017;

    explicit CPrintStatus(QWidget* parent = nullptr);

    // The check box's state when the dialog ended (false until then).
    bool ClearQueue() const { return m_clearQueue; }

    void done(int result) override;

private:
    bool m_clearQueue = false;
};
