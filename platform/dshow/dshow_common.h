// Common ground of the DirectShow base-class layer: the system headers it builds on and the
// few helper macros and constants that every class of the layer uses.
// The classes themselves live in the headers beside this one; streams.h includes them all.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
// The layer uses no safe-string functions; without them the C++ string headers can follow.
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <dshow.h>
#include <mmreg.h>
#include <objbase.h>
#include <windows.h>

// A null pointer where a caller must hand one in is the caller's fault, never a crash.
#define CheckPointer(p, ret) \
    do {                     \
        if ((p) == nullptr)  \
            return (ret);    \
    } while (0)

// The largest stream time that is still safe to add to: half the 64-bit range.
constexpr REFERENCE_TIME MAX_TIME = 0x3FFFFFFFFFFFFFFFLL;
