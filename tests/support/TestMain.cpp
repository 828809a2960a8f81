// main() of every test program without Qt: the process home exists before any test runs,
// and each test gets a fresh one of its own.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::TempRoot();
    testing::InitGoogleTest(&argc, argv);
    testsupport::InstallFreshHomePerTest();
    return RUN_ALL_TESTS();
}
