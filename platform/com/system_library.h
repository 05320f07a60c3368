// Binding a DLL of the system at run time, for the parts of the products that an edition of
// Windows may lack (Media Foundation is missing on N editions without the Media Feature Pack):
// the DLL is looked for in the system folder only, never beside the program, in the current
// folder or along the PATH, so that no file planted there is loaded in its place.
#pragma once

#include <windows.h>

#include <cwchar>

namespace platform {

// The DLL `name` from the system folder, or null when it is not there. A loader without
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7 without its loader update) refuses the flag as an
// invalid parameter: the full path in the system folder is given to it instead.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    wchar_t path[MAX_PATH];
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    const size_t length = wcslen(name);
    if (folder == 0 || folder + 1 + length >= MAX_PATH)
        return nullptr;
    path[folder] = L'\\';
    wcscpy(path + folder + 1, name);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Sets `*function` to the export `name` of `module` (null when it has none); true when found.
template <typename Function>
bool BindExport(HMODULE module, const char* name, Function** function) {
    // Through a plain function pointer type, as GetProcAddress hands out an untyped one.
    *function =
        reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return *function != nullptr;
}

}  // namespace platform
