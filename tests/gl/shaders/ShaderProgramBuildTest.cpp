// Building from composite text and single stages, the log, clear, and the
// GL error check, on the real driver.
#include "CaseName.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <string>
#include <type_traits>
#include <utility>

using namespace verglas;

using namespace shadertest;

namespace {

static_assert(!std::is_copy_constructible_v<ShaderProgram> && !std::is_copy_assignable_v<ShaderProgram>,
              "a copy would delete the same GL objects twice");

// The path follows directly. A build from a string has none, so its log continues with the line
// feed at once.
const std::string kStarted = "Started loading composite shader from ";

// A build's whole log after the "Started" line, for a vertex and fragment
// pair that compiles and links: the driver's info logs are read back so the
// comparison holds whatever the driver says for clean sources.
std::string cleanPairLog(const ShaderProgram& p)
{
    // Call it while the program still holds its shaders, since after clear the getters return 0.
    // The fixed parts are compared byte for byte, so their spelling must match what ShaderProgram
    // logs.
    return "Loading vertex shader.\n" + shaderInfoLog(p.getShader(GL_VERTEX_SHADER)) + "Loading fragment shader.\n" +
           shaderInfoLog(p.getShader(GL_FRAGMENT_SHADER)) + "Linking programs\n" + programInfoLog(p.getProgram()) +
           "Link successfull\n";
}

using CompositeBuild = GlTest;

// Unlike the tests that use cleanPairLog, this one spells out the log and so also expects the
// driver to have nothing to say about triangle.glsl.
TEST_F(CompositeBuild, CleanBuildLogsFiveLines)
{
    // The demo's own call: a relative "1.glsl" in the working directory.
    ScratchDir dir;
    dir.write("1.glsl", readFile(fixture("triangle.glsl")));
    WorkingDir cwd(dir.path());

    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite("1.glsl")) << program.getLog();
    EXPECT_EQ(program.getLog(), "Started loading composite shader from 1.glsl\n"
                                "Loading vertex shader.\n"
                                "Loading fragment shader.\n"
                                "Linking programs\n"
                                "Link successfull\n");
    // After a successful link the flags agree: ok, no relink due, and the GL's own link status
    // true.
    EXPECT_TRUE(program.isOk());
    EXPECT_FALSE(program.needsRelink());
    EXPECT_FALSE(program.isSeparate());
    EXPECT_TRUE(program.getLinkStatus());
    EXPECT_EQ(attachedShaders(program.getProgram()).size(), 2u);
}

TEST_F(CompositeBuild, SectionsAreCompiledFromTheFilesBytes)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl"))) << program.getLog();
    // Each body exactly: from the line after its header to the next header.
    EXPECT_EQ(shaderSource(program.getShader(GL_VERTEX_SHADER)), kVertex + "\n");
    EXPECT_EQ(shaderSource(program.getShader(GL_FRAGMENT_SHADER)), kFragment);
    EXPECT_EQ(program.getLog(), kStarted + fixture("triangle.glsl") + "\n" + cleanPairLog(program));
}

// The carriage return is ignored on header lines but kept in the bodies. The fragment header also
// has blanks around its name and still opens its section.
TEST_F(CompositeBuild, CrLfFileBuilds)
{
    // Puts a carriage return before each line feed, headers included.
    auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    ScratchDir dir;
    const std::string path = dir.write("crlf.glsl", crlf("--VERTEX\n" + kVertex + "-- Fragment \n" + kFragment));

    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(path)) << program.getLog();
    EXPECT_EQ(shaderSource(program.getShader(GL_VERTEX_SHADER)), crlf(kVertex)) << "carriage returns stay";
    EXPECT_EQ(program.getLog(), kStarted + path + "\n" + cleanPairLog(program));
}

// A file name under the fixtures that gives loadComposite nothing to build.
struct MissingFileCase {
    const char* name;
    const char* file;
};

class CompositeFileRefused : public GlTest, public ::testing::WithParamInterface<MissingFileCase> {};

