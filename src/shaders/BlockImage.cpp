// A block's bytes on the CPU side: names resolved against the driver's member
// list, values written at its offsets and strides.
#include <verglas/shaders/BlockImage.h>

#include <verglas/buffers/BufferObject.h>
#include <verglas/gl/GlQueries.h>

#include <cstring>
#include <optional>

namespace verglas {

namespace {

// "[12]" at `open` of `text`: the index, or none when the brackets hold
// anything but digits.
std::optional<std::size_t> indexAt(std::string_view text, std::size_t open, std::size_t* close)
{
    const std::size_t end = text.find(']', open);
    // A name without "[" arrives with `open` as npos, for which find() gives npos too, so it ends
    // here. The cap admits at most nine digits, so the value stays below 1000000000 and cannot
    // overflow. `close` is left untouched on failure.
    if (end == std::string_view::npos || end == open + 1 || end - open > 10)
        return std::nullopt;
    std::size_t value = 0;
    for (std::size_t i = open + 1; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    *close = end;
    return value;
}

// The number of elements of the array of structs whose elements' names
// start with `prefix` followed by "[": one more than the highest index the
// members show; 0 when no member is in such an array.
std::size_t elementsOf(const BlockLayout& block, std::string_view prefix)
{
    std::size_t count = 0;
    for (const BlockMember& m : block.members) {
        const std::string_view name = m.name;
        // The size test comes first so that reading the character after the prefix stays in
        // bounds. The "[" then keeps "lights" from matching "lightsOut[2]".
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '[')
            continue;
        std::size_t close = 0;
        if (const std::optional<std::size_t> index = indexAt(name, prefix.size(), &close))
            count = std::max(count, *index + 1);
    }
    return count;
}

const char* scalarName(GlslScalar scalar)
{
    switch (scalar) {
    case GlslScalar::floatType:
        return "float";
    case GlslScalar::intType:
        return "int32";
    case GlslScalar::uintType:
        return "uint32";
    case GlslScalar::boolType:
        return "bool";
    case GlslScalar::doubleType:
        return "double";
    case GlslScalar::other:
        break;
    }
    return "?";
}

} // namespace

// The image starts zeroed, so a member that is not written uploads as zeros. The body reads
// `block`, since `layout` has been moved from.
BlockImage::BlockImage(BlockLayout layout, std::size_t runtimeElements) : block(std::move(layout))
{
    std::size_t size = static_cast<std::size_t>(std::max(block.dataSize, 0));
    if (block.kind == BlockKind::shaderStorageBlock && runtimeElements > 1) {
        // The runtime-sized array is the last member; an array of structs
        // has its stride as the outermost array's.
        for (const BlockMember& m : block.members) {
            if (m.topLevelArraySize == 0) {
                // GL's data size already counts one element of the runtime-sized array, hence the
                // minus one: 48 bytes with a stride of 32 and 4 elements become 48 + 3 * 32 = 144.
                // The break matters because each field of the element struct reports the same
                // array.
                size += (runtimeElements - 1) * static_cast<std::size_t>(m.topLevelArrayStride);
                break;
            }
        }
    }
    bytes.assign(size, 0);
}

bool BlockImage::refuse(std::string text)
{
    lastError = std::move(text);
    return false;
}

// Turns a name into a member and a byte position. The result points into block.members, and
// `offset` is set only on success; on failure the reason is in lastError. For an indexed name the
// member may be element 0 while the offset is that of the element asked for.
const BlockMember* BlockImage::locate(std::string_view name, std::size_t* offset)
{
    const std::string quoted = "`" + std::string(name) + "`";
    if (block.name.empty()) {
        refuse(quoted + ": the image holds no block");
        return nullptr;
    }
    std::vector<std::string> candidates{std::string(name)};
    // Members of a block with an instance name are listed as "Items.count", so a plain "count" is
    // tried first as given, then with the prefix. baseName() drops the index of a block array,
    // which the member names do not carry.
    const std::string prefix = block.baseName() + ".";
    if (name.compare(0, prefix.size(), prefix) != 0)
        candidates.push_back(prefix + std::string(name));

    const BlockMember* found = nullptr;
    std::size_t at = 0;
    for (const std::string& c : candidates) {
        // "weights" without an index falls through to "weights[0]", the name GL lists for the
        // array, and so means element 0.
        if (const BlockMember* exact = block.member(c)) {
            found = exact;
        } else if (const BlockMember* first = block.member(c + "[0]")) {
            found = first;
        } else if (!c.empty() && c.back() == ']') {
            // An element of an array of leaves: "weights[3]".
            const std::size_t open = c.rfind('[');
            std::size_t close = 0;
            const std::optional<std::size_t> index = indexAt(c, open, &close);
            const BlockMember* m = index ? block.member(c.substr(0, open) + "[0]") : nullptr;
            if (m != nullptr) {
                // An arraySize of 0 marks a runtime-sized array with no limit of its own; the
                // check against bytes.size() below bounds it.
                if (m->arraySize > 0 && *index >= static_cast<std::size_t>(m->arraySize)) {
                    refuse(quoted + ": index " + std::to_string(*index) + " is out of range: `" + m->baseName() +
                           "` has " + std::to_string(m->arraySize) + " elements");
                    return nullptr;
                }
                found = m;
                // "weights[3]" with a stride of 16 gives 48 here; the member's own offset is added
                // at the end.
                at = *index * static_cast<std::size_t>(m->arrayStride);
            }
        }
        if (found != nullptr)
            break;
    }

    if (found == nullptr) {
        // An index into an array of structs that is out of range, or into
        // the runtime-sized outermost array of a storage block, which the
        // list names by element 0 only.
        for (const std::string& c : candidates) {
            for (std::size_t open = c.find('['); open != std::string::npos; open = c.find('[', open + 1)) {
                std::size_t close = 0;
                const std::optional<std::size_t> index = indexAt(c, open, &close);
                if (!index)
                    continue;
                const std::string zeroth = c.substr(0, open) + "[0]" + c.substr(close + 1);
                const BlockMember* m = block.member(zeroth);
                if (m == nullptr)
                    m = block.member(zeroth + "[0]");
                // Only the outermost index can be runtime-sized. For "items[3].color", where
                // "items[0].color" lies at 16 and the stride is 32, this gives 96, and the final
                // offset is 112.
                if (m != nullptr && m->topLevelArraySize == 0 && open == c.find('[')) {
                    found = m;
                    at = *index * static_cast<std::size_t>(m->topLevelArrayStride);
                    break;
                }
                // Structs in a fixed-size array are listed element by element, so the names
                // themselves tell the size. A count of 0 means that no such array is listed.
                const std::size_t count = elementsOf(block, c.substr(0, open));
                if (count > 0 && *index >= count) {
                    refuse(quoted + ": index " + std::to_string(*index) + " is out of range: `" + c.substr(0, open) +
                           "` has " + std::to_string(count) + " elements");
                    return nullptr;
                }
            }
            if (found != nullptr)
                break;
        }
    }
    if (found == nullptr) {
        refuse(quoted + ": no such member in " + block.keyword() + " block " + block.name);
        return nullptr;
    }
    at += static_cast<std::size_t>(found->offset);
    // One element is measured, not the whole array. In an image of 144 bytes a vec4 at 112 ends at
    // 128 and fits; at 144 it would end at 160 and is refused.
    if (at + found->elementSize() > bytes.size()) {
        refuse(quoted + ": lies beyond the image's " + std::to_string(bytes.size()) + " bytes");
        return nullptr;
    }
    *offset = at;
    return found;
}

// Shared by the setters: finds the member, checks scalar and shape, then copies scalar by scalar.
// No byte of the image changes when it refuses. `values` holds tightly packed scalars, row after
// row.
bool BlockImage::write(std::string_view name, GlslScalar scalar, int columns, int rows, const void* values,
                       const char* given)
{
    std::size_t at = 0;
    const BlockMember* m = locate(name, &at);
    if (m == nullptr)
        return false;
    const GlslTypeInfo t = m->info();
    // A count of components fits any shape of the scalar (given = null).
    const bool shapeFits =
        given == nullptr ? t.components() == columns * rows : t.columns == columns && t.rows == rows;
    // Scalar types are not converted: an int32 given to a uint member is refused, and so is a
    // double given to a float.
    if (t.scalar != scalar || !shapeFits) {
        const std::string value = given != nullptr
                                      ? std::string(given)
                                      : std::to_string(columns * rows) + " " + scalarName(scalar) + " values";
        return refuse("`" + std::string(name) + "`: a " + t.name + " member, given " + value);
    }
    const std::size_t size = t.scalarSize();
    const auto* source = static_cast<const std::uint8_t*>(values);
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.columns; ++c) {
            std::size_t target = at;
            if (t.isMatrix()) {
                // With a matrix stride of 16, row 1, column 2 of a mat3 comes from source index 5
                // and goes to 2 * 16 + 1 * 4 = 36 in a column-major member, but to 1 * 16 + 2 * 4
                // = 24 in a row-major one.
                const int major = m->rowMajor ? r : c;
                const int minor = m->rowMajor ? c : r;
                target += static_cast<std::size_t>(major) * static_cast<std::size_t>(m->matrixStride) +
                          static_cast<std::size_t>(minor) * size;
            } else {
                target += static_cast<std::size_t>(r) * size;
            }
            std::memcpy(bytes.data() + target, source + static_cast<std::size_t>(r * t.columns + c) * size, size);
        }
    }
    lastError.clear();
    return true;
}

