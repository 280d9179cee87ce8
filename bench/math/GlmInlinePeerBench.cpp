// glm with every function forced inline (see GlmPeer.inc), in a namespace of
// its own so that the linker cannot share its out-of-line copies with the
// other glm files.
#define GLM_FORCE_INLINE
#define glm glm_inline
#define GLM_PEER_REGISTER registerGlmInlineBenchmarks
#define GLM_PEER_LABEL "glm_inline"
#include "GlmPeer.inc"
