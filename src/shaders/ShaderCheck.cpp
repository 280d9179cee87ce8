// The check's GL part and its preparation: reading, kinds, the split, the
// section lint, compiling and linking. The report (order, repeats,
// candidate lists, the text form) is in ShaderCheckReport.cpp.
#include <verglas/shaders/ShaderCheck.h>

#include "ShaderCheckInternal.h"

#include <verglas/composite/CompositeLint.h>
#include <verglas/composite/CompositeParser.h>
#include <verglas/composite/CompositeSources.h>
#include <verglas/sources/SourceExpansion.h>
#include <verglas/util/DataBuffer.h>
#include <verglas/util/StringUtils.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace verglas {

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of a UTF-8 name pass through
// unchanged.
std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The extension of `fileName` (the part from its last dot, which must be in
// the file part, not in a folder's name); empty without one.
std::string_view extensionOf(std::string_view fileName)
{
    // Searching for the slash together with the dot keeps a folder's dot out: in "a.b/file" the
    // last match is the slash, so the name has no extension, while "a/b.vert" gives ".vert".
    const std::size_t dot = fileName.find_last_of("./");
    if (dot == std::string_view::npos || fileName[dot] != '.')
        return {};
    return fileName.substr(dot);
}

// Reads the file whole through DataBuffer; false with the reason in `why`.
bool readFile(const std::string& path, std::string& text, std::string& why)
{
    // The kind of file is settled by stat() before anything is opened: opening a FIFO that has no
    // writer would block the check.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = S_ISFIFO(status.st_mode)   ? "a FIFO, not a regular file"
              : S_ISSOCK(status.st_mode) ? "a socket, not a regular file"
                                         : "a device, not a regular file";
        return false;
    }
    const std::string tooLarge =
        "larger than " + std::to_string(maxShaderFileSize >> 20) + " MiB, the most a shader file may hold";
    // Tested on the size stat() reports, so that a huge file is refused before it is loaded into
    // memory.
    if (status.st_size > maxShaderFileSize) {
        why = tooLarge;
        return false;
    }
    // Cleared so that a failed read below reports its own reason and not an errno left by an
    // earlier call. If it is still 0 after the failure, a plain sentence takes its place.
    errno = 0;
    const DataBuffer buffer(path);
    if (!buffer.isOk() && buffer.getLength() == 0 && status.st_size == 0) {
        // An empty file has no block to point at: it was read, and is empty.
        text.clear();
        return true;
    }
    if (!buffer.isOk() || buffer.getLength() < 0) {
        why = errno != 0 ? std::strerror(errno) : "it cannot be read";
        return false;
    }
    // Tested again on the length really read, since the file may have grown after the stat()
    // above.
    if (buffer.getLength() > maxShaderFileSize) {
        why = tooLarge;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(buffer.getPtr(0)), static_cast<std::size_t>(buffer.getLength()));
    return true;
}

Diagnostic finding(const std::string& file, int32_t line, int32_t column, Severity severity, std::string text)
{
    Diagnostic d;
    d.file = file;
    d.line = line;
    d.column = column;
    d.severity = severity;
    d.text = std::move(text);
    return d;
}

// Compute shaders are core from OpenGL 4.3 and an extension before it. Both flags are filled in by
// GLEW's initialisation, so that must have run with the context before buildShaders() asks.
bool computeAvailable()
{
    return GLEW_VERSION_4_3 != 0 || GLEW_ARB_compute_shader != 0;
}

