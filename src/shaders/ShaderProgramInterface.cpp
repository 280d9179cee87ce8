// The operations on a built program's interface: uniforms, lookups, block
// queries, fragment outputs, vertex attributes, transform-feedback varyings,
// geometry and tessellation queries. Each is one or two GL calls on
// `program`; none checks GL errors, and only a call made before any GL
// context writes to the log ("No GL context", from contextAvailable).
#include <verglas/shaders/ShaderProgram.h>

#include <verglas/composite/NameList.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/gl/VertexAttrib.h>

namespace verglas {

namespace {

// Callers check for a context before calling this, since it makes its GL call unconditionally. A
// result of 0 can therefore be a real answer or a refused query.
GLint programParameter(GLuint program, GLenum pname)
{
    GLint value = 0; // stays 0 when the GL rejects the query
    glGetProgramiv(program, pname, &value);
    return value;
}

// An index of GL_INVALID_INDEX, which indexForUniformBlock gives for an unknown name, is refused
// by the GL and so yields 0.
GLint blockParameter(GLuint program, GLuint blockIndex, GLenum pname)
{
    GLint value = 0;
    glGetActiveUniformBlockiv(program, blockIndex, pname, &value);
    return value;
}

} // namespace

// --- Uniform setters ---------------------------------------------------------

bool ShaderProgram::setUniformVector(const char* name, const Vec4& value)
{
    // The lookup gives -1 for a name that is no active uniform and also when there is no context,
    // so one test covers both and the setter below is not reached.
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformVector(location, value);
}

// glUniform calls write to the program in use, not to the member program, so bind() must come
// first. The GL silently ignores location -1, and the result is still true: it says that the call
// was issued, not that a uniform changed.
bool ShaderProgram::setUniformVector(GLint location, const Vec4& value)
{
    if (!contextAvailable())
        return false;
    // The count of 1 means one vector, not one float; the GL reads four floats from value.
    glUniform4fv(location, 1, value);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const Vec3& value)
{
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformVector(location, value);
}

bool ShaderProgram::setUniformVector(GLint location, const Vec3& value)
{
    if (!contextAvailable())
        return false;
    glUniform3fv(location, 1, value);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const Vec2& value)
{
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformVector(location, value);
}

bool ShaderProgram::setUniformVector(GLint location, const Vec2& value)
{
    if (!contextAvailable())
        return false;
    glUniform2fv(location, 1, value);
    return true;
}

bool ShaderProgram::setUniformFloat(const char* name, float value)
{
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformFloat(location, value);
}

bool ShaderProgram::setUniformFloat(GLint location, float value)
{
    if (!contextAvailable())
        return false;
    glUniform1f(location, value);
    return true;
}

bool ShaderProgram::setUniformInt(const char* name, GLint value)
{
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformInt(location, value);
}

bool ShaderProgram::setUniformInt(GLint location, GLint value)
{
    if (!contextAvailable())
        return false;
    glUniform1i(location, value);
    return true;
}

bool ShaderProgram::setUniformUInt(const char* name, GLuint value)
{
    const GLint location = locForUniformName(name);
    return location >= 0 && setUniformUInt(location, value);
}

bool ShaderProgram::setUniformUInt(GLint location, GLuint value)
{
    if (!contextAvailable())
        return false;
    // Unsigned uniforms need their own call: the GL refuses glUniform1i on a uint uniform.
    glUniform1ui(location, value);
    return true;
}

// No context test of its own is needed, because the lookup already gives -1 without one. With the
// transpose flag, the float at index 3 is taken as row 0, column 3.
bool ShaderProgram::setUniformMatrix(const char* name, const Mat4& value)
{
    const GLint location = locForUniformName(name);
    if (location < 0)
        return false;
    // Row-major storage; the GL transposes it into its column-major layout.
    glUniformMatrix4fv(location, 1, GL_TRUE, value);
    return true;
}

bool ShaderProgram::setUniformMatrix(const char* name, const Mat3& value)
{
    const GLint location = locForUniformName(name);
    if (location < 0)
        return false;
    glUniformMatrix3fv(location, 1, GL_TRUE, value);
    return true;
}

// The pointer must lead to sixteen floats. Here index 3 is row 3, column 0, and row 0, column 3
// sits at index 12, the reverse of the Mat4 overload.
bool ShaderProgram::setUniformMatrix(const char* name, const float* value)
{
    const GLint location = locForUniformName(name);
    if (location < 0)
        return false;
    // Already in the GL's column-major order.
    glUniformMatrix4fv(location, 1, GL_FALSE, value);
    return true;
}

bool ShaderProgram::setTexture(const char* name, GLint unit)
{
    // The location goes on untested because the overload refuses negative ones itself.
    return setTexture(locForUniformName(name), unit);
}

// Unlike the setUniform overloads that take a location, this one returns false for -1. Testing the
// location first also keeps a failed lookup without a context from logging the same line twice.
// The unit is a plain number, 0 for GL_TEXTURE0.
bool ShaderProgram::setTexture(GLint location, GLint unit)
{
    if (location < 0 || !contextAvailable())
        return false;
    glUniform1i(location, unit);
    return true;
}

Vec4 ShaderProgram::getUniformVector(const char* name)
{
    const GLint location = locForUniformName(name);
    if (location < 0)
        return Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // The GL writes as many floats as the uniform has - sixteen for a 4x4
    // matrix - so there is room for the largest; the first four are the
    // answer, those the GL does not write stay 0.
    float values[16] = {};
    // This reads from the member program, so it need not be bound. A vec2 holding (1, 2) comes
    // back as (1, 2, 0, 0).
    glGetUniformfv(program, location, values);
    return Vec4(values[0], values[1], values[2], values[3]);
}

// --- Lookups and block queries ----------------------------------------------

GLint ShaderProgram::locForUniformName(const char* name)
{
    // Locations belong to the last successful link; look them up again after a relink, which may
    // assign others.
    return contextAvailable() ? glGetUniformLocation(program, name) : -1;
}

GLint ShaderProgram::locForAttrName(const char* name)
{
    return contextAvailable() ? glGetAttribLocation(program, name) : -1;
}

GLuint ShaderProgram::indexForUniformBlock(const char* name)
{
    return contextAvailable() ? glGetUniformBlockIndex(program, name) : GL_INVALID_INDEX;
}

GLint ShaderProgram::uniformBlockSize(GLuint blockIndex)
{
    return contextAvailable() ? blockParameter(program, blockIndex, GL_UNIFORM_BLOCK_DATA_SIZE) : 0;
}

GLint ShaderProgram::uniformBlockBinding(GLuint blockIndex)
{
    // 0 is also the binding a block has by default, so it does not prove that the query failed.
    return contextAvailable() ? blockParameter(program, blockIndex, GL_UNIFORM_BLOCK_BINDING) : 0;
}

GLint ShaderProgram::uniformBlockActiveUniforms(GLuint blockIndex)
{
    return contextAvailable() ? blockParameter(program, blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS) : 0;
}

// The name is searched among the uniforms of the whole program, and a member of a block with an
// instance name needs the block's name in front, as in Block.member. The size counts array
// elements, 1 for a non-array, while the offset is in bytes and is -1 for a uniform outside any
// block. On failure neither output is touched.
bool ShaderProgram::getUniformBlockMember(GLuint /*blockIndex*/, const char* name, GLint* offset, GLint* size)
{
    if (!contextAvailable())
        return false;
    // The preset value makes a query that the GL rejects, and so leaves unwritten, look like an
    // unknown name.
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &name, &index);
    if (index == GL_INVALID_INDEX)
        return false;
    GLint value = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &value);
    if (size != nullptr)
        *size = value;
    // Cleared so that a rejected offset query reports 0 instead of the size just read.
    value = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &value);
    if (offset != nullptr)
        *offset = value;
    return true;
}

