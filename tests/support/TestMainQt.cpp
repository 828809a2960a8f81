// main() of test programs with widgets: a QApplication on the offscreen platform, and
// WaitUntil pumping its event loop.
#include "support/TestSupport.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::TempRoot();
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    testsupport::SetWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    testing::InitGoogleTest(&argc, argv);
    testsupport::InstallFreshHomePerTest();
    return RUN_ALL_TESTS();
}
