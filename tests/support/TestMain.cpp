// main() of every test program without Qt: the temporary home exists before any test runs.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::TempRoot();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
