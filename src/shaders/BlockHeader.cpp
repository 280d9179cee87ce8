// The C++ header of a program's blocks: the driver's flat member list turned
// back into nested structs, every gap made an explicit padding member, every
// number checked by a static_assert.
#include <verglas/shaders/BlockHeader.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace verglas {

namespace {

// C++ keywords that GLSL allows as names; GLSL's own keywords and reserved
// words cannot name a member.
const char* const kCppOnlyKeywords[] = {"alignas",
                                        "alignof",
                                        "and",
                                        "and_eq",
                                        "asm",
                                        "auto",
                                        "bitand",
                                        "bitor",
                                        "catch",
                                        "char",
                                        "char8_t",
                                        "char16_t",
                                        "char32_t",
                                        "compl",
                                        "concept",
                                        "consteval",
                                        "constexpr",
                                        "constinit",
                                        "const_cast",
                                        "co_await",
                                        "co_return",
                                        "co_yield",
                                        "decltype",
                                        "delete",
                                        "dynamic_cast",
                                        "explicit",
                                        "export",
                                        "friend",
                                        "mutable",
                                        "new",
                                        "noexcept",
                                        "not",
                                        "not_eq",
                                        "nullptr",
                                        "operator",
                                        "or",
                                        "or_eq",
                                        "private",
                                        "protected",
                                        "register",
                                        "reinterpret_cast",
                                        "requires",
                                        "signed",
                                        "static_assert",
                                        "static_cast",
                                        "thread_local",
                                        "throw",
                                        "try",
                                        "typeid",
                                        "typename",
                                        "virtual",
                                        "wchar_t",
                                        "xor",
                                        "xor_eq",
                                        "offsetof",
                                        "sizeof",
                                        "int32_t",
                                        "uint32_t",
                                        "uint8_t",
                                        "std"};

// The list also holds names that are not keywords but that the generated header itself uses, such
// as offsetof, std and uint8_t; a member with one of those names would clash with the generated
// text.
bool isCppOnlyKeyword(const std::string& name)
{
    for (const char* k : kCppOnlyKeywords)
        if (name == k)
            return true;
    return false;
}

// "new" becomes "new_". insert names the struct members with this and emit builds its offsetof
// paths with it, so both must go through the same function to agree.
std::string cppName(const std::string& glslName)
{
    return isCppOnlyKeyword(glslName) ? glslName + "_" : glslName;
}

// A type's name from a member's: "light" -> "Light"; "_x" -> "Struct_x",
// so that no name starts with an underscore and a capital (reserved in C++).
std::string capitalised(const std::string& name)
{
    // An empty name takes this branch too and gives "Struct", which keeps name[0] below from being
    // read on an empty string.
    if (name.empty() || name[0] == '_')
        return "Struct" + name;
    // toupper is defined only for values of unsigned char and EOF, so a plain char that may be
    // negative has to be cast first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))) + name.substr(1);
}

// One part of a GL name between dots, with its array indices from the outermost to the innermost.
struct Segment {
    std::string name;
    std::vector<std::size_t> indices;
};

// "lights[2].w[0]" -> lights [2], w [0].
std::vector<Segment> parseName(const std::string& name)
{
    // The text between brackets is taken to be decimal digits and is not checked: "12" is read as
    // 1, then 1 * 10 + 2. An empty name gives no segments, which insert tests for.
    std::vector<Segment> segments;
    std::size_t i = 0;
    while (i < name.size()) {
        Segment s;
        while (i < name.size() && name[i] != '.' && name[i] != '[')
            s.name += name[i++];
        while (i < name.size() && name[i] == '[') {
            std::size_t value = 0;
            ++i;
            while (i < name.size() && name[i] != ']')
                value = value * 10 + static_cast<std::size_t>(name[i++] - '0');
            ++i; // ']'
            s.indices.push_back(value);
        }
        if (i < name.size() && name[i] == '.')
            ++i;
        segments.push_back(std::move(s));
    }
    return segments;
}

// The reverse of parseName's bracket reading: {3, 1} gives "[3][1]" and no indices give "". insert
// and finish both build the keys of starts with it, so its format must match on both sides.
std::string indexText(const std::vector<std::size_t>& indices)
{
    std::string out;
    for (std::size_t k : indices)
        out += "[" + std::to_string(k) + "]";
    return out;
}

// Field and Node refer to each other: a Node holds its Fields by value, and a Field owns its
// nested Node through a pointer, which can be declared while Node is still incomplete.
struct Node;

// A member of an emitted struct. It is either a leaf, with leaf set, or a nested struct, with
// child set; the code tests one of the two pointers to tell which.
struct Field {
    std::string glslName;
    std::string name;                // the C++ name
    std::vector<std::size_t> counts; // outer array dimensions (of structs, or of leaf arrays)
    // Bytes from one element to the next in each dimension, filled for nested structs only. A 0
    // means the dimension has a single element, so no distance could be measured.
    std::vector<std::size_t> strides;
    std::size_t offset = 0; // from the start of the struct holding it
    // Borrowed from the layout's member list, so the BlockLayout must outlive the tree.
    const BlockMember* leaf = nullptr;
    std::unique_ptr<Node> child;
    bool runtime = false; // a storage block's runtime-sized outermost array
    // A leaf array whose elements are padded: the element struct's name.
    std::string elementType;
};

struct Node {
    std::string typeName;      // its own name
    std::string qualifiedName; // from the header's scope
    std::string path;          // the GL path of its element 0 ("" for the block)
    std::vector<Field> fields;
    // finish sets this from the members; for a nested struct in an array, the parent then replaces
    // it with the array stride, which includes the padding at the end.
    std::size_t size = 0;
    // The scalars written are 4 or 8 bytes wide, so 4 is the least alignment and a double raises
    // it to 8.
    std::size_t alignment = 4;
};

// A GLSL bool fills 4 bytes in a block, so it is written as a 32-bit integer; a C++ bool would
// usually be 1 byte and shift what follows. Types outside the known scalars also fall back to 32
// bits.
const char* scalarType(GlslScalar scalar)
{
    switch (scalar) {
    case GlslScalar::floatType:
        return "float";
    case GlslScalar::intType:
        return "std::int32_t";
    case GlslScalar::uintType:
    case GlslScalar::boolType:
        return "std::uint32_t";
    case GlslScalar::doubleType:
        return "double";
    case GlslScalar::other:
        break;
    }
    return "std::uint32_t";
}

// The brackets after a leaf's name for one element: none for a scalar,
// [n] for a vector, [major][stride / scalar] for a matrix.
std::string elementBrackets(const BlockMember& m)
{
    // The second bracket of a matrix comes from its stride, so the padding of each column or row
    // becomes extra scalars: a column-major mat3 of floats with stride 16 is written [3][4].
    const GlslTypeInfo t = m.info();
    if (t.isMatrix()) {
        const int major = m.rowMajor ? t.rows : t.columns;
        return "[" + std::to_string(major) + "][" +
               std::to_string(static_cast<std::size_t>(m.matrixStride) / t.scalarSize()) + "]";
    }
    return t.rows > 1 ? "[" + std::to_string(t.rows) + "]" : std::string();
}

// The bytes of one element as elementBrackets declares it: 12 for a vec3, 3 * 16 = 48 for a
// column-major mat3 with stride 16. The two must agree, because the padding is computed from this
// value.
std::size_t elementBytes(const BlockMember& m)
{
    const GlslTypeInfo t = m.info();
    if (t.isMatrix())
        return static_cast<std::size_t>(m.rowMajor ? t.rows : t.columns) * static_cast<std::size_t>(m.matrixStride);
    return static_cast<std::size_t>(t.rows) * t.scalarSize();
}

std::string leafComment(const BlockMember& m)
{
    // An arraySize of 0 marks a runtime-sized array, so its brackets stay empty and the closing
    // note is added.
    const GlslTypeInfo t = m.info();
    std::string text = t.name;
    if (m.isArray())
        text += "[" + (m.arraySize == 0 ? std::string() : std::to_string(m.arraySize)) + "]";
    if (t.isMatrix())
        text += m.rowMajor ? ", row_major: [row][column]" : ", column-major: [column][row]";
    if (t.scalar == GlslScalar::boolType)
        text += ": 0 or 1";
    if (m.arraySize == 0)
        text += ", runtime-sized: the buffer holds as many as fit";
    return text;
}

// Turns one block into C++ text. build reserves the member names, grows the tree with insert and
// lays it out with finish; emit runs build and then writes the struct and its asserts. The tree,
// the names and the pad counter accumulate, so an object serves for one build or emit. The layout
// and the name set are held by reference and must outlive it.
class Emitter {
public:
    Emitter(const BlockLayout& block, std::set<std::string>& used) : layout(block), names(used) {}

