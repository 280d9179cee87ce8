// The wrappers before any GL context exists, as globals of the demo are:
// in this program the extension loader is never initialised, so each of its
// entry points is a null pointer and any GL call would crash the test.
#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace verglas;

namespace {

TEST(NoContext, TheLoaderIsReallyUninitialised)
{
    // What makes the other tests meaningful.
    EXPECT_EQ(glDeleteBuffers, nullptr);
    EXPECT_EQ(glDeleteVertexArrays, nullptr);
    EXPECT_EQ(glDeleteProgram, nullptr);
    EXPECT_EQ(glCreateProgram, nullptr);
}

TEST(NoContext, EmptyWrappersAreMadeAndDestroyedWithoutAGlCall)
{
    {
        ShaderProgram program;
        VertexArrayObject vertexArray;
        BufferObject buffer;
        EXPECT_EQ(buffer.getId(), 0u);
        EXPECT_EQ(buffer.getTarget(), 0u);
        EXPECT_FALSE(buffer.isOk());
        EXPECT_EQ(vertexArray.getId(), 0u);
        EXPECT_EQ(program.getProgram(), 0u);
        EXPECT_FALSE(program.isOk());
        EXPECT_TRUE(program.needsRelink());
        EXPECT_FALSE(program.isSeparate());
        EXPECT_EQ(program.getLog(), "");

        buffer.destroy();
        buffer.destroy();
        vertexArray.destroy();
        program.clear();
        EXPECT_TRUE(program.needsRelink());

        // Moving, whose assignment first clears the target, deletes nothing.
        ShaderProgram movedProgram(std::move(program));
        program = std::move(movedProgram);
        VertexArrayObject movedVertexArray(std::move(vertexArray));
        vertexArray = std::move(movedVertexArray);
        BufferObject movedBuffer(std::move(buffer));
        buffer = std::move(movedBuffer);
        EXPECT_EQ(program.getProgram(), 0u);
    } // the destructors, in the demo's reverse order of construction
}

TEST(NoContext, RefusedInputsMakeNoGlCall)
{
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite("no/such/file.glsl"));
    EXPECT_FALSE(program.loadShader("no/such/file.vert", GL_VERTEX_SHADER));
    DataBuffer empty("", 0);
    EXPECT_FALSE(program.loadSeparate(GL_VERTEX_SHADER, &empty));
    EXPECT_FALSE(program.loadSeparateFromFile(GL_VERTEX_SHADER, "no/such/file.vert"));
    EXPECT_EQ(program.getLog(), "Error loading shader from no/such/file.glsl\n"
                                "Error loading shader from no/such/file.vert\n"
                                "Error loading separate shader\n"
                                "Error loading separate shader\n");
    EXPECT_EQ(program.getProgram(), 0u);

    // Without a loader every capability answer is no.
    EXPECT_FALSE(ShaderProgram::isSupported());
    EXPECT_FALSE(BufferObject::isSupported());
    GLenum format = 0;
    EXPECT_EQ(program.getBinary(&format), nullptr);
    EXPECT_FALSE(program.loadBinaryFromFile("no/such/file.bin", format));
}

} // namespace
