#pragma once

// Private to the .cpp files of verglas::util: the one way the library
// writes a file, so that DataBuffer::saveToFile and TgaWriter agree on how a
// file is created and on what counts as a failed write.

#include <cstddef>

namespace verglas {

namespace detail {

// Opens `name` for writing, created or truncated (a new file is writable by
// its owner); the descriptor, or -1 when it cannot be opened.
int createForWriting(const char* name);

// Writes all `count` bytes to `fd`. A write may take fewer bytes than asked
// (a full disk, a signal), so it goes on until everything is written; false
// when a write fails or takes nothing, so a truncated file is never reported
// as written.
bool writeAll(int fd, const void* bytes, std::size_t count);

} // namespace detail

} // namespace verglas
