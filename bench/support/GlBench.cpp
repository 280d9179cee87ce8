#include "GlBench.h"

#include "BenchSupport.h"

#include <cstddef>
#include <cstdio>

namespace benchsupport {

namespace {

const GLenum kStageTypes[verglas::compositeStageCount] = {
    GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
};

// The info log of a shader (glGetShaderiv, glGetShaderInfoLog) or a program
// (glGetProgramiv, glGetProgramInfoLog).
std::string infoLog(GLuint object, PFNGLGETSHADERIVPROC getIv, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, text.data());
    text.resize(static_cast<std::size_t>(written)); // without the GL's terminating zero
    return text;
}

} // namespace

int runOnHeadlessContext(int argc, char** argv, const char* name, const verglas::HeadlessContextOptions& options)
{
    verglas::HeadlessContext context(options);
    if (!context) {
        std::fprintf(stderr, "%s: %s\n", name, context.failure().c_str());
        return 1;
    }
    return runBenchmarks(argc, argv);
}

bool bareBuild(const StageSources& sources)
{
    std::string log;
    GLuint shaders[verglas::compositeStageCount] = {};
    bool compiled = true;
    for (std::size_t s = 0; s < verglas::compositeStageCount; ++s) {
        if (sources[s].empty())
            continue;
        shaders[s] = glCreateShader(kStageTypes[s]);
        const GLchar* text = sources[s].data();
        const auto length = static_cast<GLint>(sources[s].size());
        glShaderSource(shaders[s], 1, &text, &length);
        glCompileShader(shaders[s]);
        GLint status = 0;
        glGetShaderiv(shaders[s], GL_COMPILE_STATUS, &status);
        log += infoLog(shaders[s], glGetShaderiv, glGetShaderInfoLog);
        compiled = compiled && status != 0;
    }
    GLint linked = 0;
    if (compiled) {
        const GLuint program = glCreateProgram();
        for (GLuint shader : shaders)
            if (shader != 0)
                glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        log += infoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
    }
    for (GLuint shader : shaders)
        if (shader != 0)
            glDeleteShader(shader);
    benchmark::DoNotOptimize(log);
    return linked != 0;
}

} // namespace benchsupport