// A file of zero bytes is answered just like a missing one. The file is read before anything else
// happens: the log has no "Started" line and no program object exists.
TEST_P(CompositeFileRefused, LogsAndMakesNoGlObject)
{
    const std::string path = fixture(GetParam().file);
    ShaderProgram program;
    EXPECT_FALSE(program.loadComposite(path));
    EXPECT_EQ(program.getLog(), "Error loading shader from " + path + "\n");
    EXPECT_EQ(program.getProgram(), 0u);
    EXPECT_FALSE(program.isOk());

    // The same for one stage from a file.
    ShaderProgram stage;
    // Here too the read comes first. With a source that can be read, the first stage would have
    // created the program.
    EXPECT_FALSE(stage.loadShader(path.c_str(), GL_VERTEX_SHADER));
    EXPECT_EQ(stage.getLog(), "Error loading shader from " + path + "\n");
    EXPECT_EQ(stage.getProgram(), 0u);
}

const MissingFileCase kMissingFileCases[] = {
    {"missing", "no-such-file.glsl"},
    {"zero_bytes", "empty.glsl"},
};

INSTANTIATE_TEST_SUITE_P(Composite, CompositeFileRefused, ::testing::ValuesIn(kMissingFileCases),
                         caseName<MissingFileCase>);

// A header spelling with a vertex body after it: either it opens the vertex
// section (a vertex-only program, which links) or an ignored one (nothing to
// compile, so the link runs on program 0).
struct HeaderCase {
    const char* name;
    // Without its line feed, which the test adds, so a case may end in a carriage return.
    std::string header;
    bool opensVertex;
};

class HeaderSpelling : public GlTest, public ::testing::WithParamInterface<HeaderCase> {};

// The log tells the two outcomes apart: an opened section is compiled and linked, while an ignored
// one leaves no "Loading" line and goes straight to a link that the GL refuses.
TEST_P(HeaderSpelling, OpensTheRightSection)
{
    const HeaderCase& c = GetParam();
    ShaderProgram program;
    const bool built = program.loadCompositeFromString(c.header + "\n" + kVertex);
    if (c.opensVertex) {
        EXPECT_TRUE(built) << program.getLog();
        EXPECT_EQ(program.getLog(), kStarted + "\n" + "Loading vertex shader.\n" +
                                        shaderInfoLog(program.getShader(GL_VERTEX_SHADER)) + "Linking programs\n" +
                                        programInfoLog(program.getProgram()) + "Link successfull\n");
    } else {
        EXPECT_FALSE(built);
        // glLinkProgram(0) raises GL_INVALID_VALUE, and its name ends the log without a line feed.
        EXPECT_EQ(program.getLog(), kStarted + "\nLinking programs\nGL_INVALID_VALUE");
        EXPECT_EQ(program.getProgram(), 0u);
        EXPECT_GL_ERROR_MESSAGES();
    }
}

// Letter case, a blank after the dashes and a trailing carriage return do not matter; a third dash
// or a second word does.
const HeaderCase kHeaderCases[] = {
    {"blank_and_capital", "-- Vertex", true},
    {"upper_case_with_carriage_return", "--VERTEX\r", true},
    {"plain", "--vertex", true},
    {"three_dashes", "---vertex", false},
    {"extra_word", "--vertex shader", false},
};

INSTANTIATE_TEST_SUITE_P(Composite, HeaderSpelling, ::testing::ValuesIn(kHeaderCases), caseName<HeaderCase>);

// The fragment section comes first in the text, yet the log must match cleanPairLog, which has the
// vertex stage first.
TEST_F(CompositeBuild, StagesCompileInTheFixedOrder)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString("--fragment\n" + kFragment + "--vertex\n" + kVertex))
        << program.getLog();
    EXPECT_EQ(program.getLog(), kStarted + "\n" + cleanPairLog(program));
}

