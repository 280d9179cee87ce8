#pragma once
// The base fixture of the end-to-end tests: a private Xvfb per test
// (ChildProcess.h). Without Xvfb the tests are skipped, except when CI is
// set: then they fail, so they never silently not run.

#include "ChildProcess.h"
#include "CiMode.h"

#include <gtest/gtest.h>

#include <string>

class XServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = server.start();
        if (!why.empty()) {
            if (inCi()) {
                FAIL() << why;
            } else {
                GTEST_SKIP() << why;
            }
        }
    }

    XServer server;
};
