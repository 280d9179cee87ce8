#include "FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verglas {

namespace detail {

namespace {

// A name beside `target` that no other writer picks: the process id and a
// counter shared by all threads; an existing file of that name (left by a
// process that died) is skipped by O_EXCL and the next number tried.
int createTemporaryBeside(const std::string& target, mode_t mode, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

FileReplacement::FileReplacement(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    target = name;

    struct stat st {};
    bool exists = ::lstat(name, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Replacing the link would turn it into a file; the file it names is
        // what a write through it changes.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name, nullptr), &std::free);
        if (resolved)
            target = resolved.get();
        // What lstat saw is the link; what is replaced is the file it names
        // (none, when the link dangles).
        exists = ::stat(target.c_str(), &st) == 0;
    }

    mode_t mode = 0666; // less the umask, as for any new file
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return;
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO is written in place. Opened without
            // blocking, so that a FIFO without a reader is refused (ENXIO)
            // instead of waiting for one; the writes then block as usual.
            fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                    discard();
            }
            return;
        }
        mode = st.st_mode & 07777;
    }
    fd = createTemporaryBeside(target, mode, temporary);
    if (fd < 0) {
        temporary.clear();
        return;
    }
    // The creation mode passes through the umask; a replaced file keeps its
    // own bits exactly.
    if (mode != 0666 && ::fchmod(fd, mode) != 0)
        discard();
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::write(const void* bytes, std::size_t count)
{
    if (fd < 0)
        return false;
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, next, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Nothing more can make the file whole: it is dropped now, so
            // that later writes and the commit fail.
            discard();
            return false;
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileReplacement::commit()
{
    if (fd < 0) {
        discard();
        return false;
    }
    // The data reaches the disk before the name points at it, so a crash
    // leaves the old file or the new one, never a part of the new one. A
    // device written in place has nothing to flush (fsync may refuse).
    bool ok = temporary.empty() || ::fsync(fd) == 0;
    // A close can be the first to report a deferred write error.
    if (::close(fd) != 0)
        ok = false;
    fd = -1;
    if (ok && !temporary.empty())
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (ok)
        temporary.clear();
    discard();
    return ok;
}

void FileReplacement::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
}

} // namespace detail

} // namespace verglas
