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
// followed: the file it names is replaced, the link stays. A target that
// exists and is not a regular file (a device such as /dev/null or
// /dev/full, a FIFO with a reader) cannot be replaced: it is written in
// place, with the same checks of every write. A null name, a folder, or a
// FIFO without a reader is refused.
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

    int fd = -1;           // -1 when it could not be opened or a write failed
    std::string target;    // the file replaced at commit (links resolved)
    std::string temporary; // empty when writing in place
};

} // namespace detail

} // namespace verglas
