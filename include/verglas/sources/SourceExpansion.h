#pragma once
// One shader source made ready for the driver, without any GL: its
// #include directives replaced by the files they name, the build's defines
// inserted, and a line table (Diagnostics.h) that points every line the
// driver will name back at its file, line and chain of includes. There are
// three functions: expandSource() does one stage's source (an IncludeCache
// lets the stages of one file share the files they read),
// includeClosure()'s answer is what a file watcher watches, and
// contentHash() tells whether a file still holds what was read.
//
// #include "path" (and <path>) takes the rest of its line; the path is
// searched, in this order: relative to the folder of the including file
// (skipped for a source from memory that names no folder), then in each of
// the build's include paths, then among its named sources (BuildOptions.h).
// The first that exists is read whole; an included file is plain GLSL (no
// stage headers). A file is printed by the path that reached it (the
// including file's folder joined with the path as written, "./" steps
// dropped), so it leads to the file from where the build was started, as a
// compiler prints it. A file's identity is its canonical path (a named
// source's is its name): two paths to one file are one file. A file with an
// override (BuildOptions::overrides) is read from it, not from the disk,
// and one that exists only as an override is found as if it were on disk.
//
// Guards. "#pragma once" marks a file read once per stage: a later include
// of it adds nothing (the driver gets a blank line for the directive). A classic guard ("#ifndef G / #define G ...
// #endif") works as it does in the driver: the second copy is skipped by the conditions below. Each stage starts with
// no file read (a composite file's stages are separate compiles).
//
// Conditions. The expansion follows #if, #ifdef, #ifndef, #elif, #else and
// #endif as far as it can tell them: it knows the build's defines, every
// #define and #undef it has passed (an object-like macro's value is used
// when it is an integer or a name it knows), __VERSION__, GL_core_profile,
// GL_compatibility_profile and GL_ES by the stage's #version, and the
// integer operators of the GLSL preprocessor. An #include in a branch that
// it knows is skipped is not read. Any other name starting with "GL_" (the
// driver's extension macros) and any expression it cannot evaluate (a
// function-like macro, an unknown operator) is "unknown": both branches are
// followed, so such an #include is read (and must exist) although the driver
// may skip it. Other names never defined are 0, as in the preprocessor.
// Directives inside comments are not directives (comments are blanks, a
// backslash line end joins lines, as Directives in Diagnostics.h).
//
// #version. The version line, and the #extension lines that follow it
// (blank lines and comments between them allowed), stay first; the defines
// come after them, then a "#line" that gives the next line its own number
// back (in a text without a #version, where the defines come first, the
// compiler's numbers of the built file's lines are one higher: its old
// "#line" rule would need a "#line 0", which leaves the preprocessor's
// messages without a line). An included file may hold a #version only when it is the same as
// the stage's (the number, and the profile, "core" when none is written for
// 150 and later); it is then dropped, and any other is an error naming
// both. An included file's #extension lines stay where they are.
//
// Lines. The pasted text numbers its pieces with integer "#line N"
// directives only (the driver refuses a file name there), chosen so that no
// two pieces of one stage share a driver line in either count (Diagnostics.h:
// the preprocessor's and the compiler's): the built file keeps its own
// numbers, and each included piece gets numbers beyond every other. A user's
// own #line is kept as it is, and the table follows it; after an include
// returns, the including file's numbering goes on as if the directive were
// one line.
//
// Errors, each a Diagnostic at the directive's file and line (column 1) with
// its chain: a file that is not found ("cannot find "x.glsl" (searched: ...)")
// or not read; a cycle ("a.glsl:3 -> b.glsl:1 -> a.glsl", a file included
// again while it is being read, unless its #pragma once or its defined
// guard makes the second read add nothing); nesting deeper than
// maxIncludeDepth files; an #include without a quoted or bracketed path; a
// #version that does not match; a define that validDefine() refuses. After an
// error the expansion goes on past the directive, so every error is named at
// once; the text is not built (ok() is false).
//
// A source with no #include and no define is passed on as it is (no copy is
// made: the result's text views the input, which must then outlive it).
//
// Files read from disk are kept for the whole process (a few hundred files,
// 16 MiB at most) and used again, without opening the file, while the stat
// every expansion makes of an included path shows it as it was when read:
// the same device, inode, size, modification and change time. Any write
// moves the change time; a file written less than settledFileAge before it
// was read (a time stamp's step may hide a second write) is not kept, and is
// read again by the next build.

