// Quaternions: agreement with the framework's rotation builders (the sense
// of rotation above all), with glm on random inputs (converting glm's
// counter-clockwise axis-angle convention and its column-major matrices),
// the exact cases the formulas allow, and round trips.

#include "MathTestSupport.h"

#include <verglas/math/Quat.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

using namespace verglas;

namespace verglas {
inline void PrintTo(const Quat& q, std::ostream* os)
{
    printFloats(os, q, 4, 4);
}
} // namespace verglas

namespace {

using namespace mathtest;

Vec3 randomAxis(Random& rng)
{
    Vec3 v;
    v.x = rng.uniform(-1, 1);
    v.y = rng.uniform(-1, 1);
    v.z = rng.uniform(-1, 1);
    return normalize(v);
}

Quat randomUnitQuat(Random& rng)
{
    const Vec3 axis = randomAxis(rng);
    return Quat::fromAxisAngle(axis, rng.uniform(-7, 7));
}

glm::quat toGlm(const Quat& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

Quat fromGlm(const glm::quat& q)
{
    return Quat(q.x, q.y, q.z, q.w);
}

// q or -q, whichever is nearer to `reference` (both are the same rotation).
Quat sameSideAs(const Quat& q, const Quat& reference)
{
    return dot(q, reference) < 0 ? -q : q;
}

// ---------------------------------------------------------------------------
// The rotation sense and the builders

TEST(QuatRotationSense, AgreesWithTheMatrixBuilders)
{
    // rotateY(π/2) takes +z to -x; so does the quaternion.
    const Quat q = Quat::fromAxisAngle(Vec3(0, 1, 0), kPi / 2);
    EXPECT_TRUE(near(q * Vec3(0, 0, 1), Vec3(-1, 0, 0), 1e-6));
    EXPECT_TRUE(near(Quat::fromAxisAngle(Vec3(1, 0, 0), kPi / 2) * Vec3(0, 1, 0), Vec3(0, 0, -1), 1e-6));
    EXPECT_TRUE(near(Quat::fromAxisAngle(Vec3(0, 0, 1), kPi / 2) * Vec3(1, 0, 0), Vec3(0, -1, 0), 1e-6));
}

TEST(QuatRotationSense, MatrixIsTheBuildersWithinTheStatedBound)
{
    Random rng(31);
    for (int i = 0; i < 20000; ++i) {
        const Vec3 axis = randomAxis(rng);
        const float angle = rng.uniform(-7, 7);
        const Quat q = Quat::fromAxisAngle(axis, angle);
        ASSERT_TRUE(near(q.toMat3(), Mat3::rotate(axis, angle), 1e-6)) << i;
        ASSERT_TRUE(near(q.toMat4(), Mat4::rotate(axis, angle), 1e-6)) << i;
    }
}

struct ExactTurnCase {
    const char* name;
    Vec3 axis;
    float angle;
};

class QuatExactTurn : public ::testing::TestWithParam<ExactTurnCase> {};

TEST_P(QuatExactTurn, MatrixIsTheBuildersBitForBit)
{
    const ExactTurnCase& c = GetParam();
    const Quat q = Quat::fromAxisAngle(c.axis, c.angle);
    EXPECT_TRUE(identicalBits(q.toMat3(), Mat3::rotate(c.axis, c.angle)));
    EXPECT_TRUE(identicalBits(q.toMat4(), Mat4::rotate(c.axis, c.angle)));
}

const ExactTurnCase kExactTurnCases[] = {
    {"zero_about_x", {1, 0, 0}, 0},         {"zero_about_a_diagonal", {0.6f, 0, 0.8f}, 0},
    {"half_turn_about_x", {1, 0, 0}, kPi},  {"half_turn_about_y", {0, 1, 0}, kPi},
    {"half_turn_about_z", {0, 0, 1}, -kPi}, {"full_turn_about_y", {0, 1, 0}, 2 * kPi},
};

INSTANTIATE_TEST_SUITE_P(Quat, QuatExactTurn, ::testing::ValuesIn(kExactTurnCases), caseName<ExactTurnCase>);

TEST(QuatBuilders, YawPitchRollIsTheMatrixBuildersRotation)
{
    Random rng(32);
    for (int i = 0; i < 5000; ++i) {
        const float yaw = rng.uniform(-3, 3);
        const float pitch = rng.uniform(-3, 3);
        const float roll = rng.uniform(-3, 3);
        const Quat q = Quat::fromYawPitchRoll(yaw, pitch, roll);
        ASSERT_TRUE(near(q.toMat4(), Mat4::rotateYawPitchRoll(yaw, pitch, roll), 2e-6)) << i;
        // And back, away from the gimbal lock (|yaw| < π/2 - a margin).
        if (std::fabs(yaw) < 1.5f) {
            const Vec3 angles = yawPitchRoll(q);
            const Quat again = Quat::fromYawPitchRoll(angles.x, angles.y, angles.z);
            ASSERT_TRUE(near(sameSideAs(again, q), q, 2e-5)) << i;
        }
    }
    EXPECT_TRUE(identicalBits(Quat::fromYawPitchRoll(0, 0, 0), Quat::identity()));
}

// ---------------------------------------------------------------------------
// Against glm

TEST(QuatAgainstGlm, ProductMatrixAndRotationAreGlmsBits)
{
    // The same formulas in the same order: the same bits, with glm's
    // column-major mat3_cast read transposed.
    Random rng(33);
    for (int i = 0; i < 20000; ++i) {
        const Quat a = randomUnitQuat(rng);
        const Quat b = randomUnitQuat(rng);
        Vec3 v;
        v.x = rng.uniform(-10, 10);
        v.y = rng.uniform(-10, 10);
        v.z = rng.uniform(-10, 10);
        ASSERT_TRUE(identicalBits(a * b, fromGlm(toGlm(a) * toGlm(b)))) << i;
        const glm::vec3 rv = toGlm(a) * glm::vec3(v.x, v.y, v.z);
        ASSERT_TRUE(identicalBits(a * v, Vec3(rv.x, rv.y, rv.z))) << i;
        const glm::mat3 gm = glm::mat3_cast(toGlm(a));
        Mat3 transposed;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                transposed.m[3 * r + c] = gm[c][r];
            }
        }
        ASSERT_TRUE(identicalBits(a.toMat3(), transposed)) << i;
        ASSERT_TRUE(identicalBits(conjugate(a), fromGlm(glm::conjugate(toGlm(a))))) << i;
    }
}

