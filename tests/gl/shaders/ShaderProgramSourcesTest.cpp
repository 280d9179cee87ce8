// Two-file builds, separable programs, program binaries and long info logs,
// on the real driver (with its shader cache on, so binaries are offered).
#include "AllocationHook.h"
#include "ShaderTestSupport.h"

#include <verglas/shaders/ShaderProgram.h>
#include <verglas/util/DataBuffer.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace verglas;

using namespace shadertest;

namespace {

// Runs ShaderProgram's loading calls and checks their results against what the GL reports for the
// same objects. Expected logs join fixed messages with info logs read back from the built shader
// and program, so they do not depend on the driver's wording. The binary tests share a scratch
// file and the format that saving reported, and both are needed to load the binary again. The info
// log tests share one failing shader compiled outside ShaderProgram. An allocation hook, armed
// with an exact byte count, brings about the out-of-memory cases.
std::string stagePairLog(const ShaderProgram& p)
{
    // The comparison is byte for byte, so order, line ends and the spelling "successfull" all
    // count. The info logs are read from the live objects, so this is called after the build and
    // before anything replaces them.
    return "Loading vertex shader\nLoading vertex shader.\n" + shaderInfoLog(p.getShader(GL_VERTEX_SHADER)) +
           "Loading fragment shader\nLoading fragment shader.\n" + shaderInfoLog(p.getShader(GL_FRAGMENT_SHADER)) +
           "Linking programs\n" + programInfoLog(p.getProgram()) + "Link successfull\n";
}

using TwoFileBuild = GlTest;

TEST_F(TwoFileBuild, BothFilesBuildAndLogBothMessagesPerStage)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadProgram(fixture("triangle.vert").c_str(), fixture("triangle.frag").c_str()))
        << program.getLog();
    EXPECT_EQ(program.getLog(), stagePairLog(program));
    EXPECT_TRUE(program.isOk());
}

// The fragment file's error comes first in the expected log, ahead of the vertex stage's messages:
// both files are read before either stage is compiled.
TEST_F(TwoFileBuild, MissingFragmentFileFailsAfterBuildingTheVertexStage)
{
    const std::string missing = fixture("missing.frag");
    ShaderProgram program;
    EXPECT_FALSE(program.loadProgram(fixture("triangle.vert").c_str(), missing.c_str()));
    EXPECT_EQ(program.getLog(), "Error loading fragment shader " + missing + "\n" +
                                    "Loading vertex shader\nLoading vertex shader.\n" +
                                    shaderInfoLog(program.getShader(GL_VERTEX_SHADER)) + "Linking programs\n" +
                                    programInfoLog(program.getProgram()) + "Link successfull\n");
    // False from loadProgram therefore does not mean that nothing was linked; the program object
    // exists and holds the vertex stage.
    EXPECT_TRUE(program.getLinkStatus()) << "the vertex stage was built and linked";
}

// The two sides differ: a missing fragment file makes loadProgram return false even after a good
// link, while an unusable vertex file leaves the result to the link. A missing file and an empty
// one are treated alike.
TEST_F(TwoFileBuild, UnusableVertexFileBuildsTheFragmentStageAlone)
{
    for (const char* name : {"missing.vert", "empty.glsl"}) {
        const std::string vertex = fixture(name);
        ShaderProgram program;
        const bool built = program.loadProgram(vertex.c_str(), fixture("triangle.frag").c_str());
        // Whether a fragment stage links alone is left to the driver, so the test accepts either
        // answer as long as both calls agree.
        EXPECT_EQ(built, program.getLinkStatus()) << "the link's answer: " << name;
        // The closing message is logged only after a successful link; the "Linking programs" line
        // and the info log appear either way.
        const std::string linkEnd = built ? "Link successfull\n" : "";
        EXPECT_EQ(program.getLog(), "Error loading vertex shader " + vertex + "\n" +
                                        "Loading fragment shader\nLoading fragment shader.\n" +
                                        shaderInfoLog(program.getShader(GL_FRAGMENT_SHADER)) + "Linking programs\n" +
                                        programInfoLog(program.getProgram()) + linkEnd)
            << name;
        EXPECT_EQ(program.getShader(GL_VERTEX_SHADER), 0u);
    }
}

