// A C++ struct's description held against a block's layout from the driver.
#include <verglas/shaders/StructLayout.h>

#include <verglas/shaders/BlockHeader.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace verglas {

namespace {

using Dimension = FieldShape::Dimension;

// What a dimension stands for, so that a mismatch can be explained in the right words and the
// padding rule applied to matrix columns alone.
enum class DimensionKind { array, matrix, component };

// The two vectors run in parallel: kinds[i] describes dimensions[i].
struct GlslShape {
    std::vector<Dimension> dimensions;
    std::vector<DimensionKind> kinds;
};

// The GL member's dimensions in the order FieldShape uses, those of a
// single item left out (as on the C++ side).
GlslShape glslShape(const BlockMember& m)
{
    GlslShape shape;
    const GlslTypeInfo t = m.info();
    // A count of 0, an array sized at run time, is kept; just the count 1 is dropped.
    auto add = [&shape](std::size_t count, std::size_t stride, DimensionKind kind) {
        if (count != 1) {
            shape.dimensions.push_back({count, stride});
            shape.kinds.push_back(kind);
        }
    };
    if (m.isArray())
        add(static_cast<std::size_t>(m.arraySize), static_cast<std::size_t>(m.arrayStride), DimensionKind::array);
    // Outer dimension first. A column-major mat3 with a matrix stride of 16 gives {3, 16} and {3,
    // 4}; an array of two of them, 48 bytes apart, puts {2, 48} in front. For a row-major matrix
    // the outer dimension counts rows instead of columns.
    if (t.isMatrix()) {
        add(static_cast<std::size_t>(m.rowMajor ? t.rows : t.columns), static_cast<std::size_t>(m.matrixStride),
            DimensionKind::matrix);
        add(static_cast<std::size_t>(m.rowMajor ? t.columns : t.rows), t.scalarSize(), DimensionKind::component);
    } else {
        add(static_cast<std::size_t>(t.rows), t.scalarSize(), DimensionKind::component);
    }
    return shape;
}

// Applies the C++ side of the rule in glslShape, so a float[1][4] and a plain vec4 both come down
// to one dimension of 4.
std::vector<Dimension> withoutSingles(const std::vector<Dimension>& dimensions)
{
    std::vector<Dimension> out;
    for (const Dimension& d : dimensions)
        if (d.count != 1)
            out.push_back(d);
    return out;
}

bool scalarsMatch(FieldShape::Scalar cpp, GlslScalar glsl)
{
    // A GLSL bool takes 4 bytes in a block, so either 32-bit integer matches it. A C++ bool gets
    // its own message in checkLeaf before this is asked.
    switch (glsl) {
    case GlslScalar::floatType:
        return cpp == FieldShape::Scalar::floatType;
    case GlslScalar::intType:
        return cpp == FieldShape::Scalar::int32Type;
    case GlslScalar::uintType:
        return cpp == FieldShape::Scalar::uint32Type;
    case GlslScalar::boolType:
        return cpp == FieldShape::Scalar::int32Type || cpp == FieldShape::Scalar::uint32Type;
    case GlslScalar::doubleType:
        return cpp == FieldShape::Scalar::doubleType;
    case GlslScalar::other:
        break;
    }
    return false;
}

std::string glslTypeName(const BlockMember& m)
{
    std::string name = m.info().name;
    // An array without a size is shown as "vec4[]", one of eight as "vec4[8]".
    if (m.isArray())
        name += "[" + (m.arraySize == 0 ? std::string() : std::to_string(m.arraySize)) + "]";
    return name;
}

// The base alignment of the member under the block's layout rules, only to
// explain an offset that the driver's numbers already gave.
std::size_t baseAlignment(const BlockMember& m, bool std140)
{
    const GlslTypeInfo t = m.info();
    // A matrix is aligned like its column vector, or like its row vector when row-major.
    const int vector = t.isMatrix() ? (m.rowMajor ? t.columns : t.rows) : t.rows;
    // Three components align like four: a vec3 of floats gives 4 * 4 = 16, a vec2 gives 8.
    std::size_t align = t.scalarSize() * static_cast<std::size_t>(vector == 3 ? 4 : vector);
    // std140 rounds the alignment of arrays and matrices up to 16, so a float array goes from 4 to
    // 16; std430 leaves it at 4.
    if ((t.isMatrix() || m.isArray()) && std140)
        align = std::max<std::size_t>(align, 16);
    return align;
}

std::string quoted(const std::string& name)
{
    return "`" + name + "`";
}

// The state of one comparison. run() sets `prefix` and `base` before any field is checked, and
// `covered` has one flag per block member, set when a C++ field accounts for it. The description
// and the block are held by reference and must outlive the checker. The members are initialised by
// position in checkStructLayout, so their order matters.
struct Checker {
    const StructDescription& description;
    const BlockLayout& block;
    std::string prefix; // "" or "lights[0]."
    std::size_t base = 0;
    std::vector<std::string> messages;
    std::vector<bool> covered;

