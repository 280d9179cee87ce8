// Compiled for the baseline x86-64 instruction set even in a -march=native
// build (see GlmPeer.inc).
#define GLM_PEER_REGISTER registerGlmBaselineIsaBenchmarks
#define GLM_PEER_LABEL "glm_baseline_isa"
#include "GlmPeer.inc"
