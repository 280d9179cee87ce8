#pragma once
// The memory layout of a linked program's interface blocks, as the driver
// reports it. There are four things here:
//   getBlockLayouts()    every uniform block of a program (and every shader
//                        storage block where the context has them), with
//                        each member's name, type, offset and strides
//   findBlockLayout()    one block by name
//   formatBlockLayout()  the printable table of a block (shadercheck --layout)
//   blockLayoutWarnings() the layouts that a C++ struct gets wrong most often
//                        (arrays of scalars, vec2 or vec3 with a stride of 16)
// and the table of GLSL types they share (glslTypeInfo).
//
// The numbers are the driver's, never computed from the std140 or std430
// rules: a block is laid out the way this driver lays it out, also under the
// `shared` and `packed` layouts, and that is what a buffer must match.
//
// Uniform blocks are read with the GL 3.1 queries (glGetActiveUniformBlockiv,
// glGetActiveUniformsiv); shader storage blocks with the program interface
// queries of GL 4.3 (GL_ARB_program_interface_query and
// GL_ARB_shader_storage_buffer_object), and a context without them simply has
// none. Every call needs the context current and a linked program; a program
// id that is not one gives no blocks (the GL error it raises is read and
// dropped). Nothing is logged, printed or thrown.
//
// Member names are the GL's own: a member of a block declared with an
// instance name is "Block.member" (the block's name, not the instance's); an
// array of leaves appears once, as "weights[0]", with its element count; an
// array of structs appears element by element in a uniform block
// ("lights[2].position"). A storage block's GL names only element 0 of the
// outermost array around a struct (or an inner array), with its count and
// stride given apart; the list here has every element by its own name, as a
// uniform block's has, with the offsets those numbers give (a runtime-sized
// outermost array keeps element 0 alone).

#include <GL/glew.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// The scalar that a GLSL type is made of. A bool in a block takes 4 bytes
// (0 or 1 when written by this framework; any non-zero value reads as true).
enum class GlslScalar { floatType, intType, uintType, boolType, doubleType, other };

struct GlslTypeInfo {
    GLenum type = 0;
    const char* name = "?"; // "vec3", "mat2x4", "?" for a type the table lacks
    GlslScalar scalar = GlslScalar::other;
    int columns = 1; // 1 for scalars and vectors
    int rows = 1;    // components of a vector; rows of a matrix
    bool isMatrix() const { return columns > 1; }
    int components() const { return columns * rows; }
    std::size_t scalarSize() const { return scalar == GlslScalar::doubleType ? 8 : 4; }
};

// The description of every scalar, vector and matrix type a block can hold;
// a type outside the table (samplers cannot be in a block) gives name "?"
// and scalar `other`.
GlslTypeInfo glslTypeInfo(GLenum type);

enum class BlockKind { uniformBlock, shaderStorageBlock };

// One active member of a block, as the GL lists it.
struct BlockMember {
    std::string name; // the GL's name, "lights[2].position", "weights[0]"
    GLenum type = 0;  // GL_FLOAT_VEC3, ...
    // The ELEMENT COUNT of an array member (GL_UNIFORM_SIZE / GL_ARRAY_SIZE),
    // 1 for a member that is no array, 0 for the runtime-sized last array of
    // a storage block. Not a size in bytes: that is byteSize().
    GLint arraySize = 1;
    GLint offset = 0;       // bytes from the block's start, of element 0
    GLint arrayStride = 0;  // bytes between elements; 0 when no array
    GLint matrixStride = 0; // bytes between columns (rows if rowMajor); 0 when no matrix
    bool rowMajor = false;
    // Storage blocks only: the outermost array around this member, its
    // element count (0 when runtime-sized) and stride; 1 and 0 when there is
    // none, and for uniform blocks.
    GLint topLevelArraySize = 1;
    GLint topLevelArrayStride = 0;

    GlslTypeInfo info() const { return glslTypeInfo(type); }
    // Whether the GL reports the member as an array ("weights[0]"), also
    // one of a single element.
    bool isArray() const;
    // The name without the trailing "[0]" of an array: "weights".
    std::string baseName() const;
    // The bytes one element occupies: its last scalar's end, from its start.
    std::size_t elementSize() const;
    // The bytes the member spans, from offset to the end of its last
    // element (the runtime-sized array counted with one element).
    std::size_t byteSize() const;
};

struct BlockLayout {
    BlockKind kind = BlockKind::uniformBlock;
    std::string name;                // "Lights", "Lights[1]" for an element of an array of blocks
    GLuint index = GL_INVALID_INDEX; // the block index (resource index of a storage block)
    GLint binding = 0;
    GLint dataSize = 0;               // bytes a buffer for the block needs (GL_UNIFORM_BLOCK_DATA_SIZE)
    std::vector<BlockMember> members; // in the order of their offsets

    // The member with exactly the GL's `name`, or null.
    const BlockMember* member(std::string_view name) const;
    // "uniform" or "buffer", as in the declaration.
    const char* keyword() const { return kind == BlockKind::uniformBlock ? "uniform" : "buffer"; }
    // GL_UNIFORM_BUFFER or GL_SHADER_STORAGE_BUFFER.
    GLenum bufferTarget() const;
    // The name without an array index ("Lights" for "Lights[1]").
    std::string baseName() const;
    // "std140" or "std430": the layout the driver's numbers follow where the
    // declaration asks for one (Mesa lays `shared` and `packed` out as std140).
    const char* layoutName() const { return kind == BlockKind::uniformBlock ? "std140" : "std430"; }
};

// Every uniform block of the linked `program`, by block index, then every
// shader storage block where the context has them.
std::vector<BlockLayout> getBlockLayouts(GLuint program);
std::vector<BlockLayout> getUniformBlockLayouts(GLuint program);
std::vector<BlockLayout> getShaderStorageBlockLayouts(GLuint program);
// Whether the context can report shader storage blocks.
bool hasShaderStorageBlocks();

// The block named `name` (a uniform block first, then a storage block);
// none when the program has no such block.
std::optional<BlockLayout> findBlockLayout(GLuint program, std::string_view name);

// The block as a table, one member a line: absolute offset, GLSL type,
// array size and stride, matrix stride and order, the GL's full name. Ends
// with a line feed.
std::string formatBlockLayout(const BlockLayout& block);

// The members whose layout a C++ struct written by the usual rules gets
// wrong: arrays of scalars, vec2 or vec3 whose elements lie 16 bytes apart.
// One line each, without a line feed, naming the member in backticks.
std::vector<std::string> blockLayoutWarnings(const BlockLayout& block);

} // namespace verglas
#pragma GCC visibility pop
