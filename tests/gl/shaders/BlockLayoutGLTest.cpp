// Block layouts read from the driver, block images filled by name and read
// back by a shader, C++ structs checked against blocks, on the real driver.
#include "BlockReadback.h"
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/buffers/BufferObject.h>
#include <verglas/shaders/BlockHeader.h>
#include <verglas/shaders/BlockImage.h>
#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/StructLayout.h>
#include <verglas/testing/BlockLayoutTesting.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace verglas;
using namespace shadertest;

namespace {

// The offsets in the tests follow from this declaration under std140: a Light takes 32 bytes, so
// light is at 0, lights at 32, weights at 128, dirs at 192, normal at 224, model at 272, view at
// 336, count at 400, on at 404 and ids at 408, which ends the block at 416. Adding or moving a
// member shifts the numbers checked below. model is row_major and view is not, so both matrix
// orders are covered.
const std::string kLightsDeclarations = R"(
struct Light { vec3 color; float intensity; vec4 position; };
layout(std140) uniform Lights {
    Light light;
    Light lights[3];
    float weights[4];
    vec3 dirs[2];
    mat3 normal;
    layout(row_major) mat4 model;
    mat4 view;
    int count;
    bool on;
    uvec2 ids;
};
)";

// Every word of the block, in the order of `kLightsWords`.
const std::vector<std::string> kLightsWords = {"floatBitsToUint(light.color.x)",
                                               "floatBitsToUint(light.color.z)",
                                               "floatBitsToUint(light.intensity)",
                                               "floatBitsToUint(lights[2].position.w)",
                                               "floatBitsToUint(lights[1].color.y)",
                                               "floatBitsToUint(weights[3])",
                                               "floatBitsToUint(dirs[1].z)",
                                               "floatBitsToUint(normal[0][1])", // column 0, row 1
                                               "floatBitsToUint(model[3][0])",  // column 3, row 0: a translation
                                               "floatBitsToUint(view[3][0])",
                                               "uint(count)",
                                               "uint(on)",
                                               "ids.y"};

// Copies the bits, because the shader sent each float through floatBitsToUint; a numeric cast
// would turn 0x3E800000 into 1048576000 instead of 0.25.
float f(std::uint32_t word)
{
    float value = 0;
    std::memcpy(&value, &word, 4);
    return value;
}

// A fixture whose program reads back the words of `declarations`' blocks
// (readbackVertexShader), with the driver's layout of one of them.
class ReadbackLayoutTest : public GlTest {
protected:
    // Builds the program and reads the layout of block `name` into `layout`;
    // a fatal failure when either fails.
    void build(const std::string& declarations, const std::vector<std::string>& words, const char* name,
               BlockLayout& layout)
    {
        std::string log;
        ASSERT_TRUE(buildReadbackProgram(program, readbackVertexShader("330 core", declarations, words), &log)) << log;
        const std::optional<BlockLayout> found = findBlockLayout(program.getProgram(), name);
        // Stops before the dereference when the block is not found. A failed ASSERT leaves only
        // build(), not the test that called it, and layout then keeps its old contents.
        ASSERT_TRUE(found);
        layout = *found;
    }

    // Lives as long as the test, since the tests query its blocks again by program name or draw
    // with it.
    ShaderProgram program;
};

class BlockLayoutTest : public ReadbackLayoutTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip or a fatal failure inside the base SetUp returns only from that function, so it
        // has to be asked for here; otherwise the build would go on regardless.
        if (IsSkipped() || HasFatalFailure())
            return;
        build(kLightsDeclarations, kLightsWords, "Lights", lights);
    }

    BlockLayout lights;
};

