// The emulated AVX-512 intrinsics that the test build of transform's
// four-vectors-per-register path runs on (Avx512Emulation.h), each held to
// the instruction's definition on every kind of float, so that the path's
// digests on that build speak for the instructions: the loads, stores,
// broadcast and in-lane permutes move every bit (NaN payloads and
// signalling NaNs included), and the products and sums are this machine's
// own, compared 128 bits at a time with its SSE instructions (NaN matching
// NaN: which operand's payload a NaN result carries is not part of the
// library's results).

#include "Avx512Emulation.h"
#include "MathTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace mathtest;

constexpr int kLanes = 16;

// Each operation reads up to two sets of sixteen floats and writes sixteen.
using Operation = void (*)(const float* a, const float* b, float* r);

void emulatedLoadStore(const float* a, const float*, float* r)
{
    _mm512_storeu_ps(r, _mm512_loadu_ps(a));
}

void definedLoadStore(const float* a, const float*, float* r)
{
    std::memcpy(r, a, kLanes * sizeof(float));
}

void emulatedBroadcast(const float* a, const float*, float* r)
{
    _mm512_storeu_ps(r, _mm512_broadcast_f32x4(_mm_loadu_ps(a)));
}

void definedBroadcast(const float* a, const float*, float* r)
{
    for (int i = 0; i < kLanes; ++i) {
        std::memcpy(r + i, a + i % 4, sizeof(float));
    }
}

template <int Imm>
void emulatedPermute(const float* a, const float*, float* r)
{
    _mm512_storeu_ps(r, _mm512_permute_ps(_mm512_loadu_ps(a), Imm));
}

// Element i of each 128-bit lane is that lane's element (Imm >> 2i) & 3.
template <int Imm>
void definedPermute(const float* a, const float*, float* r)
{
    for (int lane = 0; lane < 4; ++lane) {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(r + 4 * lane + i, a + 4 * lane + ((Imm >> (2 * i)) & 3), sizeof(float));
        }
    }
}

void emulatedMul(const float* a, const float* b, float* r)
{
    _mm512_storeu_ps(r, _mm512_mul_ps(_mm512_loadu_ps(a), _mm512_loadu_ps(b)));
}

void nativeMul(const float* a, const float* b, float* r)
{
    for (int lane = 0; lane < 4; ++lane) {
        _mm_storeu_ps(r + 4 * lane, _mm_mul_ps(_mm_loadu_ps(a + 4 * lane), _mm_loadu_ps(b + 4 * lane)));
    }
}

void emulatedAdd(const float* a, const float* b, float* r)
{
    _mm512_storeu_ps(r, _mm512_add_ps(_mm512_loadu_ps(a), _mm512_loadu_ps(b)));
}

void nativeAdd(const float* a, const float* b, float* r)
{
    for (int lane = 0; lane < 4; ++lane) {
        _mm_storeu_ps(r + 4 * lane, _mm_add_ps(_mm_loadu_ps(a + 4 * lane), _mm_loadu_ps(b + 4 * lane)));
    }
}

struct EmulationCase {
    const char* name;
    Operation emulated;
    Operation reference;
    bool movesBits; // every bit, NaN payloads included; else NaN matches NaN
};

class Avx512Emulation : public ::testing::TestWithParam<EmulationCase> {};

