// The debug library on the real driver: what the driver generates, what the
// filters let through on both entry points, the reporter's folding, rate
// limit, groups and stacks, labels read back, and the recorder.
#include <verglas/buffers/BufferObject.h>
#include <verglas/buffers/VertexArrayObject.h>
#include <verglas/composite/Diagnostics.h>
#include <verglas/context/HeadlessContext.h>
#include <verglas/debug/DebugGroup.h>
#include <verglas/debug/DebugRecorder.h>
#include <verglas/debug/DebugReporter.h>
#include <verglas/debug/DebugTesting.h>
#include <verglas/shaders/ShaderProgram.h>

#include "CaseName.h"
#include "GlHarness.h"
#include "MemoryStream.h"
#include "ScratchDir.h"

#include <gtest/gtest-spi.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace verglas;

namespace {

// The application messages the filter cases insert, chosen so each filter
// kind has something to take and something to leave: two sources, four
// types, three severities, two ids of one source and type.
struct Inserted {
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    const char* text;
};
const Inserted inserted[] = {
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 10, GL_DEBUG_SEVERITY_LOW, "app other 10 low"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 11, GL_DEBUG_SEVERITY_LOW, "app other 11 low"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 12, GL_DEBUG_SEVERITY_MEDIUM, "app perf 12 medium"},
    {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_ERROR, 13, GL_DEBUG_SEVERITY_HIGH, "third error 13 high"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 14, GL_DEBUG_SEVERITY_NOTIFICATION, "app other 14 note"},
};
// What the rejected call reports, as its text; the driver picks the id.
const char* const apiErrorText = "GL_INVALID_ENUM in glEnable(0xffffffff)";

// One provoked error first, then the inserted messages, in order; returns
// the texts that arrived.
std::vector<std::string> provoke(DebugRecorder& recorder)
{
    recorder.clear();
    glEnable(0xFFFFFFFF);
    for (const Inserted& m : inserted)
        glDebugMessageInsert(m.source, m.type, m.id, m.severity, -1, m.text);
    std::vector<std::string> texts;
    for (const DebugMessage& m : recorder.take())
        texts.push_back(m.text);
    return texts;
}

struct FilterCase {
    const char* name;
    DebugFilter (*filter)();
    std::vector<std::string> expected;
};

const FilterCase filterCases[] = {
    {"Nothing",
     [] { return DebugFilter(); },
     // An empty filter leaves the driver as it was: low severity off.
     {apiErrorText, "app perf 12 medium", "third error 13 high", "app other 14 note"}},
    {"BySource",
     [] { return DebugFilter().disable(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DONT_CARE, GL_DONT_CARE); },
     {apiErrorText, "app other 10 low", "app other 11 low", "app perf 12 medium", "app other 14 note"}},
    {"ByType",
     [] { return DebugFilter().disable(GL_DONT_CARE, GL_DEBUG_TYPE_PERFORMANCE, GL_DONT_CARE); },
     {apiErrorText, "app other 10 low", "app other 11 low", "third error 13 high", "app other 14 note"}},
    {"BySeverity",
     [] { return DebugFilter().disable(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW); },
     {apiErrorText, "app perf 12 medium", "third error 13 high", "app other 14 note"}},
    {"ById",
     [] { return DebugFilter().disableIds(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, {10}); },
     {apiErrorText, "app other 11 low", "app perf 12 medium", "third error 13 high", "app other 14 note"}},
    {"SourceOffButOneIdOn",
     [] {
         return DebugFilter()
             .disable(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DONT_CARE)
             .enableIds(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, {11});
     },
     {apiErrorText, "app other 11 low", "third error 13 high"}},
    {"ErrorsOnly", &DebugFilter::errorsOnly, {apiErrorText, "third error 13 high"}},
    {"ErrorsAndWarnings",
     &DebugFilter::errorsAndWarnings,
     {apiErrorText, "app perf 12 medium", "third error 13 high"}},
    {"WithoutNotifications",
     &DebugFilter::withoutNotifications,
     {apiErrorText, "app other 10 low", "app other 11 low", "app perf 12 medium", "third error 13 high"}},
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class DebugFilterOnDriver : public GlTest, public ::testing::WithParamInterface<FilterCase> {};

// On the core entry point the driver alone filters: the recorder's own copy
// of the rules is emptied after they were applied, so whatever is off and
// still arrives would show.
TEST_P(DebugFilterOnDriver, CoreDriverGeneratesOnlyWhatTheFilterLets)
{
    DebugRecorder recorder(GetParam().filter());
    DebugOutput output(recorder, DebugApi::core);
    recorder.filter = DebugFilter();
    EXPECT_EQ(provoke(recorder), GetParam().expected);
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

// On the ARB entry point the rules the extension can name go to the driver
// and the rest are applied on arrival; the result is the same.
TEST_P(DebugFilterOnDriver, ArbPathDeliversOnlyWhatTheFilterLets)
{
    DebugRecorder recorder(GetParam().filter());
    DebugOutput output(recorder, DebugApi::arb);
    EXPECT_EQ(provoke(recorder), GetParam().expected);
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DebugFilterOnDriver, ::testing::ValuesIn(filterCases), caseName<FilterCase>);

class DebugOutputOnDriver : public GlTest {
protected:
    static void insert(GLuint id, const char* text, GLenum type = GL_DEBUG_TYPE_OTHER)
    {
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, type, id, GL_DEBUG_SEVERITY_HIGH, -1, text);
    }
    static std::string block(GLuint id, const char* text, GLenum type = GL_DEBUG_TYPE_OTHER)
    {
        return formatDebugMessage({GL_DEBUG_SOURCE_APPLICATION, type, id, GL_DEBUG_SEVERITY_HIGH, text});
    }
    MemoryStream stream;
};

TEST_F(DebugOutputOnDriver, LlvmpipeOffersTheCoreEntryPoint)
{
    EXPECT_EQ(availableDebugApi(), DebugApi::core);
}

TEST_F(DebugOutputOnDriver, ABurstOfOneMessageIsPrintedOnceWithItsCount)
{
    DebugReporter::Options o;
    o.foldRepeats = true;
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        for (int i = 0; i < 1000; ++i)
            insert(5, "every frame");
        insert(6, "something else");
    }
    reporter.flush();
    EXPECT_EQ(stream.text(), block(5, "every frame") + "(the previous message repeated 999 more times)\n" +
                                 block(6, "something else"));
}

