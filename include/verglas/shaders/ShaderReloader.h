#pragma once
// A composite-file program that follows its file while the program runs: save
// the file and the next check rebuilds it. A broken edit never leaves the
// caller without a program: each build goes into a new program object, and
// the new one replaces the old only when it built and linked, so the last
// good program keeps drawing while the diagnostics of the failed build say
// what is wrong (ShaderProgram.h, "Diagnostics").
//
// Checking is the caller's: reloadIfChanged() compares the file's
// modification time, size and identity (a file renamed over it counts as
// changed, as editors save) with those of the last build, and builds only
// when they differ. There is no thread and no file-system watch; calling it
// once a frame costs one stat() call. An edit saved within the same
// nanosecond as the build, at the same size, is not seen.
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

    explicit ShaderReloader(std::string fileName);

    // Builds from the file now, changed or not; true when the new program
    // replaced the old one.
    bool load();
    // Builds when the file changed since the last build (or none was tried).
    Reload reloadIfChanged();

    // The last program that built, not ok (isOk() false, id 0) before any.
    ShaderProgram& program() { return current; }
    const ShaderProgram& program() const { return current; }
    const std::string& fileName() const { return file; }

    // What the last build said, whether it succeeded or not: its log and its
    // diagnostics. A failed build that reached no driver (the file is gone,
    // empty or unreadable, or holds no stage) gets one diagnostic about the
    // file as a whole saying so.
    const std::string& getLog() const { return lastLog; }
    const std::vector<Diagnostic>& getDiagnostics() const { return lastDiagnostics; }

private:
    struct Stamp {
        bool exists = false;
        int64_t modifiedNs = 0;
        int64_t size = 0;
        uint64_t device = 0;
        uint64_t inode = 0;

        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && modifiedNs == o.modifiedNs && size == o.size && device == o.device &&
                   inode == o.inode;
        }
    };

    Stamp stampNow() const;
    bool build(const Stamp& stamp);

    std::string file;
    ShaderProgram current;
    bool attempted = false;
    Stamp lastBuilt;
    std::string lastLog;
    std::vector<Diagnostic> lastDiagnostics;
};

} // namespace verglas
#pragma GCC visibility pop
