// Every operation of the library over many inputs, folded into one 64-bit
// digest per group and compared with digests recorded from the plain
// (SSE2, -O2) build. A build for another instruction set (-march=native,
// AVX paths of the kernels), another compiler or another optimisation level
// must reproduce them bit for bit; that is the proof that the fixed
// arithmetic does not depend on how the library is compiled.
//
// The groups that call the C library's double sin, cos, tan, asin and atan2
// are kept apart: their digests also depend on that library's routines
// (they were recorded with the GNU C library of Debian 12), so a change
// there shows as a failure of those groups only.
//
// When an operation changes on purpose, the failure message gives the new
// digest to record here.

#include "MathTestSupport.h"

#include <verglas/math/Quat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

// The digest over the library's types, element by element.
class Digest : public BitDigest {
public:
    using BitDigest::add;
    void add(const Vec2& v) { addFloats(v, 2); }
    void add(const Vec3& v) { addFloats(v, 3); }
    void add(const Vec4& v) { addFloats(v, 4); }
    void add(const Quat& q) { addFloats(q, 4); }
    void add(const Mat3& m) { addFloats(m, 9); }
    void add(const Mat4& m) { addFloats(m, 16); }
};

// Inputs that reach every kind of float: ordinary values over a wide range
// of exponents (so that roundings differ between orders of operations),
// small integers (ties, exact results, zero pivots), signed zeros,
// denormals, huge values, infinities and NaN.
class Inputs {
public:
    explicit Inputs(uint64_t seed, bool finiteOnly = false) : rng(seed), finite(finiteOnly) {}

    float value()
    {
        const int kind = rng.below(100);
        if (kind < 60) {
            const float mantissa = rng.uniform(-1, 1);
            return std::ldexp(mantissa, rng.below(40) - 20);
        }
        if (kind < 80) {
            return static_cast<float>(rng.below(7) - 3);
        }
        if (kind < 85) {
            return rng.below(2) ? 0.0f : -0.0f;
        }
        if (kind < 90) {
            return rng.uniform(-1, 1) * 0x1p-130f; // denormal
        }
        if (kind < 95 || finite) {
            return rng.uniform(-1, 1) * 0x1p+100f;
        }
        switch (rng.below(3)) {
        case 0:
            return std::numeric_limits<float>::infinity();
        case 1:
            return -std::numeric_limits<float>::infinity();
        default:
            return std::numeric_limits<float>::quiet_NaN();
        }
    }
    float angle() { return rng.uniform(-7, 7); }
    // One draw per statement: the order in which function arguments are
    // evaluated differs between compilers, the sequence of inputs must not.
    Vec3 vec3()
    {
        Vec3 v;
        v.x = value();
        v.y = value();
        v.z = value();
        return v;
    }
    Vec2 vec2()
    {
        Vec2 v;
        v.x = value();
        v.y = value();
        return v;
    }
    Vec4 vec4()
    {
        Vec4 v;
        v.x = value();
        v.y = value();
        v.z = value();
        v.w = value();
        return v;
    }
    Quat quat()
    {
        Quat q;
        q.x = value();
        q.y = value();
        q.z = value();
        q.w = value();
        return q;
    }
    Mat4 mat4()
    {
        Mat4 m;
        for (float& e : m.m) {
            e = value();
        }
        return m;
    }
    Mat3 mat3()
    {
        Mat3 m;
        for (float& e : m.m) {
            e = value();
        }
        return m;
    }
    Random rng;

private:
    bool finite;
};

constexpr int kRounds = 20000;

uint64_t vectorOperations()
{
    Inputs in(101);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const Vec3 a = in.vec3();
        const Vec3 b = in.vec3();
        const float k = in.value();
        d.add(a - b);
        d.add(a + b);
        d.add(-a);
        d.add(a * k);
        d.add(k * a);
        d.add(a / k);
        d.add(dot(a, b));
        d.add(cross(a, b));
        d.add(a.length());
        d.add(normalize(a));
        d.add(toRadians(k));
        d.add(toRadians(in.rng.uniform(-720, 720)));
        d.add(floatAbs(k));
        d.add(floatSqrt(k));
    }
    return d.value();
}

