#include "CubeScene.h"

#include <GL/glew.h>

#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>
#include <verglas/textures/TextureFile.h>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace verglas;

namespace {

// One corner: position, the normal of its face, and where it lies on the
// texture. A corner of the cube belongs to three faces with three normals,
// so each face has four corners of its own (24 in all) and the faces stay
// flat; each face shows the whole texture.
struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};
constexpr int faceCount = 6;
constexpr int vertexCount = 4 * faceCount;
constexpr int indexCount = 6 * faceCount; // two triangles a face

struct CubeMesh {
    std::array<Vertex, vertexCount> vertices;
    std::array<uint16_t, indexCount> indices;
};

// The cube of edge 2 centred on the origin. Face f has normal n and an edge
// direction u; with v = n x u, the corners -u-v, +u-v, +u+v, -u+v run
// counter-clockwise seen from outside (u x v = n), the GL's front-facing
// order, so back-face culling removes the far faces.
CubeMesh makeCube()
{
    const Vec3 normals[faceCount] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vec3 edges[faceCount] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    CubeMesh mesh;
    for (int f = 0; f < faceCount; ++f) {
        const Vec3 n = normals[f], u = edges[f], v = cross(n, u);
        for (int c = 0; c < 4; ++c)
            mesh.vertices[4 * f + c] = {n + u * corners[c][0] + v * corners[c][1], n,
                                        Vec2(0.5f * (corners[c][0] + 1.0f), 0.5f * (corners[c][1] + 1.0f))};
        const uint16_t first = static_cast<uint16_t>(4 * f);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            mesh.indices[6 * f + i] = static_cast<uint16_t>(first + quad[i]);
    }
    return mesh;
}

// The camera above and in front of the cube, looking at its centre, so the
// top and two sides show; the light comes from the upper right behind the
// viewer, so those three faces get three different shares of it.
const Vec3 eye(0.0f, 2.6f, 5.2f);
const Vec3 lightTowards = normalize(Vec3(0.3f, 0.6f, 0.75f));

} // namespace

bool CubeScene::setUp(const std::string& shaderFile, const std::string& textureFile, const Settings& settings,
                      std::string& error)
{
    if (!program.loadComposite(shaderFile)) {
        error = "cannot build the program from " + shaderFile + ":\n" + program.getLog();
        return false;
    }
    // The texture is sRGB-encoded, as picture files are; the GL decodes it
    // to linear values when sampling. Its mip levels are generated.
    std::string textureError;
    if (!loadTexture(textureFile.c_str(), texture, TextureLoadOptions(), &textureError)) {
        error = "cannot load the texture: " + textureError;
        return false;
    }
    // The sampler overrides the texture's own filters: trilinear, with as
    // much anisotropy as the GL offers up to 8 (none where it has none: the
    // faces seen at a slant then blur a little more).
    sampler.setFilters(TextureFilter::Linear, MipmapFilter::Linear);
    sampler.setWrapping(TextureWrap::ClampToEdge);
    sampler.setMaxAnisotropy(8.0f);

    const CubeMesh mesh = makeCube();
    vertexArray.create();
    vertexArray.bind();
    vertices.create();
    vertices.bind(GL_ARRAY_BUFFER);
    vertices.setData(sizeof mesh.vertices, mesh.vertices.data(), GL_STATIC_DRAW);
    // The element buffer binding is part of the vertex array's state: it is
    // bound while the vertex array is, and stays bound with it.
    indices.create();
    indices.bind(GL_ELEMENT_ARRAY_BUFFER);
    indices.setData(sizeof mesh.indices, mesh.indices.data(), GL_STATIC_DRAW);

    program.bind();
    program.setAttrPtr("position", 3, sizeof(Vertex), offsetof(Vertex, position), GL_FLOAT, false);
    program.setAttrPtr("normal", 3, sizeof(Vertex), offsetof(Vertex, normal), GL_FLOAT, false);
    program.setAttrPtr("uv", 2, sizeof(Vertex), offsetof(Vertex, uv), GL_FLOAT, false);
    program.setUniformInt("surfaceTexture", 0);
    program.setUniformVector("lightDirection", lightTowards);
    program.setUniformVector("lightColor", Vec3(1.0f, 0.96f, 0.9f));
    program.setUniformVector("surfaceColor", Vec3(0.95f, 0.55f, 0.2f));
    program.setUniformFloat("ambient", 0.18f);
    program.unbind();

    vertexArray.unbind();
    vertices.unbind();

    glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1.0f);
    if (settings.depthTest)
        glEnable(GL_DEPTH_TEST);
    if (settings.cullBackFaces)
        glEnable(GL_CULL_FACE); // the back faces (GL_BACK is the default)
    return true;
}

void CubeScene::resize(int width, int height)
{
    glViewport(0, 0, width, height);
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    program.bind();
    program.setUniformMatrix("projection", Mat4::perspective(40.0f, aspect, 1.0f, 20.0f));
    program.unbind();
}

void CubeScene::draw(float yawDegrees)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const Mat4 view = Mat4::lookAt(eye, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    const Mat4 model = Mat4::rotateY(toRadians(yawDegrees));
    const Mat4 modelView = view * model;

    program.bind();
    program.setUniformMatrix("modelView", modelView);
    program.setUniformMatrix("normalMatrix", normalMatrix(modelView));
    texture.bind(0);
    sampler.bind(0);
    vertexArray.bind();
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    vertexArray.unbind();
    Sampler::unbind(0);
    texture.unbind(0);
    program.unbind();
}

void CubeScene::release()
{
    sampler.destroy();
    texture.destroy();
    indices.destroy();
    vertices.destroy();
    vertexArray.destroy();
    program.clear();
}
