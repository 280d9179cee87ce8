#pragma once
// BlockImage: the bytes of one uniform or storage block on the CPU side,
// laid out by the driver's numbers (BlockLayout.h), filled member by member
// by name and uploaded to a buffer bound at the block's binding point:
//
//     std::optional<BlockLayout> layout = findBlockLayout(program.getProgram(), "Lights");
//     BlockImage lights(*layout);                 // zero bytes, the driver's data size
//     lights.set("light.color", Vec3(1, 0.5f, 0));
//     lights.set("lights[2].position", Vec4(0, 4, 0, 1));
//     lights.set("model", Mat4::translate(...));  // column- or row-major as declared
//     lights.upload(buffer);                      // glBufferData + glBindBufferBase
//
// The rules every setter shares:
//  - The name is the GL's ("Block.member" for a block with an instance name,
//    where the "Block." may be left out); an element of an array of leaves
//    is "weights[3]" ("weights" alone is element 0), an element of an array
//    of structs "lights[2].position".
//  - The value's type must be the member's exactly: a float for a float, a
//    Vec3 for a vec3, an int32 for an int, a bool for a bool, a Mat4 for a
//    mat4; the setters over arrays of components (setFloats ...) take any
//    shape of their scalar, with the member's count of components.
//  - Matrices are given row by row, the way Mat3 and Mat4 store them
//    (element (row r, column c) at [r * columns + c]), and are written in
//    the member's own order: a column-major member gets the columns, a
//    row_major one the rows, each at the driver's matrix stride.
//  - A bool is written as the 32-bit integer 0 or 1.
//  - Every setter answers true when it wrote the value, or false, writing
//    nothing, for an unknown name, a wrong type or an index out of range;
//    error() then says which, naming the member ("`lights[5].position`:
//    index 5 is out of range: `lights` has 4 elements").
// No GL call but upload().

#include <verglas/math/Mat3.h>
#include <verglas/math/Mat4.h>
#include <verglas/math/Vec.h>
#include <verglas/shaders/BlockLayout.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

class BufferObject;

class BlockImage {
public:
    BlockImage() = default; // no block: every set() is refused
    // The block's data size in zero bytes. A storage block whose last member
    // is a runtime-sized array gets `runtimeElements` elements of it (the
    // driver's data size counts one; at least one is kept).
    explicit BlockImage(BlockLayout layout, std::size_t runtimeElements = 1);

    bool set(std::string_view name, float value);
    bool set(std::string_view name, std::int32_t value);
    bool set(std::string_view name, std::uint32_t value);
    bool set(std::string_view name, bool value);
    bool set(std::string_view name, double value);
    bool set(std::string_view name, const Vec2& value);
    bool set(std::string_view name, const Vec3& value);
    bool set(std::string_view name, const Vec4& value);
    bool set(std::string_view name, const Mat3& value);
    bool set(std::string_view name, const Mat4& value);

    // Any member of that scalar type, `count` being its number of
    // components (rows x columns of a matrix, given row by row).
    bool setFloats(std::string_view name, const float* values, std::size_t count);
    bool setInts(std::string_view name, const std::int32_t* values, std::size_t count);
    bool setUInts(std::string_view name, const std::uint32_t* values, std::size_t count);
    bool setBools(std::string_view name, const bool* values, std::size_t count);
    bool setDoubles(std::string_view name, const double* values, std::size_t count);

    // Why the last refused set() was refused (empty before any refusal).
    const std::string& error() const { return lastError; }

    // Where the element `name` starts in the image, with its member: for
    // callers that write a type of their own. Null, with error() set, as
    // for set().
    const BlockMember* locate(std::string_view name, std::size_t* offset);

    const BlockLayout& layout() const { return block; }
    const std::uint8_t* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }
    void clear() { std::fill(bytes.begin(), bytes.end(), std::uint8_t{0}); }

    // Uploads the image into `buffer` (made first when it holds no name)
    // with glBufferData, and binds it to the block's binding point
    // (glBindBufferBase on GL_UNIFORM_BUFFER or GL_SHADER_STORAGE_BUFFER),
    // where the block reads it. False, with no GL call, without a context
    // or a block; GL errors stay pending for the caller.
    bool upload(BufferObject& buffer, GLenum usage = GL_DYNAMIC_DRAW) const;

private:
    bool write(std::string_view name, GlslScalar scalar, int columns, int rows, const void* values, const char* given);
    bool refuse(std::string text);

    BlockLayout block;
    std::vector<std::uint8_t> bytes;
    std::string lastError;
};

} // namespace verglas
#pragma GCC visibility pop
