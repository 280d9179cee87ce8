// What a line table costs, counted by this program's own operator new, and
// what a build does when the memory runs out. A source of many blank lines
// (a generated file, a paste gone wrong) must not cost a table many times
// its own size.
#include <verglas/sources/Diagnostics.h>
#include <verglas/sources/SourceExpansion.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Bytes handed out and not yet freed, the most of them since the last
// reset, and a size above which an allocation fails (0: none fails).
std::size_t live = 0;
std::size_t peak = 0;
std::size_t failAbove = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (failAbove != 0 && size > failAbove)
        throw std::bad_alloc();
    // The size is kept in front of the block, so delete knows it.
    void* block = std::malloc(size + alignof(std::max_align_t));
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    live += size;
    peak = live > peak ? live : peak;
    return static_cast<char*>(block) + alignof(std::max_align_t);
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - alignof(std::max_align_t);
    live -= *static_cast<std::size_t*>(block);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

using namespace verglas;

TEST(LineTableMemory, ManyBlankLinesCostWellUnderAByteEach)
{
    constexpr std::size_t lines = 4 << 20;
    const std::string source = "#version 330 core\nvoid main() {}\n" + std::string(lines, '\n') + "#line 5\nx\n";
    const std::size_t before = live;
    peak = live;
    {
        const SourceLines table(source, 1);
        EXPECT_EQ(table.fileLine(5, LineCount::compiler), static_cast<int32_t>(lines) + 4);
        EXPECT_EQ(table.place(source, 5, 1).line, static_cast<int32_t>(lines) + 4);
        EXPECT_EQ(table.place(source, 2, 6).column, 6);
    }
    const std::size_t cost = peak - before;
    EXPECT_LT(cost, lines / 8) << cost << " bytes for " << lines << " lines";
}

TEST(LineTableMemory, NoMemoryIsAFailedExpansionWithAMessage)
{
    // A define makes the expansion copy the text: that copy cannot be had.
    const std::string source = "#version 330 core\n" + std::string(1 << 22, ' ') + "\nvoid main() {}\n";
    BuildOptions options;
    options.define("X");
    failAbove = 1 << 20;
    const ExpandedSource e = expandSource(source, SourceFile{"big.glsl", 1, false}, options);
    failAbove = 0;
    EXPECT_FALSE(e.ok());
    ASSERT_EQ(e.diagnostics.size(), 1u);
    EXPECT_EQ(formatDiagnostic(e.diagnostics[0]),
              "big.glsl: error: not enough memory to read the source and its line table");
}

} // namespace