// Takes effect at once, without a relink, but a later link resets the binding, so it has to be
// made again.
void ShaderProgram::bindUniformBlockTo(GLuint blockIndex, GLuint bindingPoint)
{
    if (contextAvailable())
        glUniformBlockBinding(program, blockIndex, bindingPoint);
}

// --- Declarations for the next link ------------------------------------------

bool ShaderProgram::bindFragOut(const char* name, GLuint colorNumber)
{
    // The GL applies the location at the next link; until link() succeeds and clears relink, the
    // executable keeps its old outputs.
    if (!contextAvailable())
        return false;
    glBindFragDataLocation(program, colorNumber, name);
    relink = true;
    return true;
}

bool ShaderProgram::bindFragOutIndexed(const char* name, GLuint colorNumber, GLuint index)
{
    if (!contextAvailable())
        return false;
    // The GL takes the index before the name. Index 0 or 1 selects the first or second blend
    // source for that colour number.
    glBindFragDataLocationIndexed(program, colorNumber, index, name);
    relink = true;
    return true;
}

void ShaderProgram::transformFeedbacksVars(const char* names, GLenum bufferMode)
{
    if (!contextAvailable())
        return;
    const NameList varyings(names);
    // Each call replaces the whole list set before it, so all varyings must be named together. The
    // GL copies the names, so the list may end with this method.
    glTransformFeedbackVaryings(program, static_cast<GLsizei>(varyings.size()), varyings.data(), bufferMode);
    relink = true;
}

// --- Vertex attributes -------------------------------------------------------

bool ShaderProgram::setAttrPtr(const char* name, GLint components, GLsizei stride, GLint offset, GLenum type,
                               bool normalized)
{
    const GLint location = locForAttrName(name);
    if (location < 0)
        return false;
    // The negative case must be gone before this cast, which would turn -1 into 4294967295.
    setVertexAttribPointer(static_cast<GLuint>(location), components, stride, offset, type, normalized);
    return true;
}

// --- Geometry and tessellation -----------------------------------------------

GLint ShaderProgram::getGeometryInputType()
{
    // GL_POINTS is itself 0, so this result alone cannot tell point input from a failed query.
    return contextAvailable() ? programParameter(program, GL_GEOMETRY_INPUT_TYPE) : 0;
}

GLint ShaderProgram::getGeometryOutputType()
{
    return contextAvailable() ? programParameter(program, GL_GEOMETRY_OUTPUT_TYPE) : 0;
}

GLint ShaderProgram::getGeometryVerticesOut()
{
    return contextAvailable() ? programParameter(program, GL_GEOMETRY_VERTICES_OUT) : 0;
}

GLint ShaderProgram::getTessControlOutputVertices()
{
    return contextAvailable() ? programParameter(program, GL_TESS_CONTROL_OUTPUT_VERTICES) : 0;
}

// The GL reads four floats here and two for the inner level. Both are context state shared by all
// programs, and they apply when the program in use has an evaluation shader but no control shader.
void ShaderProgram::setPatchOuterLevel(const float* levels)
{
    if (levels != nullptr && isTessellationShaderSupported())
        glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, levels);
}

void ShaderProgram::setPatchInnerLevel(const float* levels)
{
    if (levels != nullptr && isTessellationShaderSupported())
        glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, levels);
}

} // namespace verglas
