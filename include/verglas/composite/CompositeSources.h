#pragma once
// A shader file made ready to build, without any GL: a composite file's
// stages taken apart (CompositeParser.h), its lint's findings
// (CompositeLint.h), and each stage's source expanded with the build's
// includes and defines (SourceExpansion.h); or a single-stage file expanded
// whole. ShaderProgram, ShaderReloader and shadercheck all build through it,
// so they agree on what a file means.

#include <verglas/composite/CompositeParser.h>
#include <verglas/sources/BuildOptions.h>
#include <verglas/sources/Diagnostics.h>
#include <verglas/sources/SourceExpansion.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

struct PreparedSources {
    // Indexed by CompositeStage; a stage that is not built has present false
    // (and an empty source named by the file).
    std::array<ExpandedSource, compositeStageCount> stages{};
    std::array<bool, compositeStageCount> present{};
    // The lint's warnings (composite files only), then each stage's
    // expansion errors in stage order.
    std::vector<Diagnostic> diagnostics;
    // The built file first, then every included file once (includeClosure).
    std::vector<IncludedFile> closure;
    // Every stage's ExpandedSource::missing, each path once.
    std::vector<std::string> missing;

    bool has(CompositeStage stage) const { return present[static_cast<std::size_t>(stage)]; }
    const ExpandedSource& operator[](CompositeStage stage) const { return stages[static_cast<std::size_t>(stage)]; }
    // No stage's expansion failed (the lint only warns).
    bool ok() const;
};

// `text` is the whole composite file named `file.name` (file.firstLine is
// ignored: sections start where they do). The stages' texts view `text`
// where nothing changed, so it must outlive the result. `lint` false skips
// the lint.
PreparedSources prepareComposite(std::string_view text, const SourceFile& file, const BuildOptions& options,
                                 bool lint = true);

// The same with the layout already taken (parseComposite over `text`, whose
// offsets and lines count from the start of `text`).
PreparedSources prepareComposite(std::string_view text, const CompositeLayout& layout, const SourceFile& file,
                                 const BuildOptions& options, bool lint = true);

// `text` is the whole source of `stage`.
PreparedSources prepareSingleStage(std::string_view text, const SourceFile& file, CompositeStage stage,
                                   const BuildOptions& options);

} // namespace verglas
#pragma GCC visibility pop
