#include "MathTestSupport.h"

#include "MathInternal.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace verglas;

namespace {

using namespace mathtest;

constexpr float kHalfPi = 0x1.921fb6p+0f; // the float nearest to π/2

// ---------------------------------------------------------------------------
// Projections: elements that the steps fix exactly

struct ElementCase {
    const char* name;
    Mat4 (*build)();
    Mat4 expected;
};

class ExactBuilder : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ExactBuilder, GivesTheListedElements)
{
    EXPECT_TRUE(equalValues(GetParam().build(), GetParam().expected));
}

// The float nearest to sqrt(3): F = 1 / tan(toRadians(60) / 2), rounded once.
constexpr float kSqrt3 = 0x1.bb67aep+0f;

const ElementCase kExactBuilderCases[] = {
    // The demo's projection for a square window.
    {"perspective_demo_square", [] { return Mat4::perspective(60, 1, 0.5f, 5); },
     Mat4(kSqrt3, 0, 0, 0, 0, kSqrt3, 0, 0, 0, 0, 5.5f / -4.5f, 5.0f / -4.5f, 0, 0, -1, 0)},
    // The one-rounding quotient lands just below 1 (rounding the tangent
    // first would give exactly 1).
    {"perspective_right_angle", [] { return Mat4::perspective(90, 1, 1, 100); },
     Mat4(0x1.fffffep-1f, 0, 0, 0, 0, 0x1.fffffep-1f, 0, 0, 0, 0, 101.0f / -99.0f, 200.0f / -99.0f, 0, 0, -1, 0)},
    {"ortho_unit_cube", [] { return Mat4::ortho(-1, 1, -1, 1, -1, 1); }, Mat4(Vec4(1, 1, -1, 1))},
    {"ortho_offset", [] { return Mat4::ortho(0, 4, 0, 2, 1, 3); },
     Mat4(0.5f, 0, 0, -1, 0, 1, 0, -1, 0, 0, -1, -2, 0, 0, 0, 1)},
    {"frustum_asymmetric", [] { return Mat4::frustum(-2, 3, -4, 5, 0.5f, 7); },
     Mat4(0.2f, 0, 0.2f, 0, 0, 1.0f / 9.0f, 1.0f / 9.0f, 0, 0, 0, 7.5f / -6.5f, 7.0f / -6.5f, 0, 0, -1, 0)},
    {"translate", [] { return Mat4::translate(Vec3(3, -4, 5)); },
     Mat4(1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5, 0, 0, 0, 1)},
    {"scale", [] { return Mat4::scale(Vec3(2, 3, 4)); }, Mat4(Vec4(2, 3, 4, 1))},
    {"mirror_x", [] { return Mat4::mirrorX(); }, Mat4(Vec4(-1, 1, 1, 1))},
    {"mirror_y", [] { return Mat4::mirrorY(); }, Mat4(Vec4(1, -1, 1, 1))},
    {"mirror_z", [] { return Mat4::mirrorZ(); }, Mat4(Vec4(1, 1, -1, 1))},
    {"look_at_down_minus_z", [] { return Mat4::lookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0)); },
     Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1)},
    // The up vector leans toward the eye: cross(up, z) has length sqrt(1/2)
    // and is normalised, so rows 0 and 1 are unit vectors all the same.
    {"look_at_slanted_up_gives_unit_rows", [] { return Mat4::lookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 1)); },
     Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1)},
};

INSTANTIATE_TEST_SUITE_P(Builders, ExactBuilder, ::testing::ValuesIn(kExactBuilderCases), caseName<ElementCase>);

