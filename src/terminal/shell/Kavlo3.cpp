// The terminal program Kavlo3.
#include "platform/LeakCheckAtExit.h"
#include "FirstPaint.h"
#include "KavloApp.h"

#include "platform/MessageBox.h"
#include "terminal/common/qt/Fonts.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    // Before the first font is made: the interface names Chinese faces few machines have.
    InstallChineseFaceSubstitutes();
    // The web views share their graphics contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // A test that runs this program answers its boxes through the environment.
    platform::StartMessageBoxScriptFromEnvironment();
    ReportFirstPaintFromEnvironment();
    std::vector<std::string> args(argv + 1, argv + argc);
    CKavloApp app(std::move(args));
    int code = 0;
    if (app.InitInstance()) {
        code = application.exec();
    }
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
