// Defines the Baseline kernels; the suffix must precede the include.
#define KERNELS_SUFFIX Baseline
#include "HostileKernels.inc"
