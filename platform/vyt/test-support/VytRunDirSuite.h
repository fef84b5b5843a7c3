// A test suite whose tests (and the processes they fork) share one fresh run
// directory of the node: VYT_RUN_DIR points at it for the whole suite, and it
// is removed after the last test of the suite.
#pragma once

#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vyttest
{
// tSuite names its directory prefix: static constexpr const char* kDirPrefix.
template <class tSuite>
class cRunDirSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_suiteDir = makeTempDir(tSuite::kDirPrefix);
        ASSERT_FALSE(s_suiteDir.empty()) << "no temporary directory for " << tSuite::kDirPrefix;
        ::setenv("VYT_RUN_DIR", s_suiteDir.c_str(), 1);
    }
    static void TearDownTestSuite() { removeDir(s_suiteDir); }

    static inline std::string s_suiteDir;
};
} // namespace vyttest