TEST_F(BlockLayoutTest, ReadsTheDriversNumbers)
{
    EXPECT_EQ(lights.kind, BlockKind::uniformBlock);
    EXPECT_EQ(lights.dataSize, 416);
    EXPECT_EQ(lights.binding, 0);
    // Three members of light, nine of lights and eight others make 20; weights and dirs, arrays of
    // plain types, count as one member each.
    ASSERT_EQ(lights.members.size(), 20u); // the struct array element by element
    const BlockMember* position = lights.member("lights[1].position");
    ASSERT_NE(position, nullptr);
    // lights starts at 32 and a Light takes 32 bytes, so element 1 begins at 64 and its position,
    // 16 bytes in, is at 80.
    EXPECT_EQ(position->offset, 80);
    EXPECT_EQ(position->type, static_cast<GLenum>(GL_FLOAT_VEC4));
    const BlockMember* weights = lights.member("weights[0]");
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->arraySize, 4); // elements, not bytes
    EXPECT_EQ(weights->arrayStride, 16);
    // Three full strides and one float, 3 x 16 + 4 = 52: the padding after the last element is not
    // counted.
    EXPECT_EQ(weights->byteSize(), 52u);
    EXPECT_EQ(weights->baseName(), "weights");
    const BlockMember* normal = lights.member("normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->matrixStride, 16);
    EXPECT_FALSE(normal->rowMajor);
    EXPECT_TRUE(lights.member("model")->rowMajor);
    EXPECT_EQ(lights.member("on")->info().scalar, GlslScalar::boolType);
    // The members come in the order of their offsets.
    EXPECT_TRUE(std::is_sorted(lights.members.begin(), lights.members.end(),
                               [](const BlockMember& a, const BlockMember& b) { return a.offset < b.offset; }));

    // The existing lookup gives the same element count as its "size".
    GLint offset = -1;
    // Like offset, starts at -1, which is neither a valid offset nor a valid count, so an output
    // left unwritten fails the comparisons below.
    GLint size = -1;
    ASSERT_TRUE(program.getUniformBlockMember(0, "weights", &offset, &size));
    EXPECT_EQ(offset, weights->offset);
    EXPECT_EQ(size, weights->arraySize);
}

// Program 0, a number that names no program and an unknown block each give an empty result, and
// the lookups must leave no GL error behind.
TEST_F(BlockLayoutTest, NoBlocksForWhatIsNoLinkedProgram)
{
    EXPECT_TRUE(getBlockLayouts(0).empty());
    EXPECT_TRUE(getBlockLayouts(program.getProgram() + 1000).empty());
    EXPECT_FALSE(findBlockLayout(program.getProgram(), "Nothing"));
    EXPECT_NO_GL_ERROR();
}

// Fills an image by member name, uploads it, draws once and compares what the shader read with
// what was set. Neighbouring components get different values, so a write that is 4 bytes off shows
// up: dirs[1].z must be 11, not the 10 beside it.
TEST_F(BlockLayoutTest, ValuesSetByNameAreWhatTheShaderReads)
{
    BlockImage image(lights);
    EXPECT_EQ(image.size(), 416u);
    EXPECT_TRUE(image.set("light.color", Vec3(0.25f, 0.5f, 0.75f))) << image.error();
    EXPECT_TRUE(image.set("light.intensity", 3.5f)) << image.error();
    EXPECT_TRUE(image.set("lights[2].position", Vec4(1, 2, 3, 4))) << image.error();
    EXPECT_TRUE(image.set("lights[1].color", Vec3(5, 6, 7))) << image.error();
    EXPECT_TRUE(image.set("weights[3]", 8.0f)) << image.error();
    EXPECT_TRUE(image.set("dirs[1]", Vec3(9, 10, 11))) << image.error();
    // Mat3 and Mat4 hold rows; the GL gets them in the member's own order.
    EXPECT_TRUE(image.set("normal", Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9))) << image.error();
    // model is row_major in the block and view is not, yet both are set from the same kind of
    // matrix and both are read at column 3, row 0. The translations 12 and 15 come back only if
    // the image orders each matrix by its own flag; in the wrong order the shader would read a 0
    // from the bottom row.
    EXPECT_TRUE(image.set("model", Mat4::translate(Vec3(12, 13, 14)))) << image.error();
    EXPECT_TRUE(image.set("view", Mat4::translate(Vec3(15, 16, 17)))) << image.error();
    EXPECT_TRUE(image.set("count", -18)) << image.error();
    EXPECT_TRUE(image.set("on", true)) << image.error();
    const std::uint32_t ids[2] = {19, 20};
    // The count is in components, so 2 fills the uvec2; reading ids.y back shows that the second
    // one arrived.
    EXPECT_TRUE(image.setUInts("ids", ids, 2)) << image.error();

    BufferObject buffer;
    ASSERT_TRUE(image.upload(buffer));
    program.bind();
    const std::vector<std::uint32_t> words = captureWords(kLightsWords.size());
    program.unbind();
    // The ten float words come first in kLightsWords. The three integer words, at indices 10 to
    // 12, are compared separately, without f().
    const std::vector<float> expected = {0.25f, 0.75f, 3.5f, 4, 6, 8, 11, 4 /* row 1, column 0 */, 12, 15};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(f(words[i]), expected[i]) << kLightsWords[i];
    // uint(count) keeps the bits of -18, which read as 4294967278, and the cast to a signed type
    // restores the value.
    EXPECT_EQ(static_cast<std::int32_t>(words[10]), -18);
    // uint() of a true bool is 1 whatever non-zero word is stored, so this checks the truth value
    // and not the stored bits.
    EXPECT_EQ(words[11], 1u);
    EXPECT_EQ(words[12], 20u);
}

