#include "CaseName.h"
#include "GlHarness.h"

#include <verglas/gl/GlQueries.h>

#include <set>
#include <string>

using namespace verglas;

namespace {

std::string driverGlslVersion()
{
    return reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
}

std::set<std::string> listedExtensions()
{
    std::set<std::string> names;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        names.insert(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    return names;
}

using GlQueries = GlTest;

TEST_F(GlQueries, GlslVersionIsTheDriversTextUnchanged)
{
    const std::string version = getGlslVersion();
    EXPECT_EQ(version, driverGlslVersion());
    EXPECT_NE(version, "1.051");
}

TEST_F(GlQueries, PendingErrorsDoNotTurnTheVersionIntoTheFallback)
{
    // The demo asks right after provoking three errors.
    glPolygonMode(GL_FRONT, GL_BACK);
    glBindTexture(0, 0);
    glEnable(0xFFFFFFFF);
    EXPECT_EQ(getGlslVersion(), driverGlslVersion());
    // The query consumed what was pending and raised nothing itself.
    EXPECT_NO_GL_ERROR();
}

struct Feature {
    const char* extension;
    GLboolean* loaderFlag; // what the loader found; null when the check asks the GL's list by name
    bool (*check)();
    bool listed; // the GL must name the extension in its own list
};

// Geometry shaders are core since 3.2; the loader resolves the
// GL_EXT_geometry_shader4 entry points on any 3.2+ context, listed or not.
const Feature features[] = {
    {"GL_ARB_tessellation_shader", &__GLEW_ARB_tessellation_shader, isTessellationShaderSupported, true},
    {"GL_ARB_separate_shader_objects", nullptr, isSeparateShaderObjectsSupported, true},
    {"GL_EXT_geometry_shader4", &__GLEW_EXT_geometry_shader4, isGeometryShaderSupported, false},
};

TEST_F(GlQueries, FeaturesListedByTheGlAreReported)
{
    const auto listed = listedExtensions();
    for (const Feature& f : features) {
        if (f.listed) {
            ASSERT_TRUE(listed.count(f.extension)) << f.extension << " is not offered by this driver";
        }
        EXPECT_TRUE(f.check()) << f.extension;
    }
}

// An answer taken from the loader is its finding for that one extension:
// with the finding cleared the feature is reported missing, so a check that
// always says yes, or reads another extension's finding, shows.
TEST_F(GlQueries, EachFeatureFollowsTheLoadersFindingForItsExtension)
{
    for (const Feature& f : features) {
        if (f.loaderFlag == nullptr)
            continue;
        const GLboolean found = *f.loaderFlag;
        *f.loaderFlag = GL_FALSE;
        const bool reported = f.check();
        *f.loaderFlag = found;
        EXPECT_FALSE(reported) << f.extension;
    }
}

struct LimitCase {
    const char* name;
    int (*query)();
    GLenum pname;
};

const LimitCase limitCases[] = {
    {"MaxVertexUniformComponents", getMaxVertexUniformComponents, GL_MAX_VERTEX_UNIFORM_COMPONENTS},
    {"MaxVertexAttribs", getMaxVertexAttribs, GL_MAX_VERTEX_ATTRIBS},
    {"MaxTextureImageUnits", getMaxTextureImageUnits, GL_MAX_TEXTURE_IMAGE_UNITS},
    {"MaxVertexTextureImageUnits", getMaxVertexTextureImageUnits, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS},
    {"MaxCombinedTextureImageUnits", getMaxCombinedTextureImageUnits, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS},
    {"MaxVaryingFloats", getMaxVaryingFloats, GL_MAX_VARYING_FLOATS},
    {"MaxFragmentUniformComponents", getMaxFragmentUniformComponents, GL_MAX_FRAGMENT_UNIFORM_COMPONENTS},
    {"MaxGeometryOutputVertices", getMaxGeometryOutputVertices, GL_MAX_GEOMETRY_OUTPUT_VERTICES},
    {"MaxTessEvaluationOutputComponents", getMaxTessEvaluationOutputComponents,
     GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS},
    {"MaxVertexOutputComponents", getMaxVertexOutputComponents, GL_MAX_VERTEX_OUTPUT_COMPONENTS},
    {"MaxGeometryUniformComponents", getMaxGeometryUniformComponents, GL_MAX_GEOMETRY_UNIFORM_COMPONENTS},
    {"MaxGeometryInputComponents", getMaxGeometryInputComponents, GL_MAX_GEOMETRY_INPUT_COMPONENTS},
    {"MaxGeometryTotalOutputComponents", getMaxGeometryTotalOutputComponents, GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS},
    {"MaxGeometryOutputComponents", getMaxGeometryOutputComponents, GL_MAX_GEOMETRY_OUTPUT_COMPONENTS},
    {"MaxTessControlUniformComponents", getMaxTessControlUniformComponents, GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS},
    {"MaxCombinedTessControlUniformComponents", getMaxCombinedTessControlUniformComponents,
     GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS},
    {"MaxTessControlInputComponents", getMaxTessControlInputComponents, GL_MAX_TESS_CONTROL_INPUT_COMPONENTS},
    {"MaxTessControlOutputComponents", getMaxTessControlOutputComponents, GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS},
    {"MaxTessPatchComponents", getMaxTessPatchComponents, GL_MAX_TESS_PATCH_COMPONENTS},
    {"MaxTessControlTotalOutputComponents", getMaxTessControlTotalOutputComponents,
     GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS},
    {"MaxTessGenLevel", getMaxTessGenLevel, GL_MAX_TESS_GEN_LEVEL},
    {"MaxTessEvaluationUniformComponents", getMaxTessEvaluationUniformComponents,
     GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS},
    {"MaxCombinedTessEvaluationUniformComponents", getMaxCombinedTessEvaluationUniformComponents,
     GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS},
    {"MaxTessEvaluationInputComponents", getMaxTessEvaluationInputComponents, GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS},
    {"MaxTransformFeedbackSeparateAttribs", getMaxTransformFeedbackSeparateAttribs,
     GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS},
    {"MaxTransformFeedbackInterleavedComponents", getMaxTransformFeedbackInterleavedComponents,
     GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS},
    {"MaxUniformBufferBindings", getMaxUniformBufferBindings, GL_MAX_UNIFORM_BUFFER_BINDINGS},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class GlLimit : public GlTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(GlLimit, IsTheGlsValueForItsEnum)
{
    const LimitCase& c = GetParam();
    GLint expected = -1;
    glGetIntegerv(c.pname, &expected);
    ASSERT_NO_FATAL_FAILURE(EXPECT_NO_GL_ERROR());
    // Every one of these limits is positive on a GL that knows it. The
    // harness asks for 3.3 core; the tessellation limits are GL 4.0's, known
    // here because the driver answers that request with the newest core
    // version it has (4.5 on llvmpipe), as drivers may.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(c.query(), expected);
}

INSTANTIATE_TEST_SUITE_P(AllLimits, GlLimit, ::testing::ValuesIn(limitCases), caseName<LimitCase>);

} // namespace
