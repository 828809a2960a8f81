// The network print server.
#include "platform/LeakCheckAtExit.h"
#include "printserver/netserver/ServerApp.h"

#include "platform/MessageBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // A test that runs this program answers its boxes through the environment.
    platform::StartMessageBoxScriptFromEnvironment();
    int code = 0;
    {
        wxserver::CServerApp app(application.arguments());
        if (app.InitInstance()) {
            code = application.exec();
        }
        const int exitCode = app.ExitInstance();
        code = code != 0 ? code : exitCode;
    }
    return code;
}