TEST(PerspectiveTest, FIsTheLibraryQuotientRoundedOnceForEveryHalfAngle)
{
    // F = float(1 / tan(h)) with the quotient in double, however it is
    // computed: a sweep through every 61st float of the half angles of
    // about 0.1 to 179.9 degrees (where a shortcut answers most of them),
    // plus both ends, the values beyond them and special values.
    const auto libraryRoute = [](float h) { return static_cast<float>(1.0 / std::tan(static_cast<double>(h))); };
    const float first = 0x1p-10f;
    const float last = 1.5698f;
    uint32_t begin;
    uint32_t end;
    std::memcpy(&begin, &first, sizeof begin);
    std::memcpy(&end, &last, sizeof end);
    int checked = 0;
    for (uint32_t u = begin - 2000; u <= end + 2000; u += (u < begin || u > end) ? 1 : 61) {
        float h;
        std::memcpy(&h, &u, sizeof h);
        ASSERT_TRUE(sameBits(detail::reciprocalTangent(h), libraryRoute(h))) << std::hexfloat << h;
        ++checked;
    }
    EXPECT_GT(checked, 1000000);
    for (float h : {0.0f, -0.0f, -0.5f, 1.5707964f, 1.58f, 3.0f, 1e30f, 1e-30f, 0x1p-149f,
                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(sameBits(detail::reciprocalTangent(h), libraryRoute(h))) << h;
    }
}

TEST(PerspectiveTest, WideAspectScalesOnlyTheFirstColumn)
{
    const Mat4 square = Mat4::perspective(60, 1, 0.5f, 5);
    const Mat4 wide = Mat4::perspective(60, 4.0f / 3.0f, 0.5f, 5);
    EXPECT_EQ(wide.m[0], 0.75f * wide.m[5]);
    EXPECT_EQ(wide.m[5], square.m[5]);
    EXPECT_EQ(wide.m[10], square.m[10]);
    EXPECT_EQ(wide.m[15], 0.0f);
}

TEST(PerspectiveTest, MapsNearAndFarToTheClipRange)
{
    const Mat4 p = Mat4::perspective(45, 1.5f, 0.25f, 40);
    const Vec4 nearPoint = p * Vec4(0.1f, 0.1f, -0.25f, 1);
    const Vec4 farPoint = p * Vec4(-3, 2, -40, 1);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
}

TEST(PerspectiveTest, DegenerateArgumentsGiveNonFiniteElements)
{
    EXPECT_TRUE(std::isinf(Mat4::perspective(60, 1, 2, 2).m[10]));
    EXPECT_TRUE(std::isinf(Mat4::perspective(60, 0, 1, 2).m[0]));
    EXPECT_TRUE(std::isinf(Mat4::perspective(0, 1, 1, 2).m[5]));
}

// ---------------------------------------------------------------------------
// Rotations: clockwise seen from the positive axis

struct RotationCase {
    const char* name;
    Mat4 (*build)(float);
    Vec3 input;
    Vec3 expected; // of a quarter turn
};

class QuarterTurn : public ::testing::TestWithParam<RotationCase> {};

TEST_P(QuarterTurn, TurnsClockwiseSeenFromThePositiveAxis)
{
    const RotationCase& c = GetParam();
    const Mat4 r = c.build(kHalfPi);
    const Vec4 turned = r * Vec4(c.input.x, c.input.y, c.input.z, 1);
    EXPECT_TRUE(near(turned, Vec4(c.expected.x, c.expected.y, c.expected.z, 1), 1e-7));
    // The 3x3 builders turn the same way.
    const Mat3 r3(r);
    EXPECT_TRUE(near(r3 * c.input, c.expected, 1e-7));
}

const RotationCase kQuarterTurnCases[] = {
    {"x_takes_y_to_minus_z", Mat4::rotateX, Vec3(0, 1, 0), Vec3(0, 0, -1)},
    {"y_takes_z_to_minus_x", Mat4::rotateY, Vec3(0, 0, 1), Vec3(-1, 0, 0)},
    {"z_takes_x_to_minus_y", Mat4::rotateZ, Vec3(1, 0, 0), Vec3(0, -1, 0)},
    {"axis_z_takes_x_to_minus_y", [](float a) { return Mat4::rotate(Vec3(0, 0, 1), a); }, Vec3(1, 0, 0),
     Vec3(0, -1, 0)},
    {"axis_y_takes_z_to_minus_x", [](float a) { return Mat4::rotate(Vec3(0, 1, 0), a); }, Vec3(0, 0, 1),
     Vec3(-1, 0, 0)},
};

INSTANTIATE_TEST_SUITE_P(Builders, QuarterTurn, ::testing::ValuesIn(kQuarterTurnCases), caseName<RotationCase>);

struct SameMatrixCase {
    const char* name;
    Mat4 (*left)(float);
    Mat4 (*right)(float);
};

class SameRotation : public ::testing::TestWithParam<SameMatrixCase> {};

TEST_P(SameRotation, ForEveryAngle)
{
    const SameMatrixCase& c = GetParam();
    for (float angle : {0.0f, 0.3f, -1.2f, kHalfPi, 2.5f, kPi, -kPi, 100.0f}) {
        EXPECT_TRUE(equalValues(c.left(angle), c.right(angle))) << angle;
    }
}

const SameMatrixCase kSameRotationCases[] = {
    {"axis_x_is_rotate_x", [](float a) { return Mat4::rotate(Vec3(1, 0, 0), a); }, Mat4::rotateX},
    {"axis_y_is_rotate_y", [](float a) { return Mat4::rotate(Vec3(0, 1, 0), a); }, Mat4::rotateY},
    {"axis_z_is_rotate_z", [](float a) { return Mat4::rotate(Vec3(0, 0, 1), a); }, Mat4::rotateZ},
    {"roll_alone_is_rotate_z", [](float a) { return Mat4::rotateYawPitchRoll(0, 0, a); }, Mat4::rotateZ},
    {"yaw_alone_is_rotate_y", [](float a) { return Mat4::rotateYawPitchRoll(a, 0, 0); }, Mat4::rotateY},
    {"pitch_alone_is_rotate_x", [](float a) { return Mat4::rotateYawPitchRoll(0, a, 0); }, Mat4::rotateX},
};

INSTANTIATE_TEST_SUITE_P(Builders, SameRotation, ::testing::ValuesIn(kSameRotationCases), caseName<SameMatrixCase>);

TEST(RotationTest, SinAndCosAreRoundedOnce)
{
    const float a = 0.7f;
    const float c = static_cast<float>(std::cos(static_cast<double>(0.7f)));
    const float s = static_cast<float>(std::sin(static_cast<double>(0.7f)));
    EXPECT_TRUE(identicalBits(Mat4::rotateX(a), Mat4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)));
    EXPECT_TRUE(identicalBits(Mat4::rotateY(a), Mat4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)));
    EXPECT_TRUE(identicalBits(Mat4::rotateZ(a), Mat4(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)));
}

