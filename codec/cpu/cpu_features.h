// Which vector instruction sets the processor and the operating system offer, found once per
// process from CPUID and XGETBV, and the ceiling a user may put on them so that every variant
// of a kernel can be run on one machine. Which kernel serves which level is the users' table.
#pragma once

namespace ape {

// Each level includes the ones below it. Avx2 and Avx512bw also need the operating system to
// save the wider registers, which XGETBV tells.
enum class CpuLevel : int { Scalar = 0, Sse2, Sse41, Avx2, Avx512bw };
constexpr int kCpuLevelCount = 5;

// The best level that this processor and operating system support.
CpuLevel DetectedCpuLevel();
// Carry-less multiplication (PCLMULQDQ), which the frame check can use from Sse41 on.
bool CpuHasCarrylessMultiply();

// The level the kernels use: the detected one, lowered to the level named by the environment
// variable QUILLFEN_APE_CPU and to any limit set by LimitCpuLevel. Fixed at its first call.
CpuLevel ActiveCpuLevel();
// Lowers the active level to `limit`; false (nothing changes) once ActiveCpuLevel has been
// asked, since kernels may already be in use. A tool calls it before opening any file.
bool LimitCpuLevel(CpuLevel limit);

// "scalar", "sse2", "sse4.1", "avx2", "avx512bw".
const char* CpuLevelName(CpuLevel level);
// The level of one of those names; false for any other text.
bool ParseCpuLevel(const char* text, CpuLevel* level);

}  // namespace ape