// The operations of all three vector types that vectorOperations (recorded
// before they existed) leaves out.
template <typename V>
void addVectorArithmetic(Digest& d, const V& a, const V& b, const V& c, float k)
{
    d.add(a + b);
    d.add(a - b);
    d.add(-a);
    d.add(a * k);
    d.add(k * a);
    d.add(a * b);
    d.add(a / k);
    d.add(a / b);
    V e = a;
    d.add(e += b);
    d.add(e -= c);
    d.add(e *= k);
    d.add(e *= b);
    d.add(e /= k);
    d.add(e /= c);
    d.add(dot(a, b));
    d.add(a.length());
    d.add(normalize(a));
    d.add(distance(a, b));
    d.add(lerp(a, b, k));
    d.add(lerp(a, b, 0.25f));
    d.add(min(a, b));
    d.add(max(a, b));
    d.add(clamp(a, b, c));
    d.add(clamp(a, -1.0f, k));
    d.add(a == b);
}

uint64_t vectorArithmetic()
{
    Inputs in(111);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const float k = in.value();
        const Vec2 a2 = in.vec2();
        const Vec2 b2 = in.vec2();
        const Vec2 c2 = in.vec2();
        addVectorArithmetic(d, a2, b2, c2, k);
        const Vec3 a3 = in.vec3();
        const Vec3 b3 = in.vec3();
        const Vec3 c3 = in.vec3();
        addVectorArithmetic(d, a3, b3, c3, k);
        const Vec4 a4 = in.vec4();
        const Vec4 b4 = in.vec4();
        const Vec4 c4 = in.vec4();
        addVectorArithmetic(d, a4, b4, c4, k);
        d.add(Vec4(Vec3(a2, k), k));
        d.add(Vec2(Vec3(a4)));
    }
    return d.value();
}

uint64_t mat4Products()
{
    Inputs in(202);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const Mat4 a = in.mat4();
        const Mat4 b = in.mat4();
        d.add(a * b);
        d.add(a * in.vec4());
        d.add(a * in.vec3());
        Mat4 c = a;
        c *= b;
        d.add(c);
        c *= c;
        d.add(c);
    }
    return d.value();
}

uint64_t mat4Transforms()
{
    Inputs in(212);
    Digest d;
    Vec4 vectors[7];
    Vec3 points[7];
    for (int i = 0; i < kRounds / 4; ++i) {
        const Mat4 m = in.mat4();
        for (int k = 0; k < 7; ++k) {
            vectors[k] = in.vec4();
            points[k] = in.vec3();
        }
        transform(m, vectors, vectors, 7);
        transform(m, points, points, 7);
        for (int k = 0; k < 7; ++k) {
            d.add(vectors[k]);
            d.add(points[k]);
        }
    }
    return d.value();
}

uint64_t mat4Arithmetic()
{
    Inputs in(303);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const Mat4 a = in.mat4();
        const Mat4 b = in.mat4();
        const float k = in.value();
        d.add(a + b);
        d.add(a - b);
        d.add(a * k);
        d.add(k * a);
        Mat4 c = a;
        d.add(c += b);
        d.add(c -= a);
        d.add(c *= k);
        d.add(c /= k);
        d.add(c.transpose());
        Mat4 t;
        d.add(a.transposeTo(t));
        d.add(t.setTransposeOf(b));
        d.add(a.det());
        d.add(a == b);
    }
    return d.value();
}

uint64_t mat4Inversion()
{
    Inputs in(404);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        Mat4 a = in.mat4();
        if (i % 4 == 0) {
            // Well-conditioned ones, so that most rounds reach the end.
            a = randomMat4(in.rng);
            for (int j = 0; j < 4; ++j) {
                a.m[5 * j] += 6.0f;
            }
        }
        d.add(a.invert());
        d.add(a);
    }
    return d.value();
}

uint64_t mat3Operations()
{
    Inputs in(505);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const Mat3 a = in.mat3();
        const Mat3 b = i % 2 ? in.mat3() : randomMat3(in.rng);
        const float k = in.value();
        d.add(a + b);
        d.add(a - b);
        d.add(a * b);
        d.add(a * k);
        d.add(k * a);
        d.add(a / k);
        d.add(a * in.vec3());
        Mat3 c = a;
        d.add(c *= c);
        d.add(c += b);
        d.add(c -= b);
        d.add(c *= k);
        d.add(c /= k);
        d.add(a.det());
        Mat3 inv = b;
        d.add(inv.invert());
        d.add(inv);
        d.add(inv.transpose());
        d.add(a.isSymmetric());
        d.add(b.isSymmetric());
        const Mat4 m = in.mat4();
        d.add(Mat3(m));
        d.add(Mat4(a));
        d.add(normalMatrix(m));
        d.add(normalMatrix(Mat4(b)));
    }
    return d.value();
}