// The text lists the stages in exactly the reverse of the compile order, so a build that followed
// the text would get the log wrong from its first stage on.
TEST_F(CompositeBuild, AllFiveStagesAreLoggedInCompileOrder)
{
    const std::string text = "--tesseval\n"
                             "#version 330 core\n"
                             "#extension GL_ARB_tessellation_shader : require\n"
                             "layout(triangles) in;\n"
                             "void main() { gl_Position = gl_TessCoord.x * gl_in[0].gl_Position"
                             " + gl_TessCoord.y * gl_in[1].gl_Position + gl_TessCoord.z * gl_in[2].gl_Position; }\n"
                             "--tesscontrol\n"
                             "#version 330 core\n"
                             "#extension GL_ARB_tessellation_shader : require\n"
                             "layout(vertices = 3) out;\n"
                             "void main() {\n"
                             "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                             "    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0;\n"
                             "    gl_TessLevelOuter[2] = 1.0; gl_TessLevelInner[0] = 1.0;\n"
                             "}\n"
                             "--geometry\n"
                             "#version 330 core\n"
                             "layout(triangles) in;\n"
                             "layout(triangle_strip, max_vertices = 3) out;\n"
                             "void main() {\n"
                             "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); }\n"
                             "    EndPrimitive();\n"
                             "}\n"
                             "--fragment\n" +
                             kSolidBlueFragment +
                             "--vertex\n"
                             "#version 330 core\n"
                             "in vec4 position;\n"
                             "void main() { gl_Position = position; }\n";
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString(text)) << program.getLog();
    EXPECT_EQ(program.getLog(),
              kStarted + "\n" + "Loading vertex shader.\n" + shaderInfoLog(program.getShader(GL_VERTEX_SHADER)) +
                  "Loading fragment shader.\n" + shaderInfoLog(program.getShader(GL_FRAGMENT_SHADER)) +
                  "Loading geometry shader.\n" + shaderInfoLog(program.getShader(GL_GEOMETRY_SHADER)) +
                  "Loading tesselation control shader.\n" + shaderInfoLog(program.getShader(GL_TESS_CONTROL_SHADER)) +
                  "Loading tesselation evaluation shader.\n" +
                  shaderInfoLog(program.getShader(GL_TESS_EVALUATION_SHADER)) + "Linking programs\n" +
                  programInfoLog(program.getProgram()) + "Link successfull\n");
    EXPECT_EQ(attachedShaders(program.getProgram()).size(), 5u);

    // The stage queries of a program that has those stages.
    EXPECT_EQ(program.getGeometryInputType(), GL_TRIANGLES);
    EXPECT_EQ(program.getGeometryOutputType(), GL_TRIANGLE_STRIP);
    EXPECT_EQ(program.getGeometryVerticesOut(), 3);
    EXPECT_EQ(program.getTessControlOutputVertices(), 3);
}

// Sections of one stage are not joined: the bad first body would otherwise spoil the second.
TEST_F(CompositeBuild, LastNonEmptySectionOfAStageWins)
{
    // The first vertex body would not compile; only the second is used.
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString("--vertex\nthis is not GLSL\n--vertex\n" + kVertex + "--fragment\n" +
                                                kFragment))
        << program.getLog();
    EXPECT_EQ(shaderSource(program.getShader(GL_VERTEX_SHADER)), kVertex);
    EXPECT_EQ(attachedShaders(program.getProgram()).size(), 2u) << "one shader per stage";
}

// The second vertex header is followed at once by the fragment header, so its body has no bytes
// and the earlier body stays in force.
TEST_F(CompositeBuild, EmptySectionDoesNotEraseAnEarlierOne)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadCompositeFromString("--vertex\n" + kVertex + "--vertex\n--fragment\n" + kFragment))
        << program.getLog();
    EXPECT_EQ(shaderSource(program.getShader(GL_VERTEX_SHADER)), kVertex);
}

