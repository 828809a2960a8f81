#include "WizardDriver.h"

#include "companions/wizard/KavloWizard.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace wizardtest {

bool DriveWizard(const std::function<void()>& open, const std::function<void(QWizard&)>& drive)
{
    bool driven = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget());
        if (!wizard || driven) {
            return;
        }
        driven = true;
        poll.stop();
        drive(*wizard);
    });
    poll.start();
    // Closes a wizard the drive left open, so a failing test cannot hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget())) {
            wizard->reject();
        }
    });
    guard.start(20000);
    open();
    return driven && !qobject_cast<QWizard*>(QApplication::activeModalWidget());
}

bool DriveWizard(const std::function<void(QWizard&)>& drive)
{
    return DriveWizard([] { ShowWizard(nullptr); }, drive);
}

std::string VisibleButtons(const QWizard& wizard)
{
    std::string names;
    const std::pair<QWizard::WizardButton, const char*> buttons[] = {
        {QWizard::BackButton, "Back"}, {QWizard::NextButton, "Next"}, {QWizard::FinishButton, "Finish"}};
    for (const auto& [button, name] : buttons) {
        if (wizard.button(button)->isVisible()) {
            names += names.empty() ? name : std::string(" ") + name;
        }
    }
    return names;
}

long StoredChoice()
{
    const auto value = platform::RegGetDWord(platform::Hive::CurrentUser,
                                             "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard",
                                             "DontshowWizard");
    return value ? static_cast<long>(*value) : -1;
}

} // namespace wizardtest