bool BlockImage::set(std::string_view name, float value)
{
    return write(name, GlslScalar::floatType, 1, 1, &value, "a float");
}

bool BlockImage::set(std::string_view name, std::int32_t value)
{
    return write(name, GlslScalar::intType, 1, 1, &value, "an int32");
}

bool BlockImage::set(std::string_view name, std::uint32_t value)
{
    return write(name, GlslScalar::uintType, 1, 1, &value, "a uint32");
}

bool BlockImage::set(std::string_view name, bool value)
{
    // A GLSL bool takes a 32-bit word in a block, a C++ bool usually one byte, so the value is
    // widened before write() copies it.
    const std::uint32_t word = value ? 1 : 0;
    return write(name, GlslScalar::boolType, 1, 1, &word, "a bool");
}

bool BlockImage::set(std::string_view name, double value)
{
    return write(name, GlslScalar::doubleType, 1, 1, &value, "a double");
}

bool BlockImage::set(std::string_view name, const Vec2& value)
{
    const float v[2] = {value.x, value.y};
    return write(name, GlslScalar::floatType, 1, 2, v, "a Vec2");
}

bool BlockImage::set(std::string_view name, const Vec3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    return write(name, GlslScalar::floatType, 1, 3, v, "a Vec3");
}

bool BlockImage::set(std::string_view name, const Vec4& value)
{
    const float v[4] = {value.x, value.y, value.z, value.w};
    return write(name, GlslScalar::floatType, 1, 4, v, "a Vec4");
}

