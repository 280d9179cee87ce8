// Uniforms, attributes, uniform blocks, fragment outputs, transform-feedback
// varyings and the tessellation defaults, read back from the real driver.
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace verglas;

using namespace shadertest;

namespace {

// Every uniform is used, so each stays active; "unusedUniform" and
// "unusedAttr" are declared only, so the compiler drops them.
const std::string kUniformVertex = "#version 330 core\n"
                                   "in vec3 position;\n"
                                   "in vec3 color;\n"
                                   "in vec2 unusedAttr;\n"
                                   "uniform mat4 proj;\n"
                                   "uniform mat3 normalMatrix;\n"
                                   "uniform vec4 v4;\n"
                                   "uniform vec3 v3;\n"
                                   "uniform vec2 v2;\n"
                                   "uniform float f;\n"
                                   "uniform int i;\n"
                                   "uniform uint u;\n"
                                   "uniform float unusedUniform;\n"
                                   "layout(std140) uniform Lights { vec4 a; float b; vec3 c; };\n"
                                   "out vec3 vColor;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vColor = color + normalMatrix * vec3(f) + v3 + vec3(v2, float(i) + float(u))\n"
                                   "           + a.xyz + vec3(b) + c + v4.xyz;\n"
                                   "    gl_Position = proj * vec4(position, 1.0);\n"
                                   "}\n";

// Sampling tex at a fixed point keeps the sampler active without texture coordinates, and reading
// vColor keeps alive the vertex uniforms that feed it. Dropping either term would turn setter
// cases into lookups of inactive names.
const std::string kUniformFragment = "#version 330 core\n"
                                     "in vec3 vColor;\n"
                                     "uniform sampler2D tex;\n"
                                     "out vec4 fragColor;\n"
                                     "void main() { fragColor = vec4(vColor, 1.0) + texture(tex, vec2(0.5)); }\n";

// A program built from those sources and bound, for the uniform tests.
class UniformTest : public GlTest {
protected:
    // The base fixture goes first because the program needs a GL context. A skip or fatal failure
    // inside GlTest::SetUp() ends that call but not this override, so it has to be tested for here
    // before the GL is touched.
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(program.loadCompositeFromString(composite(kUniformVertex, kUniformFragment))) << program.getLog();
        // The glUniform calls write to the program in use, so the setters need this bind. The
        // readbacks name the program explicitly and would work without it.
        program.bind();
    }

    // Undoes SetUp() in reverse: the program is unbound before the base fixture does its own
    // teardown.
    void TearDown() override
    {
        program.unbind();
        GlTest::TearDown();
    }

    // Reads a uniform back through the GL itself, not through ShaderProgram. The GL writes as many
    // floats as the uniform has components: sixteen for proj, nine for normalMatrix, one for f.
    // The buffer therefore has room for a mat4, and whatever is not written stays zero. Integer
    // and sampler values arrive converted to float.
    std::array<float, 16> readFloats(const char* name)
    {
        std::array<float, 16> values{};
        glGetUniformfv(program.getProgram(), glGetUniformLocation(program.getProgram(), name), values.data());
        return values;
    }

    // Asks the GL directly, so the tests have a location that does not depend on the lookups they
    // check. An inactive name gives -1.
    GLint loc(const char* name) { return glGetUniformLocation(program.getProgram(), name); }

    // GoogleTest constructs a new fixture object for each test, so a value set in one test cannot
    // reach the next. After its link the uniforms start at zero.
    ShaderProgram program;
};

// One setter in its name form and its location form, and what the uniform
// then holds.
struct SetterCase {
    const char* name;
    // Must name an active uniform of kUniformVertex or kUniformFragment. The text "tex" also
    // selects the different answer expected for location -1.
    const char* uniform;
    // Both forms must write the same value, because one expected vector serves for both. The
    // table's lambdas capture nothing, which is what lets them convert to plain function pointers.
    bool (*byName)(ShaderProgram&, const char*);
    bool (*byLocation)(ShaderProgram&, GLint);
    // Its length decides how many floats are compared, so it must equal the uniform's component
    // count and may not exceed the sixteen that readFloats() returns.
    std::vector<float> expected;
};

