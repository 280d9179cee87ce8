#pragma once
// Comparing floating-point results by their bits, and folding many of them
// into one digest that a test records: how the maths tests prove that a
// build, a kernel or a caller's flags change no bit. No GoogleTest and no GL.
//
// Any NaN counts as the same NaN throughout: payloads are not part of the
// contract (and the hardware's choice among two NaN operands depends on the
// operand order the compiler picked).

#include <cmath>
#include <cstdint>
#include <cstring>

inline uint32_t bitsOf(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline uint64_t bitsOf(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Same value, bit for bit, except that any NaN matches any NaN.
inline bool sameBits(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

inline bool sameBits(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b);
}

// FNV-1a over the bytes of each value's bits, NaN folded to one pattern.
class BitDigest {
public:
    void add(float x) { addBits(std::isnan(x) ? 0x7fc00000u : bitsOf(x), 4); }
    void add(double x) { addBits(std::isnan(x) ? 0x7ff8000000000000ull : bitsOf(x), 8); }
    void add(bool b) { addBits(b ? 1u : 0u, 1); }
    void addFloats(const float* p, int n)
    {
        for (int i = 0; i < n; ++i)
            add(p[i]);
    }

    uint64_t value() const { return hash; }

private:
    void addBits(uint64_t bits, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (bits >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ull;
        }
    }

    uint64_t hash = 0xcbf29ce484222325ull;
};
