// The main of the native test programs: every test, then the status CTest reads as "skipped"
// when a test needed the real APE files and they are not there (CTest runs one test per
// process, so the status is that test's).
#include <gtest/gtest.h>

#include "support/test_files.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    return testing_support::RealFilesMissed() ? testing_support::kSkippedStatus : result;
}