// The elements of `m` are taken row after row; write() rearranges them for a column-major member.
bool BlockImage::set(std::string_view name, const Mat3& value)
{
    return write(name, GlslScalar::floatType, 3, 3, value.m, "a Mat3");
}

bool BlockImage::set(std::string_view name, const Mat4& value)
{
    return write(name, GlslScalar::floatType, 4, 4, value.m, "a Mat4");
}

namespace {

// The shape a flat list of `count` components is checked against: any
// (columns, rows) with that product passes write()'s test for given = null.
int asRows(std::size_t count)
{
    // The largest type in the table has 16 components, so 65 matches none. The cap also stops a
    // huge count from wrapping in the cast: 4294967300 would otherwise arrive as 4 and pass for a
    // vec4.
    return count > 64 ? 65 : static_cast<int>(count);
}

} // namespace

bool BlockImage::setFloats(std::string_view name, const float* values, std::size_t count)
{
    return write(name, GlslScalar::floatType, 1, asRows(count), values, nullptr);
}

bool BlockImage::setInts(std::string_view name, const std::int32_t* values, std::size_t count)
{
    return write(name, GlslScalar::intType, 1, asRows(count), values, nullptr);
}

bool BlockImage::setUInts(std::string_view name, const std::uint32_t* values, std::size_t count)
{
    return write(name, GlslScalar::uintType, 1, asRows(count), values, nullptr);
}

bool BlockImage::setBools(std::string_view name, const bool* values, std::size_t count)
{
    std::vector<std::uint32_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = values[i] ? 1 : 0;
    return write(name, GlslScalar::boolType, 1, asRows(count), words.data(), nullptr);
}

bool BlockImage::setDoubles(std::string_view name, const double* values, std::size_t count)
{
    return write(name, GlslScalar::doubleType, 1, asRows(count), values, nullptr);
}

// Sends the whole image and attaches the buffer to the binding point stored in the layout, so a
// binding changed in GL after the layout was read is not noticed here. A failure does not set
// lastError.
bool BlockImage::upload(BufferObject& buffer, GLenum usage) const
{
    if (!hasGlContext() || block.name.empty())
        return false;
    if (buffer.getId() == 0 && !buffer.create())
        return false;
    const GLenum target = block.bufferTarget();
    buffer.bind(target);
    buffer.setData(static_cast<GLsizeiptr>(bytes.size()), bytes.data(), usage);
    buffer.bindBase(target, static_cast<GLuint>(block.binding));
    return true;
}

} // namespace verglas
