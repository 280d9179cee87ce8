#pragma once
// Whether a C++ struct has the layout of a GLSL block, checked against the
// driver's numbers. There are two things here:
//   VERGLAS_STRUCT_LAYOUT(Type, VERGLAS_FIELD(member)...)
//                          describes a struct: each field's name, offset,
//                          size and shape, taken from offsetof, sizeof and
//                          the member's declared type
//   checkStructLayout()    compares a description with a block's layout
//                          (BlockLayout.h) and answers one message per
//                          mismatch, none when the struct matches
//
//     struct Light { Vec3 color; float intensity; Vec4 position; Mat4 model; };
//     const StructDescription light = VERGLAS_STRUCT_LAYOUT(Light,
//         VERGLAS_FIELD(color), VERGLAS_FIELD(intensity), VERGLAS_FIELD(position),
//         VERGLAS_FIELD(model));
//     for (const std::string& m : checkStructLayout(light, *findBlockLayout(program, "Light")))
//         std::puts(m.c_str());
//     // `model`: a C++ Mat4 is stored row by row, the GLSL mat4 column by column
//     // (declare it layout(row_major), or store the transpose)
//
// GoogleTest programs have EXPECT_STRUCT_MATCHES_BLOCK (verglas/testing/
// BlockLayoutTesting.h).
//
// The rules the check shares:
//  - A field is matched to the block member of the same GL name: "color"
//    (or "Block.color" in a block with an instance name), "weights" for the
//    array "weights[0]", a path such as VERGLAS_FIELD(light.color) or
//    VERGLAS_FIELD(lights[2].position) for a member of a nested struct.
//  - A field whose type is a struct of the program's own is compared as a
//    whole (its offset, and the stride of an array of them); every member
//    under its name counts as described. Its own members can be checked
//    with a description of that struct and a `prefix` ("light",
//    "lights[0]"), offsets then counting from the prefix's start.
//  - Shapes are compared, not type names: float[3] matches a vec3 as Vec3
//    does, float[4][4] a mat4 (in either order), float[3][4] a mat3 whose
//    columns lie 16 bytes apart (components padded up to the stride, as an
//    emitted header has them); Mat3 and Mat4 are stored row by row, so they
//    match row_major matrices only. A GLSL bool is 4 bytes:
//    std::int32_t or std::uint32_t match it, a C++ bool does not.
//  - Messages name the field in backticks and give both numbers, C++ first:
//    "`color`: C++ offset 12, GLSL 16 (a vec3 is aligned to 16 under std140)".
//    Members of the block that no field describes are reported as missing,
//    fields that name no member as unknown, and sizeof against the block's
//    data size (against the element stride with a prefix into an array;
//    the size of the emitted header's struct passes too, see BlockHeader.h).

#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>
#include <verglas/shaders/BlockLayout.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The shape of a C++ field: its scalar and its dimensions, outermost first
// (an array's elements, then a matrix's rows, then a vector's components),
// each with its count and the bytes between its items. A float has none,
// a Vec3 {3, 4}, a Mat4 {4, 16} {4, 4}, a float[4][2] {4, 8} {2, 4}.
struct FieldShape {
    // `other` for a struct of the caller's own; cppBool for a C++ bool.
    enum class Scalar { floatType, int32Type, uint32Type, doubleType, cppBool, other };
    struct Dimension {
        std::size_t count = 1;
        std::size_t stride = 0;
    };
    Scalar scalar = Scalar::other;
    std::vector<Dimension> dimensions;
    bool rowMajorMatrix = false; // a Mat3 or Mat4 (and arrays of them)
    std::string typeName;        // "Vec3", "float[4]", "struct"
};

struct StructField {
    std::string name; // the path as written in VERGLAS_FIELD
    std::size_t offset = 0;
    std::size_t size = 0;
    FieldShape shape;
};

struct StructDescription {
    std::string name; // the C++ type's name, as written
    std::size_t size = 0;
    std::vector<StructField> fields;
};

