#pragma once
// Reading a block back through the real driver: a vertex-only program whose
// vertex i writes the 32-bit word i of a list (flat out uint value), captured
// by transform feedback. The word is picked by indexing a constant array, not
// by a chain of ifs: on llvmpipe an if/else-if chain deeper than about 80
// returns wrong values without an error.

#include <verglas/shaders/ShaderProgram.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shadertest {

// The vertex shader that writes `words` (GLSL expressions of type uint) one
// per vertex; `declarations` goes between the version line and main.
std::string readbackVertexShader(const std::string& version, const std::string& declarations,
                                 const std::vector<std::string>& words);

// Builds `program` from `vertexSource` with "value" captured; false (with
// the log in `log`) when it does not build.
bool buildReadbackProgram(verglas::ShaderProgram& program, const std::string& vertexSource, std::string* log);

// Draws `count` points with the bound program and returns the captured words.
std::vector<std::uint32_t> captureWords(std::size_t count);

} // namespace shadertest