// One call that must fail and the full error text it must leave. The image is passed in as an
// argument, so the table can be built before a context or a layout exists, and each case can run
// on an image of its own.
struct Refusal {
    const char* name;
    std::function<bool(BlockImage&)> set;
    const char* error;
};

// Types must match exactly, without conversion: a literal 1 is an int32 and does not fit a float
// member. Index errors come in two kinds. An index past the end of a real array, as in weights[4],
// is reported with the array's length, while brackets on a member that is no array, or brackets
// without a number, make the whole name unknown.
const Refusal kRefusals[] = {
    {"UnknownName", [](BlockImage& b) { return b.set("light.colour", Vec3(1, 1, 1)); },
     "`light.colour`: no such member in uniform block Lights"},
    {"VectorOfAnotherSize", [](BlockImage& b) { return b.set("light.color", Vec4(1, 1, 1, 1)); },
     "`light.color`: a vec3 member, given a Vec4"},
    {"IntForFloat", [](BlockImage& b) { return b.set("light.intensity", 1); },
     "`light.intensity`: a float member, given an int32"},
    {"BoolForInt", [](BlockImage& b) { return b.set("count", true); }, "`count`: a int member, given a bool"},
    {"Mat4ForMat3", [](BlockImage& b) { return b.set("normal", Mat4(1.0f)); },
     "`normal`: a mat3 member, given a Mat4"},
    {"TooFewComponents",
     [](BlockImage& b) {
         const float v[2] = {1, 2};
         return b.setFloats("dirs[0]", v, 2);
     },
     "`dirs[0]`: a vec3 member, given 2 float values"},
    {"LeafIndexOutOfRange", [](BlockImage& b) { return b.set("weights[4]", 1.0f); },
     "`weights[4]`: index 4 is out of range: `weights` has 4 elements"},
    {"StructIndexOutOfRange", [](BlockImage& b) { return b.set("lights[3].color", Vec3(1, 1, 1)); },
     "`lights[3].color`: index 3 is out of range: `lights` has 3 elements"},
    {"IndexIntoNoArray", [](BlockImage& b) { return b.set("count[1]", 1); },
     "`count[1]`: no such member in uniform block Lights"},
    {"BracketsWithoutIndex", [](BlockImage& b) { return b.set("weights[x]", 1.0f); },
     "`weights[x]`: no such member in uniform block Lights"},
};

TEST_F(BlockLayoutTest, RefusesWhatDoesNotFitAndWritesNothing)
{
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        // A new image for each case ties the error text and the byte check to that case alone.
        BlockImage image(lights);
        EXPECT_FALSE(r.set(image));
        EXPECT_EQ(image.error(), r.error);
        // The image starts zeroed and the cases pass non-zero values, so a non-zero byte here
        // means that something was written before the refusal.
        EXPECT_TRUE(std::all_of(image.data(), image.data() + image.size(), [](std::uint8_t b) { return b == 0; }));
    }
    // An image made without a layout has no member to set and nothing to upload; the failed upload
    // must not even create a GL buffer, so the id stays 0.
    BlockImage none;
    EXPECT_FALSE(none.set("count", 1));
    BufferObject buffer;
    EXPECT_FALSE(none.upload(buffer));
    EXPECT_EQ(buffer.getId(), 0u);
}

TEST_F(BlockLayoutTest, TheTableNamesEveryMemberAndTheTraps)
{
    const std::string table = formatBlockLayout(lights);
    EXPECT_EQ(table.substr(0, table.find('\n')), "uniform block Lights: binding 0, data size 416 bytes (std140)");
    // The newline at both ends makes the search match a whole row, so a changed column fails as
    // well. From the left a row holds offset, type, array size, array stride, matrix stride with
    // its order, and name, with a dash where a column does not apply.
    EXPECT_NE(table.find("\n       112  vec4         -       -  -              lights[2].position\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\n       128  float        4      16  -              weights[0]\n"), std::string::npos);
    EXPECT_NE(table.find("\n       272  mat4         -       -  16 rows        model\n"), std::string::npos);
    // Only weights (stride 16 against 4) and dirs (16 against 12) lie farther apart than the same
    // array in C++. lights gives no warning: its stride of 32 is also the size of a C++ struct
    // with the same three fields.
    const std::vector<std::string> warnings = blockLayoutWarnings(lights);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "`weights`: the elements of this float[4] lie 16 bytes apart, a plain C++ array's 4 "
                           "apart (pad each element to 16 bytes, or declare a vec4 array)");
    // The first 40 characters end with the word lie, so the numbers and the advice after it are
    // not checked here.
    EXPECT_EQ(warnings[1].substr(0, 40), "`dirs`: the elements of this vec3[2] lie");
}

