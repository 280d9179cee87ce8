#include "AllocationHook.h"

#include <atomic>
#include <new>

namespace {

std::atomic<std::size_t> failingSize{0};

} // namespace

namespace allocationhook {

void failNextNothrowArrayOf(std::size_t size)
{
    failingSize.store(size);
}

bool disarm()
{
    return failingSize.exchange(0) != 0;
}

} // namespace allocationhook

// Replaces the library's version for the whole test executable. Memory comes
// from the ordinary operator new[], so delete[] releases it as usual.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    std::size_t armed = size;
    if (size != 0 && failingSize.compare_exchange_strong(armed, 0))
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