uint64_t builders()
{
    Inputs in(606);
    Digest d;
    const int viewport[4] = {3, -7, 640, 480};
    for (int i = 0; i < kRounds; ++i) {
        const Vec3 t = in.vec3();
        const float l = in.value(), r = in.value(), b = in.value(), tp = in.value(), n = in.value(), f = in.value();
        d.add(Mat4::translate(t));
        d.add(Mat4::scale(t));
        d.add(Mat3::scale(t));
        d.add(Mat4::ortho(l, r, b, tp, n, f));
        d.add(Mat4::frustum(l, r, b, tp, n, f));
        const Vec3 eye = in.vec3();
        const Vec3 center = in.vec3();
        const Vec3 up = in.vec3();
        d.add(Mat4::lookAt(eye, center, up));
        Vec3 nearEye;
        nearEye.x = in.rng.uniform(-9, 9);
        nearEye.y = in.rng.uniform(-9, 9);
        nearEye.z = in.rng.uniform(-9, 9);
        Vec3 tiltedUp(0, 1, 0);
        tiltedUp.x = in.rng.uniform(-1, 1);
        tiltedUp.z = in.rng.uniform(-1, 1);
        d.add(Mat4::lookAt(nearEye, Vec3(0, 0, 0), tiltedUp));
        const Vec3 anyWin = in.vec3();
        const Mat4 anyModelView = in.mat4();
        const Mat4 anyProjection = in.mat4();
        d.add(unproject(anyWin, anyModelView, anyProjection, viewport));
        Vec3 win;
        win.x = in.rng.uniform(0, 640);
        win.y = in.rng.uniform(0, 480);
        win.z = in.rng.uniform(0, 1);
        const Mat4 modelView = randomMat4(in.rng);
        const Mat4 projection = randomMat4(in.rng);
        d.add(unproject(win, modelView, projection, viewport));
    }
    return d.value();
}

uint64_t buildersWithLibm()
{
    Inputs in(707);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        const float a = in.angle();
        const float y = in.angle(), p = in.angle(), r = in.angle();
        const Vec3 axis = in.vec3();
        d.add(floatSin(a));
        d.add(floatCos(a));
        d.add(floatTan(a));
        d.add(floatAsin(a / 7.0f));
        const float numerator = in.value();
        const float denominator = in.value();
        d.add(floatAtan2(numerator, denominator));
        d.add(Mat4::rotateX(a));
        d.add(Mat4::rotateY(a));
        d.add(Mat4::rotateZ(a));
        d.add(Mat4::rotate(axis, a));
        Vec3 direction;
        direction.x = in.angle();
        direction.y = in.angle();
        direction.z = in.angle();
        d.add(Mat4::rotate(normalize(direction), a));
        d.add(Mat3::rotate(axis, a));
        const Mat4 ypr = Mat4::rotateYawPitchRoll(y, p, r);
        const Mat3 ypr3 = Mat3::rotateYawPitchRoll(y, p, r);
        d.add(ypr);
        d.add(ypr3);
        d.add(yawPitchRoll(ypr));
        d.add(yawPitchRoll(ypr3));
        d.add(yawPitchRoll(in.mat4()));
        d.add(yawPitchRoll(in.mat3()));
        const float fov = in.rng.uniform(1, 179);
        const float aspect = in.rng.uniform(0.2f, 5);
        const float n = in.value();
        const float f = in.value();
        d.add(Mat4::perspective(fov, aspect, n, f));
        const float anyFov = in.value();
        const float anyAspect = in.value();
        d.add(Mat4::perspective(anyFov, anyAspect, f, n));
    }
    return d.value();
}

