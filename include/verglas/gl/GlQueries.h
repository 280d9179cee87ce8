#pragma once
// What the current GL context offers: the GLSL version, three optional shader
// features and implementation limits. Each function needs a current context
// with the extension loader (GLEW) initialised on it; none keeps state, so two
// calls make two queries.

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

// Whether the extension loader has entry points to call: true once glewInit
// has run on a current context. Before that every GL function the loader
// provides is a null pointer, so the framework's calls that need a context
// ask this first and answer false (or do nothing) instead of crashing; this
// one makes no GL call.
bool hasGlContext();

// The context's GLSL version string exactly as the GL gives it (vendor text
// included), or "1.051" when the GL rejects the query. Errors left pending by
// earlier calls are read and discarded first, so they cannot turn a working
// query into the fallback.
std::string getGlslVersion();

bool isGeometryShaderSupported();        // GL_EXT_geometry_shader4
bool isTessellationShaderSupported();    // GL_ARB_tessellation_shader
bool isSeparateShaderObjectsSupported(); // GL_ARB_separate_shader_objects

// One glGetIntegerv each, the GL's value unchanged. A limit that the context
// does not know (the GL rejects the enum and writes nothing) gives 0; the GL
// error that the rejection raises is left pending for the caller.
int getMaxVertexUniformComponents();
int getMaxVertexAttribs();
int getMaxTextureImageUnits();
int getMaxVertexTextureImageUnits();
int getMaxCombinedTextureImageUnits();
int getMaxVaryingFloats();
int getMaxFragmentUniformComponents();
int getMaxGeometryOutputVertices();
int getMaxTessEvaluationOutputComponents();
int getMaxVertexOutputComponents();
int getMaxGeometryUniformComponents();
int getMaxGeometryInputComponents();
int getMaxGeometryTotalOutputComponents();
int getMaxGeometryOutputComponents();
int getMaxTessControlUniformComponents();
int getMaxCombinedTessControlUniformComponents();
int getMaxTessControlInputComponents();
int getMaxTessControlOutputComponents();
int getMaxTessPatchComponents();
int getMaxTessControlTotalOutputComponents();
int getMaxTessGenLevel();
int getMaxTessEvaluationUniformComponents();
int getMaxCombinedTessEvaluationUniformComponents();
int getMaxTessEvaluationInputComponents();
int getMaxTransformFeedbackSeparateAttribs();
int getMaxTransformFeedbackInterleavedComponents();
int getMaxUniformBufferBindings();

} // namespace verglas
#pragma GCC visibility pop