    // Affects just the alignment quoted in an explanation; the offsets and strides compared come
    // from the block's own numbers.
    bool std140() const { return block.kind == BlockKind::uniformBlock; }

    // The member a field's name means: the name, or its array's "[0]", under
    // the prefix, or the block's name in front.
    const BlockMember* find(const std::string& name) const
    {
        // With prefix "lights[0]." and name "color" the tries are "lights[0].color", the same with
        // "[0]" added, and then both again behind the block's name. The first hit wins.
        const std::string qualified = block.baseName() + "." + prefix + name;
        for (const std::string& candidate : {prefix + name, qualified})
            for (const std::string& n : {candidate, candidate + "[0]"})
                if (const BlockMember* m = block.member(n))
                    return m;
        return nullptr;
    }

    bool under(const BlockMember& m, const std::string& path) const
    {
        // The character after the path must be a separator: "lights" covers "lights[0].color" but
        // not "lightsCount", and a member named exactly like the path is not under it.
        return m.name.size() > path.size() && m.name.compare(0, path.size(), path) == 0 &&
               (m.name[path.size()] == '.' || m.name[path.size()] == '[');
    }

    // The start of the struct (or struct array element) `path`: the lowest
    // offset of the members under it; none when no member is.
    std::optional<std::size_t> startOf(const std::string& path) const
    {
        // The minimum is taken because the order of the members in the list need not follow their
        // offsets.
        std::optional<std::size_t> start;
        for (const BlockMember& m : block.members)
            if (under(m, path))
                start = std::min(start.value_or(std::numeric_limits<std::size_t>::max()),
                                 static_cast<std::size_t>(m.offset));
        return start;
    }

    // The path of `name` under the prefix, with the block's name in front
    // where its members carry it.
    std::string structPath(const std::string& name) const
    {
        const std::string plain = prefix + name;
        if (startOf(plain))
            return plain;
        // Returned without a check that members exist there; checkOpaque finds that out with
        // startOf.
        return block.baseName() + "." + plain;
    }

    // Without this the inner members of a nested struct would be reported at the end of run() as
    // absent from the C++ struct.
    void markUnder(const std::string& path)
    {
        for (std::size_t i = 0; i < block.members.size(); ++i)
            if (under(block.members[i], path))
                covered[i] = true;
    }

    // A field whose scalar is `other`, such as a nested struct, is compared by its start and, for
    // an array, its outer stride. Its inner fields are not compared; to check those, call
    // checkStructLayout for the inner struct with a prefix.
    void checkOpaque(const StructField& field)
    {
        const std::string path = structPath(field.name);
        const std::optional<std::size_t> start = startOf(path);
        if (!start) {
            messages.push_back(quoted(field.name) + ": in the C++ struct, not in the GLSL block");
            return;
        }
        markUnder(path);
        // Block offsets count from the start of the block, C++ offsets from the start of the
        // struct, so `base` is taken off: a member at 64 in a struct that starts at 48 compares as
        // 16.
        const std::size_t glslOffset = *start - base;
        if (field.offset != glslOffset)
            messages.push_back(quoted(field.name) + ": C++ offset " + std::to_string(field.offset) + ", GLSL " +
                               std::to_string(glslOffset));
        const std::vector<Dimension> dims = withoutSingles(field.shape.dimensions);
        // The stride is measured as the distance between the first two elements: starts at 16 and
        // 48 give 32. Where the block lists no element 1 there is nothing to measure, and the
        // stride goes unchecked.
        const std::optional<std::size_t> second = startOf(path + "[1]");
        if (!dims.empty() && second && startOf(path + "[0]")) {
            const std::size_t stride = *second - *startOf(path + "[0]");
            if (dims.front().stride != stride)
                messages.push_back(quoted(field.name) + ": C++ array stride " + std::to_string(dims.front().stride) +
                                   ", GLSL " + std::to_string(stride));
        }
    }

