// The ticketing data program: one job's ticket data in one modal dialog. The console starts it
// with /ID:job /I:input /O:output /H:token; closing the dialog (or SIGTERM, which the console
// sends at its exit) ends it without output.
#include "platform/Beep.h"
#include "platform/LeakCheckAtExit.h"
#include "platform/MessageBox.h"
#include "platform/qt/KeyScript.h"
#include "ticketdata/JobFile.h"
#include "ticketform/IssueLedger/SGInfopg.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminated = false;

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    QApplication app(argc, argv);
    platform::StartMessageBoxScriptFromEnvironment();
    platform::SetBeepSink([](unsigned, unsigned) { QApplication::beep(); });

    std::vector<std::string> args(argv + 1, argv + argc);
    const ticketdata::LedgerCommandLine job = ticketdata::ParseLedgerCommandLine(args);
    ticketdata::PnrRecord record;
    ticketdata::ReadJobFile(job.strInputPath, record);  // unreadable: the empty record

    CSGInfopg dialog(nullptr, record.nKind, std::string());
    dialog.SetRecord(record);
    dialog.SetJob(job);
    platform::InstallNoticeMessageBoxes(&dialog);

    // SIGTERM closes the dialog as a close does: nothing is written.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &dialog);
        QObject::connect(notifier, &QSocketNotifier::activated, &dialog, [&dialog] {
            char byte = 0;
            while (::read(g_signalPipe[0], &byte, 1) > 0) {
            }
            // A box or window open over the dialog closes too, so that nothing waits for the
            // operator any more.
            g_terminated = true;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* open = qobject_cast<QDialog*>(window);
                if (open && open != &dialog && open->isVisible()) {
                    open->reject();
                }
            }
            dialog.reject();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminate;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    dialog.OnInitDialog();
    platform::StartKeyScriptFromEnvironment();
    if (!g_terminated) {
        dialog.exec();
    }
    platform::SetBeepSink({});
    return 0;
}
