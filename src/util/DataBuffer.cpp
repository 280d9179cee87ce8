#include <verglas/util/DataBuffer.h>

#include "FileWriting.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verglas {

namespace {

// First byte equal to `t` in [p, end), or end. Most lines are short, so the
// first 64 bytes are searched inline, 16 at a time, which saves the call and
// set-up of memchr; memchr takes over for longer runs. Only whole blocks
// inside [p, end) are loaded, so nothing past the bytes is read.
const uint8_t* findByte(const uint8_t* p, const uint8_t* end, uint8_t t)
{
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(static_cast<char>(t));
    for (int block = 0; block < 4 && end - p >= 16; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    const void* hit = std::memchr(p, t, static_cast<size_t>(end - p));
    return hit != nullptr ? static_cast<const uint8_t*>(hit) : end;
}

} // namespace

DataBuffer::DataBuffer(const void* bytes, int32_t byteCount)
    : data(static_cast<const uint8_t*>(bytes)), length(bytes != nullptr ? byteCount : 0)
{
}

DataBuffer::DataBuffer(const std::string& name) : fileName(name)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;

    struct stat st {};
    // The length counts in a signed 32-bit integer; a longer file is refused
    // rather than read with a length that has wrapped around.
    if (::fstat(fd, &st) != 0 || st.st_size < 0 ||
        st.st_size > std::numeric_limits<int32_t>::max()) {
        ::close(fd);
        return;
    }
    const auto size = static_cast<size_t>(st.st_size);

    // Exactly the file's size: an empty file still gets a (zero-byte) block,
    // so it reads as an ok buffer of length 0.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) {
        ::close(fd);
        return;
    }

    // One read call takes the whole file, except where the kernel caps a
    // single read (Linux stops at 2,147,479,552 bytes, short of the largest
    // length that fits) or a signal cuts it short; the rest is then read on,
    // so a file is never silently truncated.
    ssize_t got = 0;
    while (static_cast<size_t>(got) < size) {
        const ssize_t n = ::read(fd, block.get() + got, size - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            got = -1;
            break;
        }
        if (n == 0)
            break; // the file shrank since fstat: keep what is there
        got += n;
    }
    ::close(fd);

    ownedBlock = std::move(block);
    data = ownedBlock.get();
    // got is at most size, which fits; -1 marks a failed read.
    length = static_cast<int32_t>(got);
}

DataBuffer DataBuffer::adopt(std::unique_ptr<uint8_t[]> block, int32_t byteCount)
{
    DataBuffer buffer;
    if (block) {
        buffer.ownedBlock = std::move(block);
        buffer.data = buffer.ownedBlock.get();
        buffer.length = byteCount;
    }
    return buffer;
}

DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      length(std::exchange(other.length, 0)),
      pos(std::exchange(other.pos, 0)),
      fileName(std::move(other.fileName)),
      ownedBlock(std::move(other.ownedBlock))
{
    other.fileName.clear();
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept
{
    if (this != &other) {
        data = std::exchange(other.data, nullptr);
        length = std::exchange(other.length, 0);
        pos = std::exchange(other.pos, 0);
        fileName = std::move(other.fileName);
        other.fileName.clear();
        // Frees the block this buffer owned before, if any.
        ownedBlock = std::move(other.ownedBlock);
    }
    return *this;
}

const uint8_t* DataBuffer::getPtr(int32_t offset) const
{
    if (offset < 0 || offset >= length)
        return nullptr;
    return data + offset;
}

int32_t DataBuffer::getBytes(void* dest, int32_t count)
{
    if (pos >= length)
        return -1;
    if (count <= 0)
        return 0;
    // Compared as what remains so that pos + count cannot overflow.
    if (count > length - pos)
        count = length - pos;
    std::memcpy(dest, data + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

bool DataBuffer::getString(std::string& str, char terminator)
{
    if (pos >= length)
        return false;

    // One bulk search and one copy per line instead of a byte-at-a-time
    // append; the result is the same as walking the bytes one by one.
    const uint8_t* start = data + pos;
    const uint8_t* stop = findByte(start, data + length, static_cast<uint8_t>(terminator));
    const auto run = static_cast<size_t>(stop - start);

    // clear + append reuses the string's capacity and skips the overlap
    // handling of a general assign (str is never the storage being read).
    str.clear();
    str.append(reinterpret_cast<const char*>(start), run);
    pos += static_cast<int32_t>(run);

    if (pos < length) {
        ++pos; // past the terminator
        if (terminator == '\r' && pos < length && data[pos] == '\n')
            ++pos;
    }
    return true;
}

bool DataBuffer::saveToFile(const char* name) const
{
    const int fd = detail::createForWriting(name);
    if (fd < 0)
        return false;
    const size_t count = (data != nullptr && length > 0) ? static_cast<size_t>(length) : 0;
    bool ok = detail::writeAll(fd, data, count);
    // A close can be the first to report a deferred write error.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace verglas
