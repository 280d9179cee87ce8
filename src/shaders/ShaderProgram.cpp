// Building a program: composite text, single stages, compile, link, logs,
// the GL error check, clearing; two-file builds, separable programs and
// program binaries. The uniform and interface operations live in
// ShaderProgramInterface.cpp.
#include <verglas/shaders/ShaderProgram.h>

#include <verglas/shaders/ShaderStages.h>

#include <verglas/composite/CompositeParser.h>
#include <verglas/composite/CompositeSources.h>
#include <verglas/debug/DebugGroup.h>
#include <verglas/debug/DebugMessageRewrite.h>
#include <verglas/gl/GlErrors.h>
#include <verglas/gl/GlQueries.h>
#include <verglas/util/DataBuffer.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace verglas {

namespace {

// The log line that each stage's loading writes, indexed by CompositeStage
// (the compile order); the GL types are in ShaderStages.h.
constexpr const char* loadingLines[compositeStageCount] = {
    "Loading vertex shader.\n",
    "Loading fragment shader.\n",
    "Loading geometry shader.\n",
    "Loading tesselation control shader.\n",
    "Loading tesselation evaluation shader.\n",
};

// The index of the composite stage of GL type `type`; compositeStageCount
// when no such stage has that type (compute has none).
std::size_t stageOf(GLenum type)
{
    const std::optional<ShaderStage> stage = stageForGlType(type);
    if (!stage || !toCompositeStage(*stage))
        return compositeStageCount;
    return static_cast<std::size_t>(*stage);
}

// The whole file, or nothing (and the refusal logged) when it is missing,
// unreadable or empty.
std::optional<DataBuffer> readShaderFile(const std::string& fileName, std::string& log)
{
    std::optional<DataBuffer> source(std::in_place, fileName);
    if (!source->isOk() || source->getLength() < 1) {
        log += "Error loading shader from " + fileName + "\n";
        source.reset();
    }
    return source;
}

bool hasProgramBinaries()
{
    return GLEW_ARB_get_program_binary != 0;
}

// The name a buffer's messages carry: its file name, or the name of text
// from memory.
std::string sourceName(const DataBuffer& buffer)
{
    return buffer.getFileName().empty() ? unnamedSourceName : buffer.getFileName();
}

// The bytes of a buffer that a compile passes on: all of them, from offset
// 0; none for a buffer whose read failed.
std::string_view compiledText(const DataBuffer& buffer)
{
    if (buffer.getLength() < 1)
        return {};
    return std::string_view(reinterpret_cast<const char*>(buffer.getPtr(0)),
                            static_cast<std::size_t>(buffer.getLength()));
}

// A buffer compiled whole: its driver lines are the lines of its file.
StageSource wholeSource(const DataBuffer& buffer)
{
    return StageSource{sourceName(buffer), SourceLines(compiledText(buffer), 1)};
}

// Why a file gave no text, in the words of a diagnostic about it.
std::string unreadableReason(const std::string& fileName)
{
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0)
        return "cannot read the file";
    if (!S_ISREG(status.st_mode))
        return "cannot read the file: not a regular file";
    if (status.st_size == 0)
        return "the file is empty";
    return "cannot read the file";
}

// A DataBuffer view of an expanded source's text.
DataBuffer viewOf(std::string_view text)
{
    return DataBuffer(text.data(), static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)));
}

std::optional<CompositeStage> stageOfType(GLenum type);

// A program from a file carries the file's name in debug messages and
// debuggers. Nothing to label when no program object was made.
void labelWithFile(GLuint program, const std::string& fileName)
{
    if (program != 0)
        setObjectLabel(GL_PROGRAM, program, fileName);
}

// The shader compiler's messages that the debug output delivers while `text`
// compiles name the lines of its file, as the build's diagnostics do.
ScopedDebugMessageRewrite::Rewrite placeCompilerMessages(const StageSource& where, std::string_view text,
                                                         std::optional<CompositeStage> stage)
{
    return
        [&where, text, stage](GLenum source, GLenum, GLuint, GLenum, std::string_view message, std::string& placed) {
            if (source != GL_DEBUG_SOURCE_SHADER_COMPILER)
                return false;
            std::vector<Diagnostic> found;
            appendCompileDiagnostics(message, where, text, stage, found);
            for (const Diagnostic& d : found)
                placed += (placed.empty() ? "" : "\n") + formatDiagnostic(d);
            return !found.empty();
        };
}

} // namespace

