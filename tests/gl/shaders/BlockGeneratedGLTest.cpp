// Generated blocks: a seeded generator of block declarations (every scalar,
// vector and matrix shape, double ones too, arrays, arrays of arrays,
// nested structs, arrays of structs,
// row_major and column_major, uniform blocks under std140 and storage blocks
// under std430). For each block the values written by name into a
// BlockImage are read back by a shader on the real driver, and the header
// emitted from the driver's layout compiles with every static_assert
// holding. The suite runs a few hundred blocks; VERGLAS_GENERATED_BLOCKS=N
// runs N (several thousand for a thorough run).
#include "BlockReadback.h"
#include "CaseName.h"
#include "ScratchDir.h"
#include "ShaderTestSupport.h"

#include <verglas/buffers/BufferObject.h>
#include <verglas/shaders/BlockHeader.h>
#include <verglas/shaders/BlockImage.h>
#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/StructLayout.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

using namespace verglas;
using namespace shadertest;

namespace {

struct LeafType {
    const char* name;
    GlslScalar scalar;
    int columns;
    int rows;
};

const LeafType kLeafTypes[] = {
    {"float", GlslScalar::floatType, 1, 1},    {"vec2", GlslScalar::floatType, 1, 2},
    {"vec3", GlslScalar::floatType, 1, 3},     {"vec4", GlslScalar::floatType, 1, 4},
    {"int", GlslScalar::intType, 1, 1},        {"ivec2", GlslScalar::intType, 1, 2},
    {"ivec3", GlslScalar::intType, 1, 3},      {"ivec4", GlslScalar::intType, 1, 4},
    {"uint", GlslScalar::uintType, 1, 1},      {"uvec2", GlslScalar::uintType, 1, 2},
    {"uvec3", GlslScalar::uintType, 1, 3},     {"uvec4", GlslScalar::uintType, 1, 4},
    {"bool", GlslScalar::boolType, 1, 1},      {"bvec2", GlslScalar::boolType, 1, 2},
    {"bvec3", GlslScalar::boolType, 1, 3},     {"bvec4", GlslScalar::boolType, 1, 4},
    {"mat2", GlslScalar::floatType, 2, 2},     {"mat3", GlslScalar::floatType, 3, 3},
    {"mat4", GlslScalar::floatType, 4, 4},     {"mat2x3", GlslScalar::floatType, 2, 3},
    {"mat2x4", GlslScalar::floatType, 2, 4},   {"mat3x2", GlslScalar::floatType, 3, 2},
    {"mat3x4", GlslScalar::floatType, 3, 4},   {"mat4x2", GlslScalar::floatType, 4, 2},
    {"mat4x3", GlslScalar::floatType, 4, 3},   {"double", GlslScalar::doubleType, 1, 1},
    {"dvec2", GlslScalar::doubleType, 1, 2},   {"dvec3", GlslScalar::doubleType, 1, 3},
    {"dvec4", GlslScalar::doubleType, 1, 4},   {"dmat2", GlslScalar::doubleType, 2, 2},
    {"dmat3", GlslScalar::doubleType, 3, 3},   {"dmat4", GlslScalar::doubleType, 4, 4},
    {"dmat2x3", GlslScalar::doubleType, 2, 3}, {"dmat3x2", GlslScalar::doubleType, 3, 2},
    {"dmat4x3", GlslScalar::doubleType, 4, 3},
};

// Member names, some of them what the header derives type and padding
// names from, some C++ keywords that GLSL allows.
const char* const kNames[] = {"a",   "b",       "c",    "value",  "light", "Light", "pad0", "pad1", "LightElement",
                              "new", "private", "data", "Struct", "x"};

// One leaf scalar of a generated block: how the shader reads it, where the
// image writes it.
struct Word {
    std::string expression; // GLSL, of type uint
    std::uint32_t expected = 0;
};

// A value for a leaf element and how to write it.
struct Write {
    std::string name; // the GL's name, without the block's prefix
    const LeafType* type = nullptr;
    std::vector<std::uint32_t> components; // row by row
};

struct StructType {
    std::string name;
    std::vector<std::pair<std::string, int>> members; // name, type (>= 0 leaf, < 0: struct -1 - index)
    std::vector<std::vector<int>> arrays;             // the dimensions, none: no array
    std::vector<std::string> qualifiers;
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : random(seed) {}

