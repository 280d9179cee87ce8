#include "framework/math/Mat4.h"

#include "framework/math/MathInternal.h"

#include <cmath>

Mat4 Mat4::translate(const Vec3& t)
{
    return Mat4(1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1);
}

Mat4 Mat4::scale(const Vec3& s)
{
    return Mat4(s);
}

Mat4 Mat4::rotateX(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotateY(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotateZ(float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    return Mat4(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Mat4 Mat4::rotate(const Vec3& axis, float angle)
{
    const float c = floatCos(angle);
    const float s = floatSin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xyt = x * y * t;
    const float xzt = x * z * t;
    const float yzt = y * z * t;
    return Mat4(xx + (1.0f - xx) * c, xyt + z * s, xzt - y * s, 0,
        xyt - z * s, yy + (1.0f - yy) * c, yzt + x * s, 0,
        xzt + y * s, yzt - x * s, zz + (1.0f - zz) * c, 0,
        0, 0, 0, 1);
}

Mat4 Mat4::rotateYawPitchRoll(float yaw, float pitch, float roll)
{
    // Formed with the matrix product itself, so the elements carry exactly
    // the roundings of that product.
    return (rotateX(pitch) * rotateY(yaw)) * rotateZ(roll);
}

Mat4 Mat4::ortho(float left, float right, float bottom, float top, float near, float far)
{
    return Mat4(2.0f / (right - left), 0, 0, (left + right) / (left - right),
        0, 2.0f / (top - bottom), 0, (bottom + top) / (bottom - top),
        0, 0, 2.0f / (near - far), (near + far) / (near - far),
        0, 0, 0, 1);
}

Mat4 Mat4::perspective(float fovY, float aspect, float near, float far)
{
    const float h = toRadians(fovY) * 0.5f;
    // F is one rounding of the double quotient 1 / tan(h): the tangent is
    // not rounded to float on its own first. That is what makes the demo's
    // 60 degrees give exactly the float nearest to sqrt(3) (rounding the
    // tangent first would land one ulp above it).
    const float f = static_cast<float>(1.0 / std::tan(static_cast<double>(h)));
    return Mat4(f / aspect, 0, 0, 0,
        0, f, 0, 0,
        0, 0, (near + far) / (near - far), 2.0f * far * near / (near - far),
        0, 0, -1, 0);
}

Mat4 Mat4::frustum(float left, float right, float bottom, float top, float near, float far)
{
    return Mat4(2.0f * near / (right - left), 0, (right + left) / (right - left), 0,
        0, 2.0f * near / (top - bottom), (top + bottom) / (top - bottom), 0,
        0, 0, (near + far) / (near - far), 2.0f * near * far / (near - far),
        0, 0, -1, 0);
}

Mat4 Mat4::lookAt(const Vec3& eye, const Vec3& center, const Vec3& up)
{
    using mathdetail::crossProduct;
    using mathdetail::dotProduct;
    using mathdetail::normalized;
    const Vec3 z = normalized(mathdetail::difference(eye, center));
    const Vec3 u = normalized(up);
    const Vec3 x = crossProduct(u, z);
    const Vec3 y = crossProduct(z, x);
    return Mat4(x.x, x.y, x.z, -dotProduct(x, eye),
        y.x, y.y, y.z, -dotProduct(y, eye),
        z.x, z.y, z.z, -dotProduct(z, eye),
        0, 0, 0, 1);
}

Vec3 yawPitchRoll(const Mat4& m)
{
    const float* e = m.m;
    const float yaw = -floatAsin(e[2]);
    const float c = floatCos(yaw);
    if (floatAbs(c) > mathdetail::kTolerance) {
        const float pitch = floatAtan2(e[6] / c, e[10] / c);
        const float roll = floatAtan2(e[1] / c, e[0] / c);
        return Vec3(yaw, pitch, roll);
    }
    // Gimbal lock (or NaN): pitch and roll turn about the same axis, so all
    // of the turn is given to the roll.
    return Vec3(yaw, 0.0f, floatAtan2(e[4], e[5]));
}

Vec4 unproject(const Vec3& win, const Mat4& modelView, const Mat4& projection,
    const int viewport[4])
{
    Mat4 t = projection * modelView;
    const Vec4 n((win.x - static_cast<float>(viewport[0])) * 2.0f / static_cast<float>(viewport[2]) -
                     1.0f,
        (win.y - static_cast<float>(viewport[1])) * 2.0f / static_cast<float>(viewport[3]) - 1.0f,
        win.z * 2.0f - 1.0f, 1.0f);
    // A singular product stays as it was and is applied uninverted.
    t.invert();
    return t * n;
}