TEST_F(DebugOutputOnDriver, RateLimitCountsEveryDroppedMessage)
{
    DebugReporter::Options o;
    o.maxPerSecond = 3;
    const auto start = std::chrono::steady_clock::now();
    o.clock = [start] { return start; };
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        for (int i = 0; i < 250; ++i)
            insert(9, ("message " + std::to_string(i)).c_str());
    }
    reporter.flush();
    EXPECT_EQ(stream.text(), block(9, "message 0") + block(9, "message 1") + block(9, "message 2") +
                                 "(247 messages of id 9 dropped by the rate limit of 3 per second)\n");
}

TEST_F(DebugOutputOnDriver, NestedGroupsShowInOrderWithEachMessage)
{
    DebugReporter::Options o;
    o.showGroups = true;
    o.filter = DebugFilter::errorsOnly(); // the groups still arrive
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        ScopedDebugGroup frame("frame");
        insert(1, "in frame", GL_DEBUG_TYPE_ERROR);
        {
            ScopedDebugGroup pass("shadow pass");
            {
                ScopedDebugGroup draw("draw 3");
                insert(2, "in draw", GL_DEBUG_TYPE_ERROR);
                EXPECT_EQ(reporter.groups(), (std::vector<std::string>{"frame", "shadow pass", "draw 3"}));
            }
            insert(3, "in pass", GL_DEBUG_TYPE_ERROR);
        }
        insert(4, "filtered out");
    }
    EXPECT_TRUE(reporter.groups().empty());
    reporter.flush();
    EXPECT_EQ(stream.text(), block(1, "in frame", GL_DEBUG_TYPE_ERROR) + "\tGroups: frame\n" +
                                 block(2, "in draw", GL_DEBUG_TYPE_ERROR) +
                                 "\tGroups: frame > shadow pass > draw 3\n" +
                                 block(3, "in pass", GL_DEBUG_TYPE_ERROR) + "\tGroups: frame > shadow pass\n");
}

GLint groupDepth()
{
    GLint depth = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    return depth;
}

