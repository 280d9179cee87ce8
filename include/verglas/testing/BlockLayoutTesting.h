#pragma once
// GoogleTest assertions that a C++ struct has the layout of a linked
// program's block, as the driver lays it out (StructLayout.h):
//
//     EXPECT_STRUCT_MATCHES_BLOCK(VERGLAS_STRUCT_LAYOUT(Light, VERGLAS_FIELD(color),
//                                     VERGLAS_FIELD(intensity)),
//                                 program.getProgram(), "Light");
//
// fails with one line per mismatch:
//
//     struct Light does not match uniform block Light:
//       `color`: C++ offset 12, GLSL 16 (a vec3 is aligned to 16 under std140)
//
// and also when the program has no block of that name. `prefix` of the
// ..._AT forms names a struct member inside the block ("light",
// "lights[0]") that the struct stands for. Header-only; needs a current
// context, as the driver is asked.

#include <verglas/shaders/BlockLayout.h>
#include <verglas/shaders/StructLayout.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace verglas::testing {

inline ::testing::AssertionResult structMatchesBlock(const StructDescription& description, GLuint program,
                                                     const std::string& blockName, const std::string& prefix = {})
{
    const std::optional<BlockLayout> block = findBlockLayout(program, blockName);
    if (!block)
        return ::testing::AssertionFailure() << "the program has no uniform or storage block " << blockName;
    const std::vector<std::string> messages = checkStructLayout(description, *block, prefix);
    if (messages.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "struct " << description.name << " does not match " << block->keyword() << " block " << block->name
            << (prefix.empty() ? std::string() : " at " + prefix) << ":";
    for (const std::string& m : messages)
        failure << "\n  " << m;
    return failure;
}

} // namespace verglas::testing

#define EXPECT_STRUCT_MATCHES_BLOCK(description, program, blockName)                                                  \
    EXPECT_TRUE(::verglas::testing::structMatchesBlock((description), (program), (blockName)))
#define ASSERT_STRUCT_MATCHES_BLOCK(description, program, blockName)                                                  \
    ASSERT_TRUE(::verglas::testing::structMatchesBlock((description), (program), (blockName)))
#define EXPECT_STRUCT_MATCHES_BLOCK_AT(description, program, blockName, prefix)                                       \
    EXPECT_TRUE(::verglas::testing::structMatchesBlock((description), (program), (blockName), (prefix)))
