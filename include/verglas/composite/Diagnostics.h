#pragma once
// Diagnostics, the source line tables and the driver-log mapping live in the
// sources library now (<verglas/sources/Diagnostics.h>, linked by
// verglas::composite); this header keeps the old path working and adds what
// ties them to the composite format: the stage sources of a composite text.

#include <verglas/composite/CompositeParser.h>
#include <verglas/sources/Diagnostics.h>

#include <array>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)
namespace verglas {

// The sources of a composite text's stages, indexed by CompositeStage; a
// stage without a body gets the file name and a default SourceLines. No
// include is expanded (CompositeSources.h does that).
std::array<StageSource, compositeStageCount> compositeStageSources(const std::string& fileName, std::string_view text,
                                                                   const CompositeLayout& layout);

} // namespace verglas
#pragma GCC visibility pop
