/*
 * Checks a shader file by compiling and linking it with the GL driver and turning the driver's
 * logs into diagnostics on the file's own lines. checkFile runs the whole path: the text it reads
 * goes to prepare, which finds each stage's byte range and line map, then to build, which makes
 * the GL calls, and last to report, which joins the lint's findings with the messages from the
 * logs. The current GL context is used in build and its log helper. A stage's number indexes the
 * GL types, extensions, ranges and sources alike, so these arrays must keep one order.
 */
#include "ShaderCheck.h"

#include <verglas/composite/CompositeLint.h>
#include <verglas/util/StringUtils.h>

#include <GL/glew.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace verglas;

namespace shadercheck {

namespace {

// Indexed by CompositeStage, as is stageExtensions: both are used with an index that is cast back
// to a stage. A new stage needs a row in each at its own position; a forgotten last row would be
// zero here and a null pointer there.
const GLenum stageTypes[compositeStageCount] = {
    GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
};

const char* const stageExtensions[compositeStageCount] = {".vert", ".frag", ".geom", ".tesc", ".tese"};

// The info log of a shader (glGetShaderiv, glGetShaderInfoLog) or a program
// (glGetProgramiv, glGetProgramInfoLog), cut to what the GL wrote.
std::string infoLog(GLuint object, PFNGLGETSHADERIVPROC getIv, PFNGLGETSHADERINFOLOGPROC getLog)
{
    // GL_INFO_LOG_LENGTH counts the closing null character and `written` does not: for the log
    // "abc" the length is 4, the buffer has 4 bytes and the result is cut to 3. A length of 0
    // means that there is no log.
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, text.data());
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool hasErrorSince(const std::vector<Diagnostic>& diagnostics, std::size_t first)
{
    for (std::size_t i = first; i < diagnostics.size(); ++i)
        if (diagnostics[i].severity == Severity::error)
            return true;
    return false;
}

// Position and severity keep Diagnostic's defaults; a caller that wants a milder message changes
// the severity afterwards, as prepare does for an empty file.
Diagnostic fileError(const std::string& file, std::optional<CompositeStage> stage, std::string text)
{
    Diagnostic d;
    d.file = file;
    d.stage = stage;
    d.text = std::move(text);
    return d;
}

// Reads the whole file; false with errno's text in `why`.
bool readWholeFile(const std::string& path, std::string& text, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    // A directory opens but cannot be read (EISDIR).
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may set errno itself and so replace the reason for the failed
    // read.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        why = std::strerror(error);
        return false;
    }
    // Offsets and lengths are int32_t from here on, and prepare casts the size to that type:
    // 2147483647 bytes pass, one more is refused.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        why = "larger than 2 GiB";
        return false;
    }
    return true;
}

} // namespace

std::optional<CompositeStage> stageForFileName(const std::string& fileName)
{
    // Searching for the slash as well keeps a dot in a directory name from counting: in
    // "a.vert/shader" the last match is the slash, so there is no extension. "dir/x.VERT" gives
    // ".vert" after toLower, which is index 0, the vertex stage.
    const std::size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.')
        return std::nullopt;
    const std::string extension = toLower(fileName.substr(dot));
    for (std::size_t i = 0; i < compositeStageCount; ++i)
        if (extension == stageExtensions[i])
            return static_cast<CompositeStage>(i);
    return std::nullopt;
}

std::string_view PreparedFile::source(CompositeStage stage) const
{
    const CompositeRange& r = ranges[static_cast<std::size_t>(stage)];
    if (r.isEmpty())
        return {};
    return std::string_view(text).substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start));
}

PreparedFile prepare(const std::string& name, std::string text)
{
    PreparedFile file;
    file.name = name;
    file.text = std::move(text);
    file.singleStage = stageForFileName(name);
    const auto length = static_cast<int32_t>(file.text.size());
    if (file.singleStage) {
        const auto i = static_cast<std::size_t>(*file.singleStage);
        file.ranges[i] = CompositeRange{0, length, length > 0 ? 1 : 0};
        file.sources[i] = StageSource{name, SourceLines(file.text, 1)};
        for (std::size_t s = 0; s < compositeStageCount; ++s)
            if (s != i)
                file.sources[s].fileName = name;
        // An empty range makes build skip the stage, so without this warning the file would end up
        // not built and with no message to say why.
        if (length == 0) {
            Diagnostic empty = fileError(name, file.singleStage, "the file is empty: nothing is built");
            empty.severity = Severity::warning;
            file.lint.push_back(std::move(empty));
        }
        return file;
    }
    const CompositeLayout layout = parseComposite(file.text.data(), length);
    file.ranges = layout.stages;
    file.sources = compositeStageSources(name, file.text, layout);
    file.lint = lintComposite(name, file.text, layout);
    return file;
}