TEST(RotationTest, YawPitchRollIsPitchThenYawThenRollProduct)
{
    // The closed form of the upper-left block of rotateX(p) * rotateY(y) *
    // rotateZ(r); another order of the factors would fail it.
    const float yaw = 0.3f, pitch = 0.5f, roll = 0.7f;
    const double cy = std::cos(0.3), sy = std::sin(0.3), cp = std::cos(0.5), sp = std::sin(0.5), cr = std::cos(0.7),
                 sr = std::sin(0.7);
    const Mat3 expected(static_cast<float>(cy * cr), static_cast<float>(cy * sr), static_cast<float>(-sy),
                        static_cast<float>(sp * sy * cr - cp * sr), static_cast<float>(sp * sy * sr + cp * cr),
                        static_cast<float>(sp * cy), static_cast<float>(cp * sy * cr + sp * sr),
                        static_cast<float>(cp * sy * sr - sp * cr), static_cast<float>(cp * cy));
    const Mat4 m = Mat4::rotateYawPitchRoll(yaw, pitch, roll);
    EXPECT_TRUE(near(Mat3(m), expected, 3e-7));
    EXPECT_TRUE(identicalBits(m, (Mat4::rotateX(pitch) * Mat4::rotateY(yaw)) * Mat4::rotateZ(roll)));
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(RotationTest, GeneralAxisIsOrthonormalAndKeepsTheAxis)
{
    const Vec3 axis = normalize(Vec3(1, 2, -2));
    const Mat4 r = Mat4::rotate(axis, 1.1f);
    EXPECT_TRUE(near(r * axis, axis, 3e-7));
    Mat4 rt = r;
    rt.transpose();
    EXPECT_TRUE(near(r * rt, Mat4::identity(), 5e-7));
    EXPECT_NEAR(r.det(), 1.0f, 1e-6f);
}

TEST(RotationTest, AxisIsNotNormalised)
{
    // Twice the unit axis gives a matrix that is not a rotation: the
    // diagonal term x^2 + (1 - x^2) c becomes 4 - 3c.
    const Mat4 r = Mat4::rotate(Vec3(2, 0, 0), 0.5f);
    const float c = floatCos(0.5f);
    EXPECT_EQ(r.m[0], 4.0f + (1.0f - 4.0f) * c);
}

// ---------------------------------------------------------------------------
// Look-at

TEST(LookAtTest, CenterLandsOnTheNegativeZAxis)
{
    Random rng(21);
    for (int i = 0; i < 500; ++i) {
        const Vec3 eye(rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10));
        const Vec3 center(rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10));
        const Vec3 view = normalize(center - eye);
        // An up vector not parallel to the view direction.
        Vec3 up(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1));
        if (cross(normalize(up), view).length() < 0.2f) {
            continue;
        }
        const Mat4 v = Mat4::lookAt(eye, center, up);
        const float distance = (eye - center).length();
        const float scale = std::fmax(distance, eye.length());
        EXPECT_TRUE(near(v * center, Vec3(0, 0, -distance), 4e-6 * static_cast<double>(scale))) << i;
        EXPECT_TRUE(near(v * eye, Vec3(0, 0, 0), 4e-6 * static_cast<double>(scale))) << i;
        // Row 2 is the unit vector from center to eye.
        EXPECT_NEAR(Vec3(v.m[8], v.m[9], v.m[10]).length(), 1.0f, 1e-6f);
    }
}