// Leaving the name out is not the same as naming a missing file: no error is logged and the result
// is true.
TEST_F(TwoFileBuild, WithoutAFragmentNameTheVertexStageIsBuiltAlone)
{
    ShaderProgram program;
    EXPECT_TRUE(program.loadProgram(fixture("triangle.vert").c_str()));
    EXPECT_EQ(program.getShader(GL_FRAGMENT_SHADER), 0u);
    EXPECT_EQ(program.getLog().find("fragment"), std::string::npos);
}

TEST_F(TwoFileBuild, BuffersBuildResetsOkFirst)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    ASSERT_TRUE(program.isOk());
    program.clear();
    // A good build directly before the failing one leaves a success behind, so the false flag at
    // the end has to come from loadProgramFromBuffers itself.
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    DataBuffer broken(kBrokenFragment.data(), static_cast<int32_t>(kBrokenFragment.size()));
    EXPECT_FALSE(program.loadProgramFromBuffers(nullptr, &broken));
    EXPECT_FALSE(program.isOk());
}

using SeparableProgram = GlTest;

// Each of the four refusals, for an empty buffer, a null one, a missing file and an empty file,
// adds the same single line to the log.
TEST_F(SeparableProgram, EmptyOrMissingSourceMakesNoGlCall)
{
    ShaderProgram program;
    DataBuffer empty("", 0);
    EXPECT_FALSE(program.loadSeparate(GL_FRAGMENT_SHADER, &empty));
    EXPECT_FALSE(program.loadSeparate(GL_FRAGMENT_SHADER, nullptr));
    EXPECT_FALSE(program.loadSeparateFromFile(GL_FRAGMENT_SHADER, fixture("missing.frag")));
    EXPECT_FALSE(program.loadSeparateFromFile(GL_FRAGMENT_SHADER, fixture("empty.glsl")));
    EXPECT_EQ(program.getLog(), "Error loading separate shader\n"
                                "Error loading separate shader\n"
                                "Error loading separate shader\n"
                                "Error loading separate shader\n");
    EXPECT_EQ(program.getProgram(), 0u);
    EXPECT_FALSE(program.isSeparate());
}

TEST_F(SeparableProgram, GoodSourceGivesALinkedSeparableProgram)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadSeparateFromFile(GL_FRAGMENT_SHADER, fixture("triangle.frag")));
    EXPECT_TRUE(program.isSeparate());
    EXPECT_TRUE(program.isOk());
    EXPECT_FALSE(program.needsRelink());
    EXPECT_TRUE(program.getLinkStatus());
    GLint separable = 0;
    // Asks the GL as well, since isSeparate() gives only the wrapper's own answer.
    glGetProgramiv(program.getProgram(), GL_PROGRAM_SEPARABLE, &separable);
    EXPECT_EQ(separable, GL_TRUE);
    // Unlike a staged build, a separable one logs no "Loading" or "Linking" lines, only the
    // program's info log.
    EXPECT_EQ(program.getLog(), programInfoLog(program.getProgram()));
}

// A true result says that a program object was made, not that it can be used. Callers have to ask
// getLinkStatus() to learn whether the source compiled and linked.
TEST_F(SeparableProgram, FailingSourceStillGivesAProgramAndLogsTheErrors)
{
    ShaderProgram program;
    DataBuffer broken(kBrokenFragment.data(), static_cast<int32_t>(kBrokenFragment.size()));
    EXPECT_TRUE(program.loadSeparate(GL_FRAGMENT_SHADER, &broken));
    EXPECT_TRUE(program.isOk()) << "set whatever the GL reported";
    EXPECT_TRUE(program.isSeparate());
    EXPECT_FALSE(program.getLinkStatus());
    EXPECT_NE(program.getLog().find("undeclaredThing"), std::string::npos) << program.getLog();
    // The whole log equals the program's info log, so that is where the compile error arrives.
    EXPECT_EQ(program.getLog(), programInfoLog(program.getProgram()));
}

TEST_F(SeparableProgram, SourceWithoutTerminatorIsCopiedWithOne)
{
    // A view that stops in the middle of a longer text: only the view's bytes
    // may reach the GL.
    const std::string text = kFragment + "this trailing text would not compile";
    // No zero stands between the view and the trailing words. Handing the bare pointer to the GL
    // as a C string would take those words in and fail the link.
    DataBuffer view(text.data(), static_cast<int32_t>(kFragment.size()));
    ShaderProgram program;
    ASSERT_TRUE(program.loadSeparate(GL_FRAGMENT_SHADER, &view));
    EXPECT_TRUE(program.getLinkStatus()) << program.getLog();
}

