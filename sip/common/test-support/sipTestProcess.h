// A test process of the SIP common library: its own log, settings and run
// directories below a fresh temporary directory, the SIP_COMMON trace
// facility, and a messaging registration under the given logical name.
#pragma once

#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipCmnTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The temporary directory made; fails the calling test when a step fails.
inline std::string sipStartTestProcess(const char* prefix, const char* logicalName)
{
    const std::string dir = vyttest::makeTempDirForProcess(prefix);
    ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
    ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
    ::setenv("VYT_LOGICAL_NAME", logicalName, 1);
    OpRttInit(-1, logicalName);
    OpRttReopen();
    EXPECT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    VytComRegInfo_t reg{};
    EXPECT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    return dir;
}