    std::uint32_t next(std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); }

    // A block declaration (with its struct types first), the words the
    // shader reads, and the writes that give them.
    void generate(const std::string& blockName, bool storage, std::string& declarations, std::vector<Word>& words,
                  std::vector<Write>& writes)
    {
        structs.clear();
        prefix = blockName + "_";
        StructType top = makeStruct(0);
        std::string text;
        for (const StructType& s : structs) {
            text += "struct " + s.name + " {";
            for (std::size_t i = 0; i < s.members.size(); ++i)
                text += " " + s.qualifiers[i] + typeName(s.members[i].second) + " " + s.members[i].first +
                        arrayText(s.arrays[i]) + ";";
            text += " };\n";
        }
        const bool instance = next(2) == 0;
        const bool rowMajorBlock = next(4) == 0;
        text += std::string("layout(") + (storage ? "std430" : "std140") + (rowMajorBlock ? ", row_major" : "") +
                ", binding = " + std::to_string(binding) + ") " + (storage ? "buffer " : "uniform ") + blockName +
                " {\n";
        for (std::size_t i = 0; i < top.members.size(); ++i) {
            // Without an instance name the members are globals of the
            // program: they get the block's name in front.
            if (!instance)
                top.members[i].first = prefix + top.members[i].first;
            text += "    " + top.qualifiers[i] + typeName(top.members[i].second) + " " + top.members[i].first +
                    arrayText(top.arrays[i]) + ";\n";
        }
        const std::string instanceName = instance ? "i" + blockName : "";
        text += "}" + (instance ? " " + instanceName : std::string()) + ";\n";
        declarations += text;
        for (std::size_t i = 0; i < top.members.size(); ++i)
            leaves(top.members[i].second, top.arrays[i], top.members[i].first,
                   instance ? instanceName + "." + top.members[i].first : top.members[i].first, words, writes);
    }

    int binding = 0;

private:
    std::string typeName(int type) const
    {
        return type >= 0 ? kLeafTypes[type].name : structs[static_cast<std::size_t>(-1 - type)].name;
    }
    static std::string arrayText(const std::vector<int>& dims)
    {
        std::string text;
        for (int n : dims)
            text += "[" + std::to_string(n) + "]";
        return text;
    }

    StructType makeStruct(int depth)
    {
        StructType s;
        const std::uint32_t count = 1 + next(depth == 0 ? 6 : 4);
        std::vector<bool> used(std::size(kNames), false);
        for (std::uint32_t i = 0; i < count && budget > 0; ++i) {
            std::uint32_t n = next(static_cast<std::uint32_t>(std::size(kNames)));
            while (used[n])
                n = (n + 1) % static_cast<std::uint32_t>(std::size(kNames));
            used[n] = true;
            int type = static_cast<int>(next(static_cast<std::uint32_t>(std::size(kLeafTypes))));
            if (depth < 2 && next(5) == 0) {
                StructType inner = makeStruct(depth + 1);
                inner.name = prefix + "S" + std::to_string(structs.size());
                structs.push_back(inner);
                type = -static_cast<int>(structs.size());
            }
            // An array now and then, an array of arrays more rarely.
            std::vector<int> array;
            if (next(3) == 0)
                array.push_back(static_cast<int>(1 + next(3)));
            if (!array.empty() && next(4) == 0)
                array.push_back(static_cast<int>(1 + next(3)));
            std::string qualifier;
            // Only a block's own members take a layout qualifier.
            if (depth == 0 && type >= 0 && kLeafTypes[type].columns > 1 && next(2) == 0)
                qualifier = next(2) == 0 ? "layout(row_major) " : "layout(column_major) ";
            s.members.emplace_back(kNames[n], type);
            s.arrays.push_back(array);
            s.qualifiers.push_back(qualifier);
            budget -= 1;
        }
        return s;
    }

