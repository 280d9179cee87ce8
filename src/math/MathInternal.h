#pragma once

// Private to the .cpp files of verglas::math: the pieces several of them
// inline, and the checks that the library itself is built with the
// arithmetic its results are fixed to.

#include <verglas/math/Vec.h>
#include <verglas/math/detail/Mat3Kernels.h>
#include <verglas/math/detail/Mat4Kernels.h>

#include <cfloat>

namespace verglas {

#if defined(__FAST_MATH__)
#error "verglas::math must not be compiled with -ffast-math: its results are fixed to the bit"
#endif
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "verglas::math needs float arithmetic evaluated in float (SSE2 on x86), not in x87 extended precision"
#endif

namespace detail {

#if defined(VERGLAS_MATH_SSE2)
// (v.x, v.y, v.z, 0) without reading past the twelve bytes of v.
inline __m128 load3(const Vec3& v)
{
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}
#endif

// toRadians (Vec.h) in a form the builders can inline.
inline float radians(float deg)
{
    return static_cast<float>(static_cast<double>(deg) * static_cast<double>(kPi) / 180.0);
}

// float(1.0 / tan(double(h))), bit for bit, for every float h: the F of
// Mat4::perspective. Defined in Mat4Builders.cpp.
float reciprocalTangent(float h);

// kTolerance, the single-precision 0.0001 of the 3x3 inversion, the
// symmetry test and the angle recovery, is in Mat3Kernels.h.

// The (yaw, pitch, roll) of yawPitchRoll (Mat3.h, Mat4.h) from the upper-left
// 3x3 block of a row-major matrix whose rows are `stride` floats apart:
// element (r, c) is e[stride * r + c].
inline Vec3 yawPitchRollOf(const float* e, int stride)
{
    const auto at = [e, stride](int r, int c) { return e[stride * r + c]; };
    const float yaw = -floatAsin(at(0, 2));
    const float c = floatCos(yaw);
    if (floatAbs(c) > kTolerance) {
        const float pitch = floatAtan2(at(1, 2) / c, at(2, 2) / c);
        const float roll = floatAtan2(at(0, 1) / c, at(0, 0) / c);
        return Vec3(yaw, pitch, roll);
    }
    // Gimbal lock (or NaN): pitch and roll turn about the same axis, so all
    // of the turn is given to the roll.
    return Vec3(yaw, 0.0f, floatAtan2(at(1, 0), at(1, 1)));
}

} // namespace detail

} // namespace verglas
