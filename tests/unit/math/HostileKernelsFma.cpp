// Defines the Fma kernels from the same include as Baseline.
#define KERNELS_SUFFIX Fma
#include "HostileKernels.inc"
