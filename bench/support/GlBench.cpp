/*
 * Keeps one headless GL context alive around the whole benchmark run, and supplies the baseline
 * build timed inside it. Shader names pass from the compile loop to the attach and delete loops
 * through one array indexed by stage, where zero marks a stage without a shader.
 */
#include "GlBench.h"

#include "BenchSupport.h"

#include <verglas/shaders/ShaderStages.h>

#include <cstddef>
#include <cstdio>

namespace benchsupport {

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
        shaders[s] =
            glCreateShader(verglas::shaderStageType(verglas::toShaderStage(static_cast<verglas::CompositeStage>(s))));
        const GLchar* text = sources[s].data();
        const auto length = static_cast<GLint>(sources[s].size());
        glShaderSource(shaders[s], 1, &text, &length);
        glCompileShader(shaders[s]);
        GLint status = 0;
        glGetShaderiv(shaders[s], GL_COMPILE_STATUS, &status);
        log += verglas::shaderInfoLog(shaders[s]);
        // A failed stage does not end the loop: later stages still compile and add their logs, but
        // the link is skipped and linked stays 0.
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
        log += verglas::programInfoLog(program);
        // Deleting the program detaches its shaders, so glDeleteShader below can free them at
        // once.
        glDeleteProgram(program);
    }
    for (GLuint shader : shaders)
        if (shader != 0)
            glDeleteShader(shader);
    benchmark::DoNotOptimize(log);
    return linked != 0;
}

} // namespace benchsupport