// Adds the stages of one file to `prepared`, its includes expanded and the
// defines inserted (SourceExpansion.h); the files it read to the
// dependencies.
void prepareFile(const ShaderCheckInput& input, const std::string& text, const ShaderFileKind& kind,
                 const BuildOptions& build, PreparedShaders& prepared)
{
    const std::string& name = input.name;
    // Text handed over by the caller never went through readFile(), so the limit is applied here
    // for it as well.
    if (text.size() > static_cast<std::size_t>(maxShaderFileSize)) {
        prepared.findings.push_back(finding(name, 0, 0, Severity::error,
                                            "larger than " + std::to_string(maxShaderFileSize >> 20) +
                                                " MiB, the most a shader file may hold: nothing is built"));
        return;
    }
    // Standard input and an editor's buffer are on disk as far as their
    // includes go: relative ones start in the folder of their name.
    SourceFile file;
    file.name = name;
    file.onDisk = true;
    // Collects what a build would have to watch. Includes served from memory are no files on disk,
    // and the file itself is left out because prepareShaders() lists it when it reads it from
    // disk.
    auto addIncludes = [&](const std::vector<IncludedFile>& closure) {
        for (const IncludedFile& f : closure)
            if (!f.inMemory && f.path != name)
                prepared.dependencies.push_back(f.path);
    };
    if (kind.kind == ShaderFileKind::Kind::stage) {
        if (text.empty()) {
            prepared.findings.push_back(finding(name, 0, 0, Severity::error, "the file is empty: nothing is built"));
            return;
        }
        // A single-stage file is expanded whole, without looking for section headers. The stage is
        // passed on in the composite format's terms.
        const ExpandedSource expanded = expandSource(text, file, build, toCompositeStage(kind.stage));
        addIncludes(includeClosure(std::string(), text, {&expanded}));
        // Copied before the ok() test, so that the reason for a failed expansion still reaches the
        // report.
        for (const Diagnostic& d : expanded.diagnostics)
            prepared.findings.push_back(d);
        if (!expanded.ok()) {
            prepared.expansionFailed = true;
            return;
        }
        // The text is copied because `expanded` ends with this function. The third member is what
        // reportShaders() later uses to place the driver's messages in the file.
        prepared.stages.push_back({kind.stage, std::string(expanded.text()), expanded.source});
        return;
    }
    const auto length = static_cast<int32_t>(text.size());
    const CompositeLayout layout = parseComposite(text.data(), length);
    const PreparedSources sources = prepareComposite(text, layout, file, build);
    addIncludes(sources.closure);
    // A file may have headers and still no stage with any text, so the ranges are looked at rather
    // than the number of sections.
    bool anyStage = false;
    for (const CompositeRange& r : layout.stages)
        anyStage = anyStage || !r.isEmpty();
    // The format's lint calls a file without a stage a warning (a program
    // may well load one by mistake and go on); a check fails it.
    for (Diagnostic d : sources.diagnostics) {
        if (!anyStage && d.line == 0 && d.severity == Severity::warning)
            d.severity = Severity::error;
        prepared.findings.push_back(std::move(d));
    }
    // Run before the ok() test, so the section warnings are reported even when an include or
    // another part of the expansion failed.
    for (Diagnostic& d : detail::lintSections(name, text))
        prepared.findings.push_back(std::move(d));
    if (!sources.ok()) {
        prepared.expansionFailed = true;
        return;
    }
    // The index doubles as the CompositeStage value, so `present` and `stages` must be read with
    // the same `i`. Absent stages add nothing to the program.
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        if (!sources.present[i])
            continue;
        prepared.stages.push_back({toShaderStage(static_cast<CompositeStage>(i)),
                                   std::string(sources.stages[i].text()), sources.stages[i].source});
    }
}

} // namespace

// Works on the name alone and never opens the file. A name without a known extension returns the
// kind as default-constructed, which prepareShaders() checks for.
ShaderFileKind shaderFileKind(std::string_view name)
{
    ShaderFileKind kind;
    const std::string_view extension = extensionOf(name);
    if (extension.empty())
        return kind;
    if (lowerAscii(extension) == ".glsl") {
        // Looks at the extension before ".glsl": "sky.vert.glsl" gives ".vert" and is a vertex
        // stage, while "sky.glsl" gives nothing and is a composite file.
        const std::string_view inner = extensionOf(name.substr(0, name.size() - extension.size()));
        if (const std::optional<ShaderStage> stage = stageForExtension(inner)) {
            kind.kind = ShaderFileKind::Kind::stage;
            kind.stage = *stage;
        } else {
            kind.kind = ShaderFileKind::Kind::composite;
        }
        return kind;
    }
    if (const std::optional<ShaderStage> stage = stageForExtension(extension)) {
        kind.kind = ShaderFileKind::Kind::stage;
        kind.stage = *stage;
    }
    return kind;
}

