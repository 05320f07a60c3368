// The table of the decoder's hot kernels: for each, the variant of the best instruction set
// that the processor offers, up to the active CPU level. Filled once per process on first
// use; what each kernel computes is fixed by its portable (_c) variant.
#pragma once

#include "codec/cpu/cpu_features.h"
#include "codec/decode/crc32.h"
#include "codec/decode/neural_kernel.h"

namespace ape {

struct DecodeKernels {
    CpuLevel level;  // the instruction set of the vector kernels
    NeuralKernel neuralDotAdapt;
    NeuralRunKernel neuralRun;  // null: filters run value by value around neuralDotAdapt
    Crc32Kernel crc32;
};

// The kernels of `level`, lowered to what this processor supports: a variant the processor
// cannot run is never handed out. Tests and benchmarks use it to run every variant.
DecodeKernels KernelsForLevel(CpuLevel level);

// The kernels of ActiveCpuLevel(), chosen at the first call.
const DecodeKernels& ActiveKernels();

}  // namespace ape