uint32_t bitsOfFloat(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Raw bit patterns (every exponent, NaNs with payloads), ordinary values
// whose products and sums round, small integers, signed zeros, denormals,
// values near overflow, and the special patterns themselves.
uint32_t anyBits(Random& rng)
{
    static const uint32_t specials[] = {
        0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x7f7fffffu, 0xff7fffffu, 0x7f800000u,
        0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7fa00001u, 0xffc12345u, 0x3f800000u, 0x34000000u,
    };
    const int kind = rng.below(100);
    if (kind < 40)
        return static_cast<uint32_t>(rng.next());
    if (kind < 70)
        return bitsOfFloat(std::ldexp(rng.uniform(-1, 1), rng.below(60) - 30));
    if (kind < 80)
        return bitsOfFloat(static_cast<float>(rng.below(7) - 3));
    if (kind < 85)
        return bitsOfFloat(rng.uniform(-1, 1) * 0x1p-130f);
    if (kind < 90)
        return bitsOfFloat(rng.uniform(-1, 1) * 0x1p+127f);
    return specials[rng.below(static_cast<int>(sizeof specials / sizeof specials[0]))];
}

TEST_P(Avx512Emulation, MatchesTheInstruction)
{
    const EmulationCase& c = GetParam();
    Random rng(512);
    // One float past a 64-byte boundary: the unaligned loads and stores
    // the path makes.
    alignas(64) float buffer[3][kLanes + 1 + 15];
    float* a = buffer[0] + 1;
    float* b = buffer[1] + 1;
    float* r = buffer[2] + 1;
    for (int round = 0; round < 20000; ++round) {
        for (int i = 0; i < kLanes; ++i) {
            const uint32_t x = anyBits(rng);
            const uint32_t y = anyBits(rng);
            std::memcpy(a + i, &x, sizeof x);
            std::memcpy(b + i, &y, sizeof y);
        }
        float expected[kLanes];
        c.reference(a, b, expected);
        r[-1] = r[kLanes] = -7.0f;
        c.emulated(a, b, r);
        ASSERT_EQ(bitsOfFloat(r[-1]), bitsOfFloat(-7.0f)) << "written before the sixteen elements";
        ASSERT_EQ(bitsOfFloat(r[kLanes]), bitsOfFloat(-7.0f)) << "written after the sixteen elements";
        for (int i = 0; i < kLanes; ++i) {
            const bool same =
                c.movesBits ? bitsOfFloat(r[i]) == bitsOfFloat(expected[i]) : sameBits(r[i], expected[i]);
            ASSERT_TRUE(same) << "round " << round << ", element " << i << ": " << std::hex << bitsOfFloat(r[i])
                              << ", expected " << bitsOfFloat(expected[i]);
        }
    }
}

const EmulationCase kEmulationCases[] = {
    {"unaligned_load_and_store", emulatedLoadStore, definedLoadStore, true},
    {"broadcast_f32x4", emulatedBroadcast, definedBroadcast, true},
    // The four the path uses, each component of each vector across its
    // lane, and four that move every element, so that the mapping is seen
    // to be the whole in-lane permute.
    {"permute_00", emulatedPermute<0x00>, definedPermute<0x00>, true},
    {"permute_55", emulatedPermute<0x55>, definedPermute<0x55>, true},
    {"permute_aa", emulatedPermute<0xAA>, definedPermute<0xAA>, true},
    {"permute_ff", emulatedPermute<0xFF>, definedPermute<0xFF>, true},
    {"permute_1b", emulatedPermute<0x1B>, definedPermute<0x1B>, true},
    {"permute_4e", emulatedPermute<0x4E>, definedPermute<0x4E>, true},
    {"permute_b1", emulatedPermute<0xB1>, definedPermute<0xB1>, true},
    {"permute_e4", emulatedPermute<0xE4>, definedPermute<0xE4>, true},
    {"mul", emulatedMul, nativeMul, false},
    {"add", emulatedAdd, nativeAdd, false},
};

INSTANTIATE_TEST_SUITE_P(Math, Avx512Emulation, ::testing::ValuesIn(kEmulationCases), caseName<EmulationCase>);

// The library of this build does take the path: one 512-bit load for each
// whole four vectors, the rest left to the AVX or SSE2 steps.
TEST(Avx512EmulationTest, TransformTakesTheFourVectorSteps)
{
    const Mat4 m = Mat4::translate(Vec3(1, 2, 3));
    std::vector<Vec4> v(9, Vec4(1, 1, 1, 1));
    const size_t lengths[] = {0, 3, 4, 7, 9};
    for (const size_t n : lengths) {
        const unsigned long before = avx512emulation::loads;
        transform(m, v.data(), v.data(), n);
        EXPECT_EQ(avx512emulation::loads - before, n / 4) << n << " vectors";
    }
}

} // namespace