    // Compares one field with its member in order: offset, scalar type and counts, matrix order,
    // strides. A type mismatch ends the check, since the stride loop pairs dimensions by index and
    // needs both lists to be equally long.
    void checkLeaf(const StructField& field, const BlockMember& m)
    {
        // The index comes from pointer subtraction, so `m` must be an element of block.members and
        // not a copy.
        covered[static_cast<std::size_t>(&m - block.members.data())] = true;
        const GlslTypeInfo t = m.info();
        const std::string name = quoted(field.name);
        const std::size_t glslOffset = static_cast<std::size_t>(m.offset) - base;
        if (field.offset != glslOffset) {
            std::string text =
                name + ": C++ offset " + std::to_string(field.offset) + ", GLSL " + std::to_string(glslOffset);
            const std::size_t align = baseAlignment(m, std140());
            // The reason is added only when the C++ offset itself breaks the alignment. A vec3
            // placed at 12 gets it, as 12 % 16 is not 0; one at 32 instead of 16 is merely shifted
            // by something before it.
            if (field.offset % align != 0)
                text += std::string(" (a ") + t.name + (m.isArray() ? " array" : "") + " is aligned to " +
                        std::to_string(align) + " under " + block.layoutName() + ")";
            messages.push_back(text);
        }

        if (field.shape.scalar == FieldShape::Scalar::cppBool && t.scalar == GlslScalar::boolType) {
            messages.push_back(name + ": a C++ bool has 1 byte, a GLSL bool in a block 4 (use std::uint32_t)");
            return;
        }
        const GlslShape glsl = glslShape(m);
        const std::vector<Dimension> cpp = withoutSingles(field.shape.dimensions);
        bool countsMatch = cpp.size() == glsl.dimensions.size();
        for (std::size_t i = 0; countsMatch && i < cpp.size(); ++i) {
            // An array sized at run time has count 0 and accepts whatever count the C++ array has.
            const bool runtime = glsl.kinds[i] == DimensionKind::array && glsl.dimensions[i].count == 0;
            // A matrix's columns padded up to its stride: a float[3][4] for
            // a mat3 whose columns lie 16 bytes apart. (A vec3 array is not
            // a vec4 array, whatever its stride.)
            const bool padded =
                glsl.kinds[i] == DimensionKind::component && i > 0 && glsl.kinds[i - 1] == DimensionKind::matrix &&
                cpp[i].count > glsl.dimensions[i].count && cpp[i - 1].stride == glsl.dimensions[i - 1].stride &&
                cpp[i].count * cpp[i].stride <= cpp[i - 1].stride;
            countsMatch = runtime || padded || cpp[i].count == glsl.dimensions[i].count;
        }
        // Counts are compared before strides so that a wrong type gives one message and not a
        // stride message for each dimension as well.
        if (!scalarsMatch(field.shape.scalar, t.scalar) || !countsMatch) {
            messages.push_back(name + ": C++ " + field.shape.typeName + ", GLSL " + glslTypeName(m));
            return;
        }
        // A square matrix has the same counts and strides in either order, so the comparisons
        // around this one cannot notice a transposed one. No return here: the strides are still
        // worth comparing.
        if (t.isMatrix() && field.shape.rowMajorMatrix && !m.rowMajor)
            messages.push_back(name + ": a C++ " + field.shape.typeName + " is stored row by row, the GLSL " + t.name +
                               " column by column (declare it layout(row_major), or store the transpose)");
        // Equal lengths are assured by now. A float[8] with stride 4 against a std140 float array
        // with stride 16 is reported here, under the array wording.
        for (std::size_t i = 0; i < cpp.size(); ++i) {
            if (cpp[i].stride == glsl.dimensions[i].stride)
                continue;
            const std::string cppStride = std::to_string(cpp[i].stride);
            const std::string glslStride = std::to_string(glsl.dimensions[i].stride);
            if (glsl.kinds[i] == DimensionKind::array)
                messages.push_back(name + ": C++ array stride " + cppStride + ", GLSL " + glslStride + " (a " +
                                   t.name + " array's elements are " + glslStride + " bytes apart under " +
                                   block.layoutName() + ")");
            else if (glsl.kinds[i] == DimensionKind::matrix)
                messages.push_back(name + ": C++ matrix stride " + cppStride + ", GLSL " + glslStride + " (a " +
                                   t.name + "'s " + (m.rowMajor ? "rows" : "columns") + " are " + glslStride +
                                   " bytes apart under " + block.layoutName() + ")");
            else
                messages.push_back(name + ": C++ component stride " + cppStride + ", GLSL " + glslStride);
        }
    }

