// What the vertex stage hands the fragment stage; each stage declares the
// block with its own direction and name.
#ifndef VARYINGS_GLSL
#define VARYINGS_GLSL
#define VERTEX_DATA_MEMBERS \
    vec3 eyePosition;       \
    vec3 eyeNormal;         \
    vec3 eyeTangent;        \
    vec2 uv;                \
    float fogDepth;
#endif
