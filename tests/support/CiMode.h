#pragma once
// Whether this run is a CI run. There a test that cannot get what it needs
// (an X server, a GL context) fails instead of being skipped, so no test can
// silently not run. The GL harness and the end-to-end fixture both ask here,
// so they agree on what "CI is set" means: set and neither empty, "0" nor
// "false".

#include <cstdlib>
#include <cstring>

inline bool inCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}