// A group whose push cannot be made as asked neither pops the caller's group
// nor crashes: a name too long for the GL is cut to fit, a null name is
// empty, and a push onto a full stack (which the GL reports) is not popped.
TEST_F(DebugOutputOnDriver, AGroupPopsOnlyWhatItPushed)
{
    DebugReporter::Options o;
    o.showGroups = true;
    DebugReporter reporter(o, stream.file);
    DebugOutput output(reporter);
    GLint maxLength = 0;
    glGetIntegerv(GL_MAX_DEBUG_MESSAGE_LENGTH, &maxLength);
    const std::string longName(static_cast<std::size_t>(maxLength) + 10, 'g');
    const GLint base = groupDepth();
    {
        ScopedDebugGroup caller("caller");
        {
            ScopedDebugGroup tooLong(longName.c_str());
            EXPECT_EQ(groupDepth(), base + 2);
            const std::vector<std::string> open = reporter.groups();
            ASSERT_EQ(open.size(), 2u);
            EXPECT_EQ(open[1].size(), static_cast<std::size_t>(maxLength) - 1);
        }
        {
            ScopedDebugGroup unnamed(nullptr);
            EXPECT_EQ(reporter.groups(), (std::vector<std::string>{"caller", ""}));
        }
        EXPECT_EQ(groupDepth(), base + 1);
        EXPECT_EQ(reporter.groups(), std::vector<std::string>{"caller"});
    }
    EXPECT_EQ(groupDepth(), base);

    GLint maxDepth = 0;
    glGetIntegerv(GL_MAX_DEBUG_GROUP_STACK_DEPTH, &maxDepth);
    for (GLint d = base; d < maxDepth; ++d)
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, "filler");
    ASSERT_EQ(groupDepth(), maxDepth);
    {
        ScopedDebugGroup overflow("one too many");
    }
    EXPECT_GL_ERROR(GL_STACK_OVERFLOW);
    EXPECT_EQ(groupDepth(), maxDepth);
    for (GLint d = base; d < maxDepth; ++d)
        glPopDebugGroup();
    EXPECT_EQ(groupDepth(), base);
}

// What a library user reads in the line format on the driver: errors and
// warnings only, no line for the groups around them, which end the line.
TEST_F(DebugOutputOnDriver, TheLineFormatPrintsOneLineAMessageWithTheGlNames)
{
    DebugReporter::Options o;
    o.format = DebugReporter::Format::line;
    o.filter = DebugFilter::errorsAndWarnings();
    o.showGroups = true;
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        ScopedDebugGroup frame("frame");
        glEnable(0xFFFFFFFF);
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 3, GL_DEBUG_SEVERITY_MEDIUM, -1,
                             "slow path");
    }
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
    reporter.flush();
    const std::string text = stream.text();
    const std::string error = " high: GL_INVALID_ENUM in glEnable(0xffffffff) (groups: frame)\n";
    ASSERT_EQ(text.rfind("GL error [API] #", 0), 0u) << text;
    const auto end = text.find(error);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.substr(end + error.size()), "GL performance [application] #3 medium: slow path (groups: frame)\n");
}

// Kept out of line so the frame it makes is this function's own, and the
// call is not its last act so that it stays a call (not a jump) at -O2.
__attribute__((noinline)) void rejectAnEnable()
{
    glEnable(0xFFFFFFFF);
    asm volatile("");
}

TEST_F(DebugOutputOnDriver, SynchronousErrorShowsTheStackOfTheCall)
{
    DebugReporter::Options o;
    o.synchronous = true;
    o.stackOnError = true;
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        rejectAnEnable();
        insert(1, "not an error, no stack");
    }
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
    reporter.flush();
    const std::string text = stream.text();
    const auto stack = text.find("\tStack:\n");
    ASSERT_NE(stack, std::string::npos) << text;
    const auto caller = text.find("rejectAnEnable() at ", stack);
    EXPECT_NE(caller, std::string::npos) << text;
    EXPECT_NE(text.find("DebugOutputTest.cpp:", caller), std::string::npos) << text;
    EXPECT_NE(text.find("SynchronousErrorShowsTheStackOfTheCall_Test::TestBody()", caller), std::string::npos) << text;
    // The reporter's own frames are not shown; one stack, for the error only.
    EXPECT_EQ(text.find("DebugReporter"), std::string::npos) << text;
    EXPECT_EQ(text.find("\tStack:\n", stack + 1), std::string::npos) << text;
}

TEST_F(DebugOutputOnDriver, BreakOnErrorWithoutADebuggerGoesOn)
{
    if (debuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    DebugReporter::Options o;
    o.breakOnError = true;
    DebugReporter reporter(o, stream.file);
    {
        DebugOutput output(reporter);
        glEnable(0xFFFFFFFF);
    }
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
    EXPECT_NE(stream.text().find(apiErrorText), std::string::npos);
}

TEST_F(DebugOutputOnDriver, RecorderGetsEveryMessageOfTheScopeInOrder)
{
    DebugRecorder recorder;
    std::vector<DebugMessage> expected;
    {
        DebugOutput output(recorder);
        for (GLuint i = 0; i < 40; ++i) {
            const std::string text = "message " + std::to_string(i);
            glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, i, GL_DEBUG_SEVERITY_HIGH, -1,
                                 text.c_str());
            expected.push_back({GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, i, GL_DEBUG_SEVERITY_HIGH, text});
        }
    }
    insert(99, "after the scope");
    EXPECT_EQ(recorder.messages(), expected);
}

