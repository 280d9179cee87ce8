#pragma once
// The info-log reader lives in the sources library now; this header keeps the
// old path working.

#include <verglas/sources/InfoLog.h>