// A block and a C++ struct that matches it, written by std140's rules.
const std::string kMaterialDeclarations = R"(
struct Light { vec3 color; float intensity; };
layout(std140) uniform Material {
    vec2 uv;
    float gloss;
    vec3 color;
    float alpha;
    vec4 tint;
    int mode;
    uint flags;
    layout(row_major) mat4 model;
    vec4 weights[2];
    Light light;
    bool lit;
};
)";

// Has the block's std140 offsets: uv 0, gloss 8, color 16, alpha 28, tint 32, mode 48, flags 52,
// model 64, weights 128, light 160, lit 176, and 192 bytes in all. The vector and matrix types are
// aligned to 4 bytes only, so each gap that std140 leaves has to be written out as a pad member. A
// change to the block means working these out again.
struct MaterialCpp {
    Vec2 uv;
    float gloss;
    // gloss ends at 12; the pad moves color to 16, where a vec3 must start.
    float pad0;
    Vec3 color;
    // Needs no pad: a vec3 is aligned to 16 but takes only 12 bytes, so a float after it goes to
    // 28 in both languages.
    float alpha;
    Vec4 tint;
    std::int32_t mode;
    std::uint32_t flags;
    // flags ends at 56 and the matrix has to start at a multiple of 16, so 8 bytes are filled up
    // to 64.
    float pad1[2];
    Mat4 model;
    Vec4 weights[2];
    // std140 starts a nested struct at a multiple of 16 and rounds its size up to one; here 12 + 4
    // bytes fill the 16 exactly, so no pad is needed inside.
    struct {
        Vec3 color;
        float intensity;
    } light;
    // A bool takes a 4-byte word in a block, hence the integer type.
    std::uint32_t lit;
    // Fills 180 to 192: the block's data size is rounded up to a multiple of 16, and sizeof is
    // compared with it.
    float pad2[3];
};

// The pad members are left out, since the block has nothing to pair them with. Fields are paired
// with block members by name, so the nested struct is listed by its leaves, under the names the
// driver gives them, such as light.color.
const StructDescription kMaterial = VERGLAS_STRUCT_LAYOUT(
    MaterialCpp, VERGLAS_FIELD(uv), VERGLAS_FIELD(gloss), VERGLAS_FIELD(color), VERGLAS_FIELD(alpha),
    VERGLAS_FIELD(tint), VERGLAS_FIELD(mode), VERGLAS_FIELD(flags), VERGLAS_FIELD(model), VERGLAS_FIELD(weights),
    VERGLAS_FIELD(light.color), VERGLAS_FIELD(light.intensity), VERGLAS_FIELD(lit));

class StructLayoutTest : public ReadbackLayoutTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests on this fixture never draw; the program is there for its layout, and the words
        // are not captured.
        build(kMaterialDeclarations,
              {"floatBitsToUint(uv.x + gloss + color.x + alpha + tint.x + model[0][0] + weights[1].x + light.color.x "
               "+ light.intensity)",
               "uint(mode) + flags + uint(lit)"},
              "Material", material);
    }

    BlockLayout material;
};

TEST_F(StructLayoutTest, AMatchingStructGivesNoMessage)
{
    // Comparing with an empty vector makes a failure print the messages themselves.
    EXPECT_EQ(checkStructLayout(kMaterial, material), std::vector<std::string>{});
    EXPECT_STRUCT_MATCHES_BLOCK(kMaterial, program.getProgram(), "Material");
}