namespace {

std::optional<CompositeStage> stageOfType(GLenum type)
{
    const std::size_t stage = stageOf(type);
    return stage < compositeStageCount ? std::optional(static_cast<CompositeStage>(stage)) : std::nullopt;
}

} // namespace

GLuint ShaderProgram::* const ShaderProgram::stageFields[compositeStageCount] = {
    &ShaderProgram::vertexShader,      &ShaderProgram::fragmentShader, &ShaderProgram::geometryShader,
    &ShaderProgram::tessControlShader, &ShaderProgram::tessEvalShader,
};

ShaderProgram::~ShaderProgram()
{
    clear();
}

// The assignment's clear() finds nothing to delete in a new object, so it
// makes no GL call here.
ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
{
    *this = std::move(other);
}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept
{
    if (this != &other) {
        clear();
        program = std::exchange(other.program, 0u);
        for (GLuint ShaderProgram::*field : stageFields)
            this->*field = std::exchange(other.*field, 0u);
        ok = std::exchange(other.ok, false);
        relink = std::exchange(other.relink, true);
        glError = std::exchange(other.glError, {});
        log = std::exchange(other.log, {});
        separate = std::exchange(other.separate, false);
        diagnostics = std::exchange(other.diagnostics, {});
        buildOpen = std::exchange(other.buildOpen, false);
        buildFile = std::exchange(other.buildFile, {});
        stageSources = std::exchange(other.stageSources, {});
        buildOptions = std::exchange(other.buildOptions, {});
        sourceFiles = std::exchange(other.sourceFiles, {});
        missingIncludes = std::exchange(other.missingIncludes, {});
    }
    return *this;
}

// --- Composite text ------------------------------------------------------

bool ShaderProgram::loadComposite(const std::string& fileName)
{
    std::optional<DataBuffer> text = readShaderFile(fileName, log);
    if (!text) {
        // A build that never reached the driver: its one message says why.
        beginBuild(fileName);
        reportUnreadable(fileName, std::nullopt);
        buildOpen = false;
        return false;
    }
    const bool built = buildComposite(*text, fileName, true);
    labelWithFile(program, fileName);
    return built;
}

bool ShaderProgram::loadCompositeFromBuffer(DataBuffer* text)
{
    if (text == nullptr)
        return false;
    return buildComposite(*text, sourceName(*text), false);
}

bool ShaderProgram::loadCompositeFromString(const std::string& text, const std::string& name)
{
    // The length counts in a signed 32-bit integer, the terminating zero
    // byte included.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    DataBuffer buffer(text.c_str(), static_cast<int32_t>(text.size() + 1));
    return buildComposite(buffer, name.empty() ? unnamedSourceName : name, false);
}

bool ShaderProgram::buildComposite(DataBuffer& text, const std::string& name, bool fromFile)
{
    log += "Started loading composite shader from " + text.getFileName() + "\n";
    beginBuild(name);

    const CompositeLayout layout = parseComposite(text);
    // A buffer over a file names its folder for relative includes; text from
    // memory looks among the named sources.
    const bool onDisk = fromFile || !text.getFileName().empty();
    PreparedSources prepared;
    try {
        prepared = prepareComposite(compiledText(text), layout, SourceFile{name, 1, onDisk}, buildOptions, fromFile);
    } catch (const std::bad_alloc&) {
        prepared = PreparedSources{};
        Diagnostic d;
        d.file = name;
        d.text = "not enough memory to read the source and its line table";
        prepared.diagnostics.push_back(std::move(d));
        buildOpen = false;
        diagnostics = std::move(prepared.diagnostics);
        log += formatDiagnostic(diagnostics.back()) + "\n";
        return false;
    }
    diagnostics = std::move(prepared.diagnostics);
    addSourceFiles(prepared.closure, prepared.missing);
    if (!prepared.ok()) {
        // Nothing reaches the driver; the log says why, in the messages' form.
        for (const Diagnostic& d : diagnostics)
            if (d.severity == Severity::error)
                log += formatDiagnostic(d) + "\n";
        buildOpen = false;
        return false;
    }

    bool built = true;
    for (std::size_t i = 0; i < compositeStageCount && built; ++i) {
        if (!prepared.present[i])
            continue;
        // A view of the section's bytes inside the text, or of its
        // expansion: nothing is copied again.
        DataBuffer section = viewOf(prepared.stages[i].text());
        built = loadStage(&section, shaderStageType(toShaderStage(static_cast<CompositeStage>(i))),
                          std::move(prepared.stages[i].source));
    }
    built = built && link();
    buildOpen = false;
    return built;
}

