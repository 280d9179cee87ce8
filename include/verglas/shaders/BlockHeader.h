#pragma once
// emitBlockHeader(): a C++ header with one struct per block, laid out by the
// driver's numbers (BlockLayout.h), for code that fills a block as a plain
// struct (shadercheck --emit-header writes it).
//
// What the header holds, for each block:
//  - a struct named after the block (its array index dropped), whose members
//    carry the GLSL names and sit at the driver's offsets, with explicit
//    padding members (std::uint8_t padN[k]) wherever the driver leaves a gap,
//    and at the end up to the block's data size;
//  - a nested struct for every GLSL struct member (the GL does not report
//    struct type names: each is named after its member, capitalised, and
//    made unique against every name in the block, members included);
//  - for an array whose elements lie further apart than their own size (a
//    float array under std140), a nested element struct holding `value` and
//    its padding, so weights[i].value is element i;
//  - a static_assert on every member's offset (relative in each struct, and
//    absolute for every member the GL lists, by its GL name) and on the size
//    of every struct, the block's being the driver's data size (measured on
//    Mesa: the data size is the end of the last member rounded up to 16, so
//    when a block ends with an array of structs whose elements end in more
//    padding than that rounding covers, the last element's is left out; the
//    struct then keeps it, a comment says so, and the assert is on both
//    sizes);
//  - the warnings of blockLayoutWarnings() as comments above the struct.
// Types: float, std::int32_t, std::uint32_t, double; a bool is a
// std::uint32_t (0 or 1); a vector an array of its components; a matrix an
// array of its columns (of its rows when row_major), each padded to the
// matrix stride: float model[4][4] is model[column][row]. A storage block's
// runtime-sized array gets one element. The numbers all come from the
// layouts given; no layout rule is applied, so the header is right for any
// layout the driver chose and its static_asserts hold by construction.
//
// A name that is a C++ keyword but not a GLSL one (new, private ...) gets a
// trailing underscore. Blocks of the same name (the elements of an array of
// blocks) give one struct. `title` goes into the opening comment; the header
// opens `namespaceName` when that is not empty.

#include <verglas/shaders/BlockLayout.h>

#include <string>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

std::string emitBlockHeader(const std::vector<BlockLayout>& blocks, const std::string& title,
                            const std::string& namespaceName = std::string());

// sizeof the struct emitBlockHeader() writes for `block`: its data size, or
// more where the data size leaves the last element's padding out (above).
std::size_t emittedStructSize(const BlockLayout& block);

} // namespace verglas
#pragma GCC visibility pop
