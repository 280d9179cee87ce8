#pragma once
// The composite shader-file format, taken apart without any GL: text in,
// one byte range per programmable stage out. ShaderProgram compiles the
// ranges; keeping the split GL-free lets it be tested and fuzzed on its own.
//
// The format, a line being the bytes up to a line feed (the last line needs
// none):
//  - a line whose first two bytes are "--" is a section header, wherever it
//    stands (also in the middle of shader code). Its name is the rest of the
//    line after those two bytes, through trim() (which also drops the CR of
//    a CR LF file) and then toLower();
//  - the names "vertex", "fragment", "geometry", "tesscontrol" and
//    "tesseval" open the section of their stage; any other name, the empty
//    one included, opens a section that is ignored;
//  - a section's body is every byte from the line after its header up to the
//    next header or the end of the text, line feeds, carriage returns,
//    comments and blank lines included;
//  - text before the first header belongs to no section;
//  - a section with an empty body is skipped, so it never erases an earlier
//    body of its stage; of several non-empty bodies of one stage the last
//    one wins.

#include <verglas/sources/ShaderStage.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#pragma GCC visibility push(default)
namespace verglas {

class DataBuffer;

// CompositeStage, the stages in the order in which ShaderProgram compiles
// them, is in ShaderStage.h.

// [start, end) byte offsets from the start of the text; empty when
// start >= end. `line` is the 1-based line of the text on which the body
// starts (the line after its header), counting line feeds from the start of
// the text, so a CR LF ends one line; 0 for an empty range. A driver's line
// L of the section is line `line + L - 1` of the text (Diagnostics.h).
struct CompositeRange {
    int32_t start = 0;
    int32_t end = 0;
    int32_t line = 0;

    bool isEmpty() const { return start >= end; }
};

struct CompositeLayout {
    // Indexed by CompositeStage; a stage without a non-empty section has an
    // empty range.
    std::array<CompositeRange, compositeStageCount> stages{};

    const CompositeRange& operator[](CompositeStage stage) const { return stages[static_cast<std::size_t>(stage)]; }
};

// The section name of a stage, as it must appear after normalisation.
const char* compositeSectionName(CompositeStage stage);

// The stage that a normalised section name opens; false (stage untouched)
// for a name that opens an ignored section. The comparison is exact: the
// name must already be trimmed and lower case.
bool compositeStageForName(const std::string& normalisedName, CompositeStage& stage);

// Reads `text` line by line from its read position to its end (it is at its
// end afterwards) and returns the body of each stage as offsets from the
// start of the text, so every non-empty range lies inside
// [text's start position, text's length).
CompositeLayout parseComposite(DataBuffer& text);

// The same over `length` bytes at `bytes`, read from offset 0.
CompositeLayout parseComposite(const void* bytes, int32_t length);

} // namespace verglas
#pragma GCC visibility pop