// Up at 30 degrees from the view direction, and a camera looking down at
// the scene with up (0, 1, 0): a view matrix is rigid, so rows 0 and 1 stay
// unit vectors (they used to shrink by the sine of the angle, drawing the
// scene that much smaller).
TEST(LookAtTest, RowsAreUnitWhateverTheUpAngle)
{
    struct Camera {
        Vec3 eye, up;
    };
    const Camera cameras[] = {{Vec3(0, 0, 5), Vec3(0, 0.5f, -std::sqrt(0.75f))}, {Vec3(0, 5, 2), Vec3(0, 1, 0)}};
    for (const Camera& c : cameras) {
        const Mat4 v = Mat4::lookAt(c.eye, Vec3(0, 0, 0), c.up);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(Vec3(v.m[4 * row], v.m[4 * row + 1], v.m[4 * row + 2]).length(), 1.0f, 1e-6f) << row;
        }
        EXPECT_NEAR(dot(Vec3(v.m[0], v.m[1], v.m[2]), Vec3(v.m[4], v.m[5], v.m[6])), 0.0f, 1e-6f);
    }
}

// The same view matrix as glm's, a peer that normalises its side vector, on
// random cameras with up vectors at any angle to the view direction.
TEST(LookAtTest, AgreesWithGlm)
{
    Random rng(22);
    int compared = 0;
    for (int i = 0; i < 500; ++i) {
        const Vec3 eye(rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10));
        const Vec3 center(rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10));
        const Vec3 up(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1));
        // Far enough from parallel that the side vector is well defined.
        if (cross(normalize(up), normalize(center - eye)).length() < 0.05f || (eye - center).length() < 0.5f) {
            continue;
        }
        ++compared;
        const Mat4 ours = Mat4::lookAt(eye, center, up);
        const glm::mat4 peer = glm::lookAtRH(glm::vec3(eye.x, eye.y, eye.z), glm::vec3(center.x, center.y, center.z),
                                             glm::vec3(up.x, up.y, up.z));
        const float scale = std::fmax(1.0f, eye.length());
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // glm indexes [column][row].
                EXPECT_NEAR(ours.m[4 * row + column], peer[column][row], (column == 3 ? 2e-5f : 2e-6f) * scale)
                    << "camera " << i << ", row " << row << ", column " << column;
            }
        }
    }
    EXPECT_GT(compared, 400);
}