// Every field of the matching struct removed, widened by one component and
// moved by 4 bytes, one at a time: each is reported, naming the field.
TEST_F(StructLayoutTest, EveryOneFieldMutationIsReported)
{
    for (std::size_t i = 0; i < kMaterial.fields.size(); ++i) {
        // Both backticks belong to the prefix searched for, so `color` is not taken as met by a
        // message about `light.color`.
        const std::string field = "`" + kMaterial.fields[i].name + "`";
        auto mentions = [&field](const std::vector<std::string>& messages) {
            return std::any_of(messages.begin(), messages.end(),
                               [&field](const std::string& m) { return m.compare(0, field.size(), field) == 0; });
        };
        // Each mutation starts from a fresh copy, so the three never add up. A removed field
        // leaves a block member without a C++ partner, and the message then names that member.
        StructDescription removed = kMaterial;
        removed.fields.erase(removed.fields.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_TRUE(mentions(checkStructLayout(removed, material))) << field << " removed";

        StructDescription widened = kMaterial;
        StructField& w = widened.fields[i];
        // A scalar has no dimensions and becomes an array of two; otherwise the last dimension
        // grows by one. The size grows with it by one 4-byte component.
        if (w.shape.dimensions.empty())
            w.shape.dimensions.push_back({2, 4});
        else
            w.shape.dimensions.back().count += 1;
        w.size += 4;
        EXPECT_TRUE(mentions(checkStructLayout(widened, material))) << field << " widened";

        StructDescription moved = kMaterial;
        // Only this field's described offset changes, so gloss claims 12 instead of 8 while its
        // neighbours keep their places.
        moved.fields[i].offset += 4;
        EXPECT_TRUE(mentions(checkStructLayout(moved, material))) << field << " moved";
    }
}

// Members of the block written without any padding. Each offset is the sum of the sizes before it,
// so from color on no field lies where std140 puts it, and the nested light is left out
// altogether.
struct Naive {
    Vec2 uv;
    float gloss;
    Vec3 color; // at 12: std140 puts a vec3 at a multiple of 16
    float alpha;
    Vec4 tint;
    std::int32_t mode;
    std::uint32_t flags;
    Mat4 model;
    // Three components where the block has vec4, so weights is reported for its type as well as
    // for its offset.
    Vec3 weights[2];
    // One byte at 140 ends the members at 141, and the struct's 4-byte alignment rounds its size
    // up to 144.
    bool lit;
};

TEST_F(StructLayoutTest, MessagesGiveBothNumbersAndTheReason)
{
    const StructDescription naive =
        VERGLAS_STRUCT_LAYOUT(Naive, VERGLAS_FIELD(uv), VERGLAS_FIELD(gloss), VERGLAS_FIELD(color),
                              VERGLAS_FIELD(alpha), VERGLAS_FIELD(tint), VERGLAS_FIELD(mode), VERGLAS_FIELD(flags),
                              VERGLAS_FIELD(model), VERGLAS_FIELD(weights), VERGLAS_FIELD(lit));
    const std::vector<std::string> messages = checkStructLayout(naive, material);
    // Messages follow the order of the struct's fields, then come the block members without a
    // field, then the total size. A reason is given where the member's own alignment to 16 forces
    // the GLSL offset; alpha has none, because it only inherits the shift of color, 24 against 28.
    const std::vector<std::string> expected = {
        "`color`: C++ offset 12, GLSL 16 (a vec3 is aligned to 16 under std140)",
        "`alpha`: C++ offset 24, GLSL 28",
        "`tint`: C++ offset 28, GLSL 32 (a vec4 is aligned to 16 under std140)",
        "`mode`: C++ offset 44, GLSL 48",
        "`flags`: C++ offset 48, GLSL 52",
        "`model`: C++ offset 52, GLSL 64 (a mat4 is aligned to 16 under std140)",
        "`weights`: C++ offset 116, GLSL 128 (a vec4 array is aligned to 16 under std140)",
        "`weights`: C++ Vec3[2], GLSL vec4[2]",
        "`lit`: C++ offset 140, GLSL 176",
        "`lit`: a C++ bool has 1 byte, a GLSL bool in a block 4 (use std::uint32_t)",
        "`light.color`: in the GLSL block, not in the C++ struct",
        "`light.intensity`: in the GLSL block, not in the C++ struct",
        "sizeof(Naive): C++ 144, GLSL data size 192",
    };
    EXPECT_EQ(messages, expected);
    // The helper returns false for a mismatch and also for a block that the program does not have.
    // kMaterial fits Material, so the second call fails on the block's name alone.
    EXPECT_FALSE(::verglas::testing::structMatchesBlock(naive, program.getProgram(), "Material"));
    EXPECT_FALSE(::verglas::testing::structMatchesBlock(kMaterial, program.getProgram(), "NoSuchBlock"));
}

TEST_F(StructLayoutTest, RowMajorStorageAgainstAColumnMajorMatrix)
{
    struct Transforms {
        Mat4 view;
        Mat3 normal;
        // A plain float array says nothing about rows or columns, so raw gets an offset message
        // but none about storage order.
        float raw[4][4];
    };
    ShaderProgram other;
    std::string log;
    ASSERT_TRUE(buildReadbackProgram(other,
                                     readbackVertexShader("330 core",
                                                          "layout(std140) uniform Transforms { mat4 view; mat3 "
                                                          "normal; mat4 raw; };",
                                                          {"floatBitsToUint(view[0][0] + normal[0][0] + raw[0][0])"}),
                                     &log))
        << log;
    const std::vector<std::string> messages = checkStructLayout(
        VERGLAS_STRUCT_LAYOUT(Transforms, VERGLAS_FIELD(view), VERGLAS_FIELD(normal), VERGLAS_FIELD(raw)),
        *findBlockLayout(other.getProgram(), "Transforms"));
    // In C++ normal takes 36 bytes and ends at 64 + 36 = 100; in the block its three columns of 16
    // end at 112. That one difference moves raw and also makes the totals 164 and 176.
    const std::vector<std::string> expected = {
        "`view`: a C++ Mat4 is stored row by row, the GLSL mat4 column by column (declare it layout(row_major), "
        "or store the transpose)",
        "`normal`: a C++ Mat3 is stored row by row, the GLSL mat3 column by column (declare it "
        "layout(row_major), or store the transpose)",
        "`normal`: C++ matrix stride 12, GLSL 16 (a mat3's columns are 16 bytes apart under std140)",
        "`raw`: C++ offset 100, GLSL 112 (a mat4 is aligned to 16 under std140)",
        "sizeof(Transforms): C++ 164, GLSL data size 176",
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(StructLayoutTest, ANestedStructCheckedAtItsPrefix)
{
    struct LightCpp {
        Vec3 color;
        float intensity;
    };
    const StructDescription light = VERGLAS_STRUCT_LAYOUT(LightCpp, VERGLAS_FIELD(color), VERGLAS_FIELD(intensity));
    // With a prefix, offsets count from the start of the nested struct: light.color at 160 and
    // light.intensity at 172 in the block match 0 and 12 in LightCpp.
    EXPECT_EQ(checkStructLayout(light, material, "light"), std::vector<std::string>{});
    EXPECT_STRUCT_MATCHES_BLOCK_AT(light, program.getProgram(), "Material", "light");
    // The Vec4 pushes intensity to 16, where the block has 12. The messages name the fields
    // without the prefix, and none is expected about the size, though Wide has 20 bytes and the
    // GLSL struct 16.
    struct Wide {
        Vec4 color;
        float intensity;
    };
    EXPECT_EQ(checkStructLayout(VERGLAS_STRUCT_LAYOUT(Wide, VERGLAS_FIELD(color), VERGLAS_FIELD(intensity)), material,
                                "light"),
              (std::vector<std::string>{"`color`: C++ Vec4, GLSL vec3", "`intensity`: C++ offset 16, GLSL 12"}));
    // A prefix that matches nothing is reported as such, so a misspelt one cannot pass for a
    // struct without differences.
    EXPECT_EQ(checkStructLayout(light, material, "shade"),
              std::vector<std::string>{"`shade`: no such struct in uniform block Material"});
}

// A storage block: std430 numbers, the outer array of structs listed element
// by element, the runtime-sized array grown in the image.
class StorageBlockTest : public GlTest {};

TEST_F(StorageBlockTest, LaidOutUnderStd430AndFilledByName)
{
    if (!hasShaderStorageBlocks())
        GTEST_SKIP() << "the context has no shader storage blocks";
    // Under std430 an Item takes 16 bytes, which puts scale at 0, pair at 8, fixedItems at 16,
    // weights at 48 and items at 64. An array without a size must be the last member of its block.
    const std::string declarations = R"(
struct Item { vec3 p; float w; };
layout(std430, binding = 3) buffer Items {
    float scale;
    vec2 pair;
    Item fixedItems[2];
    float weights[3];
    Item items[];
} store;
)";
    ShaderProgram program;
    std::string log;
    ASSERT_TRUE(buildReadbackProgram(
        program,
        readbackVertexShader("430 core", declarations,
                             {"floatBitsToUint(store.scale)", "floatBitsToUint(store.pair.y)",
                              "floatBitsToUint(store.fixedItems[1].p.z)", "floatBitsToUint(store.weights[2])",
                              "floatBitsToUint(store.items[2].w)", "uint(store.items.length())"}),
        &log))
        << log;
    const std::optional<BlockLayout> block = findBlockLayout(program.getProgram(), "Items");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->kind, BlockKind::shaderStorageBlock);
    EXPECT_EQ(block->binding, 3);
    EXPECT_STREQ(block->layoutName(), "std430");
    // Because the block has an instance name, the driver puts the block's name in front of each
    // member: Items.weights[0], not store.weights[0] as in the shader.
    const BlockMember* weights = block->member("Items.weights[0]");
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->arrayStride, 4); // std430 packs scalar arrays
    ASSERT_NE(block->member("Items.fixedItems[1].p"), nullptr);
    EXPECT_EQ(block->member("Items.fixedItems[1].p")->offset, block->member("Items.fixedItems[0].p")->offset + 16);
    // A top-level array size of 0 marks the runtime-sized array, whose length is known only once a
    // buffer is bound.
    EXPECT_EQ(block->member("Items.items[0].p")->topLevelArraySize, 0);
    EXPECT_TRUE(blockLayoutWarnings(*block).empty());

    BlockImage image(*block, 3);
    // The data size already counts one element of items, so an image for three elements adds two
    // more of 16 bytes each.
    EXPECT_EQ(image.size(), static_cast<std::size_t>(block->dataSize) + 2 * 16);
    // Names work with or without the block's name in front: scale and Items.pair reach members of
    // the same block.
    EXPECT_TRUE(image.set("scale", 1.5f)) << image.error();
    EXPECT_TRUE(image.set("Items.pair", Vec2(2, 3))) << image.error();
    EXPECT_TRUE(image.set("fixedItems[1].p", Vec3(4, 5, 6))) << image.error();
    EXPECT_TRUE(image.set("weights[2]", 7.0f)) << image.error();
    EXPECT_TRUE(image.set("items[2].w", 8.0f)) << image.error();
    // The layout has no length for items, so the image's size sets the limit: items[3].w would
    // start at 64 + 3 x 16 + 12 = 124, beyond an image made for three elements. fixedItems does
    // have a length, so the refusal after this one is about the index.
    EXPECT_FALSE(image.set("items[3].w", 9.0f));
    EXPECT_EQ(image.error(), "`items[3].w`: lies beyond the image's " + std::to_string(image.size()) + " bytes");
    EXPECT_FALSE(image.set("fixedItems[2].p", Vec3(1, 1, 1)));
    EXPECT_EQ(image.error(), "`fixedItems[2].p`: index 2 is out of range: `Items.fixedItems` has 2 elements");

    BufferObject buffer;
    ASSERT_TRUE(image.upload(buffer));
    program.bind();
    const std::vector<std::uint32_t> words = captureWords(6);
    program.unbind();
    EXPECT_EQ(f(words[0]), 1.5f);
    EXPECT_EQ(f(words[1]), 3.0f);
    EXPECT_EQ(f(words[2]), 6.0f);
    EXPECT_EQ(f(words[3]), 7.0f);
    EXPECT_EQ(f(words[4]), 8.0f);
    // The shader works length() out from the size of the bound buffer, (112 - 64) / 16 = 3, so
    // this also shows that room for all three elements was uploaded.
    EXPECT_EQ(words[5], 3u);
}

} // namespace

