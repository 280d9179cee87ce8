/*
 * Maps shader stages to and from GL enums, file extensions and names, and fetches GL info logs as
 * strings. The lookups by type, extension and name scan one constant table and return its first
 * match, or nullopt. Both log readers ask GL for the log's length and then pass it to
 * appendInfoLog, which can also be called directly by code that already has the length.
 */
#include <verglas/shaders/ShaderStages.h>

#include <cstring>
#include <memory>
#include <new>

namespace verglas {

namespace {

// Each list ends with nullptr, which is what stops the scan in stageForExtension; a list without
// it would be read past its end.
const char* const vertexExtensions[] = {".vert", ".vs", ".vsh", nullptr};
const char* const fragmentExtensions[] = {".frag", ".fs", ".fsh", nullptr};
const char* const geometryExtensions[] = {".geom", ".gs", nullptr};
const char* const tessControlExtensions[] = {".tesc", nullptr};
const char* const tessEvalExtensions[] = {".tese", nullptr};
const char* const computeExtensions[] = {".comp", nullptr};

// The composite stages' names are the format's own (compositeSectionName,
// a constant table, so it may be read while this one is made).
const ShaderStageInfo stageTable[shaderStageCount] = {
    {ShaderStage::vertex, compositeSectionName(CompositeStage::vertex), GL_VERTEX_SHADER, vertexExtensions},
    {ShaderStage::fragment, compositeSectionName(CompositeStage::fragment), GL_FRAGMENT_SHADER, fragmentExtensions},
    {ShaderStage::geometry, compositeSectionName(CompositeStage::geometry), GL_GEOMETRY_SHADER, geometryExtensions},
    {ShaderStage::tessControl, compositeSectionName(CompositeStage::tessControl), GL_TESS_CONTROL_SHADER,
     tessControlExtensions},
    {ShaderStage::tessEval, compositeSectionName(CompositeStage::tessEval), GL_TESS_EVALUATION_SHADER,
     tessEvalExtensions},
    {ShaderStage::compute, "compute", GL_COMPUTE_SHADER, computeExtensions},
};

char lower(char c)
{
    // ASCII letters only, so the result does not depend on the process locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal sizes are what make indexing `b` with a's index valid below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Info logs up to this size (terminating zero included) are fetched into a
// buffer on the stack; only longer ones are allocated.
constexpr GLint fixedLogSize = 2048;

std::string readLog(GLuint object, bool ofProgram)
{
    // Stays 0 if the query fails with a GL error, which then gives an empty log.
    GLint length = 0;
    if (ofProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log;
    // The result is dropped: when the buffer cannot be allocated, the caller gets an empty string.
    appendInfoLog(object, ofProgram, length, log);
    return log;
}

} // namespace

const ShaderStageInfo& shaderStageInfo(ShaderStage stage)
{
    // The stage's value is the index, so the table's rows must stand in the order of the enum's
    // values.
    return stageTable[static_cast<std::size_t>(stage)];
}

std::optional<CompositeStage> toCompositeStage(ShaderStage stage)
{
    if (stage == ShaderStage::compute)
        return std::nullopt;
    // The cast needs both enums to give the same number to the same stage; compute has no
    // composite counterpart and is sorted out above.
    return static_cast<CompositeStage>(static_cast<int>(stage));
}

std::optional<ShaderStage> stageForGlType(GLenum type)
{
    for (const ShaderStageInfo& info : stageTable)
        if (info.type == type)
            return info.stage;
    return std::nullopt;
}

std::optional<ShaderStage> stageForExtension(std::string_view extension)
{
    // Extensions are compared with their leading dot, so "frag" finds nothing here while ".FRAG"
    // gives fragment.
    for (const ShaderStageInfo& info : stageTable)
        for (const char* const* e = info.extensions; *e != nullptr; ++e)
            if (sameIgnoringCase(extension, *e))
                return info.stage;
    return std::nullopt;
}

std::optional<ShaderStage> stageForName(std::string_view name)
{
    for (const ShaderStageInfo& info : stageTable)
        if (sameIgnoringCase(name, info.name))
            return info.stage;
    if (!name.empty() && name.front() == '.')
        return stageForExtension(name);
    // A bare word is tried as an extension too: "vs" becomes ".vs" and gives vertex.
    return stageForExtension("." + std::string(name));
}

std::string shaderInfoLog(GLuint shader)
{
    return readLog(shader, false);
}

std::string programInfoLog(GLuint program)
{
    return readLog(program, true);
}

// Appends the log to `out`, keeping what is there. `length` is GL's count, terminating zero
// included. False means that the buffer could not be allocated, and `out` is then unchanged.
bool appendInfoLog(GLuint object, bool ofProgram, GLint length, std::string& out)
{
    if (length < 1)
        return true;
    char fixed[fixedLogSize];
    char* buffer = fixed;
    std::unique_ptr<char[]> allocated;
    if (length > fixedLogSize) {
        allocated.reset(new (std::nothrow) char[static_cast<std::size_t>(length)]);
        if (!allocated)
            return false;
        buffer = allocated.get();
    }
    // If GL writes nothing, `written` stays 0 and the bound below becomes the whole length; this
    // zero makes strnlen return 0 rather than read uninitialised bytes.
    buffer[0] = '\0';
    GLsizei written = 0;
    if (ofProgram)
        glGetProgramInfoLog(object, length, &written, buffer);
    else
        glGetShaderInfoLog(object, length, &written, buffer);
    // What the driver says it wrote, and never past a zero byte within it nor
    // past the buffer, should a driver ever leave it unterminated.
    const std::size_t bound =
        written > 0 && written < length ? static_cast<std::size_t>(written) : static_cast<std::size_t>(length);
    out.append(buffer, strnlen(buffer, bound));
    return true;
}

} // namespace verglas
