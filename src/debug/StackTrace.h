#pragma once
// The stack of the calling thread, with names, files and lines from the
// debug information that elfutils' libdw finds (the binaries' own DWARF, or
// separate debug files under /usr/lib/debug). Private to the debug library.

#include <initializer_list>
#include <string>
#include <vector>

namespace verglas::detail {

struct StackFrame {
    std::string function; // demangled; empty when no symbol covers the address
    std::string file;     // empty without line information
    int line = 0;
    std::string module; // the file the code was loaded from
};

// The caller's frames, innermost first. When the stack contains a frame of
// one of the functions in `cutBelow` (functions of this library that the
// stack runs through), the outermost such frame and everything above it are
// left out; otherwise only this function's own frame is. At most `maxFrames`
// frames.
std::vector<StackFrame> captureStack(std::initializer_list<const void*> cutBelow, int maxFrames);

// "<indent>#<n> <function> at <file>:<line>\n" per frame, or "in <module>"
// where there is no line information, appended to `out`.
void appendStack(std::string& out, const char* indent, const std::vector<StackFrame>& frames);

} // namespace verglas::detail
