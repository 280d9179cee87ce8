#include <verglas/shaders/ShaderReloader.h>

#include <verglas/util/DataBuffer.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <utility>

namespace verglas {

namespace {

constexpr int attemptsPerBuild = 3;

int64_t nanoseconds(const struct timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The clock that file systems stamp files with: the kernel's coarse clock.
int64_t coarseNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

// How long after a stamp a write may still get the same one: a file system
// that keeps whole seconds (no nanoseconds) steps by up to two seconds; one
// with nanoseconds by a clock tick, which a few milliseconds cover with
// room to spare.
int64_t stepAfter(int64_t stampNs)
{
    return stampNs % 1000000000 == 0 ? 2000000000 : 20000000;
}

} // namespace

ShaderReloader::ShaderReloader(std::string fileName, BuildOptions buildOptions)
    : file(std::move(fileName)), options(std::move(buildOptions))
{
    watchedList.push_back(IncludedFile{file, file, false, 0, -1});
}

ShaderReloader::Stamp ShaderReloader::stampOf(const std::string& path)
{
    Stamp stamp;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(status.st_mode);
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    stamp.size = static_cast<int64_t>(status.st_size);
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    return stamp;
}

bool ShaderReloader::holdsWhatWasRead(const IncludedFile& watchedFile, const Stamp& stamp)
{
    // A file the build did not read (missing, empty, not a regular file:
    // size -1) is told by its stamps alone; only a regular file is opened.
    if (watchedFile.size < 0)
        return true;
    if (!stamp.exists || !stamp.regular)
        return false;
    if (stamp.size != watchedFile.size)
        return false;
    const DataBuffer now(watchedFile.path);
    if (!now.isOk())
        return false;
    const std::string_view bytes = now.getLength() > 0 ? std::string_view(reinterpret_cast<const char*>(now.getPtr(0)),
                                                                          static_cast<std::size_t>(now.getLength()))
                                                       : std::string_view();
    return static_cast<int64_t>(bytes.size()) == watchedFile.size && contentHash(bytes) == watchedFile.contentHash;
}

bool ShaderReloader::load()
{
    return build();
}

bool ShaderReloader::changedSinceBuild()
{
    if (watched.size() != watchedList.size())
        return true;
    const int64_t now = coarseNow();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watchedList[i].inMemory)
            continue;
        Watched& w = watched[i];
        const Stamp stamp = stampOf(watchedList[i].path);
        if (stamp != w.stamp)
            return true;
        if (!w.sameStep)
            continue;
        // The stamps cannot tell an edit in the build's step: the bytes can.
        // `stamp` is the build's, looked at just now.
        if (!holdsWhatWasRead(watchedList[i], stamp))
            return true;
        const int64_t latest = std::max(stamp.modifiedNs, stamp.changedNs);
        if (now > latest + stepAfter(latest))
            w.sameStep = false;
    }
    return false;
}

ShaderReloader::Reload ShaderReloader::reloadIfChanged()
{
    if (attempted && !changedSinceBuild())
        return Reload::unchanged;
    return build() ? Reload::reloaded : Reload::failed;
}

bool ShaderReloader::build()
{
    attempted = true;
    for (int attempt = 0; attempt < attemptsPerBuild; ++attempt) {
        bool stale = false;
        const bool built = buildOnce(stale);
        if (!stale)
            return built;
    }
    // Every attempt read a file that changed before the build was done: the
    // old program stays, and the next check builds again.
    watched.clear();
    Diagnostic d;
    d.file = file;
    d.text = "the files changed while the program was built; it is built again at the next check";
    lastDiagnostics.push_back(std::move(d));
    return false;
}

bool ShaderReloader::buildOnce(bool& stale)
{
    ShaderProgram next;
    next.setBuildOptions(options);
    const bool built = next.loadComposite(file);
    lastLog = next.getLog();
    lastDiagnostics = next.getDiagnostics();

    std::vector<IncludedFile> files = next.getSourceFiles();
    if (files.empty() || files.front().path != file)
        files.insert(files.begin(), IncludedFile{file, file, false, 0, -1});
    // Where an include found nothing: watched by its stamps, so that the
    // file's appearance rebuilds.
    for (const std::string& missing : next.getMissingIncludes())
        files.push_back(IncludedFile{missing, missing, false, 0, -1});
    // Each file again, now that the build is done: what it holds must be
    // what was built, or the build is stale.
    const int64_t now = coarseNow();
    std::vector<Watched> stamps(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].inMemory)
            continue;
        Watched& w = stamps[i];
        w.stamp = stampOf(files[i].path);
        if (!holdsWhatWasRead(files[i], w.stamp)) {
            stale = true;
            return false;
        }
        const int64_t latest = std::max(w.stamp.modifiedNs, w.stamp.changedNs);
        w.sameStep = now <= latest + stepAfter(latest);
    }
    watchedList = std::move(files);
    watched = std::move(stamps);

    if (!built && lastDiagnostics.empty()) {
        Diagnostic d;
        d.file = file;
        d.text = "no program was built (the log says why)";
        lastDiagnostics.push_back(std::move(d));
    }
    if (built)
        current = std::move(next);
    // A failed `next` deletes what it made as it goes.
    return built;
}

} // namespace verglas
