// The main of the Wine test programs: COM for the whole run (multithreaded, so that the
// graph's threads call in without a message loop), then every test; the status CTest reads as
// "skipped" when a test needed the real APE files and they are not there (CTest runs one test
// per process).
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr))
        return 2;
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return testsupport::RealFilesMissed() ? testsupport::kSkippedStatus : result;
}