TEST(QuatAgainstGlm, ConstructionInterpolationAndInverseAgreeInValue)
{
    // glm turns counter-clockwise: its angleAxis of -angle is our
    // fromAxisAngle of angle. Its sines are single precision and its sums
    // pair differently, so values agree to a few ulps.
    Random rng(34);
    for (int i = 0; i < 20000; ++i) {
        const Vec3 axis = randomAxis(rng);
        const float angle = rng.uniform(-7, 7);
        const Quat q = Quat::fromAxisAngle(axis, angle);
        ASSERT_TRUE(near(q, fromGlm(glm::angleAxis(-angle, glm::vec3(axis.x, axis.y, axis.z))), 1e-6)) << i;
        ASSERT_TRUE(near(inverse(q), fromGlm(glm::inverse(toGlm(q))), 1e-6)) << i;
        ASSERT_TRUE(near(normalize(Quat(q.x * 3, q.y * 3, q.z * 3, q.w * 3)), q, 1e-6)) << i;

        const Quat b = randomUnitQuat(rng);
        const float t = rng.uniform(0, 1);
        ASSERT_TRUE(near(slerp(q, b, t), fromGlm(glm::slerp(toGlm(q), toGlm(b), t)), 2e-6)) << i;

        // quat_cast may give the other sign.
        const Quat fromMatrix = Quat::fromMatrix(b.toMat3());
        const Quat peer = fromGlm(glm::quat_cast(glm::mat3_cast(toGlm(b))));
        ASSERT_TRUE(near(sameSideAs(fromMatrix, peer), peer, 1e-6)) << i;
    }
}

// ---------------------------------------------------------------------------
// Algebra and round trips

TEST(QuatAlgebra, ProductsComposeInTheOrderOfMatrixProducts)
{
    Random rng(35);
    for (int i = 0; i < 5000; ++i) {
        const Quat p = randomUnitQuat(rng);
        const Quat q = randomUnitQuat(rng);
        ASSERT_TRUE(near((p * q).toMat3(), p.toMat3() * q.toMat3(), 2e-6)) << i;
        Vec3 v;
        v.x = rng.uniform(-1, 1);
        v.y = rng.uniform(-1, 1);
        v.z = rng.uniform(-1, 1);
        ASSERT_TRUE(near(p * v, p.toMat3() * v, 2e-6)) << i;
        ASSERT_TRUE(near((p * q) * v, p * (q * v), 4e-6)) << i;
        ASSERT_TRUE(near(p * inverse(p), Quat::identity(), 1e-6)) << i;
        ASSERT_TRUE(near(conjugate(p) * (p * v), v, 4e-6)) << i;
        Quat c = p;
        c *= q;
        ASSERT_TRUE(identicalBits(c, p * q)) << i;
    }
}

TEST(QuatAlgebra, MatrixRoundTripsGiveTheRotationBack)
{
    Random rng(36);
    for (int i = 0; i < 20000; ++i) {
        // All four branches of the conversion: rotations near each of the
        // half-turns as well as small ones.
        const Quat q = randomUnitQuat(rng);
        const Quat back = Quat::fromMatrix(q.toMat3());
        ASSERT_TRUE(near(sameSideAs(back, q), q, 2e-6)) << i;
        ASSERT_TRUE(identicalBits(Quat::fromMatrix(q.toMat4()), back)) << i;
        const Vec3 axis = randomAxis(rng);
        const float angle = rng.uniform(-7, 7);
        const Mat3 r = Mat3::rotate(axis, angle);
        ASSERT_TRUE(near(Quat::fromMatrix(r).toMat3(), r, 2e-6)) << i;
    }
}

