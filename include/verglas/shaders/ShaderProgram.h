#pragma once
// One GLSL program object, its shader objects (one per programmable stage)
// and a plain-text log of every build step.
//
// Building. The usual way is a composite shader file (format in
// CompositeParser.h): loadComposite() reads it, compiles the stages that it
// holds in the fixed order vertex, fragment, geometry, tessellation control,
// tessellation evaluation - whatever their order in the file - and links.
// Each section is compiled straight from the file's bytes, or from its
// expansion when it includes files or the build has defines (see
// "Includes and defines" below). A program can also be built one stage at
// a time (loadShader...() then link()), from two files, as a separable
// single-stage program, or restored from a program binary.
//
// Every build step, GL error name and GL info log is appended to the log
// (the two-file build too), and the caller decides whether to show it
// (getLog()); clear() keeps it. Besides a move, one thing replaces it: when
// no memory can be had for a long info log, the whole log becomes "ERROR:
// Could not allocate log buffer" and the earlier text is lost. Nothing is
// printed, nothing is thrown; operations answer false, null or -1. The log
// texts are fixed, spelling included ("Link successfull", "tesselation").
//
// Ownership. The object owns the program and the shader objects whose ids it
// holds; clear() and the destructor delete them. Shaders stay attached until
// deleted. Loading a stage that already has a shader replaces the stage's id:
// the older shader stays attached and is no longer owned. A second build
// without clear() therefore links two shaders per stage, which usually fails;
// rebuild after clear(). A separable program replaces the program id the same
// way, without deleting the older program.
//
// The constructor makes no GL call, so an object may exist before a context
// (as a global); clear() deletes only ids that are not 0, so an object that
// never built anything makes no GL call when it is destroyed. Every other
// operation but getLog() and the state accessors needs the context current
// on the calling thread. Called before the extension loader was ever
// initialised on a context, they make no GL call: they log "No GL context"
// and answer false (-1 for a location, 0 for a query, GL_INVALID_INDEX for a
// block index) or do nothing. Uniform and attribute operations act on the
// bound program, as the GL calls do: bind() first.
//
// Diagnostics. Beside the log, getDiagnostics() gives the driver's messages
// of the last build one by one, each placed on a line of the file it is
// about (Diagnostics.h has the reading and the mapping), so a caller can print
// them in GCC's form with formatDiagnostic():
//     shaders/lit.glsl:41:30: error: `hh' undeclared
// A composite section's messages point at the composite file's own lines (a
// #line in the section is followed back); a single-stage or two-file build's
// at the lines of each stage's file. A build from a string, or from a buffer
// over memory, is named by the name it was given, or "<string>". Link
// messages are about the program as a whole: they name the composite file
// (in a two-file build the vertex file, else the fragment file) with no line.
// A build is one loadComposite...(), loadProgram...() or loadSeparate...()
// call, or a run of loadShader...() calls and the link() after them; the
// list starts afresh with each build and otherwise only grows, also through
// clear(). Besides the driver's messages, a build from a file reports a file
// it cannot read (missing, empty, not a regular file) as an error about the
// file, the composite lint's warnings (CompositeLint.h: misspelt or indented
// stage headers, a byte-order mark, no stage) ahead of the driver's, and the
// include expansion's errors (SourceExpansion.h), after which nothing is
// compiled. The lint changes neither the answer nor the log; a GL error is in
// the log alone.
//
// Includes and defines. Every build from text (composite, single-stage,
// two-file and separable) expands #include "file" and inserts the defines
// of the build options (setBuildOptions(); SourceExpansion.h has the rules),
// so the driver sees one text per stage and each message lands in the file
// and line it is about, with the chain of includes that led there
// (Diagnostic::includedFrom). getSourceFiles() lists the files the last
// build read: what a file watcher watches. The log names the built file as
// before; an expansion error is written to it in GCC's form.
//
// Mesa keeps an on-disk cache of compiled shaders, and a compile that it
// serves from the cache has an EMPTY info log (measured with Mesa 22.3: a
// source with a warning shows it on the first compile and never again, also
// for a second compile in the same process). Failed compiles are not cached,
// so errors always show; a caller who reads warnings turns the cache off
// before the context is made, e.g. setenv("MESA_SHADER_CACHE_DISABLE",
// "true", 1).
//
// Matrices (Mat4, Mat3) are stored row-major and are uploaded in their
// storage order with the GL's transpose flag set; the raw 16-float overload
// expects the GL's own column-major order and is uploaded untransposed.
//
// Not copyable (a copy would delete the same GL objects twice); movable, the
// moved-from object left as constructed (its log moved away too).

