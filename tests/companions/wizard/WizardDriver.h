#pragma once
// Drives a modal wizard with its real buttons: `open` shows it (ShowWizard, or a caller
// of it), `drive` runs once the wizard is the active modal window and must close it
// (Cancel or Finish).

#include <QWizard>

#include <functional>
#include <string>

namespace wizardtest {

// False when no wizard appeared or it stayed open.
bool DriveWizard(const std::function<void()>& open, const std::function<void(QWizard&)>& drive);
// The same with ShowWizard(nullptr).
bool DriveWizard(const std::function<void(QWizard&)>& drive);

// "Back Next", "Next", "Back Finish": the visible buttons of the three, in that order.
std::string VisibleButtons(const QWizard& wizard);

// The stored "DontshowWizard", or -1 when the key or the value is missing.
long StoredChoice();

} // namespace wizardtest