void ShaderProgram::reportUnreadable(const std::string& fileName, std::optional<CompositeStage> stage)
{
    Diagnostic d;
    d.file = fileName;
    d.stage = stage;
    d.text = unreadableReason(fileName);
    diagnostics.push_back(std::move(d));
}

void ShaderProgram::addSourceFiles(const std::vector<IncludedFile>& files, const std::vector<std::string>& missing)
{
    for (const std::string& m : missing)
        if (std::find(missingIncludes.begin(), missingIncludes.end(), m) == missingIncludes.end())
            missingIncludes.push_back(m);
    for (const IncludedFile& f : files) {
        bool known = false;
        for (const IncludedFile& k : sourceFiles)
            known = known || k.identity == f.identity;
        if (!known)
            sourceFiles.push_back(f);
    }
}

bool ShaderProgram::expandStage(const DataBuffer& source, const std::string& name, bool onDisk,
                                std::optional<CompositeStage> stage, ExpandedSource& expanded)
{
    // The closure finds the built file where the expansion looked at it.
    IncludeCache cache;
    expanded = expandSource(compiledText(source), SourceFile{name, 1, onDisk}, buildOptions, stage, &cache);
    addSourceFiles(includeClosure(onDisk ? name : std::string(), compiledText(source), {&expanded}, &cache),
                   expanded.missing);
    if (expanded.ok())
        return true;
    for (Diagnostic& d : expanded.diagnostics) {
        if (d.severity == Severity::error)
            log += formatDiagnostic(d) + "\n";
        diagnostics.push_back(std::move(d));
    }
    return false;
}

bool ShaderProgram::loadExpanded(DataBuffer* source, GLenum type, const std::string& name, bool onDisk)
{
    if (!buildOpen)
        beginBuild(name);
    ExpandedSource expanded;
    if (!expandStage(*source, name, onDisk, stageOfType(type), expanded))
        return false;
    if (!expanded.copied)
        return loadStage(source, type, std::move(expanded.source));
    DataBuffer view = viewOf(expanded.text());
    return loadStage(&view, type, std::move(expanded.source));
}

void ShaderProgram::beginBuild(const std::string& file)
{
    diagnostics.clear();
    buildOpen = true;
    buildFile = file;
    stageSources = {};
    sourceFiles.clear();
    missingIncludes.clear();
}

// --- Single stages --------------------------------------------------------

bool ShaderProgram::loadShader(const char* fileName, GLenum type)
{
    if (fileName == nullptr)
        return false;
    std::optional<DataBuffer> source = readShaderFile(fileName, log);
    if (!source) {
        if (!buildOpen)
            beginBuild(fileName);
        reportUnreadable(fileName, stageOfType(type));
        return false;
    }
    return loadExpanded(&*source, type, fileName, true);
}

bool ShaderProgram::loadShaderFromBuffer(DataBuffer* source, GLenum type)
{
    if (source == nullptr)
        return false;
    return loadExpanded(source, type, sourceName(*source), !source->getFileName().empty());
}

bool ShaderProgram::loadStage(DataBuffer* source, GLenum type, StageSource where)
{
    if (!contextAvailable())
        return false;
    if (!buildOpen)
        beginBuild(where.fileName);
    if (program == 0)
        program = glCreateProgram();
    if (!checkGlError())
        return false;

    const GLuint shader = glCreateShader(type);
    const std::size_t stage = stageOf(type);
    if (stage == compositeStageCount) {
        log += "Unknown shader type.\n";
        // A type this class has no stage for (a compute shader on a newer
        // GL) may still have made an object; nobody would ever delete it.
        if (shader != 0)
            glDeleteShader(shader);
        return false;
    }
    log += loadingLines[stage];
    this->*stageFields[stage] = shader;
    stageSources[stage] = std::move(where);

    if (!compileStage(shader, source, static_cast<CompositeStage>(stage), stageSources[stage]))
        return false;
    glAttachShader(program, shader);
    relink = true;
    return true;
}