    // The tree of structs and the block struct's size.
    std::size_t build();
    std::string emit();

private:
    // The driver may list a member as "Lights.count" or as plain "count"; with the base name
    // "Lights" both become "count". A name shorter than the prefix simply fails the comparison.
    std::string stripBlockPrefix(const std::string& name) const
    {
        const std::string prefix = layout.baseName() + ".";
        return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    }

    // A taken "Light" becomes "LightStruct", then "LightStruct2", "LightStruct3" and so on. The
    // result is added to the set, so later types of the block avoid it.
    std::string unique(const std::string& candidate)
    {
        std::string name = candidate;
        for (int n = 2; names.count(name) != 0 || isCppOnlyKeyword(name); ++n)
            name = candidate + (n == 2 ? "Struct" : "Struct" + std::to_string(n - 1));
        names.insert(name);
        return name;
    }

    // The counter runs across the whole block, so no pad name repeats even though none is added to
    // the set. A shader member called pad0 makes the first padding pad1.
    std::string padName()
    {
        std::string name;
        do
            name = "pad" + std::to_string(padCount++);
        while (names.count(name) != 0);
        return name;
    }

    void insert(const BlockMember& m);
    void finish(Node& node);
    std::size_t fieldBytes(const Field& f) const;
    void writeStruct(const Node& node, const std::string& indent, std::string& out);
    std::optional<std::size_t> start(const std::string& path) const
    {
        const auto it = starts.find(path);
        return it == starts.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

    const BlockLayout& layout;
    // The names taken in this block: first every part of the members' names, then each type name
    // as unique hands it out.
    std::set<std::string>& names;
    Node root;
    std::map<std::string, std::size_t> starts; // GL path of a struct element -> its lowest offset
    // Gathered while the struct is being written and printed after it, because sizeof and offsetof
    // need the complete type.
    std::vector<std::string> asserts;
    int padCount = 0;
};

// Walks one GL name from the root, creating fields as it first meets them. Elements with all
// indices 0 give the tree its shape; the others only raise the counts and record where they start,
// so "lights[2].pos" makes lights three long and stops there.
void Emitter::insert(const BlockMember& m)
{
    std::vector<Segment> segments = parseName(stripBlockPrefix(m.name));
    if (segments.empty())
        return;
    // The length of a leaf array is in arraySize, so only the outer dimensions stay in indices:
    // the "x[2][0]" of a float x[3][4] leaves {2}, which makes the outer count 3.
    if (m.isArray() && !segments.back().indices.empty())
        segments.back().indices.pop_back(); // the leaf array's own [0]

    Node* node = &root;
    std::string path;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const bool isLeaf = i + 1 == segments.size();
        auto it = std::find_if(node->fields.begin(), node->fields.end(),
                               [&](const Field& f) { return f.glslName == s.name; });
        if (it == node->fields.end()) {
            Field f;
            f.glslName = s.name;
            f.name = cppName(s.name);
            f.counts.assign(s.indices.size(), 1);
            if (isLeaf)
                f.leaf = &m;
            else
                f.child = std::make_unique<Node>();
            node->fields.push_back(std::move(f));
            it = node->fields.end() - 1;
        }
        Field& f = *it;
        for (std::size_t d = 0; d < s.indices.size() && d < f.counts.size(); ++d)
            f.counts[d] = std::max(f.counts[d], s.indices[d] + 1);
        // A runtime-sized array of structs may list element 0 alone, which gives finish no second
        // start to measure from, so the stride is taken from the driver. The count then stays at 1
        // and the struct declares one element.
        if (!isLeaf && m.topLevelArraySize == 0 && i == 0 && !s.indices.empty()) {
            f.runtime = true;
            f.strides.assign(1, static_cast<std::size_t>(m.topLevelArrayStride));
        }
        path += (path.empty() ? "" : ".") + s.name + indexText(s.indices);
        if (!isLeaf) {
            // try_emplace leaves an existing entry alone, and the minimum then lowers it if
            // needed. The start is therefore right in whatever order the members come: offsets 16
            // and then 0 give 0.
            auto& first = starts.try_emplace(path, static_cast<std::size_t>(m.offset)).first->second;
            first = std::min(first, static_cast<std::size_t>(m.offset));
        }
        const bool zeroth = std::all_of(s.indices.begin(), s.indices.end(), [](std::size_t k) { return k == 0; });
        if (!zeroth)
            return; // another element: only its start and count matter
        if (!isLeaf) {
            node = f.child.get();
            // Control gets here only with zero indices, so this is the path of element 0, the key
            // under which finish looks up the node's start.
            node->path = path;
        }
    }
}

// A leaf array counts its full stride for each element, the last one included: float[5] with
// stride 16 takes 80 bytes. A runtime-sized one counts as one element. For a nested struct,
// child->size must already be final.
std::size_t Emitter::fieldBytes(const Field& f) const
{
    std::size_t bytes = 0;
    if (f.leaf != nullptr) {
        const BlockMember& m = *f.leaf;
        const std::size_t count = static_cast<std::size_t>(std::max(m.arraySize, 1));
        bytes = m.isArray() ? count * static_cast<std::size_t>(m.arrayStride) : elementBytes(m);
    } else {
        bytes = f.child->size;
    }
    for (std::size_t c : f.counts)
        bytes *= c;
    return bytes;
}

// Lays out a node from the bottom up: offsets relative to its own start, type names, child sizes,
// then member order, and last its own size, which needs all of the others.
void Emitter::finish(Node& node)
{
    const std::size_t nodeStart = node.path.empty() ? 0 : start(node.path).value_or(0);
    for (Field& f : node.fields) {
        const std::string path = (node.path.empty() ? "" : node.path + ".") + f.glslName;
        std::vector<std::size_t> zeros(f.counts.size(), 0);
        if (f.leaf != nullptr) {
            // Driver offsets count from the start of the block: a leaf at 48 in a struct that
            // starts at 32 gets 16.
            f.offset = static_cast<std::size_t>(f.leaf->offset) - nodeStart;
            const BlockMember& m = *f.leaf;
            // C++ packs array elements without gaps, so an element narrower than its stride needs
            // a struct around it. float[4] with stride 16 has 4-byte elements and gets one with 12
            // bytes of padding; a vec3 with the same stride needs 4.
            if (m.isArray() && static_cast<std::size_t>(m.arrayStride) > elementBytes(m))
                f.elementType = unique(capitalised(f.name) + "Element");
        } else {
            const std::string first = path + indexText(zeros);
            f.offset = start(first).value_or(nodeStart) - nodeStart;
            if (!f.runtime) {
                f.strides.assign(f.counts.size(), 0);
                // The stride of a dimension is the start of the element one step along it minus
                // the start of element 0: [1][0] for the outer dimension of a two-dimensional
                // array, [0][1] for the inner.
                for (std::size_t d = 0; d < f.counts.size(); ++d) {
                    std::vector<std::size_t> next = zeros;
                    next[d] = 1;
                    if (f.counts[d] > 1)
                        f.strides[d] = start(path + indexText(next)).value_or(0) - start(first).value_or(0);
                }
            }
            f.child->typeName = unique(capitalised(f.name));
            f.child->qualifiedName = node.qualifiedName + "::" + f.child->typeName;
            // This must come before the stride is applied below: it sets the child's size from its
            // members alone, and running it later would overwrite the stride.
            finish(*f.child);
            // An element of an array takes the array's innermost stride; an
            // inner dimension of one element shows none, so it comes from
            // the next dimension out (x[3][1]: x[1][0] - x[0][0]).
            std::size_t inner = 1;
            // Runs from the innermost dimension outwards; testing before the decrement lets the
            // unsigned index stop at 0. If no stride is known, as for a single struct, the child
            // keeps the size finish gave it.
            for (std::size_t d = f.strides.size(); d-- > 0;) {
                if (f.strides[d] > 0) {
                    f.child->size = f.strides[d] / inner;
                    break;
                }
                inner *= f.counts[d];
            }
        }
    }
    // The driver's list need not be in offset order, but writeStruct fills gaps by comparing each
    // member with the end of the one before, so it needs ascending offsets.
    std::stable_sort(node.fields.begin(), node.fields.end(),
                     [](const Field& a, const Field& b) { return a.offset < b.offset; });
    // C++ rounds a struct's size up to its alignment (8 with a double in
    // it), so the size kept is the rounded one: the member after it then
    // gets the padding that is left.
    std::size_t end = 0;
    for (const Field& f : node.fields) {
        end = std::max(end, f.offset + fieldBytes(f));
        node.alignment = std::max(node.alignment, f.child ? f.child->alignment : f.leaf->info().scalarSize());
    }
    // An end of 20 with alignment 8 gives (20 + 7) / 8 * 8 = 24.
    node.size = (end + node.alignment - 1) / node.alignment * node.alignment;
}

// Appends the struct's text to out and its checks to asserts. The padding is made of bytes, which
// have alignment 1, so it starts exactly where the member before it ended.
void Emitter::writeStruct(const Node& node, const std::string& indent, std::string& out)
{
    out += indent + "struct " + node.typeName + " {\n";
    const std::string inner = indent + "    ";
    // Nested types first, so the members can name them.
    for (const Field& f : node.fields) {
        if (f.child) {
            writeStruct(*f.child, inner, out);
        } else if (!f.elementType.empty()) {
            const BlockMember& m = *f.leaf;
            const std::size_t gap = static_cast<std::size_t>(m.arrayStride) - elementBytes(m);
            const std::string pad = padName();
            out += inner + "struct " + f.elementType + " {\n";
            out += inner + "    " + scalarType(m.info().scalar) + " value" + elementBrackets(m) + ";\n";
            out += inner + "    std::uint8_t " + pad + "[" + std::to_string(gap) + "];\n";
            out += inner + "};\n";
            asserts.push_back("static_assert(sizeof(" + node.qualifiedName + "::" + f.elementType +
                              ") == " + std::to_string(m.arrayStride) + ", \"" + f.glslName + " array stride\");");
        }
    }
    // The first byte not yet covered. With a vec3 at 0 it becomes 12, so a vec4 at offset 16 is
    // preceded by 4 bytes of padding.
    std::size_t at = 0;
    for (const Field& f : node.fields) {
        if (f.offset > at)
            out += inner + "std::uint8_t " + padName() + "[" + std::to_string(f.offset - at) + "];\n";
        std::string dims;
        for (std::size_t c : f.counts)
            dims += "[" + std::to_string(c) + "]";
        if (f.child) {
            out += inner + f.child->typeName + " " + f.name + dims + ";" +
                   (f.runtime ? " // runtime-sized: the buffer holds as many as fit" : "") + "\n";
            asserts.push_back("static_assert(sizeof(" + f.child->qualifiedName +
                              ") == " + std::to_string(f.child->size) + ", \"size of " + f.glslName + "\");");
        } else {
            const BlockMember& m = *f.leaf;
            // The leaf's own length comes after the outer dimensions. C++ has no array of length
            // 0, so a runtime-sized array is declared with one element.
            if (m.isArray())
                dims += "[" + std::to_string(std::max(m.arraySize, 1)) + "]";
            if (!f.elementType.empty())
                out += inner + f.elementType + " " + f.name + dims + "; // " + leafComment(m) + "\n";
            else
                out += inner + scalarType(m.info().scalar) + " " + f.name + dims + elementBrackets(m) + "; // " +
                       leafComment(m) + "\n";
        }
        // Checked under the C++ name but reported under the GLSL one, so a failed assert points
        // back to the shader.
        asserts.push_back("static_assert(offsetof(" + node.qualifiedName + ", " + f.name +
                          ") == " + std::to_string(f.offset) + ", \"offset of " + f.glslName + "\");");
        at = f.offset + fieldBytes(f);
    }
    // Fills the struct up to its array stride, or the block up to its data size: members that end
    // at 20 in a size of 32 get 12 more bytes.
    if (node.size > at)
        out += inner + "std::uint8_t " + padName() + "[" + std::to_string(node.size - at) + "];\n";
    out += indent + "};\n";
}

std::size_t Emitter::build()
{
    // Every member name is reserved before the first type name is chosen. Otherwise a type could
    // take the name of a member met later, and the two would clash inside the struct.
    for (const BlockMember& m : layout.members) {
        for (const Segment& s : parseName(stripBlockPrefix(m.name)))
            names.insert(s.name);
    }
    // Chosen before the nested types, so the block keeps its own name unless a member or a C++
    // keyword already has it.
    root.typeName = unique(layout.baseName());
    root.qualifiedName = root.typeName;
    for (const BlockMember& m : layout.members)
        insert(m);
    finish(root);
    // root.size itself is left as the members gave it, because emit compares it with the data size
    // before raising it.
    return std::max(root.size, static_cast<std::size_t>(std::max(layout.dataSize, 0)));
}

std::string Emitter::emit()
{
    build();
    const std::size_t dataSize = static_cast<std::size_t>(std::max(layout.dataSize, 0));
    // Mesa's data size ends with the last member, rounded up to 16: when the
    // block ends with an array of structs whose elements carry more padding
    // than that, the struct (whose last element has all of it, as C++ lays
    // arrays out) is longer than the data size.
    const bool longer = root.size > dataSize;
    // Raising the size here, before writeStruct runs, makes it add the trailing padding that
    // reaches the driver's data size.
    root.size = std::max(root.size, dataSize);

    std::string out = "// " + std::string(layout.keyword()) + " block " + layout.name + ": " +
                      std::to_string(layout.dataSize) + " bytes, binding " + std::to_string(layout.binding) + " (" +
                      layout.layoutName() + ")\n";
    for (const std::string& w : blockLayoutWarnings(layout))
        out += "// warning: " + w + "\n";
    if (longer)
        out += "// The struct is " + std::to_string(root.size) +
               " bytes: its last array element keeps the padding at\n"
               "// its end, which the driver's data size (" +
               std::to_string(dataSize) + ") leaves out; the block reads the first " + std::to_string(dataSize) +
               ".\n";
    writeStruct(root, "", out);
    if (longer)
        asserts.push_back("static_assert(sizeof(" + root.typeName + ") == " + std::to_string(root.size) +
                          " && sizeof(" + root.typeName + ") >= " + std::to_string(dataSize) + ", \"data size of " +
                          layout.name + "\");");
    else
        asserts.push_back("static_assert(sizeof(" + root.typeName + ") == " + std::to_string(dataSize) +
                          ", \"data size of " + layout.name + "\");");
    // Every member the GL lists, by its GL name.
    for (const BlockMember& m : layout.members) {
        // These checks use the driver's offsets from the start of the block, not the relative ones
        // finish derived, so they test the whole tree. "lights[1].pos" also confirms the stride of
        // lights. A wrapped leaf element can be named without its value member, since that comes
        // first in the wrapper.
        std::vector<Segment> segments = parseName(stripBlockPrefix(m.name));
        std::string path;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            path += (i == 0 ? "" : ".") + cppName(segments[i].name) + indexText(segments[i].indices);
        }
        // An element of a runtime-sized array past the first is not in the struct.
        if (m.topLevelArraySize == 0 && !segments.empty() && !segments.front().indices.empty() &&
            segments.front().indices.front() != 0)
            continue;
        asserts.push_back("static_assert(offsetof(" + root.typeName + ", " + path +
                          ") == " + std::to_string(m.offset) + ", \"" + m.name + "\");");
    }
    for (const std::string& a : asserts)
        out += a + "\n";
    return out;
}

} // namespace

