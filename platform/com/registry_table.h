// A table of registry values that a module writes under HKEY_LOCAL_MACHINE, each with what
// registering and unregistering do to it: machine-wide keys are named in full
// ("Software\Classes\..."), never reached through HKEY_CLASSES_ROOT, whose merged view would
// write into a user's own classes where that user already has the key. Unregistering takes
// away only what is still as we wrote it, then the keys that are left empty.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

struct RegistryValue {
    enum Kind {
        Text,    // REG_SZ `text`
        Number,  // REG_DWORD `number`
        Marker,  // REG_NONE without data: its name is what counts (OpenWithProgids)
        KeyOnly  // no value: the key itself (`name` unused)
    };
    std::wstring key;   // under HKEY_LOCAL_MACHINE
    std::wstring name;  // empty: the key's default value
    Kind kind = Text;
    std::wstring text;
    DWORD number = 0;
    // Registering replaces another program's value (true), or writes ours only where the value
    // is missing (false), leaving what another program set.
    bool replaces = false;
    // How much of the key's path stays when unregistering leaves its keys empty: the part
    // that is the system's or another program's.
    std::size_t kept = 0;
};

// Writes every value in table order; S_OK, or the first failure.
HRESULT WriteRegistryValues(const std::vector<RegistryValue>& values);
// Removes each value that is still ours (same kind and data), then every key of the table
// that holds nothing any more, deepest first, up to what the value keeps.
void RemoveRegistryValues(const std::vector<RegistryValue>& values);