// Joins the bound program of UniformTest with one table row. Four test bodies over seven rows give
// 28 tests, and a new row in kSetterCases is run through all four.
class UniformSetter : public UniformTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(UniformSetter, NameFormSetsTheUniform)
{
    const SetterCase& c = GetParam();
    EXPECT_TRUE(c.byName(program, c.uniform));
    const auto values = readFloats(c.uniform);
    // Compares just the leading components: for v3 the first three of sixteen floats, against {7,
    // 8, 9}.
    EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + static_cast<long>(c.expected.size())), c.expected);
}

// The location comes from the GL rather than from locForUniformName(), so a failure here points at
// the setter and not at the lookup.
TEST_P(UniformSetter, LocationFormSetsTheUniform)
{
    const SetterCase& c = GetParam();
    EXPECT_TRUE(c.byLocation(program, loc(c.uniform)));
    const auto values = readFloats(c.uniform);
    EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + static_cast<long>(c.expected.size())), c.expected);
}

TEST_P(UniformSetter, MissingOrDroppedNameSetsNothing)
{
    const SetterCase& c = GetParam();
    // All sixteen floats are kept and compared afterwards, so a refused call that still wrote to
    // this row's own uniform would show up.
    const auto before = readFloats(c.uniform);
    EXPECT_FALSE(c.byName(program, "notInTheProgram"));
    EXPECT_FALSE(c.byName(program, "unusedUniform")) << "declared, but optimised away";
    EXPECT_EQ(readFloats(c.uniform), before);
}

// The right-hand side is false for the tex row and true for the other six. Wrapping the name in
// std::string makes != compare the text instead of two pointers.
TEST_P(UniformSetter, LocationMinusOneIsPassedOnAndIgnored)
{
    // setTexture alone tests its location; the others pass -1 to the GL,
    // which ignores it.
    EXPECT_EQ(GetParam().byLocation(program, -1), std::string(GetParam().uniform) != "tex");
    // The GL silently ignores a glUniform call at location -1, so passing it on must leave no
    // error behind.
    EXPECT_NO_GL_ERROR();
}

// The values survive the trip through float exactly, which allows plain equality. 4000000000 is
// 1953125 times 2 to the 11th, so it fits a 24-bit significand, and it lies above the largest int,
// so a signed path would be noticed. For the sampler, the 3 read back is the texture unit.
const SetterCase kSetterCases[] = {
    {"vec4",
     "v4",
     [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, Vec4(1.5f, -2, 3, 4.25f)); },
     [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, Vec4(1.5f, -2, 3, 4.25f)); },
     {1.5f, -2, 3, 4.25f}},
    {"vec3",
     "v3",
     [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, Vec3(7, 8, 9)); },
     [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, Vec3(7, 8, 9)); },
     {7, 8, 9}},
    {"vec2",
     "v2",
     [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, Vec2(-0.5f, 0.25f)); },
     [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, Vec2(-0.5f, 0.25f)); },
     {-0.5f, 0.25f}},
    {"float",
     "f",
     [](ShaderProgram& p, const char* n) { return p.setUniformFloat(n, 2.5f); },
     [](ShaderProgram& p, GLint l) { return p.setUniformFloat(l, 2.5f); },
     {2.5f}},
    {"int",
     "i",
     [](ShaderProgram& p, const char* n) { return p.setUniformInt(n, -42); },
     [](ShaderProgram& p, GLint l) { return p.setUniformInt(l, -42); },
     {-42}},
    {"uint",
     "u",
     [](ShaderProgram& p, const char* n) { return p.setUniformUInt(n, 4000000000u); },
     [](ShaderProgram& p, GLint l) { return p.setUniformUInt(l, 4000000000u); },
     {4000000000.0f}},
    {"texture",
     "tex",
     [](ShaderProgram& p, const char* n) { return p.setTexture(n, 3); },
     [](ShaderProgram& p, GLint l) { return p.setTexture(l, 3); },
     {3}},
};