// Runs the layout without writing any text. The result is the size that emit asserts for the same
// block, because both take the larger of the members' size and the data size.
std::size_t emittedStructSize(const BlockLayout& block)
{
    std::set<std::string> names;
    return Emitter(block, names).build();
}

std::string emitBlockHeader(const std::vector<BlockLayout>& blocks, const std::string& title,
                            const std::string& namespaceName)
{
    std::string out = "// The interface blocks of " + title +
                      ", laid out as the GL driver reported them.\n"
                      "// Generated by verglas: every offset and size below is the driver's; edit the shader,\n"
                      "// not this file.\n"
                      "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n";
    if (!namespaceName.empty())
        out += "namespace " + namespaceName + " {\n\n";
    // Blocks that share a base name would define the same struct twice, so the first one in the
    // list is written and later ones are skipped.
    std::set<std::string> emitted;
    for (const BlockLayout& block : blocks) {
        if (!emitted.insert(block.baseName()).second)
            continue;
        // A fresh set for each block: nested types live inside their block's struct, so names in
        // one block do not restrict those in another.
        std::set<std::string> names;
        out += Emitter(block, names).emit() + "\n";
    }
    if (!namespaceName.empty())
        out += "} // namespace " + namespaceName + "\n";
    return out;
}

} // namespace verglas
