/*
 * Writes the source of a vertex shader that spreads a list of uint expressions over its outputs,
 * links it with those outputs captured, and draws points to fetch the words into a vector. The
 * shader text, the list of captured names and the buffer size all come from the same two
 * constants, so a word keeps its index from the list to the result. Callers build the program,
 * bind it and only then capture, as nothing here binds it.
 */
#include "BlockReadback.h"

#include <GL/glew.h>

#include <algorithm>

namespace shadertest {

std::string readbackVertexShader(const std::string& version, const std::string& declarations,
                                 const std::vector<std::string>& words)
{
    std::string source = "#version " + version + "\n" + declarations + "\n";
    for (std::size_t v = 0; v < kReadbackVectors; ++v)
        source += "flat out uvec4 readback" + std::to_string(v) + ";\n";
    source += "void main()\n{\n";
    // Rounds up: 64 words need one vertex, 65 need two.
    const std::size_t vertices = (words.size() + kWordsPerVertex - 1) / kWordsPerVertex;
    for (std::size_t vertex = 0; vertex < vertices; ++vertex) {
        source +=
            std::string(vertex == 0 ? "    " : "    else ") + "if (gl_VertexID == " + std::to_string(vertex) + ") {\n";
        for (std::size_t v = 0; v < kReadbackVectors; ++v) {
            source += "        readback" + std::to_string(v) + " = uvec4(";
            for (std::size_t c = 0; c < 4; ++c) {
                const std::size_t i = vertex * kWordsPerVertex + v * 4 + c;
                // Slots past the end of the list get 0u, so a branch assigns all of its outputs.
                source += (c == 0 ? "" : ", ") + (i < words.size() ? words[i] : std::string("0u"));
            }
            source += ");\n";
        }
        source += "    }\n";
    }
    source += "    gl_Position = vec4(0.0);\n}\n";
    return source;
}

bool buildReadbackProgram(verglas::ShaderProgram& program, const std::string& vertexSource, std::string* log)
{
    const bool built = program.loadCompositeFromString("--vertex\n" + vertexSource);
    if (built) {
        std::string varyings;
        for (std::size_t v = 0; v < kReadbackVectors; ++v)
            varyings += "readback" + std::to_string(v) + " ";
        // Must come before link(), since GL fixes the captured outputs at link time. Interleaving
        // keeps the 64 words of a vertex together, in order.
        program.transformFeedbacksVars(varyings.c_str(), GL_INTERLEAVED_ATTRIBS);
        if (program.link())
            return true;
    }
    if (log != nullptr)
        *log = program.getLog();
    return false;
}

std::vector<std::uint32_t> captureWords(std::size_t count)
{
    // At least one vertex, so a count of 0 still gives a buffer of non-zero size.
    const std::size_t vertices = std::max<std::size_t>(1, (count + kWordsPerVertex - 1) / kWordsPerVertex);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices * kWordsPerVertex * 4);
    GLuint vao = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    // Only the captured outputs matter, so the points are dropped before rasterization.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertices));
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    std::vector<std::uint32_t> words(vertices * kWordsPerVertex);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, words.data());
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    // Cuts off the filler: for 13 words, 64 were read.
    words.resize(count);
    return words;
}

} // namespace shadertest