INSTANTIATE_TEST_SUITE_P(Uniforms, UniformSetter, ::testing::ValuesIn(kSetterCases), caseName<SetterCase>);

// A float readback cannot check this: 0xFFFFFFFE is 4294967294, which as a float rounds to
// 4294967296. The value is therefore read with glGetUniformuiv and compared as an integer.
TEST_F(UniformTest, UnsignedValueKeepsAllItsBits)
{
    ASSERT_TRUE(program.setUniformUInt("u", 0xFFFFFFFEu));
    GLuint value = 0;
    glGetUniformuiv(program.getProgram(), loc("u"), &value);
    EXPECT_EQ(value, 0xFFFFFFFEu);
}

// Turns a Vec4 into an array, so that one EXPECT_EQ compares all four components.
std::array<float, 4> components(const Vec4& v)
{
    return {v.x, v.y, v.z, v.w};
}

// Row r, column c holds 10 r + c, so every element is distinct.
Mat4 numberedMat4()
{
    // Storage is row by row: row 2, column 3 is m.m[11] and holds 23. The matrix is not symmetric,
    // so a missing or doubled transposition changes the result.
    Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[4 * r + c] = static_cast<float>(10 * r + c);
    return m;
}

// Traced for row 1, column 2: the value 12 sits at m.m[6] and must come back at gl[4 * 2 + 1],
// which is gl[9]. Uploaded without transposing, gl[9] would hold 21 instead.
TEST_F(UniformTest, Mat4IsUploadedTransposedIntoTheGlsLayout)
{
    const Mat4 m = numberedMat4();
    ASSERT_TRUE(program.setUniformMatrix("proj", m));
    // The GL hands back column-major: element (r, c) at 4 c + r.
    const auto gl = readFloats("proj");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(gl[static_cast<std::size_t>(4 * c + r)], 10 * r + c) << "row " << r << " column " << c;
}

// The same check with a stride of three: the GL returns a mat3 as nine floats without padding, so
// the 12 of row 1, column 2 comes back at gl[7].
TEST_F(UniformTest, Mat3IsUploadedTransposedIntoTheGlsLayout)
{
    Mat3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[3 * r + c] = static_cast<float>(10 * r + c);
    ASSERT_TRUE(program.setUniformMatrix("normalMatrix", m));
    const auto gl = readFloats("normalMatrix");
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(gl[static_cast<std::size_t>(3 * c + r)], 10 * r + c) << "row " << r << " column " << c;
}

// The raw overload takes floats already in the GL's order. raw[1], which is 1.5, must return at
// index 1; a transposing upload would move it to index 4.
TEST_F(UniformTest, RawFloatsAreUploadedAsTheyStand)
{
    float raw[16];
    for (int k = 0; k < 16; ++k)
        raw[k] = static_cast<float>(k) + 0.5f;
    ASSERT_TRUE(program.setUniformMatrix("proj", raw));
    const auto gl = readFloats("proj");
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(gl[k], raw[k]) << k;
}

// Covers the three overloads, Mat4, Mat3 and raw floats, since each has to report the failed
// lookup itself.
TEST_F(UniformTest, MatrixSettersRefuseMissingNames)
{
    const Mat4 m = numberedMat4();
    float raw[16] = {};
    EXPECT_FALSE(program.setUniformMatrix("missing", m));
    EXPECT_FALSE(program.setUniformMatrix("missing", Mat3(1.0f)));
    EXPECT_FALSE(program.setUniformMatrix("missing", raw));
}