    // Every leaf element under `name` (the GL's name) / `expression` (GLSL).
    void leaves(int type, const std::vector<int>& array, const std::string& name, const std::string& expression,
                std::vector<Word>& words, std::vector<Write>& writes)
    {
        if (!array.empty()) {
            const std::vector<int> inner(array.begin() + 1, array.end());
            for (int k = 0; k < array.front(); ++k)
                leaves(type, inner, name + "[" + std::to_string(k) + "]", expression + "[" + std::to_string(k) + "]",
                       words, writes);
            return;
        }
        if (type < 0) {
            const StructType& s = structs[static_cast<std::size_t>(-1 - type)];
            for (std::size_t i = 0; i < s.members.size(); ++i)
                leaves(s.members[i].second, s.arrays[i], name + "." + s.members[i].first,
                       expression + "." + s.members[i].first, words, writes);
            return;
        }
        const LeafType& t = kLeafTypes[type];
        Write w{name, &t, {}};
        for (int r = 0; r < t.rows; ++r) {
            for (int c = 0; c < t.columns; ++c) {
                std::string e = expression;
                if (t.columns > 1)
                    e += "[" + std::to_string(c) + "][" + std::to_string(r) + "]";
                else if (t.rows > 1)
                    e += "[" + std::to_string(r) + "]";
                std::uint32_t value = 0;
                switch (t.scalar) {
                case GlslScalar::floatType: {
                    const float v = static_cast<float>(static_cast<int>(next(20001)) - 10000) / 8.0f;
                    std::memcpy(&value, &v, 4);
                    e = "floatBitsToUint(" + e + ")";
                    break;
                }
                case GlslScalar::intType:
                    value = static_cast<std::uint32_t>(static_cast<std::int32_t>(next(2000001)) - 1000000);
                    e = "uint(" + e + ")";
                    break;
                case GlslScalar::boolType:
                    value = next(2);
                    e = "uint(" + e + ")";
                    break;
                case GlslScalar::doubleType: {
                    // Two words, the low one first.
                    const double v = static_cast<double>(static_cast<int>(next(20001)) - 10000) / 64.0;
                    std::uint32_t halves[2];
                    std::memcpy(halves, &v, 8);
                    w.components.push_back(halves[0]);
                    words.push_back({"unpackDouble2x32(" + e + ").x", halves[0]});
                    value = halves[1];
                    e = "unpackDouble2x32(" + e + ").y";
                    break;
                }
                default:
                    value = static_cast<std::uint32_t>(random());
                    break;
                }
                w.components.push_back(value);
                words.push_back({e, value});
            }
        }
        writes.push_back(std::move(w));
    }

    std::mt19937 random;
    std::string prefix;
    std::vector<StructType> structs;

public:
    int budget = 0; // members left in this block
};