bool ShaderProgram::compileShader(GLuint shader, DataBuffer* source)
{
    std::optional<CompositeStage> stage;
    for (std::size_t i = 0; i < compositeStageCount; ++i)
        if (shader != 0 && this->*stageFields[i] == shader)
            stage = static_cast<CompositeStage>(i);
    return compileStage(shader, source, stage,
                        source != nullptr ? wholeSource(*source) : StageSource{unnamedSourceName, {}});
}

bool ShaderProgram::compileStage(GLuint shader, DataBuffer* source, std::optional<CompositeStage> stage,
                                 const StageSource& where)
{
    // One counted string, so the bytes need no terminating zero. A buffer
    // whose read failed (negative length) compiles as empty: a negative
    // length would make the GL look for a zero byte past the bytes.
    if (!contextAvailable())
        return false;
    if (!buildOpen)
        beginBuild(where.fileName);
    GLint length = 0;
    const GLchar* text = "";
    if (source != nullptr && source->getLength() > 0) {
        length = source->getLength();
        text = reinterpret_cast<const GLchar*>(source->getPtr(0));
    }
    glShaderSource(shader, 1, &text, &length);
    {
        const ScopedDebugMessageRewrite placed(
            placeCompilerMessages(where, source != nullptr ? compiledText(*source) : std::string_view(), stage));
        glCompileShader(shader);
    }
    if (!checkGlError())
        return false;

    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    appendCompileDiagnostics(readShaderLog(shader), where,
                             source != nullptr ? compiledText(*source) : std::string_view(), stage, diagnostics);
    return status != 0;
}

bool ShaderProgram::link()
{
    // A link closes the build; one on its own (a relink) is a build of its
    // own, through the stages' sources of the build before.
    if (!buildOpen)
        diagnostics.clear();
    buildOpen = false;
    log += "Linking programs\n";
    // Whatever an earlier build made, this one decides: a failed link leaves
    // the program without a usable executable.
    ok = false;
    if (!contextAvailable())
        return false;
    // Lets getBinary retrieve the linked program; nothing else is set (in
    // particular the program is not made separable).
    if (hasProgramBinaries())
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    if (!checkGlError())
        return false;

    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    std::array<const StageSource*, compositeStageCount> sources{};
    for (std::size_t i = 0; i < compositeStageCount; ++i)
        if (this->*stageFields[i] != 0)
            sources[i] = &stageSources[i];
    appendLinkDiagnostics(readProgramLog(program), buildFile.empty() ? unnamedSourceName : buildFile, sources,
                          diagnostics);
    if (status == 0)
        return false;
    log += "Link successfull\n";
    relink = false;
    ok = true;
    return true;
}

void ShaderProgram::bind()
{
    if (contextAvailable())
        glUseProgram(program);
}

void ShaderProgram::unbind()
{
    if (contextAvailable())
        glUseProgram(0);
}

bool ShaderProgram::contextAvailable()
{
    if (hasGlContext())
        return true;
    log += "No GL context\n";
    return false;
}

bool ShaderProgram::checkGlError()
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    glError = glErrorName(error);
    log += glError;
    return false;
}

void ShaderProgram::loadProgramLog(GLuint programId)
{
    readProgramLog(programId);
}

void ShaderProgram::loadShaderLog(GLuint shaderId)
{
    readShaderLog(shaderId);
}

std::string_view ShaderProgram::readProgramLog(GLuint programId)
{
    if (!contextAvailable())
        return {};
    GLint length = 0;
    glGetProgramiv(programId, GL_INFO_LOG_LENGTH, &length);
    if (!checkGlError())
        return {};
    return appendInfoLog(length, true, programId);
}

std::string_view ShaderProgram::readShaderLog(GLuint shaderId)
{
    if (!contextAvailable())
        return {};
    GLint length = 0;
    glGetShaderiv(shaderId, GL_INFO_LOG_LENGTH, &length);
    if (!checkGlError())
        return {};
    return appendInfoLog(length, false, shaderId);
}

