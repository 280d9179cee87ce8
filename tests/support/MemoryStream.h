/*
 * Collects what is written to a FILE* in a heap buffer that the stream allocates and the
 * destructor frees after closing it.
 */
#pragma once
// A FILE* that writes to memory, read back as a string.

#include <cstdio>
#include <cstdlib>
#include <string>

class MemoryStream {
public:
    MemoryStream() : file(open_memstream(&data_, &size_)) {}
    ~MemoryStream()
    {
        if (file != nullptr)
            std::fclose(file);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::string text()
    {
        // Flushing brings data_ and size_ up to date with the writes so far.
        std::fflush(file);
        return std::string(data_, size_);
    }

    std::FILE* file;

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};