bool writeValue(BlockImage& image, const Write& w)
{
    const LeafType& t = *w.type;
    const std::size_t n = w.components.size();
    std::vector<float> floats(n);
    std::memcpy(floats.data(), w.components.data(), n * 4);
    // The typed setters where the framework has the type, the component
    // setters for the rest.
    if (t.scalar == GlslScalar::floatType) {
        const float* v = floats.data();
        if (t.columns == 1 && t.rows == 1)
            return image.set(w.name, v[0]);
        if (t.columns == 1 && t.rows == 2)
            return image.set(w.name, Vec2(v[0], v[1]));
        if (t.columns == 1 && t.rows == 3)
            return image.set(w.name, Vec3(v[0], v[1], v[2]));
        if (t.columns == 1 && t.rows == 4)
            return image.set(w.name, Vec4(v[0], v[1], v[2], v[3]));
        if (t.columns == 3 && t.rows == 3)
            return image.set(w.name, Mat3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
        if (t.columns == 4 && t.rows == 4)
            return image.set(w.name, Mat4(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                                          v[12], v[13], v[14], v[15]));
        return image.setFloats(w.name, v, n);
    }
    if (t.scalar == GlslScalar::intType) {
        std::vector<std::int32_t> ints(n);
        std::memcpy(ints.data(), w.components.data(), n * 4);
        return n == 1 ? image.set(w.name, ints[0]) : image.setInts(w.name, ints.data(), n);
    }
    if (t.scalar == GlslScalar::uintType)
        return n == 1 ? image.set(w.name, w.components[0]) : image.setUInts(w.name, w.components.data(), n);
    if (t.scalar == GlslScalar::doubleType) {
        std::vector<double> doubles(n / 2);
        std::memcpy(doubles.data(), w.components.data(), n * 4);
        return n == 2 ? image.set(w.name, doubles[0]) : image.setDoubles(w.name, doubles.data(), n / 2);
    }
    std::unique_ptr<bool[]> bools(new bool[n]);
    for (std::size_t i = 0; i < n; ++i)
        bools[i] = w.components[i] != 0;
    return n == 1 ? image.set(w.name, bools[0]) : image.setBools(w.name, bools.get(), n);
}

std::size_t blockCount()
{
    const char* text = std::getenv("VERGLAS_GENERATED_BLOCKS");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 200;
}

// Four blocks a program. Most of the time goes into llvmpipe's compile of
// the read-back shader at its first draw, about in proportion to the words
// it reads; a program of its own for each block costs more.
constexpr std::size_t kBlocksPerProgram = 4;

struct Batch {
    std::string declarations;
    std::vector<std::string> blockNames;
    std::vector<Word> words;
    std::vector<Write> writes;
    std::vector<std::size_t> writesPerBlock;
    std::vector<std::size_t> firstWords; // of each block

    // A shader that reads one word of each block: enough to keep every
    // block and, under std140 and std430, every member of it active, and
    // much quicker to compile than reading every word.
    std::string layoutShader() const
    {
        std::vector<std::string> expressions;
        for (std::size_t first : firstWords)
            expressions.push_back(words[first].expression);
        return readbackVertexShader("430 core", declarations, expressions);
    }
};

Batch makeBatch(std::size_t first, std::size_t count)
{
    Batch batch;
    int uniformBinding = 0;
    int storageBinding = 0;
    for (std::size_t b = first; b < first + count; ++b) {
        Generator generator(static_cast<std::uint32_t>(b) * 2654435761u + 17u);
        const bool storage = b % 4 == 3;
        generator.binding = storage ? storageBinding++ : uniformBinding++;
        generator.budget = 10;
        const std::string name = "G" + std::to_string(b);
        const std::size_t before = batch.writes.size();
        batch.firstWords.push_back(batch.words.size());
        generator.generate(name, storage, batch.declarations, batch.words, batch.writes);
        batch.blockNames.push_back(name);
        batch.writesPerBlock.push_back(batch.writes.size() - before);
    }
    return batch;
}

class GeneratedBlockTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!GLEW_VERSION_4_3)
            GTEST_SKIP() << "the generated blocks are declared in GLSL 4.30";
    }
};

// The read-back is the slow part: it runs in shards, each a test program of
// its own, so that the suite's parallel runs share it out.
constexpr std::size_t kShards = 4;

struct Shard {
    const char* name;
    std::size_t index;
};

const Shard kShardCases[] = {{"shard0", 0}, {"shard1", 1}, {"shard2", 2}, {"shard3", 3}};

class GeneratedBlockReadbackTest : public GeneratedBlockTest, public ::testing::WithParamInterface<Shard> {};

