#pragma once
// The rule DataBuffer::getString implements, one byte at a time and kept
// deliberately naive: the reference that the unit tests and the fuzz target
// hold the bulk search and copy against. No GoogleTest and no GL, so the
// fuzzers can use it too.

#include <cstdint>
#include <string>

// Reads from bytes[pos] up to the terminator (or the length) into `line`,
// steps over the terminator and, when it is '\r', over one '\n' right after
// it. At or past the length it returns false and leaves `line` alone.
inline bool referenceGetString(const char* bytes, int32_t length, int32_t& pos, std::string& line, char terminator)
{
    if (pos >= length)
        return false;
    line.clear();
    while (pos < length && bytes[pos] != terminator)
        line += bytes[pos++];
    if (pos < length)
        ++pos;
    if (terminator == '\r' && pos < length && bytes[pos] == '\n')
        ++pos;
    return true;
}

inline bool referenceGetString(const std::string& bytes, int32_t& pos, std::string& line, char terminator)
{
    return referenceGetString(bytes.data(), static_cast<int32_t>(bytes.size()), pos, line, terminator);
}