namespace {

// Without an instance name Mesa lists every element of the outer array of
// structs itself: each is there once, at its own offset.
TEST_F(StorageBlockTest, OuterArrayElementsListedOnceWithoutAnInstanceName)
{
    if (!hasShaderStorageBlocks())
        GTEST_SKIP() << "the context has no shader storage blocks";
    ShaderProgram program;
    std::string log;
    ASSERT_TRUE(
        buildReadbackProgram(program,
                             readbackVertexShader("430 core",
                                                  "struct Item { vec3 p; float w; };\n"
                                                  "layout(std430) buffer Flat { float first; Item items[3]; };",
                                                  {"floatBitsToUint(first + items[2].w)"}),
                             &log))
        << log;
    const std::optional<BlockLayout> block = findBlockLayout(program.getProgram(), "Flat");
    ASSERT_TRUE(block);
    // Joining name and offset lets one comparison catch an element that is missing, repeated,
    // misplaced or out of order.
    std::vector<std::string> names;
    for (const BlockMember& m : block->members)
        names.push_back(m.name + "@" + std::to_string(m.offset));
    EXPECT_EQ(names, (std::vector<std::string>{"first@0", "items[0].p@16", "items[0].w@28", "items[1].p@32",
                                               "items[1].w@44", "items[2].p@48", "items[2].w@60"}));
}

} // namespace