std::vector<std::string> checkStructLayout(const StructDescription& description, const BlockLayout& block,
                                           std::string_view prefix = {});

namespace detail {

// A type the table does not know is a struct of the caller's own.
template <class T>
struct FieldShapeOf {
    static FieldShape get() { return {FieldShape::Scalar::other, {}, false, "struct"}; }
};

inline FieldShape scalarShape(FieldShape::Scalar scalar, const char* name)
{
    return {scalar, {}, false, name};
}

template <>
struct FieldShapeOf<float> {
    static FieldShape get() { return scalarShape(FieldShape::Scalar::floatType, "float"); }
};
template <>
struct FieldShapeOf<double> {
    static FieldShape get() { return scalarShape(FieldShape::Scalar::doubleType, "double"); }
};
template <>
struct FieldShapeOf<std::int32_t> {
    static FieldShape get() { return scalarShape(FieldShape::Scalar::int32Type, "int32_t"); }
};
template <>
struct FieldShapeOf<std::uint32_t> {
    static FieldShape get() { return scalarShape(FieldShape::Scalar::uint32Type, "uint32_t"); }
};
template <>
struct FieldShapeOf<bool> {
    static FieldShape get() { return scalarShape(FieldShape::Scalar::cppBool, "bool"); }
};
template <>
struct FieldShapeOf<Vec2> {
    static FieldShape get() { return {FieldShape::Scalar::floatType, {{2, 4}}, false, "Vec2"}; }
};
template <>
struct FieldShapeOf<Vec3> {
    static FieldShape get() { return {FieldShape::Scalar::floatType, {{3, 4}}, false, "Vec3"}; }
};
template <>
struct FieldShapeOf<Vec4> {
    static FieldShape get() { return {FieldShape::Scalar::floatType, {{4, 4}}, false, "Vec4"}; }
};
template <>
struct FieldShapeOf<Mat3> {
    static FieldShape get() { return {FieldShape::Scalar::floatType, {{3, 12}, {3, 4}}, true, "Mat3"}; }
};
template <>
struct FieldShapeOf<Mat4> {
    static FieldShape get() { return {FieldShape::Scalar::floatType, {{4, 16}, {4, 4}}, true, "Mat4"}; }
};
template <class T, std::size_t N>
struct FieldShapeOf<T[N]> {
    static FieldShape get()
    {
        FieldShape shape = FieldShapeOf<T>::get();
        shape.dimensions.insert(shape.dimensions.begin(), FieldShape::Dimension{N, sizeof(T)});
        // float[4][2]: the inner brackets follow the element's own.
        const std::size_t open = shape.typeName.find('[');
        const std::string count = "[" + std::to_string(N) + "]";
        if (open == std::string::npos)
            shape.typeName += count;
        else
            shape.typeName.insert(open, count);
        return shape;
    }
};

template <class T>
StructField describeField(const char* name, std::size_t offset)
{
    return {name, offset, sizeof(T), FieldShapeOf<std::remove_cv_t<T>>::get()};
}

} // namespace detail

} // namespace verglas
#pragma GCC visibility pop

// VERGLAS_STRUCT_LAYOUT(Type, fields...): the StructDescription of Type,
// each field given as VERGLAS_FIELD(path), where path is a member
// ("color"), or a member of a member ("light.color", "lights[2].position").
#define VERGLAS_STRUCT_LAYOUT(Type, ...)                                                                              \
    ([] {                                                                                                             \
        using VerglasDescribedStruct = Type;                                                                          \
        return ::verglas::StructDescription{#Type, sizeof(Type), {__VA_ARGS__}};                                      \
    }())

#define VERGLAS_FIELD(path)                                                                                           \
    ::verglas::detail::describeField<                                                                                 \
        std::remove_reference_t<decltype(std::declval<VerglasDescribedStruct&>().path)>>(                             \
        #path, offsetof(VerglasDescribedStruct, path))
