#pragma once
// A composite-file program that follows its file while the program runs: save
// the file and the next check rebuilds it. A broken edit never leaves the
// caller without a program: each build goes into a new program object, and
// the new one replaces the old only when it built and linked, so the last
// good program keeps drawing while the diagnostics of the failed build say
// what is wrong (ShaderProgram.h, "Diagnostics").
//
// Checking is the caller's: reloadIfChanged() looks at every file the last
// build read - the composite file and each file it included, however deep
// (watchedFiles(), the program's getSourceFiles()) - and builds only when one
// of them changed, so touching an included file rebuilds every program that
// uses it, once, and no other. A file has changed when its modification
// time, change time, size or identity (a file renamed over it counts, as
// editors save) differs from what they were when the build read it; the
// change time catches an edit whose modification time was put back ("cp
// -p", "touch -r", "rsync -t"). Time stamps move in steps (a few
// milliseconds on some file systems): while a file's stamps are in the step
// in which the build read it, an edit of the same size would leave them
// alone, so its content is compared with what the build read instead. There
// is no thread and no file-system watch; a check costs one stat() a watched
// file (and a read of a file written in the same step as the build).
//
// A build swaps its program in only if every file it read still holds what
// it read when the build is done; a file written meanwhile (half-written, as
// an editor saving) makes the build start again, up to three times, and
// then fail with a message, the old program staying. A path that is not a
// regular file (a FIFO, a folder) is refused with a message saying so, and
// never opened.
//
// After "reloaded" the program is a new GL program object: uniforms are at
// their defaults and locations may have moved, so the caller sets them again
// (and describes attributes again) before drawing. Declarations that must
// precede a link (bindFragOut, transformFeedbacksVars) are not carried over.
//
// Needs the GL context current on the calling thread, like ShaderProgram;
// the constructor makes no GL call.

#include <verglas/composite/Diagnostics.h>
#include <verglas/shaders/ShaderProgram.h>
#include <verglas/sources/BuildOptions.h>
#include <verglas/sources/SourceExpansion.h>

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class ShaderReloader {
public:
    enum class Reload {
        unchanged, // the file is as it was at the last build
        reloaded,  // a new program was built and replaced the old one
        failed,    // the build failed; the old program (if any) stays
    };

    // `options` (defines, include paths, named sources) go to every build.
    explicit ShaderReloader(std::string fileName, BuildOptions options = {});

    // Builds from the file now, changed or not; true when the new program
    // replaced the old one.
    bool load();
    // Builds when the file changed since the last build (or none was tried).
    Reload reloadIfChanged();

    // The last program that built, not ok (isOk() false, id 0) before any.
    ShaderProgram& program() { return current; }
    const ShaderProgram& program() const { return current; }
    const std::string& fileName() const { return file; }
    const BuildOptions& buildOptions() const { return options; }
    // The files the last build read, the composite file first (before any
    // build: that file alone), then the paths where an include found no
    // file (size -1); each is watched. A caller with a watcher of its own
    // may watch these and call load() when one changes.
    const std::vector<IncludedFile>& watchedFiles() const { return watchedList; }

    // What the last build said, whether it succeeded or not: its log and its
    // diagnostics. A failed build that reached no driver (the file is gone,
    // empty or unreadable, or holds no stage) gets one diagnostic about the
    // file as a whole saying so.
    const std::string& getLog() const { return lastLog; }
    const std::vector<Diagnostic>& getDiagnostics() const { return lastDiagnostics; }

private:
    struct Stamp {
        bool exists = false;
        bool regular = false;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        int64_t size = 0;
        uint64_t device = 0;
        uint64_t inode = 0;

        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && regular == o.regular && modifiedNs == o.modifiedNs &&
                   changedNs == o.changedNs && size == o.size && device == o.device && inode == o.inode;
        }
        bool operator!=(const Stamp& o) const { return !(*this == o); }
    };
    // A watched file as the last build left it.
    struct Watched {
        Stamp stamp;
        // The stamps were in the step in which the build read the file: its
        // content is compared until the clock has moved on.
        bool sameStep = false;
    };

    static Stamp stampOf(const std::string& path);
    // Whether `file`, whose stamp (stampOf) is `stamp`, still holds what the
    // build read.
    static bool holdsWhatWasRead(const IncludedFile& file, const Stamp& stamp);
    bool changedSinceBuild();
    bool build();
    bool buildOnce(bool& stale);

    std::string file;
    BuildOptions options;
    ShaderProgram current;
    bool attempted = false;
    std::vector<IncludedFile> watchedList;
    std::vector<Watched> watched;
    std::string lastLog;
    std::vector<Diagnostic> lastDiagnostics;
};

} // namespace verglas
#pragma GCC visibility pop
