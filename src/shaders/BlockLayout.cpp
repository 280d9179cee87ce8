// Block layouts read from the driver: the GL 3.1 uniform-block queries, the
// GL 4.3 program interface for storage blocks, and the table of GLSL types.
#include <verglas/shaders/BlockLayout.h>

#include <verglas/gl/GlQueries.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace verglas {

namespace {

// Columns come before rows, as in GLSL's own names: mat2x3 has 2 columns of 3 rows. A vector is a
// single column, so vec3 is 1, 3. BlockImage::write() compares shapes in this order, and its
// setters pass a Vec3 as 1, 3 as well.
constexpr GlslTypeInfo kTypes[] = {
    {GL_FLOAT, "float", GlslScalar::floatType, 1, 1},
    {GL_FLOAT_VEC2, "vec2", GlslScalar::floatType, 1, 2},
    {GL_FLOAT_VEC3, "vec3", GlslScalar::floatType, 1, 3},
    {GL_FLOAT_VEC4, "vec4", GlslScalar::floatType, 1, 4},
    {GL_INT, "int", GlslScalar::intType, 1, 1},
    {GL_INT_VEC2, "ivec2", GlslScalar::intType, 1, 2},
    {GL_INT_VEC3, "ivec3", GlslScalar::intType, 1, 3},
    {GL_INT_VEC4, "ivec4", GlslScalar::intType, 1, 4},
    {GL_UNSIGNED_INT, "uint", GlslScalar::uintType, 1, 1},
    {GL_UNSIGNED_INT_VEC2, "uvec2", GlslScalar::uintType, 1, 2},
    {GL_UNSIGNED_INT_VEC3, "uvec3", GlslScalar::uintType, 1, 3},
    {GL_UNSIGNED_INT_VEC4, "uvec4", GlslScalar::uintType, 1, 4},
    {GL_BOOL, "bool", GlslScalar::boolType, 1, 1},
    {GL_BOOL_VEC2, "bvec2", GlslScalar::boolType, 1, 2},
    {GL_BOOL_VEC3, "bvec3", GlslScalar::boolType, 1, 3},
    {GL_BOOL_VEC4, "bvec4", GlslScalar::boolType, 1, 4},
    {GL_FLOAT_MAT2, "mat2", GlslScalar::floatType, 2, 2},
    {GL_FLOAT_MAT3, "mat3", GlslScalar::floatType, 3, 3},
    {GL_FLOAT_MAT4, "mat4", GlslScalar::floatType, 4, 4},
    {GL_FLOAT_MAT2x3, "mat2x3", GlslScalar::floatType, 2, 3},
    {GL_FLOAT_MAT2x4, "mat2x4", GlslScalar::floatType, 2, 4},
    {GL_FLOAT_MAT3x2, "mat3x2", GlslScalar::floatType, 3, 2},
    {GL_FLOAT_MAT3x4, "mat3x4", GlslScalar::floatType, 3, 4},
    {GL_FLOAT_MAT4x2, "mat4x2", GlslScalar::floatType, 4, 2},
    {GL_FLOAT_MAT4x3, "mat4x3", GlslScalar::floatType, 4, 3},
    {GL_DOUBLE, "double", GlslScalar::doubleType, 1, 1},
    {GL_DOUBLE_VEC2, "dvec2", GlslScalar::doubleType, 1, 2},
    {GL_DOUBLE_VEC3, "dvec3", GlslScalar::doubleType, 1, 3},
    {GL_DOUBLE_VEC4, "dvec4", GlslScalar::doubleType, 1, 4},
    {GL_DOUBLE_MAT2, "dmat2", GlslScalar::doubleType, 2, 2},
    {GL_DOUBLE_MAT3, "dmat3", GlslScalar::doubleType, 3, 3},
    {GL_DOUBLE_MAT4, "dmat4", GlslScalar::doubleType, 4, 4},
    {GL_DOUBLE_MAT2x3, "dmat2x3", GlslScalar::doubleType, 2, 3},
    {GL_DOUBLE_MAT2x4, "dmat2x4", GlslScalar::doubleType, 2, 4},
    {GL_DOUBLE_MAT3x2, "dmat3x2", GlslScalar::doubleType, 3, 2},
    {GL_DOUBLE_MAT3x4, "dmat3x4", GlslScalar::doubleType, 3, 4},
    {GL_DOUBLE_MAT4x2, "dmat4x2", GlslScalar::doubleType, 4, 2},
    {GL_DOUBLE_MAT4x3, "dmat4x3", GlslScalar::doubleType, 4, 3},
};

// A program the GL can answer block queries about: queries on a name that
// is no program raise an error, and an unlinked program has no blocks.
bool isLinkedProgram(GLuint program)
{
    // The context test has to come first: glIsProgram is itself a GL call and needs a current
    // context.
    if (!hasGlContext() || program == 0 || glIsProgram(program) != GL_TRUE)
        return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// Reads one property of one uniform. GL takes a list of indices here, so the address of the single
// index serves as a list of length one. A query that raises an error leaves the 0.
GLint uniformParameter(GLuint program, GLuint index, GLenum pname)
{
    GLint value = 0;
    glGetActiveUniformsiv(program, 1, &index, pname, &value);
    return value;
}

std::string uniformName(GLuint program, GLuint index)
{
    // The reported length counts the terminating null, `written` does not: "weights[0]" gives 11,
    // then 10, and the last resize drops the null. At least one byte is reserved, so a length of 0
    // still leaves GL a place for the terminator.
    const GLint length = uniformParameter(program, index, GL_UNIFORM_NAME_LENGTH);
    std::string name(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetActiveUniformName(program, index, static_cast<GLsizei>(name.size()), &written, name.data());
    name.resize(static_cast<std::size_t>(std::max(written, 0)));
    return name;
}

// Takes the same two steps as uniformName(), length first and then text. `interface` selects the
// list that `index` counts in, which is storage blocks for one caller and buffer variables for the
// other.
std::string resourceName(GLuint program, GLenum interface, GLuint index)
{
    const GLenum property = GL_NAME_LENGTH;
    GLint length = 0;
    glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &length);
    std::string name(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramResourceName(program, interface, index, static_cast<GLsizei>(name.size()), &written, name.data());
    name.resize(static_cast<std::size_t>(std::max(written, 0)));
    return name;
}

// Lookups go by name, so the order matters to code that walks the list, such as
// formatBlockLayout(). Members with equal offsets keep the order they came in.
void sortByOffset(std::vector<BlockMember>& members)
{
    std::stable_sort(members.begin(), members.end(),
                     [](const BlockMember& a, const BlockMember& b) { return a.offset < b.offset; });
}

// Where the outermost array of a storage-block member's name ends: the
// position after "[0]" of "lights[0].position" or "a[0][1]", or npos when
// the outermost array is the leaf array itself ("weights[0]") or there is
// none.
std::size_t outerArrayEnd(const std::string& name)
{
    const std::size_t open = name.find('[');
    const std::size_t dot = name.find('.');
    // A dot before the bracket means that the outermost member is a struct and not an array, as in
    // "light.weights[0]".
    if (open == std::string::npos || (dot != std::string::npos && dot < open))
        return std::string::npos;
    const std::size_t close = name.find(']', open);
    // In "lights[0].position" the bracket closes at 8 and the result is 9. In "weights[0]" nothing
    // follows the bracket; arraySize and arrayStride already describe that array, so it needs no
    // expansion.
    if (close == std::string::npos || close + 1 >= name.size())
        return std::string::npos;
    return close + 1;
}

// Every element of a storage-block member's outermost array, by its own
// name, as a uniform block lists them. `blockPrefix` ("Items.") comes first
// in every name of a block with an instance name. The GL names element 0
// only; Mesa lists every element of a block without an instance name
// itself, so an element the driver listed is kept as it is and not made
// twice.
void appendStorageMember(std::vector<BlockMember>& members, const BlockMember& member, const std::string& blockPrefix,
                         const std::set<std::string>& listed)
{
    // The prefix is skipped because the dot in "Items." would otherwise pass for a struct's dot
    // and make outerArrayEnd() give npos.
    const std::size_t skip = member.name.compare(0, blockPrefix.size(), blockPrefix) == 0 ? blockPrefix.size() : 0;
    std::size_t end = outerArrayEnd(member.name.substr(skip));
    const std::size_t open = member.name.find('[', skip);
    // These stay a single entry: a member outside such an array, a runtime-sized array (size 0),
    // an array of one, and a later element that the driver listed itself. The npos test must come
    // first, since it also covers a name without "[", for which compare() would throw.
    if (end == std::string::npos || member.topLevelArraySize <= 1 ||
        member.name.compare(open, end + skip - open, "[0]") != 0) {
        members.push_back(member);
        return;
    }
    // From here on `end` counts from the start of the full name: for "Items.lights[0].position" it
    // goes from 9 to 15, the position of the dot after the bracket.
    end += skip;
    for (GLint i = 0; i < member.topLevelArraySize; ++i) {
        BlockMember element = member;
        element.name = member.name.substr(0, open) + "[" + std::to_string(i) + "]" + member.name.substr(end);
        // With "lights[0].position" at 16 and a stride of 32, "lights[2].position" lands at 80.
        // Type, array size and strides are copied unchanged.
        element.offset = member.offset + i * member.topLevelArrayStride;
        // Element 0 is `member` itself and so is in `listed`; without the first test it would be
        // dropped. Later elements found there are appended by their own call.
        if (i == 0 || listed.count(element.name) == 0)
            members.push_back(element);
    }
}

// Text wider than the column is kept whole, here and in rightAligned(), so a long value shifts the
// rest of its row instead of being cut.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string rightAligned(const std::string& text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

} // namespace

GlslTypeInfo glslTypeInfo(GLenum type)
{
    for (const GlslTypeInfo& info : kTypes)
        if (info.type == type)
            return info;
    // A type outside the table keeps its GL code and has the struct's defaults for the rest, so a
    // caller can still tell which type it was.
    GlslTypeInfo unknown;
    unknown.type = type;
    return unknown;
}

bool BlockMember::isArray() const
{
    // Relies on GL listing an array of leaves by its first element: "lights[2].weights[0]" is an
    // array, "lights[0].position" is not. The size test keeps name.size() - 3 from wrapping below
    // zero.
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "[0]") == 0;
}

std::string BlockMember::baseName() const
{
    // Just the last index goes: "lights[0].weights[0]" becomes "lights[0].weights".
    return isArray() ? name.substr(0, name.size() - 3) : name;
}

// The span from the first to the last scalar of one element, without trailing padding; a vec3
// gives 12. BlockImage::locate() tests the end of a member with it, and counted padding could
// refuse a member that ends flush with the block.
std::size_t BlockMember::elementSize() const
{
    const GlslTypeInfo t = info();
    if (!t.isMatrix())
        return static_cast<std::size_t>(t.rows) * t.scalarSize();
    // A column-major mat3 with a stride of 16 spans 2 * 16 + 3 * 4 = 44 bytes, not 48. A row-major
    // mat2x3 is stored as 3 rows of 2, so it spans 2 * 16 + 2 * 4 = 40.
    const int major = rowMajor ? t.rows : t.columns;
    const int minor = rowMajor ? t.columns : t.rows;
    return static_cast<std::size_t>(major - 1) * static_cast<std::size_t>(matrixStride) +
           static_cast<std::size_t>(minor) * t.scalarSize();
}

std::size_t BlockMember::byteSize() const
{
    // Eight floats with a stride of 16 span 7 * 16 + 4 = 116 bytes. A runtime-sized array (size 0)
    // counts as one element, and with one element the stride drops out.
    const GLint count = std::max(arraySize, 1);
    return static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(arrayStride) + elementSize();
}

// The match is exact, index included: "weights" does not find "weights[0]", which is why
// BlockImage::locate() tries both. The pointer refers into `members`, so it is invalid once that
// vector is changed or destroyed.
const BlockMember* BlockLayout::member(std::string_view memberName) const
{
    for (const BlockMember& m : members)
        if (m.name == memberName)
            return &m;
    return nullptr;
}

GLenum BlockLayout::bufferTarget() const
{
    return kind == BlockKind::uniformBlock ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
}

std::string BlockLayout::baseName() const
{
    // GL lists each instance of a block array as a block of its own, such as "Lights[1]", while
    // the members are named "Lights.color" without the index.
    const std::size_t open = name.find('[');
    return open == std::string::npos ? name : name.substr(0, open);
}

bool hasShaderStorageBlocks()
{
    // GLEW fills in these flags when it is initialised, so before that they read as missing. One
    // extension brings the queries, the other the blocks themselves.
    return hasGlContext() && GLEW_ARB_program_interface_query && GLEW_ARB_shader_storage_buffer_object;
}

// An empty result means either that the program cannot be queried or that it has no active uniform
// blocks; the caller cannot tell which.
std::vector<BlockLayout> getUniformBlockLayouts(GLuint program)
{
    std::vector<BlockLayout> blocks;
    if (!isLinkedProgram(program))
        return blocks;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    // Clamped before the cast, since a negative count would turn into a huge unsigned bound.
    for (GLuint b = 0; b < static_cast<GLuint>(std::max(count, 0)); ++b) {
        BlockLayout block;
        block.kind = BlockKind::uniformBlock;
        block.index = b;
        GLint length = 0;
        glGetActiveUniformBlockiv(program, b, GL_UNIFORM_BLOCK_NAME_LENGTH, &length);
        block.name.assign(static_cast<std::size_t>(std::max(length, 1)), '\0');
        GLsizei written = 0;
        glGetActiveUniformBlockName(program, b, static_cast<GLsizei>(block.name.size()), &written, block.name.data());
        block.name.resize(static_cast<std::size_t>(std::max(written, 0)));
        glGetActiveUniformBlockiv(program, b, GL_UNIFORM_BLOCK_BINDING, &block.binding);
        glGetActiveUniformBlockiv(program, b, GL_UNIFORM_BLOCK_DATA_SIZE, &block.dataSize);
        GLint active = 0;
        glGetActiveUniformBlockiv(program, b, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &active);
        std::vector<GLint> indices(static_cast<std::size_t>(std::max(active, 0)));
        if (!indices.empty())
            glGetActiveUniformBlockiv(program, b, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
        // GL hands these indices out as GLint, but the uniform queries take GLuint.
        for (GLint i : indices) {
            const GLuint index = static_cast<GLuint>(i);
            BlockMember m;
            m.name = uniformName(program, index);
            m.type = static_cast<GLenum>(uniformParameter(program, index, GL_UNIFORM_TYPE));
            // GL gives 1 for a member that is not an array, so isArray() goes by the name rather
            // than by this value.
            m.arraySize = uniformParameter(program, index, GL_UNIFORM_SIZE);
            m.offset = uniformParameter(program, index, GL_UNIFORM_OFFSET);
            m.arrayStride = uniformParameter(program, index, GL_UNIFORM_ARRAY_STRIDE);
            m.matrixStride = uniformParameter(program, index, GL_UNIFORM_MATRIX_STRIDE);
            m.rowMajor = uniformParameter(program, index, GL_UNIFORM_IS_ROW_MAJOR) != 0;
            block.members.push_back(m);
        }
        sortByOffset(block.members);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<BlockLayout> getShaderStorageBlockLayouts(GLuint program)
{
    std::vector<BlockLayout> blocks;
    if (!hasShaderStorageBlocks() || !isLinkedProgram(program))
        return blocks;
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    for (GLuint b = 0; b < static_cast<GLuint>(std::max(count, 0)); ++b) {
        BlockLayout block;
        block.kind = BlockKind::shaderStorageBlock;
        block.index = b;
        block.name = resourceName(program, GL_SHADER_STORAGE_BLOCK, b);
        // The answers come back in the order of this list, so values[0] to values[2] must be kept
        // in step with it.
        const GLenum blockProperties[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
        GLint values[3] = {};
        glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, b, 3, blockProperties, 3, nullptr, values);
        block.binding = values[0];
        block.dataSize = values[1];
        std::vector<GLint> variables(static_cast<std::size_t>(std::max(values[2], 0)));
        if (!variables.empty()) {
            // This single property yields one value for each active variable, so the buffer is
            // sized from the count fetched just before.
            const GLenum property = GL_ACTIVE_VARIABLES;
            glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, b, 1, &property,
                                   static_cast<GLsizei>(variables.size()), nullptr, variables.data());
        }
        // Names are collected in full before any expansion, because an element listed by the
        // driver may come after the element 0 that would generate it.
        std::vector<BlockMember> raw;
        std::set<std::string> listed;
        for (GLint v : variables) {
            const GLuint index = static_cast<GLuint>(v);
            // p[0] to p[7] below follow this order; a property added in the middle shifts the ones
            // after it.
            const GLenum properties[] = {GL_TYPE,
                                         GL_ARRAY_SIZE,
                                         GL_OFFSET,
                                         GL_ARRAY_STRIDE,
                                         GL_MATRIX_STRIDE,
                                         GL_IS_ROW_MAJOR,
                                         GL_TOP_LEVEL_ARRAY_SIZE,
                                         GL_TOP_LEVEL_ARRAY_STRIDE};
            GLint p[8] = {};
            glGetProgramResourceiv(program, GL_BUFFER_VARIABLE, index, 8, properties, 8, nullptr, p);
            BlockMember m;
            m.name = resourceName(program, GL_BUFFER_VARIABLE, index);
            m.type = static_cast<GLenum>(p[0]);
            m.arraySize = p[1];
            m.offset = p[2];
            m.arrayStride = p[3];
            m.matrixStride = p[4];
            m.rowMajor = p[5] != 0;
            // 0 stands for a runtime-sized outermost array, which BlockImage sizes from its
            // runtimeElements argument; a member outside any array reports 1.
            m.topLevelArraySize = p[6];
            m.topLevelArrayStride = p[7];
            // The name has to be recorded before the next line moves `m` away.
            listed.insert(m.name);
            raw.push_back(std::move(m));
        }
        std::vector<BlockMember> members;
        for (const BlockMember& m : raw)
            appendStorageMember(members, m, block.baseName() + ".", listed);
        block.members = std::move(members);
        // Expansion appends one field for all elements before the next field, so
        // "lights[1].position" precedes "lights[0].color" until the sort puts each element's
        // fields together.
        sortByOffset(block.members);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<BlockLayout> getBlockLayouts(GLuint program)
{
    // Uniform blocks come first, so findBlockLayout() returns the uniform block if a storage block
    // has the same name.
    std::vector<BlockLayout> blocks = getUniformBlockLayouts(program);
    std::vector<BlockLayout> storage = getShaderStorageBlockLayouts(program);
    blocks.insert(blocks.end(), std::make_move_iterator(storage.begin()), std::make_move_iterator(storage.end()));
    return blocks;
}

std::optional<BlockLayout> findBlockLayout(GLuint program, std::string_view name)
{
    // The temporary vector lives until the loop ends, so a match can be moved out of it. The name
    // must include the index of a block array: "Lights[1]", not "Lights".
    for (BlockLayout& block : getBlockLayouts(program))
        if (block.name == name)
            return std::move(block);
    return std::nullopt;
}

std::string formatBlockLayout(const BlockLayout& block)
{
    std::string out = std::string(block.keyword()) + " block " + block.name + ": binding " +
                      std::to_string(block.binding) + ", data size " + std::to_string(block.dataSize) + " bytes (" +
                      block.layoutName() + ")\n";
    // The column widths 6, 7, 5, 6 and 13 used for the rows below match these headings; change
    // both together.
    out += "    offset  type     array  stride  matrix stride  name\n";
    for (const BlockMember& m : block.members) {
        const GlslTypeInfo t = m.info();
        std::string array = "-";
        std::string stride = "-";
        if (m.isArray()) {
            // An array size of 0 is shown as "[]", the way GLSL declares a runtime-sized array.
            array = m.arraySize == 0 ? "[]" : std::to_string(m.arraySize);
            stride = std::to_string(m.arrayStride);
        }
        std::string matrix = "-";
        if (t.isMatrix())
            matrix = std::to_string(m.matrixStride) + (m.rowMajor ? " rows" : " columns");
        out += "    " + rightAligned(std::to_string(m.offset), 6) + "  " + padded(t.name, 7) + "  " +
               rightAligned(array, 5) + "  " + rightAligned(stride, 6) + "  " + padded(matrix, 13) + "  " + m.name +
               "\n";
    }
    return out;
}

std::vector<std::string> blockLayoutWarnings(const BlockLayout& block)
{
    std::vector<std::string> warnings;
    for (const BlockMember& m : block.members) {
        // One warning for a member of an array of structs, at element 0.
        const std::string base = m.baseName();
        bool laterElement = false;
        // baseName() has removed the leaf array's own "[0]", so the brackets left belong to
        // enclosing arrays. "lights[2].weights" is skipped, "lights[0].weights" is kept, and
        // "[10]" differs from "[0]" in its second character.
        for (std::size_t open = base.find('['); open != std::string::npos; open = base.find('[', open + 1))
            laterElement = laterElement || base.compare(open, 3, "[0]") != 0;
        if (laterElement)
            continue;
        const GlslTypeInfo t = m.info();
        // What remains are arrays of scalars, vec2 or vec3 with 4-byte components, whose elements
        // are smaller than 16 bytes.
        if (!m.isArray() || t.isMatrix() || t.rows > 3 || t.scalar == GlslScalar::doubleType)
            continue;
        const std::size_t natural = m.elementSize();
        // A float array with a stride of 16 has its second element at byte 16, while a plain
        // float[] copied over it puts that value at byte 4. With a stride of 4, as std430 gives
        // floats, the two agree and there is no warning.
        if (static_cast<std::size_t>(m.arrayStride) != 16 || natural == 16)
            continue;
        // Left empty for a runtime-sized array, so the text reads "float[]" rather than
        // "float[0]".
        const std::string count = m.arraySize == 0 ? "" : std::to_string(m.arraySize);
        warnings.push_back("`" + m.baseName() + "`: the elements of this " + t.name + "[" + count +
                           "] lie 16 bytes apart, a plain C++ array's " + std::to_string(natural) +
                           " apart (pad each element to 16 bytes, or declare a vec4 array)");
    }
    return warnings;
}

} // namespace verglas