// Works in two passes: every input is read first, then each is expanded and linted. One unreadable
// file therefore ends the check before any finding is made. No GL call is made here, and the
// stages left in the result are what buildShaders() compiles.
PreparedShaders prepareShaders(const std::vector<ShaderCheckInput>& inputs, const ShaderCheckOptions& options)
{
    BuildOptions build;
    build.defines = options.defines;
    build.includePaths = options.includePaths;
    build.overrides = options.overrides;
    PreparedShaders prepared;
    // The names are kept in input order, since reportShaders() sorts the messages by a file's
    // position in this list.
    for (const ShaderCheckInput& input : inputs)
        prepared.files.push_back(input.name);
    // Link messages belong to no single file, so the program goes by the name of the first input.
    if (!inputs.empty())
        prepared.programName = inputs.front().name;

    // Sized up front so that texts[i] belongs to inputs[i] in both passes.
    std::vector<std::string> texts(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const ShaderCheckInput& input = inputs[i];
        // Text given by the caller wins over the file on disk, and the name is then not listed as
        // a dependency because nothing was read from it.
        if (input.text) {
            texts[i] = *input.text;
            continue;
        }
        std::string why;
        if (!readFile(input.name, texts[i], why)) {
            // reportShaders() returns early when `readable` is false, so these fields are the
            // whole outcome of the check.
            prepared.readable = false;
            prepared.unreadableFile = input.name;
            prepared.readError = why;
            prepared.stages.clear();
            return prepared;
        }
        prepared.dependencies.push_back(input.name);
    }

    bool allKnown = true;
    // Holds the answer for the last file looked at, which is enough because it is used only when
    // there is exactly one input.
    bool singleStage = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ShaderFileKind kind = inputs[i].kind;
        // A kind given by the caller comes first; the name is consulted only when none was given.
        if (kind.kind == ShaderFileKind::Kind::unknown)
            kind = shaderFileKind(inputs[i].name);
        singleStage = kind.kind == ShaderFileKind::Kind::stage;
        if (kind.kind == ShaderFileKind::Kind::unknown) {
            const std::string_view extension = extensionOf(inputs[i].name);
            prepared.findings.push_back(finding(
                inputs[i].name, 0, 0, Severity::error,
                (extension.empty() ? std::string("a file name without an extension")
                                   : "an unknown kind of shader file ('" + std::string(extension) + "')") +
                    ": nothing is built; name a composite file .glsl and a single stage by its extension (.vert, "
                    ".frag, .geom, .tesc, .tese, .comp), or give the stage it holds"));
            // The loop goes on to the other files, so one run reports the findings of all of them,
            // although nothing will be built.
            allKnown = false;
            continue;
        }
        prepareFile(inputs[i], texts[i], kind, build, prepared);
    }
    // Building only the stages that were left would add link errors that merely follow from the
    // missing ones. With the list empty, checkShaders() skips the GL part.
    if (!allKnown || prepared.expansionFailed)
        prepared.stages.clear();
    // Puts the stages in the order of the ShaderStage values, whatever the order of the files. Two
    // files of the same stage keep their input order.
    std::stable_sort(prepared.stages.begin(), prepared.stages.end(),
                     [](const PreparedStage& a, const PreparedStage& b) { return a.stage < b.stage; });
    // A stage on its own has no partner to link with: its interface is
    // checked as a separable program's. A compute program is whole alone.
    prepared.separable = inputs.size() == 1 && singleStage && prepared.stages.size() == 1 &&
                         prepared.stages.front().stage != ShaderStage::compute;
    return prepared;
}