namespace {

// What the README shows: its block filled by name, its struct checked.
TEST_F(StructLayoutTest, TheReadmeExamplesSayWhatTheyShow)
{
    // A second program beside the fixture's own; its Material block is a different, shorter one.
    ShaderProgram readme;
    std::string log;
    ASSERT_TRUE(buildReadbackProgram(
        readme,
        readbackVertexShader("330 core",
                             "struct Light { vec3 color; float intensity; };\n"
                             "layout(std140) uniform Lights { vec3 ambient; Light lights[2]; float weights[3]; "
                             "layout(row_major) mat4 model; };\n"
                             "layout(std140) uniform Material { vec2 uv; float gloss; vec3 color; };\n",
                             {"floatBitsToUint(ambient.x + lights[1].color.x + weights[2] + model[3][2])",
                              "floatBitsToUint(uv.x + gloss + color.x)"}),
        &log))
        << log;
    BlockImage lights(*findBlockLayout(readme.getProgram(), "Lights"));
    EXPECT_TRUE(lights.set("ambient", Vec3(0.1f, 0.1f, 0.1f)));
    EXPECT_TRUE(lights.set("lights[1].color", Vec3(1, 0.5f, 0)));
    EXPECT_TRUE(lights.set("weights[2]", 0.25f));
    EXPECT_TRUE(lights.set("model", Mat4::translate(Vec3(0, 0, -5))));
    EXPECT_FALSE(lights.set("lights[2].color", Vec3(1, 1, 1)));
    EXPECT_EQ(lights.error(), "`lights[2].color`: index 2 is out of range: `lights` has 2 elements");
    EXPECT_FALSE(lights.set("ambient", Vec4(1, 1, 1, 1)));
    EXPECT_EQ(lights.error(), "`ambient`: a vec3 member, given a Vec4");

    struct Material {
        Vec2 uv;
        float gloss;
        Vec3 color;
    };
    // In C++ color follows gloss at 12 and ends the struct at 24. In the block it starts at 16 and
    // ends at 28, which is rounded up to 32.
    EXPECT_EQ(checkStructLayout(
                  VERGLAS_STRUCT_LAYOUT(Material, VERGLAS_FIELD(uv), VERGLAS_FIELD(gloss), VERGLAS_FIELD(color)),
                  *findBlockLayout(readme.getProgram(), "Material")),
              (std::vector<std::string>{"`color`: C++ offset 12, GLSL 16 (a vec3 is aligned to 16 under std140)",
                                        "sizeof(Material): C++ 24, GLSL data size 32"}));
}

} // namespace

