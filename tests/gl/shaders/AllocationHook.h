#pragma once
// Lets a test make one non-throwing array allocation fail, so the paths that
// handle an allocation failure (long info logs, program binaries) run on the
// real driver. The executable that links AllocationHook.cpp replaces
// operator new[](size, std::nothrow); until a failure is armed it allocates
// as usual.

#include <cstddef>

namespace allocationhook {

// The next nothrow array allocation of exactly `size` bytes returns null.
void failNextNothrowArrayOf(std::size_t size);
// True while an armed failure has not happened yet (then disarms it).
bool disarm();

} // namespace allocationhook
