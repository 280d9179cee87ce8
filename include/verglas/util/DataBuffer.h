#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The line search and copy of DataBuffer::getString, inline because a caller
// reads line after line: for lines of a few dozen bytes the call, memchr's
// set-up and std::string's out-of-line append cost as much as the copy.
namespace verglas {
namespace detail {

// First byte equal to `t` in [p, end), or end. The first 32 bytes are
// searched in one step with one branch (most lines end there), the next 32
// sixteen at a time; memchr takes over for longer runs. Only whole blocks
// inside [p, end) are loaded, so nothing past the bytes is read.
inline const uint8_t* findByte(const uint8_t* p, const uint8_t* end, uint8_t t)
{
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(static_cast<char>(t));
    auto hits = [needle](const uint8_t* q) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle))));
    };
    if (end - p >= 32) {
        const uint64_t mask = hits(p) | hits(p + 16) << 16;
        if (mask != 0)
            return p + __builtin_ctzll(mask);
        p += 32;
    }
    for (int block = 0; block < 2 && end - p >= 16; ++block, p += 16) {
        const uint64_t mask = hits(p);
        if (mask != 0)
            return p + __builtin_ctzll(mask);
    }
#endif
    const void* hit = std::memchr(p, t, static_cast<size_t>(end - p));
    return hit != nullptr ? static_cast<const uint8_t*>(hit) : end;
}

// Copies n bytes. Runs of up to 64 bytes are copied inline by overlapping
// moves of one width (the first and the last bytes), cheaper than the call
// to memcpy that a copy of unknown length otherwise is. Every move stays
// inside [src, src + n) and [dst, dst + n).
inline void copyBytes(char* dst, const char* src, size_t n)
{
    auto move = [](char* d, const char* s, auto word) {
        std::memcpy(&word, s, sizeof word);
        std::memcpy(d, &word, sizeof word);
    };
    if (n <= 16) {
        if (n >= 8) {
            move(dst, src, uint64_t());
            move(dst + n - 8, src + n - 8, uint64_t());
        } else if (n >= 4) {
            move(dst, src, uint32_t());
            move(dst + n - 4, src + n - 4, uint32_t());
        } else if (n != 0) {
            dst[0] = src[0];
            dst[n / 2] = src[n / 2];
            dst[n - 1] = src[n - 1];
        }
        return;
    }
#if defined(__SSE2__)
    auto move16 = [](char* d, const char* s) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    };
    if (n <= 32) {
        move16(dst, src);
        move16(dst + n - 16, src + n - 16);
        return;
    }
    if (n <= 64) {
        move16(dst, src);
        move16(dst + 16, src + 16);
        move16(dst + n - 32, src + n - 32);
        move16(dst + n - 16, src + n - 16);
        return;
    }
#endif
    std::memcpy(dst, src, n);
}

// Sets `str` to the `count` bytes at `bytes`. A line no longer than the
// string is copied over the characters it holds, then the string is cut to
// length (erase() to the end only sets the length, inline; resize() is a
// call into the standard library); a longer one needs the string to grow,
// which only the library's assign can do in one call.
inline void copyOver(std::string& str, const uint8_t* bytes, size_t count)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    if (count <= str.size()) {
        copyBytes(&str[0], text, count);
        str.erase(count);
    } else {
        str.assign(text, count);
    }
}

} // namespace detail
} // namespace verglas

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
    // bytes being read. Inline, below the class.
    bool getString(std::string& str, char terminator);

    // Writes all the bytes, whatever the read position, to the file `name`
    // (a new file is writable by its owner, a replaced one keeps its
    // permissions). The bytes go to a temporary file beside it that replaces
    // the file only once everything was written and flushed: false when
    // `name` is null, the file cannot be created, or a write, the flush, the
    // close or the rename fails, and then a file of that name is as it was
    // and no temporary file is left. A device (say /dev/null) is written in
    // place. A symbolic link is followed (a dangling one too) and stays a
    // link; a file with other hard links is rewritten in place from the
    // complete temporary file, so every name sees the new bytes (an I/O
    // error during that copy can leave it partly rewritten).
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

inline bool DataBuffer::getString(std::string& str, char terminator)
{
    // Members read once and the position stored before the copy: the
    // copy's byte stores may alias them, so the compiler would read them
    // again after it.
    const uint8_t* const bytes = data;
    const int32_t end = length;
    int32_t at = pos;
    if (at >= end)
        return false;

    // One bulk search and one copy per line; the result is the same as
    // walking the bytes one by one.
    const uint8_t* start = bytes + at;
    const uint8_t* stop = detail::findByte(start, bytes + end, static_cast<uint8_t>(terminator));
    const auto run = static_cast<size_t>(stop - start);
    at += static_cast<int32_t>(run);
    if (at < end) {
        ++at; // past the terminator
        if (terminator == '\r' && at < end && bytes[at] == '\n')
            ++at;
    }
    pos = at;
    detail::copyOver(str, start, run);
    return true;
}

} // namespace verglas
#pragma GCC visibility pop
