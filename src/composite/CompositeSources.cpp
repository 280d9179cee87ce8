/*
 * Turns a composite text, or the text of a single stage, into expanded sources ready to build.
 * Both ways fill a PreparedSources: each stage that has code is expanded through one IncludeCache,
 * then finish gathers the stages' diagnostics and missing names and works out the include closure
 * with the same cache. compositeStageSources stands apart and just cuts the text into numbered
 * lines for each stage, without expansion.
 */
#include <verglas/composite/CompositeSources.h>

#include <verglas/composite/CompositeLint.h>
#include <verglas/composite/Diagnostics.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace verglas {

std::array<StageSource, compositeStageCount> compositeStageSources(const std::string& fileName, std::string_view text,
                                                                   const CompositeLayout& layout)
{
    std::array<StageSource, compositeStageCount> sources;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const CompositeRange& r = layout.stages[i];
        sources[i].fileName = fileName;
        // A range that does not fit the text leaves the stage with its file name and no lines.
        if (!r.isEmpty() && r.start >= 0 && static_cast<std::size_t>(r.end) <= text.size())
            sources[i].lines = SourceLines(
                text.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start)), r.line);
    }
    return sources;
}

// Stages that are not present do not count, so a result with no stage at all is ok; lint warnings
// play no part either.
bool PreparedSources::ok() const
{
    for (std::size_t i = 0; i < compositeStageCount; ++i)
        if (present[i] && !stages[i].ok())
            return false;
    return true;
}

namespace {

void finish(PreparedSources& prepared, const SourceFile& file, std::string_view text, IncludeCache* cache)
{
    std::vector<const ExpandedSource*> built;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        if (!prepared.present[i])
            continue;
        built.push_back(&prepared.stages[i]);
        for (const Diagnostic& d : prepared.stages[i].diagnostics)
            prepared.diagnostics.push_back(d);
        // A name missing in several stages is listed once, at the place where it was first met;
        // diagnostics are all kept.
        for (const std::string& m : prepared.stages[i].missing)
            if (std::find(prepared.missing.begin(), prepared.missing.end(), m) == prepared.missing.end())
                prepared.missing.push_back(m);
    }
    prepared.closure = includeClosure(file.onDisk ? file.name : std::string(), text, built, cache);
}

} // namespace

PreparedSources prepareComposite(std::string_view text, const SourceFile& file, const BuildOptions& options, bool lint)
{
    // The parser takes a signed 32-bit length, so the size is capped before the cast; sections
    // beyond that point are not found.
    const CompositeLayout layout =
        parseComposite(text.data(), static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)));
    return prepareComposite(text, layout, file, options, lint);
}

// `layout` must come from this same `text`, since its ranges are used as offsets into it.
PreparedSources prepareComposite(std::string_view text, const CompositeLayout& layout, const SourceFile& file,
                                 const BuildOptions& options, bool lint)
{
    PreparedSources prepared;
    // This assignment replaces the whole list, so it has to come before finish, which appends the
    // expansion's diagnostics after the lint findings.
    if (lint)
        prepared.diagnostics = lintComposite(file.name, text, layout);
    // The stages share the files they read.
    IncludeCache cache;
    for (std::size_t i = 0; i < compositeStageCount; ++i) {
        const CompositeRange& r = layout.stages[i];
        prepared.stages[i].source.fileName = file.name;
        if (r.isEmpty())
            continue;
        SourceFile section = file;
        section.firstLine = r.line;
        prepared.present[i] = true;
        prepared.stages[i] =
            expandSource(text.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.end - r.start)),
                         section, options, static_cast<CompositeStage>(i), &cache);
    }
    finish(prepared, file, text, &cache);
    return prepared;
}

PreparedSources prepareSingleStage(std::string_view text, const SourceFile& file, CompositeStage stage,
                                   const BuildOptions& options)
{
    PreparedSources prepared;
    // Stages that are not built keep the file name too; the built one is replaced whole by the
    // expansion's result below.
    for (ExpandedSource& s : prepared.stages)
        s.source.fileName = file.name;
    const auto i = static_cast<std::size_t>(stage);
    prepared.present[i] = true;
    // The closure finds the built file where the expansion looked at it.
    IncludeCache cache;
    prepared.stages[i] = expandSource(text, file, options, stage, &cache);
    finish(prepared, file, text, &cache);
    return prepared;
}

} // namespace verglas
