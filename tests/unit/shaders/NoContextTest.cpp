// The wrappers before any GL context exists, as globals of the demo are:
// in this program the extension loader is never initialised, so each of its
// entry points is a null pointer and any GL call would crash the test.
#include "CaseName.h"

#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/gl/GlErrors.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/gl/VertexAttrib.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace verglas;

namespace {

// Takes the wrappers through what a program may do to them before the loader is set up. Empty
// objects are made, moved and destroyed, unusable inputs are refused, and a table of otherwise
// valid calls is run row by row, each on a fresh ShaderProgram. This first test proves the
// premise; if it fails, the others prove nothing. The table's rows pair a call with its exact
// answer and log, so a changed message must be changed there too. The last test covers the buffer
// and vertex array wrappers through ids and return values.
TEST(NoContext, TheLoaderIsReallyUninitialised)
{
    // What makes the other tests meaningful.
    EXPECT_EQ(glDeleteBuffers, nullptr);
    EXPECT_EQ(glDeleteVertexArrays, nullptr);
    EXPECT_EQ(glDeleteProgram, nullptr);
    EXPECT_EQ(glCreateProgram, nullptr);
    EXPECT_FALSE(hasGlContext());
}

TEST(NoContext, EmptyWrappersAreMadeAndDestroyedWithoutAGlCall)
{
    {
        // The inner block ends these lifetimes inside the test body, so a destructor that called
        // the GL would crash here. The moved objects declared below go first, then buffer,
        // vertexArray and program.
        ShaderProgram program;
        VertexArrayObject vertexArray;
        BufferObject buffer;
        EXPECT_EQ(buffer.getId(), 0u);
        EXPECT_EQ(buffer.getTarget(), 0u);
        EXPECT_FALSE(buffer.isOk());
        EXPECT_EQ(vertexArray.getId(), 0u);
        EXPECT_EQ(program.getProgram(), 0u);
        EXPECT_FALSE(program.isOk());
        // A program that was never linked counts as needing a link, and clear() below has to bring
        // it back to this same state.
        EXPECT_TRUE(program.needsRelink());
        EXPECT_FALSE(program.isSeparate());
        EXPECT_EQ(program.getLog(), "");

        // Called twice because destroy() must be repeatable: the id is 0 both times, so neither
        // call has anything to delete.
        buffer.destroy();
        buffer.destroy();
        vertexArray.destroy();
        program.clear();
        EXPECT_TRUE(program.needsRelink());

        // Moving, whose assignment first clears the target, deletes nothing.
        ShaderProgram movedProgram(std::move(program));
        // By now program has been moved from, so this also checks that a moved-from object can
        // still be cleared and assigned to.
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
    // One program serves all the calls, so its log grows and the text compared below depends on
    // their order.
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite("no/such/file.glsl"));
    EXPECT_FALSE(program.loadShader("no/such/file.vert", GL_VERTEX_SHADER));
    DataBuffer empty("", 0);
    // The buffer has no bytes. The log line is the loader's own error and not the no-context one,
    // so the input is checked before the context.
    EXPECT_FALSE(program.loadSeparate(GL_VERTEX_SHADER, &empty));
    EXPECT_FALSE(program.loadSeparateFromFile(GL_VERTEX_SHADER, "no/such/file.vert"));
    // One line for each of the four calls above, in call order: a failed load adds to the log and
    // does not clear it. The two separate loads leave the same line, without the path.
    EXPECT_EQ(program.getLog(), "Error loading shader from no/such/file.glsl\n"
                                "Error loading shader from no/such/file.vert\n"
                                "Error loading separate shader\n"
                                "Error loading separate shader\n");
    EXPECT_EQ(program.getProgram(), 0u);

    // Without a loader every capability answer is no.
    EXPECT_FALSE(ShaderProgram::isSupported());
    EXPECT_FALSE(BufferObject::isSupported());
    // Starts at 0 so that loadBinaryFromFile below gets a defined value even if getBinary returns
    // without writing one.
    GLenum format = 0;
    EXPECT_EQ(program.getBinary(&format), nullptr);
    EXPECT_FALSE(program.loadBinaryFromFile("no/such/file.bin", format));
}

// These strings are copied into kProgramCalls when that table is built. Globals of one file are
// initialised in the order of their definition, so they have to stay above it.
const std::string kFixture = std::string(VERGLAS_TEST_DATA_DIR) + "/shaders/triangle.glsl";
const std::string kNoContext = "No GL context\n";

// Inputs that pass every check of their own, so the call gets as far as the
// GL: there it must stop, log that there is no context and answer no.
struct ProgramCallCase {
    const char* name;
    // long long holds every kind of answer without loss: GL_INVALID_INDEX stays 4294967295 and
    // cannot be mistaken for the -1 of a missing attribute.
    std::function<long long(ShaderProgram&)> call;
    long long refusal; // the answer for "no": false, -1, 0 or GL_INVALID_INDEX
    std::string log;   // the whole log the call leaves
};

const std::string kStartedFixture = "Started loading composite shader from " + kFixture + "\n";
DataBuffer& source()
{
    // sizeof counts the closing null, so the buffer gets 15 - 1 = 14 bytes. The statics live until
    // the program ends, so rows may pass the buffer's address.
    static const char text[] = "void main() {}";
    static DataBuffer buffer(text, sizeof text - 1);
    return buffer;
}

// Calls that return nothing use the comma operator to answer 0, so for them the log is the real
// check. Text before the no-context line shows how far a call came: a composite without sections
// has nothing to compile and stops only at linking, while the fixture file stops before "Linking
// programs". Loading from a string names no file, hence the blank after "from".
const ProgramCallCase kProgramCalls[] = {
    {"LoadCompositeOfAnExistingFile", [](ShaderProgram& p) { return p.loadComposite(kFixture); }, false,
     kStartedFixture + kNoContext},
    {"LoadShaderOfAnExistingFile", [](ShaderProgram& p) { return p.loadShader(kFixture.c_str(), GL_VERTEX_SHADER); },
     false, kNoContext},
    {"LoadCompositeWithoutSections", [](ShaderProgram& p) { return p.loadCompositeFromString("no header\n"); }, false,
     "Started loading composite shader from \nLinking programs\n" + kNoContext},
    {"LoadProgramFromBuffers", [](ShaderProgram& p) { return p.loadProgramFromBuffers(&source(), nullptr); }, false,
     "Loading vertex shader\n" + kNoContext},
    {"CompileShader", [](ShaderProgram& p) { return p.compileShader(1, &source()); }, false, kNoContext},
    {"Link", [](ShaderProgram& p) { return p.link(); }, false, "Linking programs\n" + kNoContext},
    {"LoadSeparate", [](ShaderProgram& p) { return p.loadSeparate(GL_VERTEX_SHADER, &source()); }, false, kNoContext},
    {"GetLinkStatus", [](ShaderProgram& p) { return p.getLinkStatus(); }, false, kNoContext},
    {"Bind", [](ShaderProgram& p) { return (p.bind(), 0LL); }, 0, kNoContext},
    {"Unbind", [](ShaderProgram& p) { return (p.unbind(), 0LL); }, 0, kNoContext},
    {"LoadProgramLog", [](ShaderProgram& p) { return (p.loadProgramLog(1), 0LL); }, 0, kNoContext},
    {"LoadShaderLog", [](ShaderProgram& p) { return (p.loadShaderLog(1), 0LL); }, 0, kNoContext},
    {"SetUniformByName", [](ShaderProgram& p) { return p.setUniformFloat("proj", 1.0f); }, false, kNoContext},
    {"SetUniformByLocation", [](ShaderProgram& p) { return p.setUniformVector(0, Vec3(1, 2, 3)); }, false, kNoContext},
    {"SetUIntByLocation", [](ShaderProgram& p) { return p.setUniformUInt(0, 1u); }, false, kNoContext},
    {"SetTextureByLocation", [](ShaderProgram& p) { return p.setTexture(0, 1); }, false, kNoContext},
    {"SetMatrix", [](ShaderProgram& p) { return p.setUniformMatrix("proj", Mat4::identity()); }, false, kNoContext},
    {"GetUniformVector", [](ShaderProgram& p) { return static_cast<long long>(p.getUniformVector("proj").x); }, 0,
     kNoContext},
    {"LocForAttrName", [](ShaderProgram& p) { return p.locForAttrName("position"); }, -1, kNoContext},
    {"IndexForUniformBlock", [](ShaderProgram& p) { return p.indexForUniformBlock("Block"); }, GL_INVALID_INDEX,
     kNoContext},
    {"UniformBlockSize", [](ShaderProgram& p) { return p.uniformBlockSize(0); }, 0, kNoContext},
    {"GetUniformBlockMember",
     [](ShaderProgram& p) {
         // The value 7 marks the outputs as untouched. The row answers false only if the call
         // refused and left both at 7.
         GLint offset = 7, size = 7;
         return p.getUniformBlockMember(0, "member", &offset, &size) || offset != 7 || size != 7;
     },
     false, kNoContext},
    {"BindUniformBlockTo", [](ShaderProgram& p) { return (p.bindUniformBlockTo(0, 1), 0LL); }, 0, kNoContext},
    {"BindFragOut", [](ShaderProgram& p) { return p.bindFragOut("colour", 0); }, false, kNoContext},
    {"TransformFeedbacksVars",
     [](ShaderProgram& p) { return (p.transformFeedbacksVars("a b", GL_INTERLEAVED_ATTRIBS), 0LL); }, 0, kNoContext},
    {"SetAttrPtr", [](ShaderProgram& p) { return p.setAttrPtr("position", 3, 24, 0, GL_FLOAT, false); }, false,
     kNoContext},
    {"GeometryQuery", [](ShaderProgram& p) { return p.getGeometryVerticesOut(); }, 0, kNoContext},
};

class ProgramCallWithoutContext : public ::testing::TestWithParam<ProgramCallCase> {};

TEST_P(ProgramCallWithoutContext, LogsAndAnswersNo)
{
    // A fresh program for each row, so the log holds the text of that one call and can be compared
    // whole.
    ShaderProgram program;
    EXPECT_EQ(GetParam().call(program), GetParam().refusal);
    EXPECT_EQ(program.getLog(), GetParam().log);
    EXPECT_FALSE(program.isOk());
    EXPECT_EQ(program.getProgram(), 0u);
}

// gtest accepts only letters, digits and underscores in these names, and no two alike, so whatever
// caseName returns for a row must keep to that.
INSTANTIATE_TEST_SUITE_P(NoContext, ProgramCallWithoutContext, ::testing::ValuesIn(kProgramCalls),
                         caseName<ProgramCallCase>);

TEST(NoContext, BufferAndVertexArrayCallsDoNothing)
{
    BufferObject buffer;
    // The failed create() leaves id 0, and every call below is then made on that empty buffer.
    EXPECT_FALSE(buffer.create());
    EXPECT_EQ(buffer.getId(), 0u);
    EXPECT_FALSE(buffer.isOk());
    buffer.bind(GL_ARRAY_BUFFER);
    const float data[3] = {1, 2, 3};
    buffer.setData(sizeof data, data, GL_STATIC_DRAW);
    buffer.setSubData(0, sizeof data, data);
    float back[3] = {};
    // The contents of back are not checked: the test asks only that the call returns.
    buffer.getSubData(0, sizeof back, back);
    EXPECT_EQ(buffer.map(GL_READ_ONLY), nullptr);
    EXPECT_FALSE(buffer.unmap());
    buffer.bindBase(GL_UNIFORM_BUFFER, 0);
    buffer.bindRange(GL_UNIFORM_BUFFER, 0, 0, 4);
    buffer.unbind();
    BufferObject::setAttrPtr(0, 3, 12, 0, GL_FLOAT, false);

    VertexArrayObject vertexArray;
    vertexArray.create();
    // The result of create() is not looked at; the id of 0 shows that nothing was made.
    EXPECT_EQ(vertexArray.getId(), 0u);
    vertexArray.bind();
    vertexArray.unbind();

    // The query cannot be made, so it has failed.
    EXPECT_STREQ(getFramebufferStatusString(), "UNKNOWN ERROR");
}

} // namespace
