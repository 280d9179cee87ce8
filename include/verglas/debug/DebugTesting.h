#pragma once
// Moved to <verglas/testing/DebugTesting.h>, in the library verglas::testing
// (the GoogleTest helpers, kept apart so that verglas::debug needs no
// GoogleTest). This header forwards there for the code that includes it
// under the old name; it is installed with verglas::testing.
#include <verglas/testing/DebugTesting.h>