// A build from a string takes in the string's terminating zero, which falls to whatever comes last
// in the text. The vertex section is not last, so its source must equal kVertex exactly.
TEST_F(CompositeBuild, StringBuiltTextKeepsItsTerminatorInTheLastSection)
{
    // The zero byte travels inside the counted source of the last section...
    ShaderProgram last;
    ASSERT_TRUE(last.loadCompositeFromString(composite(kVertex, kFragment))) << last.getLog();
    EXPECT_EQ(shaderSource(last.getShader(GL_VERTEX_SHADER)), kVertex);

    // ...and spoils a header on the last line: no fragment section here.
    ShaderProgram spoiled;
    // With no line feed after it, the last header line reads "--fragment" plus the zero byte and
    // matches no stage. What remains is a vertex-only program, which links.
    ASSERT_TRUE(spoiled.loadCompositeFromString("--vertex\n" + kVertex + "--fragment")) << spoiled.getLog();
    // A stage that was never built answers 0.
    EXPECT_EQ(spoiled.getShader(GL_FRAGMENT_SHADER), 0u);
    EXPECT_EQ(spoiled.getLog().find("Loading fragment shader."), std::string::npos);
}

// A composite text from which no stage gets a body to compile.
struct NoSectionCase {
    const char* name;
    std::string text;
};

class NoRecognisedSection : public GlTest, public ::testing::WithParamInterface<NoSectionCase> {};

// Having no stage is not caught early: the link step still runs, on program 0, and the GL's
// refusal is what makes the build fail.
TEST_P(NoRecognisedSection, LinksProgramZeroAndFails)
{
    ShaderProgram program;
    EXPECT_FALSE(program.loadCompositeFromString(GetParam().text));
    EXPECT_EQ(program.getLog(), kStarted + "\nLinking programs\nGL_INVALID_VALUE");
    EXPECT_EQ(program.getGlError(), "GL_INVALID_VALUE");
    EXPECT_EQ(program.getProgram(), 0u);
    EXPECT_FALSE(program.isOk());
    EXPECT_GL_ERROR_MESSAGES();
}

// A header with an unknown name or with none opens an ignored section, and text above the first
// header belongs to no section. In the last case the vertex body is empty and the fragment header
// is spoiled.
const NoSectionCase kNoSectionCases[] = {
    {"only_ignored_sections", "--notes\n" + kVertex + "--\n" + kFragment},
    {"only_text_before_any_header", kVertex},
    // The terminating zero byte would be a one-line body under a last
    // header with a line feed; here it spoils the last header instead.
    {"empty_stage_sections", "--vertex\n--fragment"},
};

INSTANTIATE_TEST_SUITE_P(Composite, NoRecognisedSection, ::testing::ValuesIn(kNoSectionCases),
                         caseName<NoSectionCase>);

// The geometry section is first in the text but third in the compile order, so the failing
// fragment stage must keep it from being compiled at all.
TEST_F(CompositeBuild, FragmentFailureStopsBeforeLinkAndLaterStages)
{
    const std::string geometry = "#version 330 core\n"
                                 "layout(triangles) in;\n"
                                 "layout(triangle_strip, max_vertices = 3) out;\n"
                                 "void main() { EndPrimitive(); }\n";
    ShaderProgram program;
    EXPECT_FALSE(program.loadCompositeFromString("--geometry\n" + geometry + composite(kVertex, kBrokenFragment)));

    // Read back from the failed shader, which the program still holds, so the test does not depend
    // on the driver's wording.
    const std::string fragmentLog = shaderInfoLog(program.getShader(GL_FRAGMENT_SHADER));
    EXPECT_NE(fragmentLog, "") << "the compiler explains the failure";
    EXPECT_EQ(program.getLog(), kStarted + "\n" + "Loading vertex shader.\n" +
                                    shaderInfoLog(program.getShader(GL_VERTEX_SHADER)) + "Loading fragment shader.\n" +
                                    fragmentLog);
    EXPECT_EQ(program.getShader(GL_GEOMETRY_SHADER), 0u);
    EXPECT_NE(program.getShader(GL_FRAGMENT_SHADER), 0u) << "the failed shader is kept until clear";
    // A shader is attached only after it compiles, so the vertex shader is already on the program
    // when the fragment shader fails.
    EXPECT_EQ(attachedShaders(program.getProgram()).size(), 1u) << "only the vertex shader was attached";
    EXPECT_FALSE(program.isOk());
}