TEST(LookAtTest, DegenerateInputsGiveNaN)
{
    const Mat4 sameEyeAndCenter = Mat4::lookAt(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3(0, 1, 0));
    EXPECT_TRUE(std::isnan(sameEyeAndCenter.m[8]));
    const Mat4 zeroUp = Mat4::lookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 0, 0));
    EXPECT_TRUE(std::isnan(zeroUp.m[0]));
}

// ---------------------------------------------------------------------------
// Yaw, pitch and roll recovered

struct AnglesCase {
    const char* name;
    Vec3 built; // yaw, pitch, roll passed to rotateYawPitchRoll
    Vec3 expected;
    double tolerance;
};

class RecoveredAngles : public ::testing::TestWithParam<AnglesCase> {};

TEST_P(RecoveredAngles, ForMat4AndMat3)
{
    const AnglesCase& c = GetParam();
    const Mat4 m = Mat4::rotateYawPitchRoll(c.built.x, c.built.y, c.built.z);
    EXPECT_TRUE(near(yawPitchRoll(m), c.expected, c.tolerance));
    const Mat3 m3 = Mat3::rotateYawPitchRoll(c.built.x, c.built.y, c.built.z);
    EXPECT_TRUE(near(yawPitchRoll(m3), c.expected, c.tolerance));
}

const AnglesCase kAnglesCases[] = {
    {"general", Vec3(0.3f, 0.5f, 0.7f), Vec3(0.3f, 0.5f, 0.7f), 1e-6},
    {"negative", Vec3(-1.2f, -2.9f, 3.0f), Vec3(-1.2f, -2.9f, 3.0f), 2e-6},
    // Gimbal lock: c is about -4.4e-8, so all of the turn goes to the roll.
    {"yaw_quarter_turn", Vec3(kHalfPi, 0.5f, 0.7f), Vec3(kHalfPi, 0, -0.2f), 1e-6},
    {"yaw_minus_quarter_turn", Vec3(-kHalfPi, 0.5f, 0.7f), Vec3(-kHalfPi, 0, -1.2f), 1e-6},
};

INSTANTIATE_TEST_SUITE_P(Builders, RecoveredAngles, ::testing::ValuesIn(kAnglesCases), caseName<AnglesCase>);

TEST(YawPitchRollTest, GimbalBranchGivesExactlyZeroPitch)
{
    const Vec3 a = yawPitchRoll(Mat4::rotateYawPitchRoll(kHalfPi, 0.5f, 0.7f));
    EXPECT_EQ(a.x, kHalfPi);
    EXPECT_EQ(a.y, 0.0f);
}

TEST(YawPitchRollTest, OutOfRangeElementGivesNaNYawAndTheGimbalBranch)
{
    const Mat4 m(0.5f, 0.25f, 2.0f, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Vec3 a = yawPitchRoll(m);
    EXPECT_TRUE(std::isnan(a.x));
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, floatAtan2(3, 4));
    EXPECT_TRUE(identicalBits(yawPitchRoll(Mat3(m)), a));
}

// The angle between two angles, wrapped into [0, π].
double angleGap(float a, float b)
{
    const double fullTurn = 6.283185307179586;
    return std::fabs(std::remainder(static_cast<double>(a) - static_cast<double>(b), fullTurn));
}