// Needs a current GL context. It adds exactly one entry to `logs.stages` per prepared stage, in
// the same order, because reportShaders() pairs the two lists by index. All GL objects made here
// are deleted before it returns.
ShaderBuildLogs buildShaders(const PreparedShaders& prepared, bool readBlocks)
{
    ShaderBuildLogs logs;
    std::vector<GLuint> shaders;
    bool allCompiled = true;
    for (const PreparedStage& s : prepared.stages) {
        if (s.stage == ShaderStage::compute && !computeAvailable()) {
            logs.computeUnavailable = true;
            // The stage gets an entry although no shader is created; without it the logs of later
            // stages would be matched with the wrong source.
            logs.stages.push_back({s.stage, false, {}});
            allCompiled = false;
            continue;
        }
        const GLuint shader = glCreateShader(shaderStageType(s.stage));
        const GLchar* text = s.source.data();
        // With an explicit length, GL doesn't look for a terminating null in the source.
        const auto length = static_cast<GLint>(s.source.size());
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        // Preset to failure, so that a query that writes nothing doesn't count as a successful
        // compile.
        GLint status = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        // The log is read after a successful compile too, since drivers put their warnings there.
        logs.stages.push_back({s.stage, status == GL_TRUE, shaderInfoLog(shader)});
        allCompiled = allCompiled && status == GL_TRUE;
        // Kept even when the compile failed, so that the loop at the end deletes it.
        shaders.push_back(shader);
    }
    // Linking a shader that failed to compile would only add an error that follows from the first.
    // The second test avoids linking a program with no stages.
    if (allCompiled && !logs.stages.empty()) {
        logs.linkAttempted = true;
        const GLuint program = glCreateProgram();
        // The parameter takes effect at the next link, so it must be set before glLinkProgram().
        if (prepared.separable)
            glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
        for (GLuint shader : shaders)
            glAttachShader(program, shader);
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        logs.linked = status == GL_TRUE;
        logs.linkLog = programInfoLog(program);
        // The layouts are queried from the linked program, so they must be read before it is
        // deleted below.
        if (logs.linked && readBlocks)
            logs.blocks = getBlockLayouts(program);
        glDeleteProgram(program);
    }
    // Deleting the program has detached the shaders, so they are freed here at once.
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    return logs;
}

// Chains the three steps: prepare, build, report. With an unreadable file or no stages left, the
// build is skipped and default logs go to the report, which then holds only the findings of the
// preparation.
ShaderCheckResult checkShaders(const std::vector<ShaderCheckInput>& inputs, const ShaderCheckOptions& options)
{
    const PreparedShaders prepared = prepareShaders(inputs, options);
    const ShaderBuildLogs logs = prepared.readable && !prepared.stages.empty()
                                     ? buildShaders(prepared, options.blockLayouts)
                                     : ShaderBuildLogs{};
    return reportShaders(prepared, logs, options);
}

// Sets only the name: the text is then read from `path` and the kind follows from its extension.
ShaderCheckResult checkShaderFile(const std::string& path, const ShaderCheckOptions& options)
{
    ShaderCheckInput input;
    input.name = path;
    return checkShaders({input}, options);
}

// Counts messages and not their notes: an error followed by five candidate notes is one error.
// Warnings raised by the warnings-as-errors option count here, as their severity has already been
// changed.
int ShaderCheckResult::errors() const
{
    int n = 0;
    for (const Diagnostic& d : diagnostics)
        n += d.severity == Severity::error && !d.continuation ? 1 : 0;
    return n;
}

// Gives 0 for the reported messages when warnings are treated as errors, since reportShaders() has
// raised them all by then.
int ShaderCheckResult::warnings() const
{
    int n = 0;
    for (const Diagnostic& d : diagnostics)
        n += d.severity == Severity::warning && !d.continuation ? 1 : 0;
    return n;
}

} // namespace verglas
