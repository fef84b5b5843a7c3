// Shared by the tests of the areas of ctigate (csta/appl).
// The test process set up as a ctigate instance of its own: a node
// directory, a timer host on a manual clock, registered for messages under
// its logical name, the tag rules and settings read, record stores in the
// node directory. Suites call start in SetUpTestSuite and stop in
// TearDownTestSuite.
#pragma once

#include "CstaControl.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace ctigatetest
{
inline ::testing::AssertionResult startTestProcess(const char* dirPrefix, const char* logicalName, std::string& dir,
                                                   pid_t& timerHost)
{
    dir = vyttest::makeTempDirForProcess(dirPrefix);
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
        ::unsetenv(v);
    timerHost = vyttest::forkManualClockTimerHost();
    if (timerHost <= 0)
        return ::testing::AssertionFailure() << "no timer host";
    if (!vyttest::waitTimerHostUp())
        return ::testing::AssertionFailure() << "the timer host did not come up";
    ::setenv("VYT_LOGICAL_NAME", logicalName, 1);
    VytComRegInfo_t reg{};
    if (VytComRegister(0x202, &reg) != VytSuccess)
        return ::testing::AssertionFailure() << "message registration failed: " << VytErrno;
    cstaControl.m_logicalName = logicalName;
    int dup = 0;
    if (!InitCSTATags(CSTA_RULES_FILE, dup))
        return ::testing::AssertionFailure() << "the tag rules were not read";
    CstaVytData::ReadAll();
    std::filesystem::create_directories(dir + "/stores");
    SetCstaStoreDir(dir + "/stores");
    return ::testing::AssertionSuccess();
}

inline void stopTestProcess(pid_t timerHost)
{
    VytComUnregister();
    if (timerHost > 0)
    {
        ::kill(timerHost, SIGTERM);
        ::waitpid(timerHost, nullptr, 0);
    }
    CleanupCstaRules();
}
} // namespace ctigatetest