BuildLogs build(const PreparedFile& file)
{
    BuildLogs logs;
    GLuint shaders[compositeStageCount] = {};
    bool allCompiled = true;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const auto stage = static_cast<CompositeStage>(i);
        if (!file.hasStage(stage))
            continue;
        const std::string_view source = file.source(stage);
        const GLuint shader = glCreateShader(stageTypes[i]);
        const GLchar* text = source.data();
        const auto length = static_cast<GLint>(source.size());
        // The length is passed because a stage's source is a view into the whole file: no null
        // character ends it, and GL would otherwise read on into the text that follows.
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        GLint status = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        logs.stages.push_back({stage, status == GL_TRUE, infoLog(shader, glGetShaderiv, glGetShaderInfoLog)});
        // A failed stage only rules out the link; the loop goes on, so that one run shows the
        // messages of every stage.
        allCompiled = allCompiled && status == GL_TRUE;
        shaders[i] = shader;
    }
    if (allCompiled && !logs.stages.empty()) {
        logs.linkAttempted = true;
        const GLuint program = glCreateProgram();
        // GL applies this parameter at the next link, so it has to be set before glLinkProgram.
        if (file.singleStage)
            glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
        for (GLuint shader : shaders)
            if (shader != 0)
                glAttachShader(program, shader);
        glLinkProgram(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        logs.linked = status == GL_TRUE;
        logs.linkLog = infoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
    }
    for (GLuint shader : shaders)
        if (shader != 0)
            glDeleteShader(shader);
    return logs;
}

FileCheck report(const PreparedFile& file, const BuildLogs& logs)
{
    FileCheck check;
    check.file = file.name;
    check.diagnostics = file.lint;
    std::vector<Diagnostic>& out = check.diagnostics;
    for (const BuildLogs::Stage& s : logs.stages) {
        // Marks where this stage's messages begin, so that an error from the lint or an earlier
        // stage does not hide a silent failure. With 2 lint findings `first` is 2; if the stage
        // failed and its log is empty, nothing is found from index 2 on and the message below is
        // added.
        const std::size_t first = out.size();
        appendCompileDiagnostics(s.log, file.sources[static_cast<std::size_t>(s.stage)], file.source(s.stage),
                                 s.stage, out);
        if (!s.compiled && !hasErrorSince(out, first)) {
            out.push_back(fileError(file.name, s.stage,
                                    std::string("the ") + compositeSectionName(s.stage) +
                                        " stage did not compile, and the driver gave no message"));
        }
    }
    if (logs.linkAttempted) {
        // Stages that were not built stay null. The pointers refer to file.sources, so they are
        // good only while `file` lives.
        std::array<const StageSource*, compositeStageCount> built{};
        for (const BuildLogs::Stage& s : logs.stages)
            built[static_cast<std::size_t>(s.stage)] = &file.sources[static_cast<std::size_t>(s.stage)];
        const std::size_t first = out.size();
        appendLinkDiagnostics(logs.linkLog, file.name, built, out);
        if (!logs.linked && !hasErrorSince(out, first))
            out.push_back(fileError(file.name, std::nullopt, "the program did not link, and the driver gave no message"));
    }
    check.built = logs.linkAttempted && logs.linked;
    return check;
}

FileCheck checkFile(const std::string& path)
{
    std::string text;
    std::string why;
    // An unreadable file returns before any GL call, with no diagnostics: errors() is then 0, so a
    // caller must look at `readable` before trusting the counts.
    if (!readWholeFile(path, text, why)) {
        FileCheck check;
        check.file = path;
        check.readable = false;
        check.readError = why;
        return check;
    }
    const PreparedFile file = prepare(path, std::move(text));
    return report(file, build(file));
}

int FileCheck::errors() const
{
    int n = 0;
    // A continuation belongs to the message before it, so an error with two notes counts once.
    for (const Diagnostic& d : diagnostics)
        n += d.severity == Severity::error && !d.continuation ? 1 : 0;
    return n;
}

int FileCheck::warnings() const
{
    int n = 0;
    for (const Diagnostic& d : diagnostics)
        n += d.severity == Severity::warning && !d.continuation ? 1 : 0;
    return n;
}

std::string jsonString(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    // Read as unsigned, since plain char may be signed: bytes from 0x80 up would then be negative
    // and pass the ASCII test below.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here (RFC 3629:
        // no overlong forms, no surrogates, nothing above U+10FFFF); 0 when
        // it is not one.
        std::size_t length = 0;
        // Bounds for the second byte, which is where UTF-8 rules out bad code points. After 0xe0
        // it must be at least 0xa0 (no overlong form), after 0xed at most 0x9f (no surrogates),
        // after 0xf0 at least 0x90 (no overlong form), after 0xf4 at most 0x8f (nothing above
        // U+10FFFF).
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        // The length test comes before p[i + 1] is read, so a sequence cut off by the end of the
        // text is rejected without reading past it.
        bool valid = length > 0 && i + length <= n && p[i + 1] >= low && p[i + 1] <= high;
        for (std::size_t k = 2; valid && k < length; ++k)
            valid = p[i + k] >= 0x80 && p[i + k] <= 0xbf;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so decoding resumes at the very next one. The overlong
            // bytes E0 80 80 give three U+FFFD: E0 fails on its second byte, and 80 can never
            // start a sequence.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
    return out;
}

std::string jsonDiagnostic(const Diagnostic& d)
{
    // Positions count from 1, so 0 or less means none and becomes null. The column is dropped when
    // there is no line, as it would mean nothing alone.
    auto number = [](int32_t value) { return value > 0 ? std::to_string(value) : std::string("null"); };
    std::string out = "{\"file\":" + jsonString(d.file);
    out += ",\"line\":" + number(d.line);
    out += ",\"column\":" + number(d.line > 0 ? d.column : 0);
    out += ",\"severity\":" + jsonString(severityName(d.severity));
    out += ",\"stage\":" + (d.stage ? jsonString(compositeSectionName(*d.stage)) : std::string("null"));
    out += d.continuation ? ",\"continuation\":true" : ",\"continuation\":false";
    out += ",\"text\":" + jsonString(d.text);
    out += '}';
    return out;
}

} // namespace shadercheck
