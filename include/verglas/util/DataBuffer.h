#pragma once

#include <cstdint>
#include <memory>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

// A block of bytes with a read position that only moves forward.
//
// The buffer knows nothing of text encodings: it hands out bytes and byte
// strings. It never modifies its bytes, prints nothing and throws nothing of
// its own; failures show as isOk() false or as the end-of-data results.
//
// Ownership is fixed by the way a buffer is made, and nothing else changes it:
//
//  - DataBuffer(bytes, length) is a VIEW of the caller's bytes. It neither
//    copies nor frees them; the caller keeps them alive while the buffer is
//    used. Several views may share one block (the composite shader loader
//    makes one per section without copying the text).
//  - DataBuffer(fileName) reads the whole file into a block of the file's
//    size (larger for a file that grew while it was read) that the buffer
//    allocated and OWNS (no terminating zero is added, so the bytes are not
//    a C string).
//  - DataBuffer::adopt(block, length) takes over a block that someone else
//    allocated (program-binary retrieval does this) and OWNS it from then on.
//
// An owning buffer frees its block when it is destroyed. To keep one block
// from being freed twice the class cannot be copied; it can be moved, and a
// moved-from buffer is left empty (isOk() false, length 0).
//
// File names are stored and opened exactly as given: the native directory
// separator of this platform is the forward slash, so no conversion applies.
//
// Failure states:
//  - a file that cannot be opened, is not a regular file, whose size cannot
//    be found, that is longer than a signed 32-bit length can count, or
//    whose block cannot be allocated gives data null, length 0, isOk()
//    false; getFileName() still holds the name;
//  - a read call that fails leaves isOk() true but a negative length; every
//    read then behaves as at the end (atEnd() true, getBytes() -1,
//    getString() false, getPtr(offset) null).
class DataBuffer {
public:
    // A view of `byteCount` bytes at `bytes`; nothing is copied. A null
    // pointer gives an empty buffer (length 0) whatever count is passed, so
    // the reads can never touch memory that is not there.
    DataBuffer(const void* bytes, int32_t byteCount);

    // Reads the whole of a regular file into a block of exactly its size,
    // normally with one read call (more only where a call returns short) and
    // a one-byte probe that finds the end. The file is read to its end,
    // whatever size it gave: one that shrank meanwhile is what is left, one
    // that grew or does not know its size (a /proc file says 0) is read on
    // into a larger block. The length is what was read; negative when a read
    // failed. Nothing else is read, so nothing can block: the name is opened
    // without waiting and refused (isOk() false) when it is not a regular
    // file - a FIFO, a pipe such as /dev/stdin, a socket, a device, a folder.
    explicit DataBuffer(const std::string& name);

    // Takes ownership of `block` (allocated with new[]) holding `byteCount`
    // bytes. A null block gives an empty buffer, as a failed open does.
    static DataBuffer adopt(std::unique_ptr<uint8_t[]> block, int32_t byteCount);

    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    DataBuffer(DataBuffer&& other) noexcept;
    DataBuffer& operator=(DataBuffer&& other) noexcept;
    ~DataBuffer() = default;

    bool isOk() const { return data != nullptr; }
    int32_t getLength() const { return length; }
    int32_t getPos() const { return pos; }
    const std::string& getFileName() const { return fileName; }
    bool atEnd() const { return pos >= length; }

    // True when the buffer frees its bytes itself (a file read or an adopted
    // block); false for a view of the caller's memory.
    bool ownsData() const { return ownedBlock != nullptr; }

    // The bytes at the read position, unchecked: for callers that have
    // already tested the length.
    const uint8_t* getPtr() const { return data + pos; }

    // The byte at `offset` from the start, or null when the offset is
    // negative or not below the length.
    const uint8_t* getPtr(int32_t offset) const;

    // Copies up to `count` bytes from the read position to `dest` and moves
    // past them. Returns the number copied: all of `count`, or what remains
    // when less does; -1 (nothing copied) when already at the end. A
    // negative count copies nothing and returns 0.
    int32_t getBytes(void* dest, int32_t count);

    // Reads the bytes up to the next `terminator` into `str` and moves past
    // them and the terminator; the terminator is never stored. With carriage
    // return as terminator a line feed right after it is skipped too, so a
    // CR LF pair ends one line (with line feed as terminator, lines of a
    // CR LF text keep their carriage return). The last run of bytes is a
    // line whether or not a terminator ends it, but a terminator at the very
    // end makes no empty line after it. Returns false, leaving `str` as it
    // was, when already at the end. `str` must not be the storage of the
    // bytes being read.
    bool getString(std::string& str, char terminator);

    // Writes all the bytes, whatever the read position, to the file `name`
    // (a new file is writable by its owner, a replaced one keeps its
    // permissions). The bytes go to a temporary file beside it that replaces
    // the file only once everything was written and flushed: false when
    // `name` is null, the file cannot be created, or a write, the flush, the
    // close or the rename fails, and then a file of that name is as it was
    // and no temporary file is left. A device (say /dev/null) is written in
    // place.
    bool saveToFile(const char* name) const;

private:
    DataBuffer() = default;

    const uint8_t* data = nullptr; // null when nothing could be read
    int32_t length = 0;            // bytes at data; negative after a failed read
    int32_t pos = 0;               // read position, an offset from data
    std::string fileName;          // the name read from; empty for a view
    // Set only when the buffer owns its bytes; then data == ownedBlock.get().
    std::unique_ptr<uint8_t[]> ownedBlock;
};

} // namespace verglas
#pragma GCC visibility pop