TEST_F(SeparableProgram, ReplacesTheProgramIdWithoutDeletingTheOlderOne)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    // Kept because the next load overwrites the id in the object. The older program stays alive in
    // the GL, so whoever still holds its id has to delete it, as the last line does.
    const GLuint older = program.getProgram();
    const GLuint vertex = program.getShader(GL_VERTEX_SHADER);
    ASSERT_TRUE(program.loadSeparateFromFile(GL_FRAGMENT_SHADER, fixture("triangle.frag")));
    EXPECT_NE(program.getProgram(), older);
    EXPECT_EQ(glIsProgram(older), GL_TRUE);
    EXPECT_EQ(program.getShader(GL_VERTEX_SHADER), vertex) << "the stage fields stay";
    glDeleteProgram(older);
}

// --- Program binaries --------------------------------------------------------

class ProgramBinary : public GlTest {
protected:
    // Builds the triangle program into `program` and saves its binary to
    // `file`, its format to `format`.
    void buildAndSave(ShaderProgram& program)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
        ASSERT_TRUE(program.saveBinary(file.c_str(), &format));
    }

    // Must stay declared before `file`, whose initializer uses it; members are initialized in the
    // order of declaration.
    ScratchDir dir;
    const std::string file = dir.file("triangle.bin");
    // The saved file holds the bare binary without its format, so this value has to be carried
    // alongside it for any later load.
    GLenum format = 0;
};

TEST_F(ProgramBinary, SavedBinaryLoadsIntoAnotherObjectAndDraws)
{
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    ASSERT_GE(formats, 1) << "the driver offers binaries only while its shader cache is on";

    ShaderProgram source;
    ASSERT_NO_FATAL_FAILURE(buildAndSave(source));
    EXPECT_NE(format, 0u);

    GLint length = 0;
    glGetProgramiv(source.getProgram(), GL_PROGRAM_BINARY_LENGTH, &length);
    const std::string saved = readFile(file);
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(length)) << "no header, nothing but the binary";
    GLenum againFormat = 0;
    const std::unique_ptr<DataBuffer> binary = source.getBinary(&againFormat);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(againFormat, format);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(binary->getPtr()), static_cast<std::size_t>(binary->getLength())),
        saved);
    EXPECT_TRUE(binary->ownsData()) << "the caller's buffer owns the retrieved block";

    // Another object, built as a solid-blue program, takes the binary over.
    ShaderProgram target;
    // The target needs a program object before it can load a binary. Blue differs from the magenta
    // drawn below, so the pixel shows which of the two programs ran.
    ASSERT_TRUE(target.loadCompositeFromString(composite(kVertex, kSolidBlueFragment)));
    const std::string logBefore = target.getLog();
    ASSERT_TRUE(target.loadBinaryFromFile(file.c_str(), format));
    EXPECT_EQ(target.getLog(), logBefore) << "binaries log nothing";

    const float magenta[3] = {1, 0, 1};
    OffscreenTriangle triangle(magenta);
    target.bind();
    triangle.bindForAttributes();
    // Each vertex is six floats, 6 * 4 = 24 bytes: position in bytes 0 to 11, colour from byte 12.
    ASSERT_TRUE(target.setAttrPtr("position", 3, 24, 0, GL_FLOAT, false));
    ASSERT_TRUE(target.setAttrPtr("color", 3, 24, 12, GL_FLOAT, false));
    triangle.unbindAttributes();
    // Set after the load, because glProgramBinary puts uniforms back to their initial values.
    ASSERT_TRUE(target.setUniformMatrix("proj", Mat4::identity()));
    EXPECT_EQ(triangle.drawAndReadCentre(), (std::vector<unsigned char>{255, 0, 255, 255}))
        << "the vertex colours of the loaded binary, not solid blue";
    target.unbind();
}