TEST(YawPitchRollTest, RecoversEveryAngleOfAGrid)
{
    // Yaw strictly inside (-π/2, π/2), pitch and roll over a full turn
    // including ±π; angles are compared modulo a full turn.
    for (int iy = -15; iy <= 15; ++iy) {
        const float yaw = static_cast<float>(iy) * 0.1f; // |yaw| <= 1.5
        const double c = std::cos(static_cast<double>(yaw));
        const double tolerance = 1e-6 + 4e-7 / c;
        for (int ip = -8; ip <= 8; ++ip) {
            for (int ir = -8; ir <= 8; ++ir) {
                const float pitch = static_cast<float>(ip) * (kPi / 8.0f);
                const float roll = static_cast<float>(ir) * (kPi / 8.0f);
                const Mat4 m = Mat4::rotateYawPitchRoll(yaw, pitch, roll);
                const Vec3 a = yawPitchRoll(m);
                ASSERT_NEAR(a.x, yaw, tolerance) << yaw << " " << pitch << " " << roll;
                ASSERT_LE(angleGap(a.y, pitch), tolerance) << yaw << " " << pitch << " " << roll;
                ASSERT_LE(angleGap(a.z, roll), tolerance) << yaw << " " << pitch << " " << roll;
                // Both overloads read the same elements the same way.
                ASSERT_TRUE(identicalBits(yawPitchRoll(Mat3(m)), a));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Unproject

const int kViewport[4] = {0, 0, 640, 480};

struct UnprojectCase {
    const char* name;
    Vec3 win;
    Mat4 modelView;
    Mat4 projection;
    Vec4 expected;
};

class Unproject : public ::testing::TestWithParam<UnprojectCase> {};

TEST_P(Unproject, GivesTheHomogeneousObjectPoint)
{
    const UnprojectCase& c = GetParam();
    EXPECT_TRUE(equalValues(unproject(c.win, c.modelView, c.projection, kViewport), c.expected));
}

const UnprojectCase kUnprojectCases[] = {
    {"centre_of_identity", Vec3(320, 240, 0.5f), Mat4::identity(), Mat4::identity(), Vec4(0, 0, 0, 1)},
    {"corner_of_identity", Vec3(0, 0, 0), Mat4::identity(), Mat4::identity(), Vec4(-1, -1, -1, 1)},
    {"far_corner", Vec3(640, 480, 1), Mat4::identity(), Mat4::identity(), Vec4(1, 1, 1, 1)},
    // Projection after modelView: T = S * Tr, so the inverse undoes the
    // scale first and the translation second.
    {"projection_applied_after_model_view", Vec3(320, 240, 0.5f), Mat4::translate(Vec3(3, 0, 0)),
     Mat4::scale(Vec3(2, 1, 1)), Vec4(-3, 0, 0, 1)},
    {"projection_applied_after_model_view_off_centre", Vec3(480, 240, 0.5f), Mat4::translate(Vec3(3, 0, 0)),
     Mat4::scale(Vec3(2, 1, 1)), Vec4(-2.75f, 0, 0, 1)},
    // A singular product is used as it stands: here it maps everything to 0.
    {"singular_product_used_uninverted", Vec3(100, 200, 0.25f), Mat4(0.0f), Mat4::identity(), Vec4(0, 0, 0, 0)},
};

INSTANTIATE_TEST_SUITE_P(Builders, Unproject, ::testing::ValuesIn(kUnprojectCases), caseName<UnprojectCase>);

TEST(UnprojectTest, ViewportOffsetIsSubtracted)
{
    const int viewport[4] = {100, 50, 200, 100};
    EXPECT_TRUE(
        equalValues(unproject(Vec3(200, 100, 0.5f), Mat4::identity(), Mat4::identity(), viewport), Vec4(0, 0, 0, 1)));
}

TEST(UnprojectTest, PerspectiveResultIsNotDividedByW)
{
    const Mat4 projection = Mat4::perspective(60, 4.0f / 3.0f, 0.5f, 5);
    const Vec4 h = unproject(Vec3(400, 300, 0.75f), Mat4::identity(), projection, kViewport);
    EXPECT_GT(std::fabs(h.w - 1.0f), 0.1f) << "w must come back undivided";
    // Divided by w it is the eye-space point that projects to the window
    // point again.
    const Vec4 point(h.x / h.w, h.y / h.w, h.z / h.w, 1);
    const Vec4 clip = projection * point;
    EXPECT_NEAR(clip.x / clip.w, 400.0f / 320.0f - 1.0f, 2e-6f);
    EXPECT_NEAR(clip.y / clip.w, 300.0f / 240.0f - 1.0f, 2e-6f);
    EXPECT_NEAR(clip.z / clip.w, 0.5f, 2e-6f);
}

} // namespace