TEST_F(DebugOutputOnDriver, ScopesRestoreTheCallbackBeforeThem)
{
    DebugRecorder outer;
    DebugOutput outerOutput(outer);
    {
        DebugRecorder inner;
        DebugOutput innerOutput(inner);
        insert(1, "inner");
        EXPECT_EQ(inner.size(), 1u);
    }
    insert(2, "outer");
    const std::vector<DebugMessage> got = outer.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "outer");
}

std::vector<std::string> textsOf(DebugRecorder& recorder)
{
    std::vector<std::string> texts;
    for (const DebugMessage& m : recorder.take())
        texts.push_back(m.text);
    return texts;
}

// A made first, B second; A goes first, then B, then A's sink: B receives
// while it lives, and no message reaches a sink whose output is gone (under
// ASan a late delivery to A's recorder is a use after free).
TEST_F(DebugOutputOnDriver, OutputsGoneInAnyOrderLeaveTheNewestOneReceiving)
{
    DebugRecorder below;
    DebugOutput belowOutput(below);
    auto a = std::make_unique<DebugRecorder>();
    auto aOutput = std::make_unique<DebugOutput>(*a);
    DebugRecorder b;
    auto bOutput = std::make_unique<DebugOutput>(b);
    aOutput.reset();
    insert(1, "while B lives");
    bOutput.reset();
    a.reset();
    insert(2, "after both");
    EXPECT_EQ(textsOf(b), std::vector<std::string>{"while B lives"});
    EXPECT_EQ(textsOf(below), std::vector<std::string>{"after both"});
}

// The outer filter turned low severity on in the driver; a filtered output
// nested in it puts that back when it goes, instead of the GL's initial
// rules (which leave low severity off).
TEST_F(DebugOutputOnDriver, ANestedFilterPutsTheOuterRulesBackWhenItGoes)
{
    DebugRecorder outer(DebugFilter::withoutNotifications());
    DebugOutput outerOutput(outer);
    // From here on only the driver filters for it.
    outer.filter = DebugFilter();
    {
        DebugRecorder inner(DebugFilter::errorsOnly());
        DebugOutput innerOutput(inner);
        insert(1, "not an error: the inner filter drops it");
        EXPECT_EQ(inner.size(), 0u);
    }
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 2, GL_DEBUG_SEVERITY_LOW, -1, "low");
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 3, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "notification");
    EXPECT_EQ(textsOf(outer), std::vector<std::string>{"low"});
}

// An output destroyed while another context is current, or after its own
// context is gone, leaves the current context's receiver alone.
TEST_F(DebugOutputOnDriver, AnOutputDestroyedOffItsContextChangesNothingOnTheCurrentOne)
{
    DebugRecorder mine;
    DebugOutput mineOutput(mine);
    DebugRecorder theirs;
    std::optional<DebugOutput> theirOutput;
    {
        HeadlessContext other{HeadlessContextOptions{}};
        ASSERT_TRUE(other) << other.failure();
        theirOutput.emplace(theirs);
        ASSERT_EQ(theirOutput->api(), DebugApi::core);
        ASSERT_TRUE(makeHarnessContextCurrent());
        theirOutput.reset(); // another context is current
        insert(1, "after one went elsewhere");

        ASSERT_TRUE(other.makeCurrent());
        theirOutput.emplace(theirs);
    }
    // Its context is gone now, and none is current.
    theirOutput.reset();
    ASSERT_TRUE(makeHarnessContextCurrent());
    insert(2, "after one went with its context");
    EXPECT_EQ(textsOf(mine),
              (std::vector<std::string>{"after one went elsewhere", "after one went with its context"}));
    EXPECT_EQ(theirs.size(), 0u);
}