TEST_F(UniformTest, GetUniformVectorFillsWhatTheUniformLacksWithZeros)
{
    ASSERT_TRUE(program.setUniformFloat("f", 2.5f));
    EXPECT_EQ(components(program.getUniformVector("f")), (std::array<float, 4>{2.5f, 0, 0, 0}));
    ASSERT_TRUE(program.setUniformVector("v2", Vec2(1, 2)));
    EXPECT_EQ(components(program.getUniformVector("v2")), (std::array<float, 4>{1, 2, 0, 0}));
    ASSERT_TRUE(program.setUniformVector("v4", Vec4(1, 2, 3, 4)));
    EXPECT_EQ(components(program.getUniformVector("v4")), (std::array<float, 4>{1, 2, 3, 4}));
    // This follows a read that gave 1, 2, 3, 4, so leftovers from it would show. A caller cannot
    // tell a missing uniform from one that holds zeros by this result.
    EXPECT_EQ(components(program.getUniformVector("missing")), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(UniformTest, GetUniformVectorOfAMatrixGivesItsFirstColumn)
{
    // The GL writes all sixteen floats of a mat4: the read must have room
    // for them (the sanitized build catches a four-float buffer here).
    ASSERT_TRUE(program.setUniformMatrix("proj", numberedMat4()));
    // Column 0 of the numbered matrix is 0, 10, 20, 30 down the rows, and those are the first four
    // floats of the GL's column-major data. The first row would have been 0, 1, 2, 3.
    EXPECT_EQ(components(program.getUniformVector("proj")), (std::array<float, 4>{0, 10, 20, 30}));
}

TEST_F(UniformTest, LocationLookups)
{
    EXPECT_EQ(program.locForUniformName("proj"), loc("proj"));
    // The equality above would also hold if both lookups gave -1, so the location has to be shown
    // to be real.
    EXPECT_GE(program.locForUniformName("proj"), 0);
    EXPECT_EQ(program.locForUniformName("unusedUniform"), -1);
    EXPECT_EQ(program.locForAttrName("position"), glGetAttribLocation(program.getProgram(), "position"));
    EXPECT_GE(program.locForAttrName("color"), 0);
    EXPECT_EQ(program.locForAttrName("unusedAttr"), -1);
    EXPECT_EQ(program.locForAttrName("missing"), -1);
}

TEST_F(UniformTest, UniformBlockQueriesAndBinding)
{
    const GLuint block = program.indexForUniformBlock("Lights");
    // Fatal on failure, because the queries below take this value as a block index.
    ASSERT_NE(block, GL_INVALID_INDEX);
    EXPECT_EQ(program.indexForUniformBlock("NoSuchBlock"), GL_INVALID_INDEX);

    // std140: a at 0, b at 16, c (vec3, 16-aligned) at 32, size 44 rounded
    // up to 48.
    EXPECT_EQ(program.uniformBlockSize(block), 48);
    EXPECT_EQ(program.uniformBlockActiveUniforms(block), 3);
    // A freshly linked block without an explicit binding starts at binding point 0. Moving it to 5
    // then shows that the query follows the program's state, and no relink is needed for that.
    EXPECT_EQ(program.uniformBlockBinding(block), 0);
    program.bindUniformBlockTo(block, 5);
    EXPECT_EQ(program.uniformBlockBinding(block), 5);

    struct Member {
        const char* name;
        GLint offset;
    } const members[] = {{"a", 0}, {"b", 16}, {"c", 32}};
    for (const Member& m : members) {
        // No expected offset or size is negative, so a call that answers true without writing its
        // outputs still fails the checks.
        GLint offset = -1;
        GLint size = -1;
        EXPECT_TRUE(program.getUniformBlockMember(block, m.name, &offset, &size)) << m.name;
        EXPECT_EQ(offset, m.offset) << m.name;
        EXPECT_EQ(size, 1) << m.name << ": one element, not an array";
    }
    // A marker other than -1, because -1 is a genuine answer for a uniform outside any block and
    // would hide a write.
    GLint offset = -7;
    GLint size = -7;
    EXPECT_FALSE(program.getUniformBlockMember(block, "missing", &offset, &size));
    EXPECT_EQ(offset, -7) << "nothing written";
    EXPECT_EQ(size, -7);
    // A uniform outside any block reports offset -1, as the GL gives it.
    EXPECT_TRUE(program.getUniformBlockMember(block, "f", &offset, &size));
    EXPECT_EQ(offset, -1);
}

TEST_F(UniformTest, AttributesAreDescribedByName)
{
    const float rgb[3] = {1, 1, 1};
    OffscreenTriangle triangle(rgb);
    // Has to precede setAttrPtr(): the GL reads the last pointer argument as a byte offset into
    // the array buffer bound at that moment.
    triangle.bindForAttributes();
    // Two vec3 of floats per vertex make a stride of 24 bytes, with position at byte 0 and color
    // at byte 12. The normalize flag differs between the two calls, so the queries can tell
    // whether it was passed through.
    ASSERT_TRUE(program.setAttrPtr("position", 3, 24, 0, GL_FLOAT, false));
    ASSERT_TRUE(program.setAttrPtr("color", 3, 24, 12, GL_FLOAT, true));

    auto attrib = [](GLint location, GLenum pname) {
        GLint value = -1;
        glGetVertexAttribiv(static_cast<GLuint>(location), pname, &value);
        return value;
    };
    // The GL has a separate query for the pointer, and it hands the byte offset back as a void*,
    // hence the cast to an integer: 0 for position, 12 for color.
    auto pointer = [](GLint location) {
        void* p = nullptr;
        glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
        return reinterpret_cast<std::uintptr_t>(p);
    };
    const GLint position = program.locForAttrName("position");
    const GLint color = program.locForAttrName("color");
    EXPECT_EQ(attrib(position, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(attrib(position, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(attrib(position, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 24);
    EXPECT_EQ(attrib(position, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
    EXPECT_EQ(attrib(position, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    EXPECT_EQ(pointer(position), 0u);
    EXPECT_EQ(attrib(color, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_TRUE);
    EXPECT_EQ(pointer(color), 12u);

    // Names that are not active attributes enable nothing.
    EXPECT_FALSE(program.setAttrPtr("unusedAttr", 2, 8, 0, GL_FLOAT, false));
    EXPECT_FALSE(program.setAttrPtr("missing", 2, 8, 0, GL_FLOAT, false));
    GLint maxAttribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
    // Walks all attribute slots, not just the two in use, so a refused name that enabled some
    // other slot would be found.
    for (GLint a = 0; a < maxAttribs; ++a)
        EXPECT_EQ(attrib(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED), a == position || a == color ? GL_TRUE : GL_FALSE)
            << "attribute " << a;
    triangle.unbindAttributes();
}

TEST_F(UniformTest, StageQueriesWithoutThoseStagesGiveZero)
{
    // Zero is also the value of GL_POINTS, so the returned type alone does not prove that there is
    // no geometry stage. The GL error checked at the end carries that information.
    EXPECT_EQ(program.getGeometryInputType(), 0);
    EXPECT_EQ(program.getGeometryOutputType(), 0);
    EXPECT_EQ(program.getGeometryVerticesOut(), 0);
    EXPECT_EQ(program.getTessControlOutputVertices(), 0);
    // The GL refused the queries; the refusal stays for the caller.
    EXPECT_GL_ERROR(GL_INVALID_OPERATION);
}

// Builds the stages without linking, so declarations can precede the link.
void loadStages(ShaderProgram& program, const std::string& vertex, const std::string& fragment)
{
    // The length is passed explicitly and leaves out the string's terminating zero.
    DataBuffer v(vertex.data(), static_cast<int32_t>(vertex.size()));
    // A fatal assertion leaves just this helper. The calling test runs on, and its own check of
    // link() is what stops it.
    ASSERT_TRUE(program.loadShaderFromBuffer(&v, GL_VERTEX_SHADER)) << program.getLog();
    // An empty fragment source means a vertex stage alone, which the GL accepts in a link; the
    // transform-feedback tests rely on it.
    if (!fragment.empty()) {
        DataBuffer f(fragment.data(), static_cast<int32_t>(fragment.size()));
        ASSERT_TRUE(program.loadShaderFromBuffer(&f, GL_FRAGMENT_SHADER)) << program.getLog();
    }
}

const std::string kPassVertex = "#version 330 core\n"
                                "in vec4 position;\n"
                                "void main() { gl_Position = position; }\n";

using LinkDeclarations = GlTest;

TEST_F(LinkDeclarations, FragmentOutputsTakeEffectAtTheNextLink)
{
    const std::string fragment = "#version 330 core\n"
                                 "out vec4 colorA;\n"
                                 "out vec4 colorB;\n"
                                 "void main() { colorA = vec4(1.0); colorB = vec4(0.5); }\n";
    ShaderProgram program;
    loadStages(program, kPassVertex, fragment);
    ASSERT_TRUE(program.link());
    EXPECT_FALSE(program.needsRelink());

    // The numbers run against the order of declaration, so a linker that simply counted the
    // outputs in order would not pass by accident.
    EXPECT_TRUE(program.bindFragOut("colorB", 0));
    EXPECT_TRUE(program.bindFragOut("colorA", 1));
    EXPECT_TRUE(program.needsRelink());
    ASSERT_TRUE(program.link()) << program.getLog();
    EXPECT_EQ(glGetFragDataLocation(program.getProgram(), "colorB"), 0);
    EXPECT_EQ(glGetFragDataLocation(program.getProgram(), "colorA"), 1);
}

TEST_F(LinkDeclarations, IndexedFragmentOutputsForDualSourceBlending)
{
    GLint dualSource = 0;
    glGetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &dualSource);
    // GL 3.3 guarantees at least one dual-source draw buffer, so a smaller value is a failure and
    // not a reason to skip.
    ASSERT_GE(dualSource, 1);
    const std::string fragment = "#version 330 core\n"
                                 "out vec4 first;\n"
                                 "out vec4 second;\n"
                                 "void main() { first = vec4(1.0); second = vec4(0.5); }\n";
    ShaderProgram program;
    loadStages(program, kPassVertex, fragment);
    // Both outputs share color number 0 and differ in their index: 0 is the first blend source, 1
    // the second. Without the distinct indices the two would claim the same place.
    EXPECT_TRUE(program.bindFragOutIndexed("first", 0, 0));
    EXPECT_TRUE(program.bindFragOutIndexed("second", 0, 1));
    EXPECT_TRUE(program.needsRelink());
    ASSERT_TRUE(program.link()) << program.getLog();
    EXPECT_EQ(glGetFragDataLocation(program.getProgram(), "second"), 0);
    EXPECT_EQ(glGetFragDataIndex(program.getProgram(), "first"), 0);
    EXPECT_EQ(glGetFragDataIndex(program.getProgram(), "second"), 1);
}

// Returns the varyings in the order recorded by the last link, so names that were declared but not
// yet linked do not appear. With no varyings the loop does not run and the result is empty.
std::vector<std::string> capturedVaryings(GLuint program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    GLint longest = 0;
    glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &longest);
    std::vector<std::string> names;
    for (GLint k = 0; k < count; ++k) {
        std::string name(static_cast<std::size_t>(longest), '\0');
        GLsizei length = 0;
        GLsizei size = 0;
        GLenum type = 0;
        glGetTransformFeedbackVarying(program, static_cast<GLuint>(k), longest, &length, &size, &type, name.data());
        // The buffer is as long as the longest name plus its terminator, while length leaves the
        // terminator out. Beside "normal", "pos" is read into 7 characters and cut to 3; uncut,
        // the padding zeros would break the comparison.
        name.resize(static_cast<std::size_t>(length));
        names.push_back(name);
    }
    return names;
}

TEST_F(LinkDeclarations, TransformFeedbackVaryingsAreSplitAtBlanksCommasAndSemicolons)
{
    const std::string vertex = "#version 330 core\n"
                               "in vec4 position;\n"
                               "out vec3 pos;\n"
                               "out vec3 normal;\n"
                               "out vec4 color;\n"
                               "void main() {\n"
                               "    pos = position.xyz; normal = vec3(0.0, 0.0, 1.0); color = vec4(1.0);\n"
                               "    gl_Position = position;\n"
                               "}\n";
    ShaderProgram program;
    loadStages(program, vertex, "");
    // Mixes a comma with a blank, a doubled semicolon and a trailing blank. The empty pieces
    // between separators must be dropped, and the order kept, since interleaved capture lays the
    // values out in list order.
    program.transformFeedbacksVars("pos, normal;;color ", GL_INTERLEAVED_ATTRIBS);
    EXPECT_TRUE(program.needsRelink());
    ASSERT_TRUE(program.link()) << program.getLog();
    EXPECT_EQ(capturedVaryings(program.getProgram()), (std::vector<std::string>{"pos", "normal", "color"}));
    GLint mode = 0;
    glGetProgramiv(program.getProgram(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
    EXPECT_EQ(mode, GL_INTERLEAVED_ATTRIBS);
}

TEST_F(LinkDeclarations, LongVaryingListsAreDeclaredCompletely)
{
    // Three long names (a list far beyond 2048 bytes), then as many
    // one-component names as the GL can capture interleaved.
    GLint components = 0;
    glGetIntegerv(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, &components);
    ASSERT_GE(components, 64);
    // Three vec4 take 12 components and the rest go to single floats. At the limit of 64 that
    // gives 52 singles and 55 names, filling the limit exactly.
    const int singles = components - 3 * 4;
    std::vector<std::string> expected;
    std::string declarations;
    std::string assignments;
    for (char letter : {'a', 'b', 'c'}) {
        // With the comma and blank added later, each long name takes 902 bytes, so these three
        // alone bring the list to 2706.
        expected.push_back(std::string(900, letter));
        declarations += "out vec4 " + expected.back() + ";\n";
        assignments += expected.back() + " = position;\n";
    }
    declarations += "out float w[" + std::to_string(singles) + "];\n";
    assignments += "for (int k = 0; k < " + std::to_string(singles) + "; ++k) w[k] = float(k);\n";
    // Array elements are captured under their own names, such as w[0], one component each. They
    // follow the long names here, as they do in the list.
    for (int k = 0; k < singles; ++k)
        expected.push_back("w[" + std::to_string(k) + "]");

    std::string list;
    for (const std::string& name : expected)
        list += name + ", ";
    // Guards the test's own premise: a shorter list would no longer exercise the long case.
    ASSERT_GT(list.size(), 2048u);

    ShaderProgram program;
    loadStages(program,
               "#version 330 core\nin vec4 position;\n" + declarations + "void main() {\n" + assignments +
                   "gl_Position = position;\n}\n",
               "");
    program.transformFeedbacksVars(list.c_str(), GL_INTERLEAVED_ATTRIBS);
    ASSERT_TRUE(program.link()) << program.getLog();
    EXPECT_EQ(capturedVaryings(program.getProgram()), expected);
}

// The list is not empty text but separators alone. It must yield no names at all, since an empty
// name passed on would match no output and make the link fail.
TEST_F(LinkDeclarations, EmptyVaryingListDeclaresNone)
{
    ShaderProgram program;
    loadStages(program, kPassVertex, kSolidBlueFragment);
    program.transformFeedbacksVars(" ,; ", GL_SEPARATE_ATTRIBS);
    ASSERT_TRUE(program.link());
    EXPECT_TRUE(capturedVaryings(program.getProgram()).empty());
}

using PatchDefaults = GlTest;

// The default levels belong to the GL context, not to a program, so the setters are static and no
// ShaderProgram is created here.
TEST_F(PatchDefaults, AreSetWhereTessellationIsOffered)
{
    const float outer[4] = {2, 3, 4, 5};
    const float inner[2] = {6, 7};
    ShaderProgram::setPatchOuterLevel(outer);
    ShaderProgram::setPatchInnerLevel(inner);
    float gotOuter[4] = {};
    float gotInner[2] = {};
    glGetFloatv(GL_PATCH_DEFAULT_OUTER_LEVEL, gotOuter);
    glGetFloatv(GL_PATCH_DEFAULT_INNER_LEVEL, gotInner);
    EXPECT_EQ(std::vector<float>(gotOuter, gotOuter + 4), std::vector<float>(outer, outer + 4));
    EXPECT_EQ(std::vector<float>(gotInner, gotInner + 2), std::vector<float>(inner, inner + 2));

    // Without tessellation shaders nothing happens.
    {
        // GLEW's flag is a global variable, so the override is confined to this block, and the
        // readback comes after it.
        GlewFlag noTessellation(__GLEW_ARB_tessellation_shader, GL_FALSE);
        const float other[4] = {9, 9, 9, 9};
        ShaderProgram::setPatchOuterLevel(other);
        ShaderProgram::setPatchInnerLevel(other);
    }
    glGetFloatv(GL_PATCH_DEFAULT_OUTER_LEVEL, gotOuter);
    glGetFloatv(GL_PATCH_DEFAULT_INNER_LEVEL, gotInner);
    // The 9s passed in the block differ from both earlier levels, so the first element is enough
    // to show that neither call reached the GL.
    EXPECT_EQ(gotOuter[0], 2);
    EXPECT_EQ(gotInner[0], 6);

    // Puts back 1, the GL's initial value for these levels, since they last as long as the context
    // and not just for this test.
    const float ones[4] = {1, 1, 1, 1};
    ShaderProgram::setPatchOuterLevel(ones);
    ShaderProgram::setPatchInnerLevel(ones);
}

using GlslSupport = GlTest;

TEST_F(GlslSupport, CoreProfileWithoutTheOldExtensionsStillOffersGlsl)
{
    // A core-profile context lists none of the four old extensions; GLSL is
    // core since 2.0.
    GlewFlag a(__GLEW_ARB_shading_language_100, GL_FALSE);
    GlewFlag b(__GLEW_ARB_shader_objects, GL_FALSE);
    GlewFlag c(__GLEW_ARB_vertex_shader, GL_FALSE);
    GlewFlag d(__GLEW_ARB_fragment_shader, GL_FALSE);
    EXPECT_TRUE(ShaderProgram::isSupported());
    // Added while the four extension flags are still off, so both ways to a positive answer are
    // now closed.
    GlewFlag old(__GLEW_VERSION_2_0, GL_FALSE);
    EXPECT_FALSE(ShaderProgram::isSupported()) << "a 1.x GL without the extensions has no GLSL";
}

TEST_F(GlslSupport, TheFourExtensionsAloneAlsoAnswerYes)
{
    // With 2.0 off, a positive answer has to come from the four extensions together.
    GlewFlag old(__GLEW_VERSION_2_0, GL_FALSE);
    GlewFlag a(__GLEW_ARB_shading_language_100, GL_TRUE);
    GlewFlag b(__GLEW_ARB_shader_objects, GL_TRUE);
    GlewFlag c(__GLEW_ARB_vertex_shader, GL_TRUE);
    GlewFlag d(__GLEW_ARB_fragment_shader, GL_TRUE);
    EXPECT_TRUE(ShaderProgram::isSupported());
    // Turns off one flag while the other three stay on, showing that all four are required. It
    // covers the same flag as c, and as the later local it is destroyed first.
    GlewFlag missing(__GLEW_ARB_vertex_shader, GL_FALSE);
    EXPECT_FALSE(ShaderProgram::isSupported());
}

} // namespace
