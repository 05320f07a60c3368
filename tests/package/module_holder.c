// Holds a module loaded, as Explorer holds a property handler or a player its source filter;
// or, with --open, holds a file open the way a program that reads it without sharing its
// deletion does (it cannot be renamed or deleted then):
//   module_holder.exe MODULE
//   module_holder.exe --open FILE
// prints "held" once it holds it, keeps it until its standard input ends, then lets it go and
// exits with 0 (1 when it could not be loaded or opened).
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    const int open = argc == 3 && wcscmp(argv[1], L"--open") == 0;
    if (argc != 2 && !open) {
        fputs("usage: module_holder MODULE | module_holder --open FILE\n", stderr);
        return 2;
    }
    HMODULE module = NULL;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (open) {
        file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    } else {
        module = LoadLibraryExW(argv[1], NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (open ? file == INVALID_HANDLE_VALUE : module == NULL) {
        fprintf(stderr, "module_holder: cannot hold it (error %lu)\n", GetLastError());
        return 1;
    }
    puts("held");
    fflush(stdout);
    char byte;
    while (fread(&byte, 1, 1, stdin) == 1) {
    }
    if (open)
        CloseHandle(file);
    else
        FreeLibrary(module);
    return 0;
}
