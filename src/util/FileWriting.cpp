#include "FileWriting.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verglas {

namespace detail {

namespace {

// A name beside `target` that no other writer picks: the target's own name,
// cut so that the whole stays within NAME_MAX, then the process id and a
// counter shared by all threads; an existing file of that name (left by a
// process that died) is skipped by O_EXCL and the next number tried.
int createTemporaryBeside(const std::string& target, mode_t mode, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const std::size_t room = NAME_MAX - suffix.size();
        name = target.substr(0, baseStart) + target.substr(baseStart, room) + suffix;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Follows `path` through symbolic links to the name that is not one (it may
// not exist: a dangling link names a file yet to be made). A relative link
// is read from the folder of the link. False for a loop (more links than
// the kernel follows) or a link that cannot be read.
bool followLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t length = 0;
        for (;;) {
            length = ::readlink(path.c_str(), &link[0], link.size());
            if (length < 0)
                return false;
            if (static_cast<std::size_t>(length) < link.size())
                break;
            link.resize(link.size() * 2); // the link changed meanwhile
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty())
            return false;
        if (link[0] == '/') {
            path = link;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    errno = ELOOP;
    return false;
}

// Writes all `count` bytes at `fd`'s position; false when a write fails or
// takes nothing.
bool writeAll(int fd, const uint8_t* next, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, next, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the whole of `from` over `to` from its start and cuts `to` to that
// length.
bool copyOver(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0)
        return false;
    uint8_t block[65536];
    off_t total = 0;
    for (;;) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!writeAll(to, block, static_cast<std::size_t>(got)))
            return false;
        total += got;
    }
    return ::ftruncate(to, total) == 0;
}

} // namespace

FileReplacement::FileReplacement(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    // Replacing a link would turn it into a file; the file it names (made
    // when the link dangles) is what a write through it changes.
    target = name;
    if (!followLinks(target))
        return;

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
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
        // A file of several names would lose them all but this one to a
        // rename: it is rewritten in place at commit, from the temporary
        // file, so that each name sees the new bytes.
        hardLinked = st.st_nlink > 1;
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
    if (!writeAll(fd, static_cast<const uint8_t*>(bytes), count)) {
        // Nothing more can make the file whole: it is dropped now, so that
        // later writes and the commit fail.
        discard();
        return false;
    }
    return true;
}

bool FileReplacement::commit()
{
    if (fd < 0) {
        discard();
        return false;
    }
    if (hardLinked) {
        // Every byte is in the temporary file, so a full disk has already
        // shown; what is left is the copy over the file itself.
        const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = out >= 0 && copyOver(fd, out) && ::fsync(out) == 0;
        if (out >= 0 && ::close(out) != 0)
            ok = false;
        discard();
        return ok;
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