// Both stages compile and only the link fails, so the log runs through "Linking programs" and ends
// with the driver's explanation in place of the success line.
TEST_F(CompositeBuild, LinkFailureLogsTheProgramInfoLog)
{
    ShaderProgram program;
    EXPECT_FALSE(program.loadCompositeFromString(composite(kVertex, kUnmatchedFragment)));
    const std::string linkLog = programInfoLog(program.getProgram());
    EXPECT_NE(linkLog, "");
    EXPECT_EQ(program.getLog(), kStarted + "\n" + "Loading vertex shader.\n" +
                                    shaderInfoLog(program.getShader(GL_VERTEX_SHADER)) + "Loading fragment shader.\n" +
                                    shaderInfoLog(program.getShader(GL_FRAGMENT_SHADER)) + "Linking programs\n" +
                                    linkLog);
    EXPECT_FALSE(program.isOk());
    // A failed link does not count as done: the relink flag stays set.
    EXPECT_TRUE(program.needsRelink());
    EXPECT_FALSE(program.getLinkStatus());
}

// A second build compiles new shaders but attaches them to the same program, where the old ones
// still are. Callers that rebuild must call clear first.
TEST_F(CompositeBuild, RebuildingWithoutClearAttachesASecondShaderPerStage)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    const GLuint programId = program.getProgram();
    const GLuint firstVertex = program.getShader(GL_VERTEX_SHADER);
    const GLuint firstFragment = program.getShader(GL_FRAGMENT_SHADER);

    EXPECT_FALSE(program.loadComposite(fixture("triangle.glsl"))) << "two main functions per stage";
    EXPECT_EQ(program.getProgram(), programId) << "the program object is reused";
    EXPECT_NE(program.getShader(GL_VERTEX_SHADER), firstVertex);
    // Two stages from each of two builds.
    EXPECT_EQ(attachedShaders(programId).size(), 4u);
    EXPECT_FALSE(program.isOk()) << "the failed link cleared what the first build set";

    // The replaced shaders are no longer the object's: clear leaves them.
    program.clear();
    // Deleting the program detached the old shaders, but nobody asked for their deletion, so they
    // live on and the test deletes them by hand.
    EXPECT_EQ(glIsShader(firstVertex), GL_TRUE);
    glDeleteShader(firstVertex);
    glDeleteShader(firstFragment);

    // After clear, a rebuild is clean.
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl"))) << program.getLog();
    EXPECT_EQ(attachedShaders(program.getProgram()).size(), 2u);
}

// The names are saved first because the getters return 0 after clear, and only the GL can then say
// whether the objects are gone.
TEST_F(CompositeBuild, ClearDeletesTheObjectsAndKeepsTheLog)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    const GLuint programId = program.getProgram();
    const GLuint vertex = program.getShader(GL_VERTEX_SHADER);
    const GLuint fragment = program.getShader(GL_FRAGMENT_SHADER);
    const std::string log = program.getLog();

    program.clear();
    EXPECT_EQ(glIsProgram(programId), GL_FALSE);
    // The GL only marks a shader for deletion while it is attached to a program. GL_FALSE here
    // therefore needs both the shader's deletion and the end of its attachment.
    EXPECT_EQ(glIsShader(vertex), GL_FALSE);
    EXPECT_EQ(glIsShader(fragment), GL_FALSE);
    EXPECT_EQ(program.getProgram(), 0u);
    EXPECT_EQ(program.getShader(GL_VERTEX_SHADER), 0u);
    EXPECT_EQ(program.getShader(GL_FRAGMENT_SHADER), 0u);
    EXPECT_FALSE(program.isOk());
    EXPECT_TRUE(program.needsRelink());
    EXPECT_EQ(program.getLog(), log);

    // A second clear, and one on a fresh object, change nothing.
    program.clear();
    ShaderProgram fresh;
    fresh.clear();
    EXPECT_EQ(fresh.getProgram(), 0u);
    EXPECT_TRUE(fresh.needsRelink());
    EXPECT_EQ(fresh.getLog(), "");
}

