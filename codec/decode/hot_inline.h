// APE_HOT_INLINE (before a function) and APE_HOT_INLINE_LAMBDA (after a lambda's parameters):
// code of the per-value path that must be inlined into its block loop, so that the loop keeps
// the state it works on in registers. (Left to itself the compiler keeps the larger ones out
// of line, and the state then goes through memory on every value.)
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define APE_HOT_INLINE __attribute__((always_inline)) inline
#define APE_HOT_INLINE_LAMBDA __attribute__((always_inline))
#else
#define APE_HOT_INLINE inline
#define APE_HOT_INLINE_LAMBDA
#endif