    // Checks both ways: first each C++ field against the block, then the block's members that no
    // field accounted for, and last the struct's size. An empty prefix means the whole block;
    // otherwise it names a struct or array element inside it.
    void run(std::string_view prefixName)
    {
        covered.assign(block.members.size(), false);
        if (!prefixName.empty()) {
            std::string path(prefixName);
            // Members may carry the block's name in front, so that spelling is tried before giving
            // up.
            if (!startOf(path))
                path = block.baseName() + "." + path;
            const std::optional<std::size_t> start = startOf(path);
            if (!start) {
                messages.push_back(quoted(std::string(prefixName)) + ": no such struct in " + block.keyword() +
                                   " block " + block.name);
                return;
            }
            // The lowest member offset stands for offset 0 of the C++ struct.
            base = *start;
            prefix = path + ".";
        }

        for (const StructField& field : description.fields) {
            if (field.shape.scalar == FieldShape::Scalar::other) {
                checkOpaque(field);
            } else if (const BlockMember* m = find(field.name)) {
                checkLeaf(field, *m);
            } else {
                messages.push_back(quoted(field.name) + ": in the C++ struct, not in the GLSL block");
            }
        }

        const std::string qualifiedPrefix = block.baseName() + "." + prefix;
        // The reverse direction: whatever is still uncovered has no C++ field.
        for (std::size_t i = 0; i < block.members.size(); ++i) {
            const std::string& name = block.members[i].name;
            if (covered[i])
                continue;
            std::string shown;
            if (prefix.empty()) {
                const std::string blockPrefix = block.baseName() + ".";
                // Drops the block's name, so the message shows the name that a C++ field would
                // have.
                shown = name.compare(0, blockPrefix.size(), blockPrefix) == 0 ? name.substr(blockPrefix.size()) : name;
            } else if (name.compare(0, prefix.size(), prefix) == 0) {
                shown = name.substr(prefix.size());
            } else {
                continue; // outside the struct the prefix names
            }
            const BlockMember& m = block.members[i];
            // An array member's name ends in "[0]"; those three characters are cut so that the
            // message names the array.
            messages.push_back(quoted(m.isArray() ? shown.substr(0, shown.size() - 3) : shown) +
                               ": in the GLSL block, not in the C++ struct");
        }

        const std::string sizeName = "sizeof(" + description.name + ")";
        if (prefix.empty()) {
            // The emitted header's size is right too where it is longer.
            if (description.size != static_cast<std::size_t>(block.dataSize) &&
                description.size != emittedStructSize(block))
                messages.push_back(sizeName + ": C++ " + std::to_string(description.size) + ", GLSL data size " +
                                   std::to_string(block.dataSize));
            return;
        }
        // An element of an array of structs: sizeof is the array's stride.
        const std::string element = prefix.substr(0, prefix.size() - 1);
        const std::size_t open = element.rfind('[');
        if (open == std::string::npos || element.back() != ']')
            return;
        // For "lights[2]" this is "lights". Its elements 0 and 1 give the stride, whichever
        // element was named; if the block does not list both, the size is not checked.
        const std::string array = element.substr(0, open);
        const std::optional<std::size_t> first = startOf(array + "[0]");
        const std::optional<std::size_t> second = startOf(array + "[1]");
        if (first && second && description.size != *second - *first)
            messages.push_back(sizeName + ": C++ " + std::to_string(description.size) + ", GLSL array stride " +
                               std::to_string(*second - *first));
    }
};

} // namespace

// Returns one message per mismatch; an empty result means none was found. `prefix` picks a struct
// inside the block, such as "lights[0]", without a trailing dot.
std::vector<std::string> checkStructLayout(const StructDescription& description, const BlockLayout& block,
                                           std::string_view prefix)
{
    Checker checker{description, block, {}, 0, {}, {}};
    checker.run(prefix);
    return checker.messages;
}

} // namespace verglas