#include <GL/glew.h>

#include <verglas/composite/CompositeParser.h>
#include <verglas/composite/Diagnostics.h>
#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>
#include <verglas/sources/BuildOptions.h>
#include <verglas/sources/SourceExpansion.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class DataBuffer;

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();

    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ShaderProgram(ShaderProgram&& other) noexcept;
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;

    // --- Building from composite text -------------------------------------

    // Reads the file whole and builds from it. A missing or empty file logs
    // "Error loading shader from <name>" and makes no GL call.
    bool loadComposite(const std::string& fileName);
    // Builds from the text in `text` from its read position (it is read to
    // its end). Each stage's section is compiled from a view of its bytes.
    bool loadCompositeFromBuffer(DataBuffer* text);
    // Builds from `text` including its terminating zero byte, which thus ends
    // the last section's source (and spoils a header on the last line).
    // `name` names the text in the diagnostics only ("<string>" when empty);
    // the log's name stays empty.
    bool loadCompositeFromString(const std::string& text, const std::string& name = std::string());

    // --- Build options ----------------------------------------------------

    // Defines, include paths and named sources for every later build from
    // text; a program binary ignores them. Kept through clear() and moved
    // with the object.
    void setBuildOptions(BuildOptions options) { buildOptions = std::move(options); }
    const BuildOptions& getBuildOptions() const { return buildOptions; }
    // The files the last build read: each built file first (by the name it
    // was given; none for text from memory), then every included file once,
    // in the order first read. Empty before a build.
    const std::vector<IncludedFile>& getSourceFiles() const { return sourceFiles; }
    // The paths where an #include of the last build found no file (each
    // once): a watcher watches them too, to see the file appear.
    const std::vector<std::string>& getMissingIncludes() const { return missingIncludes; }

    // --- One stage at a time ----------------------------------------------

    // Compiles one stage's source of GL type `type` and attaches it,
    // creating the program object first if there is none.
    bool loadShader(const char* fileName, GLenum type);
    bool loadShaderFromBuffer(DataBuffer* source, GLenum type);
    // Compiles the whole of `source` into shader `shader` as it is (no
    // include is expanded, no define added: a step, not a build); the
    // shader's info log is appended whether it compiled or not.
    bool compileShader(GLuint shader, DataBuffer* source);
    bool link();

    void bind();
    void unbind();

    // Reads one GL error; when there is one, its name goes to glError and to
    // the log and the answer is false. Further pending errors stay.
    bool checkGlError();
    // Append the GL info log of a program or shader to the log.
    void loadProgramLog(GLuint programId);
    void loadShaderLog(GLuint shaderId);

    std::string getLog() const { return log; }
    // The driver's messages of the last build, in the driver's order (see
    // Diagnostics at the top).
    const std::vector<Diagnostic>& getDiagnostics() const { return diagnostics; }
    // Deletes the GL objects, resets the ids, ok false, relink true; the log,
    // glError and separate stay.
    void clear();

    // True when the GL offers GLSL: the four old GLSL extensions, or a GL of
    // version 2.0 or later, where GLSL is core (a core-profile context lists
    // none of those extensions).
    static bool isSupported();

    // --- Other program sources --------------------------------------------

    // Vertex and fragment files; `fragmentFile` may be null. An unusable
    // vertex file is logged and the build goes on without it; an unusable
    // fragment file is logged and makes the answer false.
    bool loadProgram(const char* vertexFile, const char* fragmentFile = nullptr);
    bool loadProgramFromBuffers(DataBuffer* vertexSource, DataBuffer* fragmentSource);
    // A separable single-stage program from one source (glCreateShaderProgramv).
    // True when the GL made a program object, even one whose source failed:
    // the errors are in the log. Does not test for the GL feature.
    bool loadSeparate(GLenum type, DataBuffer* source);
    bool loadSeparateFromFile(GLenum type, const std::string& fileName);

    bool getLinkStatus();
    // The linked program's binary, with its format stored through
    // `binaryFormat`; null when there is no linked program, no binary support
    // or no memory.
    std::unique_ptr<DataBuffer> getBinary(GLenum* binaryFormat);
    // Writes exactly the binary's bytes (no header; the format goes to the
    // caller) to `fileName`.
    bool saveBinary(const char* fileName, GLenum* binaryFormat);
    // Loads a binary into the program object that an earlier build on this
    // object made; true when the GL then reports the program linked. A
    // binary the GL refuses (truncated, corrupted, of another driver) leaves
    // the program unlinked and clears ok.
    bool loadBinary(DataBuffer* binary, GLenum binaryFormat);
    bool loadBinaryFromFile(const char* fileName, GLenum binaryFormat);

    // --- Uniforms ---------------------------------------------------------
    // The name forms look the location up on every call and answer false,
    // setting nothing, for a name that is not an active uniform. The location
    // forms call the GL without a test and answer true, except setTexture,
    // which answers false for a negative location.

    bool setUniformVector(const char* name, const Vec4& value);
    bool setUniformVector(GLint location, const Vec4& value);
    bool setUniformVector(const char* name, const Vec3& value);
    bool setUniformVector(GLint location, const Vec3& value);
    bool setUniformVector(const char* name, const Vec2& value);
    bool setUniformVector(GLint location, const Vec2& value);
    bool setUniformFloat(const char* name, float value);
    bool setUniformFloat(GLint location, float value);
    bool setUniformInt(const char* name, GLint value);
    bool setUniformInt(GLint location, GLint value);
    bool setUniformUInt(const char* name, GLuint value);
    bool setUniformUInt(GLint location, GLuint value);
    bool setUniformMatrix(const char* name, const Mat4& value);
    bool setUniformMatrix(const char* name, const Mat3& value);
    // 16 floats in the GL's column-major order.
    bool setUniformMatrix(const char* name, const float* value);
    bool setTexture(const char* name, GLint unit);
    bool setTexture(GLint location, GLint unit);

    // The uniform's first four float components, those it does not have 0;
    // (0, 0, 0, 0) for a missing name.
    Vec4 getUniformVector(const char* name);

    // --- Lookups and interface queries (the GL's answers, passed through) --

    GLint locForUniformName(const char* name);
    GLint locForAttrName(const char* name);
    GLuint indexForUniformBlock(const char* name); // GL_INVALID_INDEX when missing
    GLint uniformBlockSize(GLuint blockIndex);
    GLint uniformBlockBinding(GLuint blockIndex);
    GLint uniformBlockActiveUniforms(GLuint blockIndex);
    // Offset in bytes and "size" of the block member `name`; false, writing
    // nothing, when it is missing. The size is the GL's GL_UNIFORM_SIZE: an
    // ELEMENT COUNT (the array's length, 1 for a member that is no array),
    // not bytes; the bytes, strides and types are in BlockLayout.h
    // (findBlockLayout, BlockMember::byteSize). The block index is not
    // needed (uniform names are unique in a program) and is ignored.
    bool getUniformBlockMember(GLuint blockIndex, const char* name, GLint* offset, GLint* size);
    void bindUniformBlockTo(GLuint blockIndex, GLuint bindingPoint);

    // These declarations take effect at the next link; they set relink.
    bool bindFragOut(const char* name, GLuint colorNumber);
    bool bindFragOutIndexed(const char* name, GLuint colorNumber, GLuint index);
    // Varying names separated by any runs of blanks, commas and semicolons;
    // any length and any number of names.
    void transformFeedbacksVars(const char* names, GLenum bufferMode);

    // Describes the active attribute `name` from the bound array buffer (a
    // byte offset into it) in the bound vertex array and enables it; false,
    // doing nothing, when the name is not an active attribute.
    bool setAttrPtr(const char* name, GLint components, GLsizei stride, GLint offset, GLenum type, bool normalized);

    // 0 when the GL rejects the query (for instance without such a stage).
    GLint getGeometryInputType();
    GLint getGeometryOutputType();
    GLint getGeometryVerticesOut();
    GLint getTessControlOutputVertices();

    // Default tessellation levels (4 outer, 2 inner); nothing happens on a GL
    // without tessellation shaders.
    static void setPatchOuterLevel(const float* levels);
    static void setPatchInnerLevel(const float* levels);

    // --- State ------------------------------------------------------------

    GLuint getProgram() const { return program; }
    // The id of a stage's current shader object (0 when none or `type` is not
    // a stage's type).
    GLuint getShader(GLenum type) const;
    // The last build produced a usable program: a successful link, a
    // program binary that the GL accepted, or a separable program was made.
    // A failed link or binary load clears it.
    bool isOk() const { return ok; }
    // The inputs changed since the last successful link.
    bool needsRelink() const { return relink; }
    bool isSeparate() const { return separate; }
    // Name of the last GL error that checkGlError found.
    const std::string& getGlError() const { return glError; }

