// glm compiled for the baseline x86-64 instruction set even in a
// -march=native build (see GlmPeer.inc). glm's templates are not all
// inlined; their out-of-line copies would be shared with the other glm file
// by the linker (same names, different instruction sets), so this file puts
// its glm in a namespace of its own.
#define glm glm_baseline_isa
#define GLM_PEER_REGISTER registerGlmBaselineIsaBenchmarks
#define GLM_PEER_LABEL "glm_baseline_isa"
#include "GlmPeer.inc"
