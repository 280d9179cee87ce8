#include "BlockReadback.h"

#include <GL/glew.h>

namespace shadertest {

std::string readbackVertexShader(const std::string& version, const std::string& declarations,
                                 const std::vector<std::string>& words)
{
    std::string source = "#version " + version + "\n" + declarations + "\nflat out uint value;\nvoid main()\n{\n";
    source += "    const int readbackWordCount = " + std::to_string(words.size()) + ";\n";
    source += "    uint readbackWords[readbackWordCount] = uint[readbackWordCount](";
    for (std::size_t i = 0; i < words.size(); ++i)
        source += (i == 0 ? "\n        " : ",\n        ") + words[i];
    source += ");\n    value = readbackWords[gl_VertexID];\n    gl_Position = vec4(0.0);\n}\n";
    return source;
}

bool buildReadbackProgram(verglas::ShaderProgram& program, const std::string& vertexSource, std::string* log)
{
    const bool built = program.loadCompositeFromString("--vertex\n" + vertexSource);
    if (built) {
        program.transformFeedbacksVars("value", GL_INTERLEAVED_ATTRIBS);
        if (program.link())
            return true;
    }
    if (log != nullptr)
        *log = program.getLog();
    return false;
}

std::vector<std::uint32_t> captureWords(std::size_t count)
{
    GLuint vao = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(count * 4), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    std::vector<std::uint32_t> words(count);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), words.data());
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    return words;
}

} // namespace shadertest
