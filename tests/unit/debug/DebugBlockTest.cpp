/*
 * Checks the two text forms of a GL debug message, the seven-line block and the single line, and
 * the scoped rewriting of message texts. Table rows go through debugOutputCallback, whose user
 * parameter selects the destination: null prints to standard output, while the address of a
 * reporter or recorder sends the message there. The same row goes through the plain formatting
 * function as well, and all results must agree byte for byte. Reporters write to a memory stream,
 * which is read after the reporter's scope has ended.
 */
#include <verglas/debug/DebugMessage.h>
#include <verglas/debug/DebugMessageRewrite.h>
#include <verglas/debug/DebugOutput.h>
#include <verglas/debug/DebugRecorder.h>
#include <verglas/debug/DebugReporter.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "MemoryStream.h"

#include <string>

using namespace verglas;

namespace {

// The first line of every block, 83 dashes without a line feed; the tests add that themselves.
const std::string separator(83, '-');

// The first six fields are what the callback gets, the last four the words expected in the block.
// The id is expected as text because the block prints it as a signed number: 4294967295 comes out
// as "-1".
struct ReportCase {
    const char* name;
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    const char* message;
    const char* sourceText;
    const char* typeText;
    const char* idText;
    const char* severityText;
};

// Each row is one message and the names it must print; the rows cover every
// table entry, the fallbacks on both sides of each table and the edges of
// the id and message fields.
const ReportCase reportCases[] = {
    {"ApiError", GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, 1, GL_DEBUG_SEVERITY_HIGH_ARB,
     "GL_INVALID_ENUM in glEnable", "API", "Error", "1", "High"},
    {"WindowSystemDeprecated", GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB, 2,
     GL_DEBUG_SEVERITY_MEDIUM_ARB, "m", "Window system", "Deprecated behaviour", "2", "Medium"},
    {"ShaderCompilerUndefined", GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB, 3,
     GL_DEBUG_SEVERITY_LOW_ARB, "m", "Shader compiler", "Undefined behaviour", "3", "Low"},
    {"ThirdPartyPortability", GL_DEBUG_SOURCE_THIRD_PARTY_ARB, GL_DEBUG_TYPE_PORTABILITY_ARB, 4,
     GL_DEBUG_SEVERITY_LOW_ARB, "m", "Third party", "Portability", "4", "Low"},
    {"ApplicationPerformance", GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_PERFORMANCE_ARB, 5,
     GL_DEBUG_SEVERITY_HIGH_ARB, "m", "Application", "Performance", "5", "High"},
    {"OtherOther", GL_DEBUG_SOURCE_OTHER_ARB, GL_DEBUG_TYPE_OTHER_ARB, 6, GL_DEBUG_SEVERITY_MEDIUM_ARB, "m", "Other",
     "Type other", "6", "Medium"},
    {"ValuesJustAboveTheTables", GL_DEBUG_SOURCE_OTHER_ARB + 1, GL_DEBUG_TYPE_OTHER_ARB + 1, 7,
     GL_DEBUG_SEVERITY_LOW_ARB + 1, "m", "Source unknown", "Type unknown", "7", "Severity unknown"},
    {"ValuesJustBelowTheTables", GL_DEBUG_SOURCE_API_ARB - 1, GL_DEBUG_TYPE_ERROR_ARB - 1, 8,
     GL_DEBUG_SEVERITY_HIGH_ARB - 1, "m", "Source unknown", "Type unknown", "8", "Severity unknown"},
    {"ZeroEnums", 0, 0, 0, 0, "m", "Source unknown", "Type unknown", "0", "Severity unknown"},
    // The notification severity of later GL versions is not in the table.
    {"NotificationSeverity", GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_OTHER_ARB, 131185, 0x826B, "Buffer detailed info",
     "API", "Type other", "131185", "Severity unknown"},
    {"IdAboveIntMaxPrintsNegative", GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, 2147483648u,
     GL_DEBUG_SEVERITY_HIGH_ARB, "m", "API", "Error", "-2147483648", "High"},
    {"LargestIdPrintsMinusOne", GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, 4294967295u,
     GL_DEBUG_SEVERITY_HIGH_ARB, "m", "API", "Error", "-1", "High"},
    {"EmptyMessage", GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_ERROR_ARB, 1, GL_DEBUG_SEVERITY_HIGH_ARB, "",
     "Application", "Error", "1", "High"},
    {"MessageWithPercentSigns", GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_ERROR_ARB, 1,
     GL_DEBUG_SEVERITY_HIGH_ARB, "%s %d %n", "Application", "Error", "1", "High"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs once per row of reportCases and needs no shared setup.
class DebugReport : public ::testing::TestWithParam<ReportCase> {};

// The stateless callback (a null user parameter, as the demo installs it), a
// reporter with every option off, and the text form all give the same bytes.
TEST_P(DebugReport, PrintsTheSevenLineBlock)
{
    const ReportCase& c = GetParam();
    // The name functions are checked on their own first, so a wrong table entry shows up as such
    // and not only as a difference somewhere in the block. The enum ranges touch: one above the
    // last source is 0x824C, which is the first type, and as a source it must still give "Source
    // unknown".
    EXPECT_STREQ(debugSourceName(c.source), c.sourceText);
    EXPECT_STREQ(debugTypeName(c.type), c.typeText);
    EXPECT_STREQ(debugSeverityName(c.severity), c.severityText);

    // Built by joining strings, so a message such as "%s %d %n" is expected back unchanged. Were
    // it ever used as a format string, that row would fail. An empty message still leaves
    // "\tMessage: " and the line feed.
    const std::string expected = separator + "\nError:\n\tSource: " + c.sourceText + "\n\tType: " + c.typeText +
                                 "\n\tId: " + c.idText + "\n\tSeverity: " + c.severityText +
                                 "\n\tMessage: " + c.message + "\n";

    ::testing::internal::CaptureStdout();
    // The length (here a wrong one) is not used.
    debugOutputCallback(c.source, c.type, c.id, c.severity, 12345, c.message, nullptr);
    // Capturing ends here, before the reporter part, so only what the call with the null user
    // parameter printed is compared.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);

    MemoryStream stream;
    ASSERT_NE(stream.file, nullptr);
    {
        // The inner scope destroys the reporter before the stream is read, so nothing it might
        // still hold back is missed. The stream outlives it.
        DebugReporter reporter(stream.file);
        debugOutputCallback(c.source, c.type, c.id, c.severity, 12345, c.message, &reporter);
    }
    EXPECT_EQ(stream.text(), expected);

    // Here the message is passed as a value, without a callback or a stream, and must give the
    // same bytes.
    EXPECT_EQ(formatDebugMessage({c.source, c.type, c.id, c.severity, c.message}), expected);
}

// A text longer than the stack buffer of one write still comes out whole.
TEST(DebugBlock, LongMessageIsPrintedWhole)
{
    // 5000 characters, all alike, so a cut or a lost piece shows as a shorter text.
    // writeDebugBlock is called directly here, with no reporter between.
    const std::string text(5000, 'x');
    MemoryStream stream;
    ASSERT_NE(stream.file, nullptr);
    writeDebugBlock(stream.file, GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_ERROR_ARB, 7,
                    GL_DEBUG_SEVERITY_HIGH_ARB, text.c_str());
    EXPECT_EQ(stream.text(), separator +
                                 "\nError:\n\tSource: Shader compiler\n\tType: Error\n\tId: 7\n\tSeverity: "
                                 "High\n\tMessage: " +
                                 text + "\n");
}

// Each row becomes a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Messages, DebugReport, ::testing::ValuesIn(reportCases), caseName<ReportCase>);

// The printed order differs from the field order: type, source in brackets, id, severity, then the
// text. A source of 0x824C and a type of 0x826B, both without a name, thus give "GL 0x826b
// [0x824c] #7 0x0000: m". Unlike in the block, the id is unsigned, so 4294967295 stays as it is.
struct LineCase {
    const char* name;
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    const char* message;
    const char* line; // without its line end
};

// Every source, type and severity of GL 4.3 and KHR_debug by its own name,
// values outside them in hex, the id unsigned, and the text's line ends.
const LineCase lineCases[] = {
    {"ApiErrorHigh", GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1280, GL_DEBUG_SEVERITY_HIGH,
     "GL_INVALID_ENUM in glEnable(0xffffffff)", "GL error [API] #1280 high: GL_INVALID_ENUM in glEnable(0xffffffff)"},
    {"WindowSystemDeprecatedMedium", GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, 2,
     GL_DEBUG_SEVERITY_MEDIUM, "m", "GL deprecated behavior [window system] #2 medium: m"},
    {"ShaderCompilerUndefinedLow", GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, 3,
     GL_DEBUG_SEVERITY_LOW, "m", "GL undefined behavior [shader compiler] #3 low: m"},
    {"ThirdPartyPortability", GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PORTABILITY, 4, GL_DEBUG_SEVERITY_LOW, "m",
     "GL portability [third party] #4 low: m"},
    {"ApplicationPerformanceNotification", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 5,
     GL_DEBUG_SEVERITY_NOTIFICATION, "m", "GL performance [application] #5 notification: m"},
    {"OtherOther", GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_OTHER, 6, GL_DEBUG_SEVERITY_NOTIFICATION,
     "Buffer detailed info", "GL other [other] #6 notification: Buffer detailed info"},
    {"Marker", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, "frame 3",
     "GL marker [application] #0 notification: frame 3"},
    {"PushGroup", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
     "shadow pass", "GL push group [application] #0 notification: shadow pass"},
    {"PopGroup", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_POP_GROUP, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
     "shadow pass", "GL pop group [application] #0 notification: shadow pass"},
    {"ValuesOutsideTheNamesInHex", GL_DEBUG_SOURCE_OTHER + 1, GL_DEBUG_TYPE_POP_GROUP + 1, 7, 0, "m",
     "GL 0x826b [0x824c] #7 0x0000: m"},
    {"IdAboveIntMaxUnsigned", GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 4294967295u, GL_DEBUG_SEVERITY_HIGH, "m",
     "GL error [API] #4294967295 high: m"},
    {"TrailingLineEndLeftOutInnerOneIndented", GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_ERROR, 8,
     GL_DEBUG_SEVERITY_HIGH, "first\nsecond\n", "GL error [shader compiler] #8 high: first\n\tsecond"},
    {"EmptyText", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 9, GL_DEBUG_SEVERITY_LOW, "",
     "GL other [application] #9 low: "},
};

// GoogleTest finds this overload through the namespace of LineCase, so the two must stay in the
// same one.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Kept apart from DebugReport because its rows are of another type and hold one whole expected
// line.
class DebugLine : public ::testing::TestWithParam<LineCase> {};

// The text form and a reporter in the line format give the same line; the
// block of the same message is unchanged.
TEST_P(DebugLine, PrintsOneLineWithTheGlNames)
{
    const LineCase& c = GetParam();
    // The formatter ends the line itself. For the message "first\nsecond\n" the trailing line feed
    // is dropped, the inner one is followed by a tab, and exactly one line feed closes the result.
    const std::string expected = std::string(c.line) + "\n";
    EXPECT_EQ(formatDebugLine({c.source, c.type, c.id, c.severity, c.message}), expected);

    MemoryStream stream;
    ASSERT_NE(stream.file, nullptr);
    {
        DebugReporter::Options o;
        o.format = DebugReporter::Format::line;
        // Without this option the reporter leaves out group pushes and pops in the line format,
        // and the rows PushGroup and PopGroup would get an empty stream.
        o.printGroupMessages = true;
        DebugReporter reporter(o, stream.file);
        // The length is -1, which in GL stands for a text that ends at its terminating zero.
        debugOutputCallback(c.source, c.type, c.id, c.severity, -1, c.message, &reporter);
    }
    EXPECT_EQ(stream.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, DebugLine, ::testing::ValuesIn(lineCases), caseName<LineCase>);

// A rewrite changes what the sinks get while it lives, the innermost one
// alone; the stateless callback prints the driver's text as it came.
TEST(DebugMessageRewrite, AppliesToSinksInsideItsScopeOnly)
{
    // Makes a rewrite function that puts a tag before the text. Its return value decides: true
    // means that the text in the last parameter replaces the message, false that the message stays
    // as it was. The tag is captured as a pointer, which is enough for the string literals used
    // here.
    auto tagged = [](const char* tag) {
        return [tag](GLenum, GLenum, GLuint, GLenum, std::string_view message, std::string& text) {
            // Leaves one message alone, to show that a refusal by the inner rewrite does not hand
            // the message on to the outer one: "keep" arrives without any tag.
            if (message == "keep")
                return false;
            text = std::string(tag) + std::string(message);
            return true;
        };
    };
    // Collects what a sink receives, in order, so that one comparison at the end covers all the
    // scopes.
    DebugRecorder recorder;
    // Goes through the real callback with the recorder as user parameter, because the rewrite is
    // expected to act on that path.
    auto send = [&recorder](const char* text) {
        debugOutputCallback(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1, text,
                            &recorder);
    };
    send("before");
    {
        // From here until the closing brace the sinks get "outer: " before each text.
        ScopedDebugMessageRewrite outer(tagged("outer: "));
        send("a");
        {
            // Takes the place of the outer rewrite and is not added to it: "b" becomes "inner: b",
            // not "outer: inner: b".
            ScopedDebugMessageRewrite inner(tagged("inner: "));
            send("b");
            send("keep");
            ::testing::internal::CaptureStdout();
            // Sent while both rewrites are alive. The null user parameter means no sink, so the
            // text must reach standard output untagged and must not appear in the recorder either.
            debugOutputCallback(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1,
                                "as it came", nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                      formatDebugMessage({GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_ERROR, 1,
                                          GL_DEBUG_SEVERITY_HIGH, "as it came"}));
        }
        // The inner rewrite has ended, so the outer one applies again.
        send("c");
    }
    // With both scopes closed, the text arrives unchanged, as "before" did.
    send("after");
    std::vector<std::string> texts;
    for (const DebugMessage& m : recorder.take())
        texts.push_back(m.text);
    // Six texts for six calls of send. The order matters as much as the tags, since it ties each
    // text to the scope it was sent in.
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "outer: a", "inner: b", "keep", "outer: c", "after"}));
}

} // namespace
