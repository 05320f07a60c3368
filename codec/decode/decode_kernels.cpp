// Filling the kernel table: the portable variants first, then each better instruction set in
// turn, stopping at the first that the level or the processor does not reach.
#include "codec/decode/decode_kernels.h"

namespace ape {

DecodeKernels KernelsForLevel(CpuLevel level) {
    const int wanted = static_cast<int>(level);
    const int usable = static_cast<int>(DetectedCpuLevel());
    const int top = wanted < usable ? wanted : usable;
    DecodeKernels k{CpuLevel::Scalar, NeuralDotAdapt_c, nullptr, Crc32Bytes_c};
#ifdef APE_X86_KERNELS
    if (top < static_cast<int>(CpuLevel::Sse2))
        return k;
    k.level = CpuLevel::Sse2;
    k.neuralDotAdapt = NeuralDotAdapt_sse2;
    k.neuralRun = NeuralRun_sse2;
    if (CpuHasCarrylessMultiply())
        k.crc32 = Crc32Bytes_clmul;
    if (top < static_cast<int>(CpuLevel::Sse41))
        return k;
    k.level = CpuLevel::Sse41;
    k.neuralDotAdapt = NeuralDotAdapt_sse41;
    k.neuralRun = NeuralRun_sse41;
    if (top < static_cast<int>(CpuLevel::Avx2))
        return k;
    k.level = CpuLevel::Avx2;
    k.neuralDotAdapt = NeuralDotAdapt_avx2;
    k.neuralRun = NeuralRun_avx2;
    if (top < static_cast<int>(CpuLevel::Avx512bw))
        return k;
    k.level = CpuLevel::Avx512bw;
    k.neuralDotAdapt = NeuralDotAdapt_avx512bw;
    k.neuralRun = NeuralRun_avx512bw;
#else
    static_cast<void>(top);
#endif
    return k;
}

const DecodeKernels& ActiveKernels() {
    static const DecodeKernels kernels = KernelsForLevel(ActiveCpuLevel());
    return kernels;
}

}  // namespace ape
