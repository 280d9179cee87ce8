#pragma once
// The programmable stages, in the order in which a program's stages are
// compiled. The composite format (CompositeParser.h) names its sections after
// them, and a driver's message (InfoLog.h, Diagnostics.h) may be about one.

#include <cstddef>

#pragma GCC visibility push(default)
namespace verglas {

enum class CompositeStage : int { vertex = 0, fragment, geometry, tessControl, tessEval };

constexpr std::size_t compositeStageCount = 5;

} // namespace verglas
#pragma GCC visibility pop
