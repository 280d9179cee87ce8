#pragma once
// The cube and everything the GL needs to draw it: the shader program, the
// vertex and index buffers, the vertex array, the texture on every face and
// the sampler it is read through, the camera and the light. Every operation
// but the constructor needs the context current (a window's or a headless
// one).

#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/textures/Sampler.h>
#include <verglas/textures/Texture.h>

#include <string>

class CubeScene {
public:
    // The clear colour, in bytes, so the picture's background is exactly
    // these values (a float such as 0.1 lands between two bytes).
    static constexpr unsigned char background[3] = {32, 40, 56};

    struct Settings {
        bool cullBackFaces = true;
        bool depthTest = true;
    };

    // Builds the program from the composite shader file, loads the texture
    // file (PNG) and uploads the cube. Returns false, with the reason (the
    // program's build log, the texture file's error) in `error`, when the
    // program cannot be built or the texture cannot be loaded.
    bool setUp(const std::string& shaderFile, const std::string& textureFile, const Settings& settings,
               std::string& error);

    // The viewport and the projection for a window of this size.
    void resize(int width, int height);

    // Clears and draws the cube turned by `yawDegrees` about its vertical
    // axis.
    void draw(float yawDegrees);

    // Deletes the GL objects while the context still exists; the objects'
    // own destructors may run after the window and its context are gone.
    void release();

private:
    verglas::ShaderProgram program;
    verglas::VertexArrayObject vertexArray;
    verglas::BufferObject vertices;
    verglas::BufferObject indices;
    verglas::Texture2D texture;
    verglas::Sampler sampler;
};