TEST_F(ProgramBinary, NoLinkedProgramGivesNoBinaryAndNoFile)
{
    ShaderProgram fresh;
    EXPECT_EQ(fresh.getBinary(&format), nullptr);
    EXPECT_FALSE(fresh.saveBinary(file.c_str(), &format));

    // The second case has a compiled stage but was never linked, so there is still nothing to
    // retrieve.
    ShaderProgram unlinked;
    ASSERT_TRUE(unlinked.loadShader(fixture("triangle.vert").c_str(), GL_VERTEX_SHADER));
    EXPECT_EQ(unlinked.getBinary(&format), nullptr);
    EXPECT_FALSE(unlinked.saveBinary(file.c_str(), &format));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProgramBinary, UnwritablePathIsReported)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    // The program is linked and has a binary to give, so the failure comes from the path, whose
    // folder does not exist.
    EXPECT_FALSE(program.saveBinary("/nonexistent-folder/x.bin", &format));
}

// Loading a binary does not create a program object; some earlier build must have done so. The
// bytes and format here are good, so the fresh object is the only reason for the refusal.
TEST_F(ProgramBinary, LoadingNeedsAnEarlierBuildsProgramObject)
{
    ShaderProgram source;
    ASSERT_NO_FATAL_FAILURE(buildAndSave(source));

    ShaderProgram fresh;
    DataBuffer binary(file);
    EXPECT_FALSE(fresh.loadBinary(&binary, format));
    EXPECT_FALSE(fresh.loadBinaryFromFile(file.c_str(), format));
    EXPECT_EQ(fresh.getProgram(), 0u) << "none is made";
    EXPECT_EQ(fresh.getLog(), "");
}

TEST_F(ProgramBinary, MissingOrEmptyInputIsRefusedSilently)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    const std::string log = program.getLog();
    EXPECT_FALSE(program.loadBinaryFromFile(fixture("missing.bin").c_str(), 1));
    EXPECT_FALSE(program.loadBinaryFromFile(fixture("empty.glsl").c_str(), 1));
    EXPECT_FALSE(program.loadBinary(nullptr, 1));
    EXPECT_EQ(program.getLog(), log);
    // A binary that the GL itself rejects clears the link status, so a status that is still true
    // shows these inputs were turned away before reaching it.
    EXPECT_TRUE(program.getLinkStatus()) << "the program is untouched";
}

TEST_F(ProgramBinary, ForeignBytesAreRejectedByTheGl)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    // Fetches a format the driver really offers, so that the rejection is about the bytes and not
    // about an unknown format.
    ASSERT_NE(program.getBinary(&format), nullptr);

    const std::string garbage(256, '\x5A');
    DataBuffer foreign(garbage.data(), static_cast<int32_t>(garbage.size()));
    EXPECT_FALSE(program.loadBinary(&foreign, format));
    // A rejected load costs the program its earlier link; it has to be built again before it can
    // draw.
    EXPECT_FALSE(program.getLinkStatus());
    drainGlErrors(); // whether the GL also raises an error is the driver's business
}