private:
    // Appends the GL's info log to the log and answers the bytes appended (a
    // view into the log, valid until it next changes).
    std::string_view appendInfoLog(GLint length, bool ofProgram, GLuint id);
    std::string_view readShaderLog(GLuint shaderId);
    std::string_view readProgramLog(GLuint programId);

    // Starts the diagnostics of a new build whose whole-program messages
    // name `file`.
    void beginBuild(const std::string& file);
    // loadShaderFromBuffer with the source's place in its file.
    bool loadStage(DataBuffer* source, GLenum type, StageSource where);
    // compileShader, the messages placed through `where`.
    bool compileStage(GLuint shader, DataBuffer* source, std::optional<CompositeStage> stage,
                      const StageSource& where);
    bool buildComposite(DataBuffer& text, const std::string& name, bool fromFile);
    // Expands one stage's whole source into `expanded` and adds its include
    // closure to the build's files; on an expansion error reports its
    // diagnostics (errors in the log too) and answers false. The single-stage
    // and the separable builds share it.
    bool expandStage(const DataBuffer& source, const std::string& name, bool onDisk,
                     std::optional<CompositeStage> stage, ExpandedSource& expanded);
    // A whole single-stage source expanded, its expansion errors reported;
    // false (nothing compiled) when the expansion failed.
    bool loadExpanded(DataBuffer* source, GLenum type, const std::string& name, bool onDisk);
    // The diagnostic and log line of a file that could not be read.
    void reportUnreadable(const std::string& fileName, std::optional<CompositeStage> stage);
    void addSourceFiles(const std::vector<IncludedFile>& files, const std::vector<std::string>& missing);
    // True when the loader has entry points (hasGlContext); otherwise logs
    // "No GL context" and answers false, so the caller makes no GL call.
    bool contextAvailable();

    // The field of each stage's current shader, indexed by CompositeStage.
    static GLuint ShaderProgram::* const stageFields[compositeStageCount];

    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint geometryShader = 0;
    GLuint tessControlShader = 0;
    GLuint tessEvalShader = 0;
    bool ok = false;
    bool relink = true;
    std::string glError;
    std::string log;
    bool separate = false;

    std::vector<Diagnostic> diagnostics;
    // The current build: whether one is open (a link closes a run of
    // single-stage loads), the file its whole-program messages name, and
    // where each stage's source came from (for link logs that name a stage).
    bool buildOpen = false;
    std::string buildFile;
    std::array<StageSource, compositeStageCount> stageSources;
    BuildOptions buildOptions;
    std::vector<IncludedFile> sourceFiles;
    std::vector<std::string> missingIncludes;
};

} // namespace verglas
#pragma GCC visibility pop
