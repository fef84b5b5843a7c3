// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Test helper: the test process registers under the logical name of the
// process whose messages it is to receive, and reads them back.
#pragma once

#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace sipproc
{
// Registers the process as `name` with directories of its own.
inline void registerAs(const char* name, const char* dirPrefix)
{
    const std::string dir = vyttest::makeTempDirForProcess(dirPrefix);
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
    ::setenv("VYT_LOGICAL_NAME", name, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
}

// The next message of the process's queue (waited for at most 5 s): its
// type and bytes; false when none came.
inline bool receive(int32_t& type, std::vector<uint8_t>& bytes)
{
    bytes.assign(VYT_COM_MAX_MSG_LEN, 0);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(bytes.size()), bytes.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, 5000, 0) != VytSuccess)
        return false;
    type = msg.type;
    bytes.resize(static_cast<std::size_t>(msg.length));
    return true;
}
} // namespace sipproc