#include <verglas/sources/BuildOptions.h>
#include <verglas/sources/Diagnostics.h>
#include <verglas/sources/ShaderStage.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The most files open at once, the built one included.
constexpr int maxIncludeDepth = 64;

// How long a file must have been unchanged when it is read for its bytes to
// be kept for later builds (more than the coarsest time stamp step of the
// usual file systems, FAT's two seconds).
constexpr std::chrono::nanoseconds settledFileAge = std::chrono::seconds(3);

// Forgets the files kept, and keeps from now on those that have been
// unchanged for `age` (settledFileAge unless set): for a test or benchmark
// that wants a known start, or a program on a file system whose time stamps
// are coarser than FAT's.
void setSettledFileAge(std::chrono::nanoseconds age);

// A file read for a source.
struct IncludedFile {
    // The path it is printed by; a named source's name.
    std::string path;
    // Its canonical path; for a named source, "<memory>/" and its name.
    std::string identity;
    bool inMemory = false;
    // contentHash() of the bytes that were read, and their count: a watcher
    // compares them with the file as it is now.
    uint64_t contentHash = 0;
    int64_t size = 0;
    // Its text was the build's override for the file, not the file's bytes
    // (the path is still the file's).
    bool overridden = false;
};

// A hash of `bytes`, to tell whether a file still holds what a build read;
// comparable within one process only.
uint64_t contentHash(std::string_view bytes);

// Where the text to expand came from.
struct SourceFile {
    // The name it is printed by.
    std::string name;
    // The file line of the text's first line (a composite section's body
    // line).
    int32_t firstLine = 1;
    // Read from the file system at `name` (relative includes start in its
    // folder); false for text from memory, whose relative includes are
    // looked up among the named sources in the folder part of `name`.
    bool onDisk = true;
};

struct ExpandedSource {
    // What the driver compiles: `owned`, or the input when nothing had to
    // change.
    std::string_view text() const { return copied ? std::string_view(owned) : input; }
    std::string_view input;
    std::string owned;
    bool copied = false;
    // The built file's name and the table of the text's lines.
    StageSource source;
    // Every file read for the source, in the order first read, the built
    // file not among them.
    std::vector<IncludedFile> includes;
    // The paths an #include that found nothing looked at, for a watcher to
    // see the file appear; not part of the closure.
    std::vector<std::string> missing;
    // The expansion's errors (see Errors above); empty when it went well.
    std::vector<Diagnostic> diagnostics;

    // No error: the text may be built.
    bool ok() const;
};

// The files read by expansions, kept for the next ones with the same
// options, so that the stages of one composite file read each included file
// once between them (each stage still has its own #pragma once state). A
// file changed on disk after it was first read is not read again: keep one
// cache for one build only. Not for use by two threads at once.
class IncludeCache {
public:
    IncludeCache();
    ~IncludeCache();
    IncludeCache(const IncludeCache&) = delete;
    IncludeCache& operator=(const IncludeCache&) = delete;

    struct Files;
    Files& files() { return *state; }

private:
    std::unique_ptr<Files> state;
};

// Expands `text`, the source of `stage` (none: a stage not known, which
// changes nothing but the messages' stage), as described at the top; the
// files it reads come from and go to `cache` when one is given. Never
// throws: no memory for the text or its table is an error diagnostic.
ExpandedSource expandSource(std::string_view text, const SourceFile& file, const BuildOptions& options,
                            std::optional<CompositeStage> stage = std::nullopt, IncludeCache* cache = nullptr);

// The files of several expanded sources (a program's stages), each once by
// identity, in the order first met; `built` (printed by its name, identity
// its canonical path, `builtText` the whole of it as read) comes first when
// it is not empty; `cache`, when the sources were expanded with one, saves
// looking at the built file again.
std::vector<IncludedFile> includeClosure(const std::string& built, std::string_view builtText,
                                         const std::vector<const ExpandedSource*>& sources,
                                         IncludeCache* cache = nullptr);

} // namespace verglas
#pragma GCC visibility pop