// The names are declared outside the inner block so that they can be checked after the destructor
// has run at its end.
TEST_F(CompositeBuild, DestructorDeletesTheObjects)
{
    GLuint programId = 0;
    GLuint vertex = 0;
    {
        ShaderProgram program;
        ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
        programId = program.getProgram();
        vertex = program.getShader(GL_VERTEX_SHADER);
    }
    EXPECT_EQ(glIsProgram(programId), GL_FALSE);
    EXPECT_EQ(glIsShader(vertex), GL_FALSE);
}

// Exactly one object may own the GL names at a time, as each destructor deletes what its object
// holds. The names go from `source` to `moved` to `target`, and each giver must be left with
// zeros.
TEST_F(CompositeBuild, MovingHandsTheObjectsOver)
{
    ShaderProgram source;
    ASSERT_TRUE(source.loadComposite(fixture("triangle.glsl")));
    const GLuint programId = source.getProgram();
    const GLuint vertex = source.getShader(GL_VERTEX_SHADER);
    const GLuint fragment = source.getShader(GL_FRAGMENT_SHADER);
    const std::string log = source.getLog();

    ShaderProgram moved(std::move(source));
    EXPECT_EQ(moved.getProgram(), programId);
    EXPECT_EQ(moved.getShader(GL_VERTEX_SHADER), vertex);
    EXPECT_EQ(moved.getShader(GL_FRAGMENT_SHADER), fragment);
    EXPECT_TRUE(moved.isOk());
    EXPECT_FALSE(moved.needsRelink());
    EXPECT_EQ(moved.getLog(), log);
    // The moved-from object is left as constructed.
    EXPECT_EQ(source.getProgram(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(source.getShader(GL_VERTEX_SHADER), 0u);
    EXPECT_EQ(source.getShader(GL_FRAGMENT_SHADER), 0u);
    EXPECT_FALSE(source.isOk());
    EXPECT_TRUE(source.needsRelink());
    EXPECT_EQ(source.getLog(), "");

    // The target has a program of its own, so the assignment must delete that one without touching
    // the objects it takes over.
    ShaderProgram target;
    ASSERT_TRUE(target.loadComposite(fixture("triangle.glsl")));
    const GLuint replaced = target.getProgram();
    const GLuint replacedVertex = target.getShader(GL_VERTEX_SHADER);
    target = std::move(moved);
    EXPECT_EQ(glIsProgram(replaced), GL_FALSE) << "assignment clears what the target held";
    EXPECT_EQ(glIsShader(replacedVertex), GL_FALSE);
    EXPECT_EQ(target.getProgram(), programId);
    EXPECT_EQ(target.getShader(GL_FRAGMENT_SHADER), fragment);
    EXPECT_EQ(target.getLog(), log);
    // The objects taken over must survive the clearing of the target; equal names alone would not
    // show that.
    EXPECT_EQ(glIsProgram(programId), GL_TRUE);
    EXPECT_EQ(glIsShader(vertex), GL_TRUE);
    EXPECT_EQ(moved.getShader(GL_VERTEX_SHADER), 0u); // NOLINT(bugprone-use-after-move)
}

using StageBuild = GlTest;

// A file and a buffer can be mixed in one program. Single stages log no "Started" line, so the
// whole log is cleanPairLog alone.
TEST_F(StageBuild, OneStageAtATimeThenLink)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadShader(fixture("triangle.vert").c_str(), GL_VERTEX_SHADER));
    EXPECT_NE(program.getProgram(), 0u) << "the first stage creates the program";
    // A compiled stage is only attached; the program needs link() before use.
    EXPECT_TRUE(program.needsRelink());
    // size() leaves out the string's terminating zero, so the source is exactly the text.
    DataBuffer fragment(kFragment.data(), static_cast<int32_t>(kFragment.size()));
    ASSERT_TRUE(program.loadShaderFromBuffer(&fragment, GL_FRAGMENT_SHADER));
    ASSERT_TRUE(program.link()) << program.getLog();
    EXPECT_EQ(program.getLog(), cleanPairLog(program));
}