std::string_view ShaderProgram::appendInfoLog(GLint length, bool ofProgram, GLuint id)
{
    const std::size_t before = log.size();
    if (!verglas::appendInfoLog(id, ofProgram, length, log)) {
        log = "ERROR: Could not allocate log buffer";
        return {};
    }
    return std::string_view(log).substr(before);
}

void ShaderProgram::clear()
{
    // Ids of 0 are skipped rather than passed on (the GL would ignore them):
    // an object that never made a GL object then makes no GL call, which
    // matters for a global destroyed at exit when no context or loader was
    // ever set up.
    if (program != 0)
        glDeleteProgram(program);
    for (GLuint ShaderProgram::*field : stageFields) {
        GLuint& shader = this->*field;
        if (shader != 0)
            glDeleteShader(shader);
        shader = 0;
    }
    program = 0;
    ok = false;
    relink = true;
}

bool ShaderProgram::isSupported()
{
    if (GLEW_ARB_shading_language_100 && GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader)
        return true;
    // GLSL is core since 2.0; a core-profile context lists none of the four
    // extensions above.
    return GLEW_VERSION_2_0 != 0;
}

GLuint ShaderProgram::getShader(GLenum type) const
{
    const std::size_t stage = stageOf(type);
    return stage < compositeStageCount ? this->*stageFields[stage] : 0;
}

// --- Two files, two buffers ------------------------------------------------

bool ShaderProgram::loadProgram(const char* vertexFile, const char* fragmentFile)
{
    ok = false;
    // A buffer that is missing, unreadable or empty is dropped; the build
    // goes on with what is left.
    auto open = [this](const char* name, const char* what) {
        std::optional<DataBuffer> buffer;
        if (name != nullptr) {
            buffer.emplace(std::string(name));
            if (buffer->isOk() && !buffer->atEnd())
                return buffer;
            buffer.reset();
        }
        log += std::string("Error loading ") + what + " shader " + (name != nullptr ? name : "") + "\n";
        return buffer;
    };

    std::optional<DataBuffer> vertex = open(vertexFile, "vertex");
    std::optional<DataBuffer> fragment;
    if (fragmentFile != nullptr)
        fragment = open(fragmentFile, "fragment");

    bool built = loadProgramFromBuffers(vertex ? &*vertex : nullptr, fragment ? &*fragment : nullptr);
    // The files that gave no text get their message, after the build's.
    if (vertexFile != nullptr && !vertex)
        reportUnreadable(vertexFile, CompositeStage::vertex);
    if (fragmentFile != nullptr && !fragment)
        reportUnreadable(fragmentFile, CompositeStage::fragment);
    labelWithFile(program, std::string(vertexFile != nullptr ? vertexFile : "") +
                               (vertexFile != nullptr && fragmentFile != nullptr ? " + " : "") +
                               (fragmentFile != nullptr ? fragmentFile : ""));
    // A fragment file that was asked for and is not there fails the build,
    // whatever the link said; a missing vertex file does not.
    if (fragmentFile != nullptr && !fragment)
        return false;
    return built;
}

bool ShaderProgram::loadProgramFromBuffers(DataBuffer* vertexSource, DataBuffer* fragmentSource)
{
    ok = false;
    const DataBuffer* named = vertexSource != nullptr ? vertexSource : fragmentSource;
    beginBuild(named != nullptr ? sourceName(*named) : std::string(unnamedSourceName));
    const bool built = [&] {
        if (vertexSource != nullptr) {
            log += "Loading vertex shader\n";
            if (!loadShaderFromBuffer(vertexSource, GL_VERTEX_SHADER))
                return false;
        }
        if (fragmentSource != nullptr) {
            log += "Loading fragment shader\n";
            if (!loadShaderFromBuffer(fragmentSource, GL_FRAGMENT_SHADER))
                return false;
        }
        return link();
    }();
    buildOpen = false;
    return built;
}

// --- Separable programs ------------------------------------------------------

