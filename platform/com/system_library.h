// Binding a DLL of the system at run time, for the parts of the products that an edition of
// Windows may lack (Media Foundation is missing on N editions without the Media Feature Pack):
// the DLL is looked for in the system folder only, never beside the program, in the current
// folder or along the PATH, so that no file planted there is loaded in its place.
#pragma once

#include <windows.h>

#include <cstddef>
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

// The failure a function of a system DLL answers when the system does not have that DLL (or
// has it without every function its caller binds with it).
constexpr HRESULT kMissingLibrary = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

// A set of functions of system DLLs, bound together the first time any of them is needed
// rather than imported, so that a program or module that uses them still loads where the
// system lacks them. `Table` is a struct of function pointers with
//   static constexpr const wchar_t* kLibraries[]  the DLLs, loaded in this order, and
//   bool Bind(const HMODULE* libraries)           binding every pointer from them (true when
//                                                 all were found).
// The table is bound once, by one thread (the language makes the others wait for it); when
// any DLL or function is missing every DLL loaded for it is freed again and the table stays
// unbound. A bound table's DLLs stay loaded for the process's life, as imports would.
template <typename Table>
const Table* BoundTable() {
    struct Binding {
        Table table;
        bool bound = false;
    };
    static const Binding binding = [] {
        constexpr size_t count = sizeof(Table::kLibraries) / sizeof(Table::kLibraries[0]);
        HMODULE libraries[count] = {};
        Binding result;
        bool found = true;
        for (size_t i = 0; i < count && found; ++i) {
            libraries[i] = LoadSystemLibrary(Table::kLibraries[i]);
            found = libraries[i] != nullptr;
        }
        result.bound = found && result.table.Bind(libraries);
        if (result.bound)
            return result;
        for (size_t i = count; i-- > 0;) {
            if (libraries[i] != nullptr)
                FreeLibrary(libraries[i]);
        }
        return Binding();
    }();
    return binding.bound ? &binding.table : nullptr;
}

// Calls the function `member` of the bound `Table` with `args`, or answers kMissingLibrary
// when the table could not be bound.
template <typename Table, typename Function, typename... Args>
HRESULT CallBound(Function* Table::*member, Args... args) {
    const Table* table = BoundTable<Table>();
    return table != nullptr ? (table->*member)(args...) : kMissingLibrary;
}

}  // namespace platform
