// Common ground of the DirectShow base-class layer: the system headers it builds on (over the
// COM layer's) and the constants that every class of the layer uses.
// The classes themselves live in the headers beside this one; streams.h includes them all.
#pragma once

// The layer uses no safe-string functions; without them the C++ string headers can follow.
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <dshow.h>
#include <mmreg.h>

#include "platform/com/com_common.h"

// The largest stream time that is still safe to add to: half the 64-bit range.
constexpr REFERENCE_TIME MAX_TIME = 0x3FFFFFFFFFFFFFFFLL;