namespace {

// Measured on Mesa: the data size ends with the last member, rounded up to
// 16, so it leaves out padding at the end of the last struct element that
// the struct's stride has. The emitted struct keeps it, and a C++ struct of
// either size passes the check.
TEST_F(StructLayoutTest, ABlockEndingInAStructArrayMayBeLongerThanItsDataSize)
{
    if (!GLEW_VERSION_4_0)
        GTEST_SKIP() << "doubles need GL 4.0";
    ShaderProgram tail;
    std::string log;
    ASSERT_TRUE(buildReadbackProgram(tail,
                                     readbackVertexShader("400 core",
                                                          "struct T { dvec4 a; float b; };\n"
                                                          "layout(std140) uniform Tail { T t[2]; };\n",
                                                          {"floatBitsToUint(t[1].b)"}),
                                     &log))
        << log;
    const BlockLayout block = *findBlockLayout(tail.getProgram(), "Tail");
    // A dvec4 is aligned to 32, so the 36 bytes of T's members take a stride of 64, and t[1].b
    // lies at 64 + 32 = 96.
    ASSERT_EQ(block.member("t[1].b")->offset, 96);
    EXPECT_EQ(block.dataSize, 112); // 100 rounded up to 16, not 2 x 64
    EXPECT_EQ(emittedStructSize(block), 128u);
    const std::string header = emitBlockHeader({block}, "tail");
    // The emitted assertion fixes the struct at 128 bytes and also states that this covers the 112
    // the driver asks for.
    EXPECT_NE(header.find("static_assert(sizeof(Tail) == 128 && sizeof(Tail) >= 112, \"data size of Tail\");"),
              std::string::npos)
        << header;

    // The pad brings T from 36 to 64 bytes, the stride in the block; the alignment of double alone
    // would give 40 and put t[1] in the wrong place.
    struct Tail {
        struct T {
            double a[4];
            float b;
            float pad[7];
        } t[2];
    };
    // Here sizeof(Tail) is 128 against a data size of 112, and this difference must not be
    // reported.
    EXPECT_EQ(checkStructLayout(VERGLAS_STRUCT_LAYOUT(Tail, VERGLAS_FIELD(t)), block), std::vector<std::string>{});
}

} // namespace
