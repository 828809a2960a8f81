// The copy-print tool: one modal dialog; closing it ends the program.
#include "platform/LeakCheckAtExit.h"
#include "ticketform/DupTicket/DupTicketDlg.h"

#include "platform/Beep.h"

#include <QApplication>
#include <QMetaObject>

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    QApplication app(argc, argv);
    // The desktop's bell stands in for the tone; beeps may come from SpoolWatch's thread.
    platform::SetBeepSink([](unsigned, unsigned) {
        QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
    });
    CDupTicketDlg dialog;
    dialog.exec();
    platform::SetBeepSink({});
    return 0;
}
