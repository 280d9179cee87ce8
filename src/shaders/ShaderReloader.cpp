#include <verglas/shaders/ShaderReloader.h>

#include <sys/stat.h>

#include <utility>

namespace verglas {

ShaderReloader::ShaderReloader(std::string fileName) : file(std::move(fileName)) {}

ShaderReloader::Stamp ShaderReloader::stampNow() const
{
    Stamp stamp;
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.size = static_cast<int64_t>(status.st_size);
    stamp.device = static_cast<uint64_t>(status.st_dev);
    stamp.inode = static_cast<uint64_t>(status.st_ino);
    return stamp;
}

bool ShaderReloader::load()
{
    return build(stampNow());
}

ShaderReloader::Reload ShaderReloader::reloadIfChanged()
{
    const Stamp stamp = stampNow();
    if (attempted && stamp == lastBuilt)
        return Reload::unchanged;
    return build(stamp) ? Reload::reloaded : Reload::failed;
}

bool ShaderReloader::build(const Stamp& stamp)
{
    // The stamp is taken before the read: an edit saved during the build
    // changes it again, and the next check builds once more.
    attempted = true;
    lastBuilt = stamp;

    ShaderProgram next;
    const bool built = next.loadComposite(file);
    lastLog = next.getLog();
    lastDiagnostics = next.getDiagnostics();
    if (!built && lastDiagnostics.empty()) {
        Diagnostic d;
        d.file = file;
        d.text = !stamp.exists    ? "cannot read the file"
                 : stamp.size == 0 ? "the file is empty"
                                   : "no program was built (the log says why)";
        lastDiagnostics.push_back(std::move(d));
    }
    if (built)
        current = std::move(next);
    // A failed `next` deletes what it made as it goes.
    return built;
}

} // namespace verglas
