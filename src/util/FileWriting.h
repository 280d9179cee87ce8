#pragma once

// Private to the .cpp files of verglas::util: the one way the library
// writes a file, so that DataBuffer::saveToFile and TgaWriter agree on how a
// file is created, on what counts as a failed write, and on what a failure
// leaves behind.

#include <cstddef>
#include <string>

namespace verglas {

namespace detail {

// Writes a file whole or not at all. The bytes go to a new temporary file in
// the target's folder; commit() flushes it to the disk and renames it over
// the target, so the target changes in one step and only once everything was
// written. On any failure (the object dropped without a commit included) the
// temporary file is removed and an existing target is left as it was.
//
// A new file gets the usual permissions (0666 less the umask, so writable by
// its owner); a replaced file keeps its permission bits. A symbolic link is
// followed, also one that dangles: the file it names is replaced (or made),
// the link stays a link. A file with more than one name (hard links) is not
// replaced, which would leave its other names with the old bytes: the new
// bytes are first written whole to the temporary file (so a full disk still
// leaves the file as it was) and then copied over the file in place, which
// every name sees. That copy is the one step that is not all or nothing: a
// failure during it (an I/O error) can leave the file partly rewritten, and
// a reader meanwhile may see a mix. A target that exists and is not a
// regular file (a device such as /dev/null or /dev/full, a FIFO with a
// reader) cannot be replaced: it is written in place, with the same checks
// of every write. A null name, a folder, a FIFO without a reader, or a loop
// of links is refused. The temporary name is the target's, cut to fit the
// file system's name limit, with ".tmp-<pid>-<n>" after it.
class FileReplacement {
public:
    explicit FileReplacement(const char* name);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends all `count` bytes. A write may take fewer bytes than asked (a
    // signal), so it goes on until everything is written; false when a write
    // fails or takes nothing (a full disk), after which commit() fails too.
    bool write(const void* bytes, std::size_t count);

    // Puts the written bytes in place of the target; true only when every
    // write, the flush, the close and the rename succeeded.
    bool commit();

private:
    void discard();

    int fd = -1;             // -1 when it could not be opened or a write failed
    std::string target;      // the file replaced at commit (links resolved)
    std::string temporary;   // empty when writing in place
    bool hardLinked = false; // the target has other names: copied over at commit
};

} // namespace detail

} // namespace verglas