// GL_TEXTURE_2D is a valid GL constant but no shader type, so glCreateShader returns 0 and raises
// GL_INVALID_ENUM.
TEST_F(StageBuild, UnknownShaderTypeIsRefused)
{
    ShaderProgram program;
    DataBuffer source(kVertex.data(), static_cast<int32_t>(kVertex.size()));
    EXPECT_FALSE(program.loadShaderFromBuffer(&source, GL_TEXTURE_2D));
    EXPECT_EQ(program.getLog(), "Unknown shader type.\n");
    EXPECT_NE(program.getProgram(), 0u) << "the program was made before the type was looked at";
    // None of the five stages may have taken the source in place of the unknown type.
    for (GLenum type :
         {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER})
        EXPECT_EQ(program.getShader(type), 0u);
    EXPECT_TRUE(attachedShaders(program.getProgram()).empty());
    // The GL refused to create a shader of that type; the error is left for
    // the caller (the wrapper does not check it).
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

// Two shaders made by the test bracket the names handed out between them, and no name in that
// range may still be a shader. This counts on the GL giving out rising names. Programs share the
// name space, but glIsShader answers false for the one made here.
TEST_F(StageBuild, AShaderMadeForATypeWithoutAStageIsNotLeaked)
{
    // A compute shader is a real shader type, so the GL makes an object for
    // it before the type is found to have no stage here.
    const GLuint before = glCreateShader(GL_VERTEX_SHADER);
    ShaderProgram program;
    DataBuffer source(kVertex.data(), static_cast<int32_t>(kVertex.size()));
    EXPECT_FALSE(program.loadShaderFromBuffer(&source, GL_COMPUTE_SHADER));
    EXPECT_EQ(program.getLog(), "Unknown shader type.\n");
    // Must come before the next GL calls, so that this refusal is not taken for an error of
    // theirs.
    drainGlErrors(); // a GL without compute shaders refuses the type instead
    const GLuint after = glCreateShader(GL_VERTEX_SHADER);
    for (GLuint name = before + 1; name < after; ++name)
        EXPECT_EQ(glIsShader(name), GL_FALSE) << "shader " << name << " has no owner";
    glDeleteShader(before);
    glDeleteShader(after);
}

// The shader belongs to the test: compileShader neither creates nor attaches it, so the test also
// deletes it. The log gets the info log alone, without a "Loading" line.
TEST_F(StageBuild, CompileShaderReportsTheStatusAndLogsTheInfoLog)
{
    ShaderProgram program;
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    DataBuffer broken(kBrokenFragment.data(), static_cast<int32_t>(kBrokenFragment.size()));
    EXPECT_FALSE(program.compileShader(shader, &broken));
    EXPECT_EQ(program.getLog(), shaderInfoLog(shader));

    DataBuffer good(kFragment.data(), static_cast<int32_t>(kFragment.size()));
    // The same shader object can be used again, as new source replaces the old and the status is
    // that of the latest compile.
    EXPECT_TRUE(program.compileShader(shader, &good));
    glDeleteShader(shader);
}

TEST_F(StageBuild, CompileErrorOfTheGlIsLogged)
{
    // Compiling into a name that is no shader: the GL error, not a status.
    ShaderProgram program;
    DataBuffer good(kFragment.data(), static_cast<int32_t>(kFragment.size()));
    // A name that the GL never gave out, which it answers with GL_INVALID_VALUE.
    EXPECT_FALSE(program.compileShader(123456, &good));
    EXPECT_EQ(program.getLog(), "GL_INVALID_VALUE");
    EXPECT_EQ(program.getGlError(), "GL_INVALID_VALUE");
    // The check inside compileShader has already read the error, so none is left for the caller.
    EXPECT_NO_GL_ERROR();
}

TEST_F(StageBuild, UnreadableBufferCompilesAsEmptySource)
{
    // A view with a negative length (what a failed read leaves): nothing is
    // read past it; the compiler sees an empty source and refuses it.
    ShaderProgram program;
    // The text is valid on purpose. glShaderSource takes a negative length to mean
    // zero-terminated, so passing the -1 straight through would compile this source and the test
    // would fail.
    const char bytes[] = "#version 330 core\nvoid main() {}\n";
    DataBuffer unreadable(bytes, -1);
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    EXPECT_FALSE(program.compileShader(shader, &unreadable));
    EXPECT_EQ(shaderSource(shader), "");
    glDeleteShader(shader);
}

struct ErrorCase {
    const char* name;
    // A plain function pointer; the captureless lambdas in the table convert to it.
    void (*provoke)();
    const char* text;
};

class GlErrorCheck : public GlTest, public ::testing::WithParamInterface<ErrorCase> {};

// With nothing pending the check answers true and logs nothing. With an error it answers false,
// keeps the name for getGlError and appends it to the log.
TEST_P(GlErrorCheck, NamesThePendingErrorInTheLog)
{
    ShaderProgram program;
    EXPECT_TRUE(program.checkGlError());
    EXPECT_EQ(program.getLog(), "");

    GetParam().provoke();
    EXPECT_FALSE(program.checkGlError());
    EXPECT_EQ(program.getGlError(), GetParam().text);
    EXPECT_EQ(program.getLog(), GetParam().text) << "no line feed is added";
    EXPECT_TRUE(program.checkGlError()) << "the check read the error";
    EXPECT_GL_ERROR_MESSAGES();
}

// Each call breaks one rule of the GL: a capability that does not exist, a name that is no
// program, and a vertex array name that was never generated.
const ErrorCase kErrorCases[] = {
    {"invalid_enum", [] { glEnable(0xFFFF); }, "GL_INVALID_ENUM"},
    {"invalid_value", [] { glLinkProgram(0); }, "GL_INVALID_VALUE"},
    {"invalid_operation", [] { glBindVertexArray(123456); }, "GL_INVALID_OPERATION"},
};

INSTANTIATE_TEST_SUITE_P(Errors, GlErrorCheck, ::testing::ValuesIn(kErrorCases), caseName<ErrorCase>);

// The GL keeps an error until it is read, so one raised by unrelated code before the call makes
// the load fail, with that error's name in the log.
TEST_F(StageBuild, AnErrorLeftPendingFailsTheNextStep)
{
    ShaderProgram program;
    glEnable(0xFFFF);
    DataBuffer source(kVertex.data(), static_cast<int32_t>(kVertex.size()));
    EXPECT_FALSE(program.loadShaderFromBuffer(&source, GL_VERTEX_SHADER));
    EXPECT_EQ(program.getLog(), "GL_INVALID_ENUM");
    EXPECT_EQ(program.getShader(GL_VERTEX_SHADER), 0u) << "stopped before the shader was made";
    EXPECT_GL_ERROR_MESSAGES();
}

TEST_F(StageBuild, BindAndUnbindSwitchTheCurrentProgram)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    const std::string log = program.getLog();
    // -1 is no program name, so a query that wrote nothing cannot pass for either expected answer.
    GLint current = -1;
    program.bind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, static_cast<GLint>(program.getProgram()));
    program.unbind();
    // Program 0 means that no program is current.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(program.getLog(), log) << "bind and unbind log nothing";
}

// A static query, asked without a ShaderProgram object.
TEST_F(StageBuild, GlslIsSupportedOnACoreProfile)
{
    EXPECT_TRUE(ShaderProgram::isSupported());
}

} // namespace