TEST_F(ProgramBinary, AReadBufferIsLoadedFromItsReadPositionOnly)
{
    ShaderProgram source;
    ASSERT_NO_FATAL_FAILURE(buildAndSave(source));

    // A junk byte in front, read past before loading: the GL gets what
    // follows the read position, counted to the end of the buffer (a block
    // of exactly its size).
    const std::string bytes = "J" + readFile(file);
    const std::unique_ptr<char[]> block(new char[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    DataBuffer buffer(block.get(), static_cast<int32_t>(bytes.size()));
    char junk = 0;
    // Moves the read position to 1. For a binary of N bytes the buffer holds N + 1, and the load
    // must pass N bytes from offset 1: starting at 0 would include the junk, and counting N + 1
    // would run past the block.
    ASSERT_EQ(buffer.getBytes(&junk, 1), 1);
    ShaderProgram target;
    ASSERT_TRUE(target.loadComposite(fixture("triangle.glsl")));
    EXPECT_TRUE(target.loadBinary(&buffer, format));
}

TEST_F(ProgramBinary, WithoutTheExtensionNothingIsRetrievedOrLoaded)
{
    ShaderProgram program;
    // Built and saved while the extension flag is still set, so the refusals below can only come
    // from the flag.
    ASSERT_NO_FATAL_FAILURE(buildAndSave(program));

    GlewFlag noBinaries(__GLEW_ARB_get_program_binary, GL_FALSE);
    EXPECT_EQ(program.getBinary(&format), nullptr);
    EXPECT_FALSE(program.saveBinary(dir.file("other.bin").c_str(), &format));
    EXPECT_FALSE(program.loadBinaryFromFile(file.c_str(), format));
    DataBuffer binary(file);
    EXPECT_FALSE(program.loadBinary(&binary, format));

    // Nor is the retrievable hint set at link.
    ShaderProgram unhinted;
    ASSERT_TRUE(unhinted.loadComposite(fixture("triangle.glsl")));
    // Starts at -1, which is neither GL_TRUE nor GL_FALSE, so a query that writes nothing cannot
    // pass.
    GLint hint = -1;
    glGetProgramiv(unhinted.getProgram(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, &hint);
    EXPECT_EQ(hint, GL_FALSE);
}

// The hint only takes effect at a link that follows it, so it has to be set before the program is
// linked.
TEST_F(ProgramBinary, LinkSetsTheRetrievableHint)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    GLint hint = -1;
    glGetProgramiv(program.getProgram(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, &hint);
    EXPECT_EQ(hint, GL_TRUE);
    GLint separable = -1;
    glGetProgramiv(program.getProgram(), GL_PROGRAM_SEPARABLE, &separable);
    EXPECT_EQ(separable, GL_FALSE) << "no other parameter is set";
}

TEST_F(ProgramBinary, FailedAllocationGivesNoBinary)
{
    ShaderProgram program;
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    GLint length = 0;
    glGetProgramiv(program.getProgram(), GL_PROGRAM_BINARY_LENGTH, &length);
    ASSERT_GT(length, 0);
    // The hook matches on size, so this relies on getBinary allocating exactly
    // GL_PROGRAM_BINARY_LENGTH bytes with a nothrow array new. Another size would leave the hook
    // armed, and disarm() below would show it.
    allocationhook::failNextNothrowArrayOf(static_cast<std::size_t>(length));
    EXPECT_EQ(program.getBinary(&format), nullptr);
    EXPECT_FALSE(allocationhook::disarm()) << "the retrieval's own allocation was the one that failed";
}

// --- Info logs -----------------------------------------------------------------

// A fragment shader with many separate errors, so the compiler's log runs
// far beyond the 2048 bytes of the fixed buffer.
std::string manyErrors()
{
    std::string source = "#version 330 core\nout vec4 fragColor;\nvoid main() {\n";
    // Every line uses a different name, so that each gives an error of its own. With 100 of them,
    // about 21 bytes per error already pass 2048.
    for (int k = 0; k < 100; ++k)
        source += "    fragColor += vec4(undeclared_" + std::to_string(k) + ");\n";
    return source + "}\n";
}

class InfoLog : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shader = glCreateShader(GL_FRAGMENT_SHADER);
        const std::string source = manyErrors();
        const GLchar* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // A driver with a terser log would leave the long-log path untested, so the fixture fails
        // here instead.
        ASSERT_GT(length, 2048);
    }

    void TearDown() override
    {
        glDeleteShader(shader);
        GlTest::TearDown();
    }

    GLuint shader = 0;
    // Counts the terminating zero. It is also the allocation size that the failure test waits for.
    GLint length = 0;
};

TEST_F(InfoLog, LongLogIsAppendedWhole)
{
    ShaderProgram program;
    program.checkGlError(); // an empty log to start from
    program.loadShaderLog(shader);
    EXPECT_EQ(program.getLog(), shaderInfoLog(shader));
    EXPECT_EQ(program.getLog().size(), static_cast<std::size_t>(length - 1)) << "up to the terminating zero";
}

TEST_F(InfoLog, FailedAllocationReplacesTheWholeLog)
{
    ShaderProgram program;
    // Fills the log first, so the final comparison shows that the error message replaces earlier
    // text and is not appended to it.
    ASSERT_TRUE(program.loadComposite(fixture("triangle.glsl")));
    allocationhook::failNextNothrowArrayOf(static_cast<std::size_t>(length));
    program.loadShaderLog(shader);
    EXPECT_FALSE(allocationhook::disarm());
    EXPECT_EQ(program.getLog(), "ERROR: Could not allocate log buffer");
}

TEST_F(InfoLog, QueryOnANameThatIsNoObjectLogsTheGlError)
{
    ShaderProgram program;
    program.loadShaderLog(987654);
    program.loadProgramLog(987654);
    // Each of the two queries adds one error name with no separator or line end, so the names run
    // together.
    EXPECT_EQ(program.getLog(), "GL_INVALID_VALUEGL_INVALID_VALUE");
    EXPECT_GL_ERROR_MESSAGES();
}

} // namespace
