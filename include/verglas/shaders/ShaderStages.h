#pragma once
// The programmable stages as the GL, the composite format and file names know
// them, in one table, and the one reader of GL info logs. There are two
// parts:
//  - shaderStageInfo() gives, for each stage, its name (the composite
//    header's, "compute" for the stage the format has no section for), its GL
//    shader type and the file extensions that name it; stageForGlType(),
//    stageForName() and stageForExtension() look a stage up by each of these;
//  - shaderInfoLog(), programInfoLog() and appendInfoLog() read a shader's or
//    a program's info log, cut at what the driver wrote (never its
//    terminating zero).
// The composite stages keep their CompositeStage numbers, so a CompositeStage
// converts to a ShaderStage by value (toShaderStage); compute comes last.
// The look-ups make no GL call; the log readers need a current context.

#include <verglas/composite/CompositeParser.h>

#include <GL/glew.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace verglas {

enum class ShaderStage : int { vertex = 0, fragment, geometry, tessControl, tessEval, compute };

constexpr std::size_t shaderStageCount = 6;

struct ShaderStageInfo {
    ShaderStage stage;
    // "vertex", "fragment", "geometry", "tesscontrol", "tesseval", "compute".
    const char* name;
    GLenum type;
    // The extensions of a single-stage file of this stage, dot included, the
    // usual one first; null-terminated.
    const char* const* extensions;
};

const ShaderStageInfo& shaderStageInfo(ShaderStage stage);

inline const char* shaderStageName(ShaderStage stage)
{
    return shaderStageInfo(stage).name;
}

inline GLenum shaderStageType(ShaderStage stage)
{
    return shaderStageInfo(stage).type;
}

inline ShaderStage toShaderStage(CompositeStage stage)
{
    return static_cast<ShaderStage>(static_cast<int>(stage));
}

// The composite stage of the same number; none for compute.
std::optional<CompositeStage> toCompositeStage(ShaderStage stage);

std::optional<ShaderStage> stageForGlType(GLenum type);

// A stage by its name ("fragment") or one of its extensions with or without
// the dot ("frag", ".fs"), in any ASCII case.
std::optional<ShaderStage> stageForName(std::string_view name);

// A stage by an extension, dot included (".frag"), in any ASCII case.
std::optional<ShaderStage> stageForExtension(std::string_view extension);

// The info log of a shader or a program object; empty when there is none.
std::string shaderInfoLog(GLuint shader);
std::string programInfoLog(GLuint program);

// Appends the info log of `object` (a program when `ofProgram`), whose
// GL_INFO_LOG_LENGTH the caller read as `length`, to `out`. Logs of up to
// 2 KiB go through a buffer on the stack; a longer one through a buffer of
// its length, and when that cannot be had the answer is false and `out` is
// unchanged. Nothing for a length below 1.
bool appendInfoLog(GLuint object, bool ofProgram, GLint length, std::string& out);

} // namespace verglas
#pragma GCC visibility pop
