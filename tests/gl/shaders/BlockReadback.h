#pragma once
// Reading a block back through the real driver: a vertex-only program whose
// vertex i writes the 32-bit words 64 i to 64 i + 63 of a list into 16 uvec4
// outputs (readback0 ... readback15, the least any GL must capture),
// captured by transform feedback. A vertex picks its words with a chain of
// one if per vertex, and each branch assigns straight: a program reads at
// most a few hundred words, so the chain stays a few links long (on llvmpipe
// an if/else-if chain deeper than about 80 returns wrong values without an
// error), and the code has no indexing into a long array, which llvmpipe
// compiles slowly at the first draw.

#include <verglas/shaders/ShaderProgram.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shadertest {

constexpr std::size_t kReadbackVectors = 16;
constexpr std::size_t kWordsPerVertex = kReadbackVectors * 4;

// The vertex shader that writes `words` (GLSL expressions of type uint);
// `declarations` goes between the version line and main.
std::string readbackVertexShader(const std::string& version, const std::string& declarations,
                                 const std::vector<std::string>& words);

// Builds `program` from `vertexSource` with "value" captured; false (with
// the log in `log`) when it does not build.
bool buildReadbackProgram(verglas::ShaderProgram& program, const std::string& vertexSource, std::string* log);

// Draws with the bound program and returns the first `count` words captured.
std::vector<std::uint32_t> captureWords(std::size_t count);

} // namespace shadertest
