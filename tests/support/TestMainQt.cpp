// main() of test programs with widgets: a QApplication on the offscreen platform, a session
// bus of the process's own, and WaitUntil pumping its event loop.
#include "platform/LeakCheckAtExit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <cstdlib>
#include <unistd.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    platform::AwaitLibraryThreadsBeforeLeakCheck();
    testsupport::TempRoot();
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Web views: the browser engine's own processes refuse to run as root inside their
    // sandbox, so only a test run as root (CI) turns the sandbox off; no program does.
    if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    }
    // Frames and automation servers own well-known bus names; with a bus of each process's
    // own, cases of one program running side by side never find the name taken.
    testsupport::UsePrivateSessionBus();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testsupport::SetWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    testing::InitGoogleTest(&argc, argv);
    testsupport::InstallFreshHomePerTest();
    return RUN_ALL_TESTS();
}