TEST_F(DebugOutputOnDriver, ErrorGuardFailsOnlyForGlErrorsOfItsScope)
{
    DebugRecorder recorder;
    DebugOutput output(recorder);
    glEnable(0xFFFFFFFF); // before the guard: not its business
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
    {
        ExpectNoGlErrorMessages guard(recorder);
        insert(1, "an application error is not a GL error", GL_DEBUG_TYPE_ERROR);
    }
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectNoGlErrorMessages guard(recorder);
            glBindTexture(0, 0);
        },
        "GL_INVALID_ENUM in glBindTexture");
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
    // The guard took only its own error; the first one is still there.
    const std::vector<DebugMessage> left = recorder.takeGlErrors();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, apiErrorText);

    // Taken from the recorder inside the scope, an error still fails it.
    EXPECT_NONFATAL_FAILURE(
        {
            ExpectNoGlErrorMessages guard(recorder);
            glBindTexture(0, 0);
            recorder.take();
        },
        "taken from the recorder");
    EXPECT_GL_ERROR(GL_INVALID_ENUM);
}

// While a program builds, the shader compiler's messages that reach a sink
// name the file's own lines, as the program's diagnostics do (the driver
// counts from the section's first line).
TEST_F(DebugOutputOnDriver, CompilerMessagesOfABuildNameTheFilesLines)
{
    const std::string text = "--vertex\n#version 330 core\nvoid main()\n{\n    gl_Position = vec4(0.0);\n}\n"
                             "--fragment\n#version 330 core\nout vec4 colour;\nvoid main()\n{\n"
                             "    colour = vec4(hh);\n}\n";
    DebugRecorder recorder(DebugFilter()
                               .disable(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE)
                               .enable(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE));
    std::vector<Diagnostic> diagnostics;
    {
        DebugOutput output(recorder);
        ShaderProgram program;
        EXPECT_FALSE(program.loadCompositeFromString(text, "scene.glsl"));
        diagnostics = program.getDiagnostics();
    }
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics[0].line, 12);
    const std::vector<DebugMessage> messages = recorder.take();
    ASSERT_FALSE(messages.empty()) << "the driver reported nothing through the debug output";
    EXPECT_EQ(messages[0].text.rfind(formatDiagnostic(diagnostics[0]), 0), 0u) << messages[0].text;
    EXPECT_EQ(messages[0].text.rfind("scene.glsl:12:", 0), 0u) << messages[0].text;
}

TEST_F(DebugOutputOnDriver, LabelsReadBack)
{
    ShaderProgram program;
    const std::string file = VERGLAS_TEST_DATA_DIR "/shaders/triangle.glsl";
    ASSERT_TRUE(program.loadComposite(file)) << program.getLog();
    EXPECT_EQ(objectLabel(GL_PROGRAM, program.getProgram()), file);
    const std::string vertex = VERGLAS_TEST_DATA_DIR "/shaders/triangle.vert";
    const std::string fragment = VERGLAS_TEST_DATA_DIR "/shaders/triangle.frag";
    ShaderProgram pair;
    ASSERT_TRUE(pair.loadProgram(vertex.c_str(), fragment.c_str())) << pair.getLog();
    EXPECT_EQ(objectLabel(GL_PROGRAM, pair.getProgram()), vertex + " + " + fragment);
    // Built from text in memory, a program has no file to be named after.
    ShaderProgram fromText;
    ASSERT_TRUE(fromText.loadCompositeFromString(readFile(file))) << fromText.getLog();
    EXPECT_EQ(objectLabel(GL_PROGRAM, fromText.getProgram()), "");

    BufferObject buffer;
    ASSERT_TRUE(buffer.create());
    buffer.bind(GL_ARRAY_BUFFER);
    EXPECT_TRUE(buffer.setLabel("vertices"));
    EXPECT_EQ(objectLabel(GL_BUFFER, buffer.getId()), "vertices");
    buffer.unbind();

    VertexArrayObject vao;
    vao.create();
    vao.bind();
    EXPECT_TRUE(vao.setLabel("triangle"));
    EXPECT_EQ(objectLabel(GL_VERTEX_ARRAY, vao.getId()), "triangle");
    vao.unbind();

    // Too long a label is cut to what the GL takes, not refused.
    GLint maxLength = 0;
    glGetIntegerv(GL_MAX_LABEL_LENGTH, &maxLength);
    const std::string longLabel(static_cast<std::size_t>(maxLength) + 10, 'l');
    EXPECT_TRUE(buffer.setLabel(longLabel));
    EXPECT_EQ(objectLabel(GL_BUFFER, buffer.getId()), longLabel.substr(0, static_cast<std::size_t>(maxLength) - 1));

    BufferObject none;
    EXPECT_FALSE(none.setLabel("no name yet"));
}

} // namespace
