// Common ground of the COM layer that every product of the module builds on: the system
// headers and the pointer check that the layer's classes and the products' COM methods use.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>

// A null pointer where a caller must hand one in is the caller's fault, never a crash.
#define CheckPointer(p, ret) \
    do {                     \
        if ((p) == nullptr)  \
            return (ret);    \
    } while (0)