struct ExactMatrixCase {
    const char* name;
    Quat q;
    Mat3 matrix;
};

class QuatExactMatrix : public ::testing::TestWithParam<ExactMatrixCase> {};

TEST_P(QuatExactMatrix, ConvertsBothWaysBitForBit)
{
    const ExactMatrixCase& c = GetParam();
    EXPECT_TRUE(equalValues(c.q.toMat3(), c.matrix));
    EXPECT_TRUE(equalValues(Quat::fromMatrix(c.matrix), c.q));
}

const ExactMatrixCase kExactMatrixCases[] = {
    {"identity", Quat::identity(), Mat3::identity()},
    {"half_turn_about_x", {1, 0, 0, 0}, Mat3(1, 0, 0, 0, -1, 0, 0, 0, -1)},
    {"half_turn_about_y", {0, 1, 0, 0}, Mat3(-1, 0, 0, 0, 1, 0, 0, 0, -1)},
    {"half_turn_about_z", {0, 0, 1, 0}, Mat3(-1, 0, 0, 0, -1, 0, 0, 0, 1)},
    // A third of a turn about (1, 1, 1): the cyclic permutation x -> y -> z.
    {"third_turn_about_the_diagonal", {0.5f, 0.5f, 0.5f, 0.5f}, Mat3(0, 0, 1, 1, 0, 0, 0, 1, 0)},
};

INSTANTIATE_TEST_SUITE_P(Quat, QuatExactMatrix, ::testing::ValuesIn(kExactMatrixCases), caseName<ExactMatrixCase>);

// ---------------------------------------------------------------------------
// Interpolation

TEST(QuatInterpolation, EndPointsAreExact)
{
    Random rng(37);
    for (int i = 0; i < 2000; ++i) {
        const Quat a = randomUnitQuat(rng);
        const Quat b = randomUnitQuat(rng);
        const Quat nearB = sameSideAs(b, a);
        ASSERT_TRUE(identicalBits(slerp(a, b, 0), a)) << i;
        if (dot(a, nearB) <= 0.9995f) {
            ASSERT_TRUE(identicalBits(slerp(a, b, 1), nearB)) << i;
        }
    }
}

TEST(QuatInterpolation, TakesTheShorterWayAtConstantSpeed)
{
    Random rng(38);
    for (int i = 0; i < 2000; ++i) {
        const Vec3 axis = randomAxis(rng);
        // Turns of up to 330 degrees: the short way is the other one for
        // those beyond 180.
        const float angle = rng.uniform(0.1f, 5.8f);
        const Quat a = Quat::identity();
        const Quat b = Quat::fromAxisAngle(axis, angle);
        const float shortAngle = angle <= kPi ? angle : 2 * kPi - angle;
        for (const float t : {0.25f, 0.5f, 0.75f}) {
            const Quat s = slerp(a, b, t);
            // The angle of the interpolated rotation: 2 acos |w|.
            const double turned = 2 * std::acos(std::fmin(1.0, std::fabs(static_cast<double>(s.w))));
            ASSERT_NEAR(turned, t * shortAngle, 2e-5) << i << " at " << t;
            const Quat n = nlerp(a, b, t);
            ASSERT_NEAR(dot(n, n), 1.0f, 1e-6f) << i;
            // nlerp turns about the same axis, only not at constant speed.
            ASSERT_TRUE(near(Quat::fromMatrix(n.toMat3()) * axis, axis, 2e-5)) << i;
        }
        const Quat mid = slerp(a, b, 0.5f);
        ASSERT_TRUE(near(sameSideAs(nlerp(a, b, 0.5f), mid), mid, 2e-6)) << i;
    }
}

TEST(QuatInterpolation, NearlyEqualQuaternionsUseNlerp)
{
    const Quat a = Quat::fromAxisAngle(Vec3(0, 0, 1), 0.01f);
    const Quat b = Quat::fromAxisAngle(Vec3(0, 0, 1), 0.02f);
    ASSERT_GT(dot(a, b), 0.9995f);
    EXPECT_TRUE(identicalBits(slerp(a, b, 0.3f), nlerp(a, b, 0.3f)));
    // The opposite sign is the same rotation, and still the short way.
    EXPECT_TRUE(identicalBits(slerp(a, -b, 0.3f), nlerp(a, b, 0.3f)));
}

TEST(QuatEdgeCases, ZeroAndNaNGiveNaN)
{
    const Quat zero(0, 0, 0, 0);
    EXPECT_TRUE(std::isnan(normalize(zero).w));
    EXPECT_TRUE(std::isnan(inverse(zero).x));
    EXPECT_TRUE(std::isnan((Quat(kNaN, 0, 0, 1) * Vec3(1, 2, 3)).y));
    EXPECT_FALSE(Quat(kNaN, 0, 0, 1) == Quat(kNaN, 0, 0, 1));
    EXPECT_TRUE(Quat(-0.0f, 0, 0, 1) == Quat::identity());
    EXPECT_TRUE(-Quat::identity() != Quat::identity());
}

} // namespace
