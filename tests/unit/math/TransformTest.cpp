// transform, many vectors through one matrix, against the products one
// vector at a time. This file is built into the plain suite and again
// against the library's builds for the host's instruction set (two vectors
// per register with AVX) and for AVX-512 (four), native or on emulated
// intrinsics (CMakeLists.txt): every step of the path and each of its tails
// is held to the same bits as operator* and the plain scalar order.

#include "MathTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using namespace verglas;

namespace {

using namespace mathtest;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Any kind of float, so that every rounding, denormal, infinity and NaN of a
// product or sum shows: wide exponents, small integers, signed zeros,
// denormals, huge values, infinities, NaN.
float anyFloat(Random& rng)
{
    const int kind = rng.below(100);
    if (kind < 60)
        return std::ldexp(rng.uniform(-1, 1), rng.below(60) - 30);
    if (kind < 75)
        return static_cast<float>(rng.below(7) - 3);
    if (kind < 82)
        return rng.below(2) ? 0.0f : -0.0f;
    if (kind < 88)
        return rng.uniform(-1, 1) * 0x1p-130f;
    if (kind < 94)
        return rng.uniform(-1, 1) * 0x1p+100f;
    const float specials[] = {kInf, -kInf, std::numeric_limits<float>::quiet_NaN()};
    return specials[rng.below(3)];
}

Vec4 anyVec4(Random& rng)
{
    Vec4 v;
    v.x = anyFloat(rng);
    v.y = anyFloat(rng);
    v.z = anyFloat(rng);
    v.w = anyFloat(rng);
    return v;
}

Mat4 anyMat4(Random& rng)
{
    Mat4 m;
    for (float& e : m.m)
        e = anyFloat(rng);
    return m;
}

// A million vectors of every kind through matrices of every kind, in batches
// of odd and even lengths (the steps of two or four vectors of a build for
// AVX or AVX-512 leave a tail): the same bits as operator* one vector at a
// time, NaN matching NaN.
TEST(Mat4Transform, GivesTheProductOfEachVector)
{
    Random rng(8);
    std::vector<Vec4> in(1001);
    std::vector<Vec4> out(in.size());
    std::vector<Vec3> points(in.size());
    std::vector<Vec3> movedPoints(in.size());
    for (int batch = 0; batch < 1000; ++batch) {
        const Mat4 m = batch % 4 == 0 ? randomMat4(rng) : anyMat4(rng);
        const size_t n = in.size() - static_cast<size_t>(batch % 2);
        for (size_t k = 0; k < n; ++k) {
            in[k] = anyVec4(rng);
            points[k] = Vec3(in[k].x, in[k].y, in[k].z);
        }
        transform(m, in.data(), out.data(), n);
        transform(m, points.data(), movedPoints.data(), n);
        for (size_t k = 0; k < n; ++k) {
            ASSERT_TRUE(identicalBits(out[k], m * in[k])) << "batch " << batch << ", vector " << k;
            ASSERT_TRUE(identicalBits(movedPoints[k], m * points[k])) << "batch " << batch << ", point " << k;
        }
    }
}

// In place, and nothing written past the n-th vector, for every short
// length around the steps of two and four vectors.
TEST(Mat4Transform, WorksInPlaceAndWritesOnlyTheGivenCount)
{
    Random rng(9);
    const Mat4 m = randomMat4(rng);
    const Vec4 untouched(-7, -7, -7, -7);
    for (size_t n = 0; n <= 9; ++n) {
        std::vector<Vec4> v(n + 1, untouched);
        std::vector<Vec3> p(n + 1, Vec3(-7, -7, -7));
        std::vector<Vec4> expected(n);
        std::vector<Vec3> expectedPoints(n);
        for (size_t k = 0; k < n; ++k) {
            v[k] = Vec4(rng.uniform(-8, 8), rng.uniform(-8, 8), rng.uniform(-8, 8), rng.uniform(-8, 8));
            p[k] = Vec3(v[k].x, v[k].y, v[k].z);
            expected[k] = m * v[k];
            expectedPoints[k] = m * p[k];
        }
        transform(m, v.data(), v.data(), n);
        transform(m, p.data(), p.data(), n);
        for (size_t k = 0; k < n; ++k) {
            EXPECT_TRUE(identicalBits(v[k], expected[k])) << n << " vectors, vector " << k;
            EXPECT_TRUE(identicalBits(p[k], expectedPoints[k])) << n << " points, point " << k;
        }
        EXPECT_TRUE(identicalBits(v[n], untouched)) << n << " vectors";
        EXPECT_TRUE(identicalBits(p[n], Vec3(-7, -7, -7))) << n << " points";
    }
}

// The product in the order Mat4.h states, in plain float arithmetic (this
// file is compiled without contraction, see CMakeLists.txt): what the
// portable scalar build of the library computes.
Vec4 scalarProduct(const Mat4& m, const Vec4& v)
{
    float r[4];
    for (int i = 0; i < 4; ++i) {
        const float* row = m.m + 4 * i;
        r[i] = ((row[0] * v.x + row[1] * v.y) + row[2] * v.z) + row[3] * v.w;
    }
    return Vec4(r[0], r[1], r[2], r[3]);
}

// Vectors in a buffer of their own, `shift` floats past a 64-byte boundary
// (at one float, no load or store of any width is aligned), between two
// guard vectors that nothing may write.
class GuardedVectors {
public:
    GuardedVectors(size_t count, size_t shift)
        : bytes(sizeof(Vec4) * (count + 2) + 64 + sizeof(float) * shift), n(count)
    {
        const auto address = reinterpret_cast<uintptr_t>(bytes.data());
        const size_t start = (64 - address % 64) % 64 + sizeof(float) * shift;
        first = reinterpret_cast<Vec4*>(bytes.data() + start);
        for (size_t k = 0; k < n + 2; ++k) {
            ::new (static_cast<void*>(first + k)) Vec4(kGuard);
        }
    }
    Vec4* data() { return first + 1; }
    bool guardsIntact() const { return sameBytes(first[0], kGuard) && sameBytes(first[n + 1], kGuard); }

private:
    static bool sameBytes(const Vec4& a, const Vec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static constexpr Vec4 kGuard = Vec4(-7.0f, -7.0f, -7.0f, -7.0f);
    std::vector<unsigned char> bytes;
    size_t n;
    Vec4* first;
};

struct LengthCase {
    const char* name;
    size_t n;
    bool inPlace;
    size_t shift; // floats past a 64-byte boundary
};

class Mat4TransformLength : public ::testing::TestWithParam<LengthCase> {};

// Lengths that leave each tail the steps of four, two and one vectors can
// leave, into a separate array or in place, aligned or not: each result has
// the bits of the product one at a time, the input of a separate array is
// left as it was, and nothing before or after the n vectors is written.
TEST_P(Mat4TransformLength, GivesTheProductOfEachVectorAndWritesOnlyThem)
{
    const LengthCase& c = GetParam();
    Random rng(20 + c.n);
    const Mat4 matrices[] = {randomMat4(rng), anyMat4(rng)};
    for (const Mat4& m : matrices) {
        GuardedVectors in(c.n, c.shift);
        GuardedVectors separate(c.n, c.shift);
        std::vector<Vec4> original(c.n);
        for (size_t k = 0; k < c.n; ++k) {
            original[k] = in.data()[k] = anyVec4(rng);
        }
        Vec4* out = c.inPlace ? in.data() : separate.data();
        transform(m, in.data(), out, c.n);
        for (size_t k = 0; k < c.n; ++k) {
            ASSERT_TRUE(identicalBits(out[k], m * original[k])) << "vector " << k;
            ASSERT_TRUE(identicalBits(out[k], scalarProduct(m, original[k]))) << "vector " << k;
        }
        if (!c.inPlace) {
            for (size_t k = 0; k < c.n; ++k) {
                ASSERT_TRUE(identicalBits(in.data()[k], original[k])) << "input " << k << " was written";
            }
        }
        EXPECT_TRUE(in.guardsIntact());
        EXPECT_TRUE(separate.guardsIntact());
    }
}

const LengthCase kLengthCases[] = {
    {"none", 0, false, 0},
    {"none_in_place", 0, true, 1},
    {"one", 1, false, 0},
    {"one_in_place_unaligned", 1, true, 1},
    {"two", 2, false, 1},
    {"three", 3, false, 0},
    {"three_in_place", 3, true, 0},
    {"four", 4, false, 1},
    {"five", 5, false, 0},
    {"five_in_place_unaligned", 5, true, 1},
    {"six", 6, true, 0},
    {"seven", 7, false, 1},
    {"eight_in_place", 8, true, 0},
    {"nine", 9, false, 0},
    {"many_and_three", 65536 + 3, false, 0},
    {"many_and_three_in_place_unaligned", 65536 + 3, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Math, Mat4TransformLength, ::testing::ValuesIn(kLengthCases), caseName<LengthCase>);

} // namespace
