#include <verglas/gl/GlQueries.h>

#include <GL/glew.h>

namespace verglas {

namespace {

// A GL may keep one error flag per kind of error, so several may be pending;
// reading until none is left (bounded, in case a broken context keeps
// answering with an error) clears them all.
void discardPendingErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

int queryInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

// Any loader entry point would do: glewInit sets them all on a context of GL
// 2.0 or later, which everything in the framework needs; this one is the
// first call of every program build.
bool hasGlContext()
{
    return glCreateProgram != nullptr;
}

std::string getGlslVersion()
{
    discardPendingErrors();
    const GLubyte* version = glGetString(GL_SHADING_LANGUAGE_VERSION);
    // A null string without an error breaks the GL's own rules; it is treated
    // as a failed query rather than dereferenced.
    if (glGetError() != GL_NO_ERROR || version == nullptr)
        return "1.051";
    return reinterpret_cast<const char*>(version);
}

bool isGeometryShaderSupported()
{
    return GLEW_EXT_geometry_shader4 != 0;
}

bool isTessellationShaderSupported()
{
    return GLEW_ARB_tessellation_shader != 0;
}

// Asked by name, so the answer is whether the GL lists the extension; the
// loader's flag can differ (with glewExperimental it also follows whether
// the entry points resolved).
bool isSeparateShaderObjectsSupported()
{
    return glewGetExtension("GL_ARB_separate_shader_objects") != 0;
}

int getMaxVertexUniformComponents()
{
    return queryInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
}
int getMaxVertexAttribs()
{
    return queryInteger(GL_MAX_VERTEX_ATTRIBS);
}
int getMaxTextureImageUnits()
{
    return queryInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
}
int getMaxVertexTextureImageUnits()
{
    return queryInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
}
int getMaxCombinedTextureImageUnits()
{
    return queryInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
}
int getMaxVaryingFloats()
{
    return queryInteger(GL_MAX_VARYING_FLOATS);
}
int getMaxFragmentUniformComponents()
{
    return queryInteger(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS);
}
int getMaxGeometryOutputVertices()
{
    return queryInteger(GL_MAX_GEOMETRY_OUTPUT_VERTICES);
}
int getMaxTessEvaluationOutputComponents()
{
    return queryInteger(GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS);
}
int getMaxVertexOutputComponents()
{
    return queryInteger(GL_MAX_VERTEX_OUTPUT_COMPONENTS);
}
int getMaxGeometryUniformComponents()
{
    return queryInteger(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS);
}
int getMaxGeometryInputComponents()
{
    return queryInteger(GL_MAX_GEOMETRY_INPUT_COMPONENTS);
}
int getMaxGeometryTotalOutputComponents()
{
    return queryInteger(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS);
}
int getMaxGeometryOutputComponents()
{
    return queryInteger(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS);
}
int getMaxTessControlUniformComponents()
{
    return queryInteger(GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS);
}
int getMaxCombinedTessControlUniformComponents()
{
    return queryInteger(GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS);
}
int getMaxTessControlInputComponents()
{
    return queryInteger(GL_MAX_TESS_CONTROL_INPUT_COMPONENTS);
}
int getMaxTessControlOutputComponents()
{
    return queryInteger(GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS);
}
int getMaxTessPatchComponents()
{
    return queryInteger(GL_MAX_TESS_PATCH_COMPONENTS);
}
int getMaxTessControlTotalOutputComponents()
{
    return queryInteger(GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS);
}
int getMaxTessGenLevel()
{
    return queryInteger(GL_MAX_TESS_GEN_LEVEL);
}
int getMaxTessEvaluationUniformComponents()
{
    return queryInteger(GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS);
}
int getMaxCombinedTessEvaluationUniformComponents()
{
    return queryInteger(GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS);
}
int getMaxTessEvaluationInputComponents()
{
    return queryInteger(GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS);
}
int getMaxTransformFeedbackSeparateAttribs()
{
    return queryInteger(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS);
}
int getMaxTransformFeedbackInterleavedComponents()
{
    return queryInteger(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS);
}
int getMaxUniformBufferBindings()
{
    return queryInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS);
}

} // namespace verglas