// Every quaternion operation; the constructions from angles, slerp and the
// angles back use the C library's sine, cosine and arc tangent.
uint64_t quaternionsWithLibm()
{
    Inputs in(1010);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        Vec3 axis;
        axis.x = in.rng.uniform(-1, 1);
        axis.y = in.rng.uniform(-1, 1);
        axis.z = in.rng.uniform(-1, 1);
        const float angle = in.angle();
        const Quat a = Quat::fromAxisAngle(normalize(axis), angle);
        const float yaw = in.angle(), pitch = in.angle(), roll = in.angle();
        const Quat b = Quat::fromYawPitchRoll(yaw, pitch, roll);
        const Quat any = in.quat();
        const Vec3 v = in.vec3();
        const float t = in.rng.uniform(-0.5f, 1.5f);
        d.add(a);
        d.add(b);
        const Vec3 anyAxis = in.vec3();
        const float anyAngle = in.value();
        d.add(Quat::fromAxisAngle(anyAxis, anyAngle));
        d.add(a.toMat3());
        d.add(any.toMat4());
        d.add(Quat::fromMatrix(b.toMat3()));
        d.add(Quat::fromMatrix(Mat4::rotateYawPitchRoll(yaw, pitch, roll)));
        d.add(Quat::fromMatrix(in.mat3()));
        d.add(a * b);
        d.add(any * a);
        Quat c = b;
        d.add(c *= a);
        d.add(a * v);
        d.add(any * v);
        d.add(-any);
        d.add(dot(a, any));
        d.add(conjugate(any));
        d.add(inverse(any));
        d.add(normalize(any));
        d.add(nlerp(a, b, t));
        d.add(slerp(a, b, t));
        d.add(slerp(a, any, t));
        d.add(slerp(a, Quat::fromAxisAngle(normalize(axis), angle + 0.01f), t));
        d.add(yawPitchRoll(b));
        d.add(a == b);
    }
    return d.value();
}

uint64_t eigenDouble()
{
    Random rng(808);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        double a[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c <= r; ++c) {
                // Some repeated and zero entries for the special paths.
                const int kind = rng.below(10);
                a[r][c] = a[c][r] = kind == 0 ? 0.0 : kind == 1 ? 1.0 : rng.uniformDouble(-10, 10);
            }
        }
        double v[3][3];
        double e[3];
        eigenDecomposition(a, v, e);
        for (int k = 0; k < 3; ++k) {
            d.add(e[k]);
            for (int r = 0; r < 3; ++r) {
                d.add(v[r][k]);
            }
        }
    }
    return d.value();
}

uint64_t eigenFloat()
{
    Inputs in(909, true);
    Digest d;
    for (int i = 0; i < kRounds; ++i) {
        Mat3 m = i % 2 ? in.mat3() : randomMat3(in.rng);
        Vec3 values;
        Mat3 vectors;
        m.eigen(values, vectors);
        d.add(values);
        d.add(vectors);
    }
    return d.value();
}

struct DigestCase {
    const char* name;
    uint64_t (*compute)();
    uint64_t recorded; // from the plain build
};

class BitDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(BitDigest, MatchesThePlainBuild)
{
    const DigestCase& c = GetParam();
    const uint64_t actual = c.compute();
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", actual);
    EXPECT_EQ(actual, c.recorded) << "digest of " << c.name << " is now " << text;
}

const DigestCase kDigestCases[] = {
    {"vector_operations", vectorOperations, 0x4d636f69b6740184ull},
    {"vector_arithmetic", vectorArithmetic, 0x00554b53392127f2ull},
    {"mat4_products", mat4Products, 0x73c370c5de0e44ddull},
    {"mat4_transforms", mat4Transforms, 0x01dcc28d2ef8efc0ull},
    {"mat4_arithmetic", mat4Arithmetic, 0xd3e440b8cf211b56ull},
    // Changed when the inversions began to refuse non-finite elements and
    // non-finite inverses (both once answered true): only those rounds
    // changed, the answer false and the matrix left as it was; every finite
    // inverse kept its bits.
    {"mat4_inversion", mat4Inversion, 0x9da397a199e75a78ull},
    // Changed with the double-precision route of Mat3::invert: only the
    // rounds whose single-precision steps overflow on finite elements (290 of
    // them) invert differently; every other inversion kept its bits. Changed
    // again with the refusal of non-finite elements and inverses (Mat3 and,
    // through normalMatrix, Mat4).
    {"mat3_operations", mat3Operations, 0x1815cca1bf544da6ull},
    // Changed with lookAt's normalised side vector: the random up vectors
    // are not perpendicular to the view direction. Changed again where
    // unproject's product has non-finite elements or inverse, now used
    // uninverted.
    {"builders", builders, 0xb3681ac6e5975320ull},
    {"builders_with_libm", buildersWithLibm, 0xf8c12e0597814108ull},
    {"quaternions_with_libm", quaternionsWithLibm, 0x4dbbadbb3ddb977cull},
    {"eigen_double", eigenDouble, 0xf93b56eaba348304ull},
    {"eigen_float", eigenFloat, 0x77c5cfe1909b443full},
};

INSTANTIATE_TEST_SUITE_P(Math, BitDigest, ::testing::ValuesIn(kDigestCases), caseName<DigestCase>);

} // namespace
