// The inline arithmetic of the maths headers (the Mat4 products, floatAbs,
// floatSqrt) over many inputs, one digest a line. The consumer test builds
// this file twice: in a user's project that compiles and links it with
// -ffast-math, and in the test suite with the project's own flags; the two
// programs must print the same lines, because the products pin the order
// and rounding of every operation whatever the caller's flags.
//
// The inputs are finite and their products stay far from the subnormal
// range: -ffast-math assumes no NaN or infinity (so a NaN would not even be
// recognised by the digest), and a program linked with it runs with
// subnormals flushed to zero, a mode of the whole process that no library
// code can undo.

#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>

#include "BitDigest.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace verglas;

namespace {

// Floats made from integer bits only, so that the caller's flags cannot
// change the inputs: a random sign and mantissa, a magnitude between 2^-16
// and 2^16.
class Inputs {
public:
    float value()
    {
        const uint32_t r = next();
        const uint32_t sign = (r >> 31) << 31;
        const uint32_t exponent = 127 - 16 + (r >> 23) % 33;
        float f;
        const uint32_t bits = sign | (exponent << 23) | (next() & 0x7fffff);
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    Mat4 mat4()
    {
        Mat4 m;
        for (float& e : m.m)
            e = value();
        return m;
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

private:
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    uint32_t state = 0x9e3779b9u;
};

void print(const char* what, const BitDigest& digest)
{
    std::printf("%-16s %016" PRIx64 "\n", what, digest.value());
}

} // namespace

int main()
{
    Inputs in;
    BitDigest product, inPlace, vector, point, roots;
    for (int i = 0; i < 4000; ++i) {
        const Mat4 a = in.mat4();
        const Mat4 b = in.mat4();
        const Vec4 v = in.vec4();
        product.addFloats(a * b, 16);
        Mat4 c = a;
        c *= b;
        inPlace.addFloats(c, 16);
        vector.addFloats(a * v, 4);
        point.addFloats(a * Vec3(v.x, v.y, v.z), 3);
        roots.add(floatSqrt(floatAbs(v.x)));
    }
    print("Mat4 * Mat4", product);
    print("Mat4 *= Mat4", inPlace);
    print("Mat4 * Vec4", vector);
    print("Mat4 * Vec3", point);
    print("sqrt(abs(x))", roots);
    return 0;
}
