// Processor feature detection: CPUID for what the processor has, XGETBV for the registers
// the operating system saves across task switches (AVX and AVX-512 state), the same on Linux
// and Windows, 32 and 64 bits. Other processors than x86 get the scalar level.
#include "codec/cpu/cpu_features.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define APE_CPU_X86 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace ape {

namespace {

struct Features {
    CpuLevel level = CpuLevel::Scalar;
    bool clmul = false;
};

#ifdef APE_CPU_X86
struct Registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    Registers r;
#if defined(_MSC_VER)
    int out[4];
    __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
    r.eax = static_cast<std::uint32_t>(out[0]);
    r.ebx = static_cast<std::uint32_t>(out[1]);
    r.ecx = static_cast<std::uint32_t>(out[2]);
    r.edx = static_cast<std::uint32_t>(out[3]);
#else
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// The extended control register 0: which register states the operating system saves. Only
// called when CPUID says that the operating system has enabled XGETBV (OSXSAVE).
std::uint64_t SavedRegisterStates() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}

bool Bit(std::uint32_t value, int bit) {
    return ((value >> bit) & 1U) != 0;
}

Features Detect() {
    Features f;
    const std::uint32_t highestLeaf = Cpuid(0, 0).eax;
    if (highestLeaf < 1)
        return f;
    const Registers leaf1 = Cpuid(1, 0);
    if (!Bit(leaf1.edx, 26))  // SSE2
        return f;
    f.level = CpuLevel::Sse2;
    if (!Bit(leaf1.ecx, 9) || !Bit(leaf1.ecx, 19))  // SSSE3 and SSE4.1
        return f;
    f.level = CpuLevel::Sse41;
    f.clmul = Bit(leaf1.ecx, 1);

    // AVX2 needs the processor's AVX and AVX2, and an operating system that saves the XMM
    // and YMM states (XCR0 bits 1 and 2).
    if (highestLeaf < 7 || !Bit(leaf1.ecx, 27) || !Bit(leaf1.ecx, 28))  // OSXSAVE, AVX
        return f;
    const std::uint64_t states = SavedRegisterStates();
    const Registers leaf7 = Cpuid(7, 0);
    if ((states & 0x6U) != 0x6U || !Bit(leaf7.ebx, 5))
        return f;
    f.level = CpuLevel::Avx2;
    // AVX-512BW: AVX-512F and BW, and the opmask and both upper ZMM states (XCR0 bits 5..7).
    if ((states & 0xE0U) != 0xE0U || !Bit(leaf7.ebx, 16) || !Bit(leaf7.ebx, 30))
        return f;
    f.level = CpuLevel::Avx512bw;
    return f;
}
#else
Features Detect() {
    return Features{};
}
#endif

const Features& Detected() {
    static const Features features = Detect();
    return features;
}

const char* const kNames[kCpuLevelCount] = {"scalar", "sse2", "sse4.1", "avx2", "avx512bw"};

std::atomic<int> g_limit{static_cast<int>(CpuLevel::Avx512bw)};
std::atomic<bool> g_activeFixed{false};

CpuLevel Lower(CpuLevel a, CpuLevel b) {
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

CpuLevel ChooseActive() {
    g_activeFixed = true;
    CpuLevel level = Lower(DetectedCpuLevel(), static_cast<CpuLevel>(g_limit.load()));
    CpuLevel named = CpuLevel::Avx512bw;
    const char* text = std::getenv("QUILLFEN_APE_CPU");
    if (text != nullptr && ParseCpuLevel(text, &named))
        level = Lower(level, named);
    return level;
}

}  // namespace

CpuLevel DetectedCpuLevel() {
    return Detected().level;
}

bool CpuHasCarrylessMultiply() {
    return Detected().clmul;
}

CpuLevel ActiveCpuLevel() {
    static const CpuLevel level = ChooseActive();
    return level;
}

bool LimitCpuLevel(CpuLevel limit) {
    if (g_activeFixed)
        return false;
    g_limit = static_cast<int>(limit);
    return !g_activeFixed;
}

const char* CpuLevelName(CpuLevel level) {
    const int index = static_cast<int>(level);
    return index >= 0 && index < kCpuLevelCount ? kNames[index] : "unknown";
}

bool ParseCpuLevel(const char* text, CpuLevel* level) {
    for (int i = 0; text != nullptr && i < kCpuLevelCount; ++i) {
        if (std::strcmp(text, kNames[i]) == 0) {
            *level = static_cast<CpuLevel>(i);
            return true;
        }
    }
    return false;
}

}  // namespace ape
