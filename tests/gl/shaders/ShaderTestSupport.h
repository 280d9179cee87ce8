#pragma once
// Shared pieces of the ShaderProgram GL tests: GLSL sources, fixture paths,
// and small readers of what the GL holds. Scratch folders come from
// ScratchDir.h.

#include "GlHarness.h"
#include "ScratchDir.h"

#include <filesystem>
#include <string>
#include <vector>
#include <verglas/shaders/ShaderStages.h>

namespace shadertest {

inline const std::string kFixtureDir = std::string(VERGLAS_TEST_DATA_DIR) + "/shaders";

inline std::string fixture(const char* name)
{
    return kFixtureDir + "/" + name;
}

// The pair the demo draws with: attributes position and color, uniform proj.
inline const std::string kVertex = "#version 330 core\n"
                                   "in vec3 position;\n"
                                   "in vec3 color;\n"
                                   "uniform mat4 proj;\n"
                                   "out vec3 vColor;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vColor = color;\n"
                                   "    gl_Position = proj * vec4(position, 1.0);\n"
                                   "}\n";

inline const std::string kFragment = "#version 330 core\n"
                                     "in vec3 vColor;\n"
                                     "out vec4 fragColor;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    fragColor = vec4(vColor, 1.0);\n"
                                     "}\n";

// A fragment stage that draws one fixed colour, without inputs.
inline const std::string kSolidBlueFragment = "#version 330 core\n"
                                              "out vec4 fragColor;\n"
                                              "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";

inline const std::string kBrokenFragment = "#version 330 core\n"
                                           "out vec4 fragColor;\n"
                                           "void main() { fragColor = undeclaredThing; }\n";

// Compiles, but its input vColor has another type than kVertex's output of
// that name, so the pair does not link.
inline const std::string kUnmatchedFragment = "#version 330 core\n"
                                              "in vec4 vColor;\n"
                                              "out vec4 fragColor;\n"
                                              "void main() { fragColor = vColor; }\n";

inline std::string composite(const std::string& vertex, const std::string& fragment)
{
    return "--vertex\n" + vertex + "--fragment\n" + fragment;
}

// A composite whose vertex section draws `position` as it is, then
// `fragment` (from its #version line, which is line 6) as its fragment
// section.
inline std::string withFragment(const std::string& fragment)
{
    return composite("#version 330 core\nin vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n",
                     fragment);
}

// The GL's info logs, through the library's one reader (ShaderStages.h), so
// tests can compare the whole program log with what the GL said.
using verglas::programInfoLog;
using verglas::shaderInfoLog;
// The source the GL holds for a shader.
std::string shaderSource(GLuint shader);
std::vector<GLuint> attachedShaders(GLuint program);

// Sets one of GLEW's capability flags for a scope, to drive the paths of a
// GL that lacks a feature on a GL that has it.
class GlewFlag {
public:
    GlewFlag(GLboolean& target, GLboolean value) : flag(target), saved(target) { flag = value; }
    ~GlewFlag() { flag = saved; }
    GlewFlag(const GlewFlag&) = delete;
    GlewFlag& operator=(const GlewFlag&) = delete;

private:
    GLboolean& flag;
    GLboolean saved;
};

// Makes `dir` the working directory for the object's lifetime.
class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path previous;
};

// A 64 x 64 RGBA8 framebuffer object bound for drawing and reading, with a
// vertex array and buffer holding a triangle that covers the middle of the
// viewport (clip coordinates, so an identity "proj" shows it).
class OffscreenTriangle {
public:
    static constexpr int size = 64;

    // Every corner gets `rgb` as its colour.
    explicit OffscreenTriangle(const float rgb[3]);
    ~OffscreenTriangle();
    OffscreenTriangle(const OffscreenTriangle&) = delete;
    OffscreenTriangle& operator=(const OffscreenTriangle&) = delete;

    // Binds the vertex array and the array buffer, so a program can describe
    // its attributes: position at byte 0, color at byte 12, stride 24.
    void bindForAttributes();
    void unbindAttributes();
    // Clears to black, draws with whatever program is bound, and returns the
    // pixel in the middle as RGBA bytes.
    std::vector<unsigned char> drawAndReadCentre();

private:
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLint previousViewport[4] = {};
};

} // namespace shadertest
