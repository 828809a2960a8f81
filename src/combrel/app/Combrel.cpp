// The printing program Combrel.
#include "platform/LeakCheckAtExit.h"
#include "ItineraryApp.h"

#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "terminal/common/qt/Fonts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    // Before the first font is made: the dialogs name Chinese faces few machines have.
    InstallChineseFaceSubstitutes();
    // The document view's browser shares its graphics contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // A test that runs this program answers its boxes through the environment.
    platform::StartMessageBoxScriptFromEnvironment();
    platform::SetBeepSink([](unsigned, unsigned) { QApplication::beep(); });
    CItineraryApp app;
    int code = 0;
    if (app.InitInstance()) {
        code = application.exec();
    }
    const int exitCode = app.ExitInstance();
    platform::SetBeepSink({});
    return code != 0 ? code : exitCode;
}