bool ShaderProgram::loadSeparate(GLenum type, DataBuffer* source)
{
    // One call is the whole build.
    beginBuild(source != nullptr ? sourceName(*source) : std::string(unnamedSourceName));
    buildOpen = false;
    if (source == nullptr || !source->isOk() || source->getLength() < 1) {
        log += "Error loading separate shader\n";
        return false;
    }
    if (!contextAvailable())
        return false;
    const std::optional<CompositeStage> stage = stageOfType(type);
    ExpandedSource expanded;
    if (!expandStage(*source, sourceName(*source), !source->getFileName().empty(), stage, expanded))
        return false;
    // glCreateShaderProgramv takes zero-terminated strings only.
    const std::string_view compiled = expanded.text();
    const std::size_t length = compiled.size();
    std::unique_ptr<GLchar[]> copy(new (std::nothrow) GLchar[length + 1]);
    if (!copy) {
        log += "Error loading separate shader\n";
        return false;
    }
    std::memcpy(copy.get(), compiled.data(), length);
    copy[length] = '\0';

    const GLchar* text = copy.get();
    {
        // The driver's messages through the debug callback are placed as the
        // log's are, in the expanded source's own files and lines.
        const ScopedDebugMessageRewrite placed(placeCompilerMessages(expanded.source, compiled, stage));
        program = glCreateShaderProgramv(type, 1, &text);
    }
    separate = true;
    ok = true;
    relink = false;
    // The program's log holds the compile messages too; they are placed in
    // the source's own lines.
    appendCompileDiagnostics(readProgramLog(program), expanded.source, compiled, stage, diagnostics);
    return program != 0;
}

bool ShaderProgram::loadSeparateFromFile(GLenum type, const std::string& fileName)
{
    DataBuffer source(fileName);
    const bool built = loadSeparate(type, &source);
    if (!source.isOk() || source.getLength() < 1)
        reportUnreadable(fileName, stageOfType(type));
    labelWithFile(program, fileName);
    return built;
}

// --- Program binaries --------------------------------------------------------

bool ShaderProgram::getLinkStatus()
{
    if (!contextAvailable())
        return false;
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

std::unique_ptr<DataBuffer> ShaderProgram::getBinary(GLenum* binaryFormat)
{
    if (program == 0 || !getLinkStatus() || !hasProgramBinaries())
        return nullptr;

    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length < 1)
        return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<std::size_t>(length)]);
    if (!block)
        return nullptr;

    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, block.get());
    if (binaryFormat != nullptr)
        *binaryFormat = format;
    // A retrieval that the GL refused writes nothing; the block would hold
    // no binary, only whatever the allocation left in it.
    if (written < 1 || written > length)
        return nullptr;

    return std::unique_ptr<DataBuffer>(new (std::nothrow) DataBuffer(DataBuffer::adopt(std::move(block), written)));
}

bool ShaderProgram::saveBinary(const char* fileName, GLenum* binaryFormat)
{
    if (fileName == nullptr)
        return false;
    const std::unique_ptr<DataBuffer> binary = getBinary(binaryFormat);
    if (!binary)
        return false;
    return binary->saveToFile(fileName);
}

bool ShaderProgram::loadBinary(DataBuffer* binary, GLenum binaryFormat)
{
    // The program object comes from an earlier build on this object; none is
    // made here.
    if (program == 0)
        return false;
    if (!hasProgramBinaries())
        return false;
    if (binary == nullptr)
        return false;
    // What remains from the read position: for the unread buffer that
    // callers pass, the whole binary, and never bytes past its end. An empty
    // buffer, or one whose read failed (negative length), leaves nothing.
    const GLsizei remaining = binary->getLength() - binary->getPos();
    if (remaining < 1)
        return false;
    glProgramBinary(program, binaryFormat, binary->getPtr(), remaining);
    // A binary the GL refuses unlinks the program: whatever it held before
    // is gone, so ok follows the GL's answer either way.
    ok = getLinkStatus();
    return ok;
}

bool ShaderProgram::loadBinaryFromFile(const char* fileName, GLenum binaryFormat)
{
    if (!hasProgramBinaries())
        return false;
    if (fileName == nullptr)
        return false;
    DataBuffer binary{std::string(fileName)};
    return loadBinary(&binary, binaryFormat);
}

} // namespace verglas