TEST_P(GeneratedBlockReadbackTest, ValuesWrittenByNameAreReadBackByTheShader)
{
    const std::size_t total = blockCount();
    // Whole programs to a shard.
    const std::size_t programs = (total + kBlocksPerProgram - 1) / kBlocksPerProgram;
    const std::size_t begin = (programs * GetParam().index / kShards) * kBlocksPerProgram;
    const std::size_t end = std::min(total, (programs * (GetParam().index + 1) / kShards) * kBlocksPerProgram);
    for (std::size_t first = begin; first < end; first += kBlocksPerProgram) {
        const Batch batch = makeBatch(first, std::min(kBlocksPerProgram, end - first));
        std::vector<std::string> expressions;
        for (const Word& w : batch.words)
            expressions.push_back(w.expression);
        const std::string source = readbackVertexShader("430 core", batch.declarations, expressions);
        ShaderProgram program;
        std::string log;
        ASSERT_TRUE(buildReadbackProgram(program, source, &log)) << log << "\n" << source;

        std::vector<BufferObject> buffers(batch.blockNames.size());
        std::size_t write = 0;
        for (std::size_t b = 0; b < batch.blockNames.size(); ++b) {
            const std::optional<BlockLayout> layout = findBlockLayout(program.getProgram(), batch.blockNames[b]);
            ASSERT_TRUE(layout) << batch.blockNames[b];
            BlockImage image(*layout);
            for (std::size_t i = 0; i < batch.writesPerBlock[b]; ++i, ++write)
                ASSERT_TRUE(writeValue(image, batch.writes[write])) << image.error() << "\n" << batch.declarations;
            ASSERT_TRUE(image.upload(buffers[b]));
        }
        program.bind();
        const std::vector<std::uint32_t> words = captureWords(batch.words.size());
        program.unbind();
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(words[i], batch.words[i].expected) << batch.words[i].expression << " in blocks " << first
                                                         << " to " << first + batch.blockNames.size() - 1 << ":\n"
                                                         << batch.declarations;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedBlockReadbackTest, ::testing::ValuesIn(kShardCases), caseName<Shard>);

TEST_F(GeneratedBlockTest, EmittedHeadersCompileWithEveryAssertHolding)
{
    const std::size_t total = blockCount();
    ScratchDir dir{"block-headers-"};
    ASSERT_TRUE(dir.ok());
    // One translation unit for many headers: a compiler start costs more
    // than the headers.
    constexpr std::size_t kBlocksPerUnit = 1000;
    for (std::size_t unitStart = 0; unitStart < total; unitStart += kBlocksPerUnit) {
        std::string unit;
        const std::size_t unitEnd = std::min(total, unitStart + kBlocksPerUnit);
        for (std::size_t first = unitStart; first < unitEnd; first += kBlocksPerProgram) {
            const Batch batch = makeBatch(first, std::min(kBlocksPerProgram, unitEnd - first));
            ShaderProgram program;
            std::string log;
            ASSERT_TRUE(buildReadbackProgram(program, batch.layoutShader(), &log)) << log;
            const std::string header = "blocks" + std::to_string(first) + ".h";
            dir.write(header, emitBlockHeader(getBlockLayouts(program.getProgram()), "blocks " + std::to_string(first),
                                              "b" + std::to_string(first)));
            unit += "#include \"" + header + "\"\n";
        }
        const std::string source = dir.write("unit" + std::to_string(unitStart) + ".cpp", unit);
        const std::string errors = dir.file("errors.txt");
        const std::string command = std::string("'") + VERGLAS_TEST_CXX +
                                    "' -std=c++17 -Wall -Wextra -Werror -fsyntax-only '" + source + "' > '" + errors +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string output = readFile(errors);
        EXPECT_EQ(status, 0) << output.substr(0, 4000);
    }
}

// The description of the struct an emitted header holds for `block`: one
// field per member the GL lists, shaped as the header declares it (a
// vector as its components, a matrix as its columns or rows padded to the
// matrix stride, an array at the driver's stride).
StructDescription describeAsTheHeaderDoes(const BlockLayout& block)
{
    StructDescription d{block.baseName(), static_cast<std::size_t>(block.dataSize), {}};
    const std::string prefix = block.baseName() + ".";
    for (const BlockMember& m : block.members) {
        StructField f;
        f.name = m.name.compare(0, prefix.size(), prefix) == 0 ? m.name.substr(prefix.size()) : m.name;
        if (m.isArray())
            f.name.resize(f.name.size() - 3);
        f.offset = static_cast<std::size_t>(m.offset);
        f.size = m.byteSize();
        const GlslTypeInfo t = m.info();
        f.shape.scalar = t.scalar == GlslScalar::floatType    ? FieldShape::Scalar::floatType
                         : t.scalar == GlslScalar::intType    ? FieldShape::Scalar::int32Type
                         : t.scalar == GlslScalar::doubleType ? FieldShape::Scalar::doubleType
                                                              : FieldShape::Scalar::uint32Type;
        const std::size_t scalar = t.scalarSize();
        f.shape.typeName = "generated";
        if (m.isArray())
            f.shape.dimensions.push_back(
                {static_cast<std::size_t>(std::max(m.arraySize, 1)), static_cast<std::size_t>(m.arrayStride)});
        if (t.isMatrix()) {
            const std::size_t stride = static_cast<std::size_t>(m.matrixStride);
            f.shape.dimensions.push_back({static_cast<std::size_t>(m.rowMajor ? t.rows : t.columns), stride});
            f.shape.dimensions.push_back({stride / scalar, scalar});
        } else if (t.rows > 1) {
            f.shape.dimensions.push_back({static_cast<std::size_t>(t.rows), scalar});
        }
        d.fields.push_back(std::move(f));
    }
    return d;
}

TEST_F(GeneratedBlockTest, EveryOneFieldMutationOfAMatchingStructIsReported)
{
    const std::size_t total = blockCount();
    for (std::size_t first = 0; first < total; first += kBlocksPerProgram) {
        const Batch batch = makeBatch(first, std::min(kBlocksPerProgram, total - first));
        ShaderProgram program;
        std::string log;
        ASSERT_TRUE(buildReadbackProgram(program, batch.layoutShader(), &log)) << log;
        for (const BlockLayout& block : getBlockLayouts(program.getProgram())) {
            const StructDescription matching = describeAsTheHeaderDoes(block);
            ASSERT_EQ(checkStructLayout(matching, block), std::vector<std::string>{}) << batch.declarations;
            for (std::size_t i = 0; i < matching.fields.size(); ++i) {
                const std::string field = "`" + matching.fields[i].name + "`";
                auto reported = [&](const StructDescription& mutated) {
                    const std::vector<std::string> messages = checkStructLayout(mutated, block);
                    return std::any_of(messages.begin(), messages.end(),
                                       [&](const std::string& m) { return m.compare(0, field.size(), field) == 0; });
                };
                StructDescription removed = matching;
                removed.fields.erase(removed.fields.begin() + static_cast<std::ptrdiff_t>(i));
                ASSERT_TRUE(reported(removed)) << field << " removed from " << block.name;

                // Widened as a C++ type would be: one more innermost item,
                // the strides around it growing with it.
                StructDescription widened = matching;
                FieldShape& shape = widened.fields[i].shape;
                if (shape.dimensions.empty())
                    shape.dimensions.push_back({2, 4});
                else
                    shape.dimensions.back().count += 1;
                for (std::size_t d = shape.dimensions.size() - 1; d > 0; --d)
                    shape.dimensions[d - 1].stride = shape.dimensions[d].count * shape.dimensions[d].stride;
                widened.fields[i].size = shape.dimensions.front().count * shape.dimensions.front().stride;
                ASSERT_TRUE(reported(widened)) << field << " widened in " << block.name;

                StructDescription moved = matching;
                moved.fields[i].offset += 4;
                ASSERT_TRUE(reported(moved)) << field << " moved in " << block.name;
            }
        }
    }
}

} // namespace
