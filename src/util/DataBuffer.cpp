#include <verglas/util/DataBuffer.h>

#include "FileWriting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verglas {

DataBuffer::DataBuffer(const void* bytes, int32_t byteCount)
    : data(static_cast<const uint8_t*>(bytes)), length(bytes != nullptr ? byteCount : 0)
{
}

namespace {

// Reads from `fd` into [at, at + room) until the room is full or the file
// ends; the count read, or -1 when a read fails. A read may come back short
// where the kernel caps a single call (Linux stops at 2,147,479,552 bytes,
// short of the largest length that fits) or a signal cuts it, so it reads on.
ssize_t readFully(int fd, uint8_t* at, size_t room)
{
    size_t got = 0;
    while (got < room) {
        const ssize_t n = ::read(fd, at + got, room - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

constexpr size_t maxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());

} // namespace

DataBuffer::DataBuffer(const std::string& name) : fileName(name)
{
    // Without blocking: opening a FIFO that has no writer would otherwise
    // wait for one forever. Only a regular file is read, and that is decided
    // on the descriptor that was opened, so the file cannot be swapped in
    // between. What is not one (a FIFO, a socket, a device, a folder) has no
    // end that a read can be sure to reach, so it is refused.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;

    struct stat st {};
    // The length counts in a signed 32-bit integer; a longer file is refused
    // rather than read with a length that has wrapped around.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > maxLength) {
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

    // The file is read to its end, not to the size that fstat gave: a file
    // that grew since, or one whose size the kernel does not know (those
    // under /proc say 0), holds more, so a full block is followed by a
    // one-byte probe, and the block grows while the probe finds more. A file
    // that shrank ends early and is what it now is.
    size_t capacity = size;
    ssize_t got = readFully(fd, block.get(), capacity);
    while (got == static_cast<ssize_t>(capacity)) {
        uint8_t probe = 0;
        const ssize_t probed = readFully(fd, &probe, 1);
        if (probed <= 0) {
            got = probed < 0 ? -1 : got;
            break;
        }
        if (capacity == maxLength) { // longer than a length can count
            ::close(fd);
            return;
        }
        const size_t larger = capacity + std::min(maxLength - capacity, std::max<size_t>(capacity, 4096));
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[larger]);
        if (!grown) {
            ::close(fd);
            return;
        }
        std::memcpy(grown.get(), block.get(), capacity);
        grown[capacity] = probe;
        const ssize_t more = readFully(fd, grown.get() + capacity + 1, larger - capacity - 1);
        got = more < 0 ? -1 : static_cast<ssize_t>(capacity + 1) + more;
        block = std::move(grown);
        capacity = larger;
    }
    ::close(fd);

    ownedBlock = std::move(block);
    data = ownedBlock.get();
    // got is at most the largest length; -1 marks a failed read.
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

bool DataBuffer::saveToFile(const char* name) const
{
    detail::FileReplacement file(name);
    const size_t count = (data != nullptr && length > 0) ? static_cast<size_t>(length) : 0;
    return file.write(data, count) && file.commit();
}

} // namespace verglas
