// The main of the Wine test programs: COM for the whole run (multithreaded, so that the
// graph's threads call in without a message loop), then every test.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr))
        return 2;
    int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
