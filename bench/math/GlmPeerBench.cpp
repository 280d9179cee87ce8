// Sets the registration function's name and label for default-built glm.
#define GLM_PEER_REGISTER registerGlmBenchmarks
#define GLM_PEER_LABEL "glm"
#include "GlmPeer.inc"
