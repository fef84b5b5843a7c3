// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Helpers the service-application tests share: reading a header, the body
// or the top Via branch of a SIP text, and the start-up of a test process
// that plays a platform service (its own directory and environment, its
// registration under a logical name, the node and translation databases,
// and the shared memory of key 11).
#pragma once

#include "DalDb.h"
#include "VytCom.h"
#include "XlaData.h"
#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipTestStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace svctest
{
// The value of the first header of that name (leading blanks skipped),
// empty when absent.
inline std::string headerOf(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start, text.find("\r\n", start) - start);
}

// How many lines of the header the message text has.
inline int headerCount(const std::string& text, const std::string& name)
{
    int n = 0;
    for (std::size_t at = text.find("\r\n" + name + ":"); at != std::string::npos;
         at = text.find("\r\n" + name + ":", at + 1))
        ++n;
    return n;
}

// What follows the empty line, empty when there is none.
inline std::string bodyOf(const std::string& text)
{
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

// The branch parameter of the top Via of a sent request.
inline std::string topViaBranch(const std::string& text)
{
    const std::string via = headerOf(text, "Via");
    const std::size_t at = via.find("branch=");
    if (at == std::string::npos)
        return {};
    return via.substr(at + 7, via.find_first_of(";\r\n", at + 7) - at - 7);
}

// The platform environment under dir and the registration of this process
// under that logical name. Call through ASSERT_NO_FATAL_FAILURE.
inline void registerProcess(const std::string& dir, const char* logicalName)
{
    ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
    ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
    ::setenv("VYT_LOGICAL_NAME", logicalName, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
}

// This process registered again, under another logical name.
// Call through ASSERT_NO_FATAL_FAILURE.
inline void registerAgainAs(const char* logicalName)
{
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", logicalName, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
}

// The node and translation databases under dir.
inline void useDatabasesIn(const std::string& dir)
{
    DAL::dalSetDbPath(dir + "/node.db");
    XLA::xlaSetDbPath(dir + "/translation.db");
}

// The pool sizes every service test starts from; a test adds the pools of
// the applications it drives.
inline sSipShmConfig baseShmConfig()
{
    sSipShmConfig c{};
    c.contexts = 8;
    c.contextsPerRange = 4;
    c.endPointInfo = 4;
    c.endPointHosts = 4;
    c.callAppl = 4;
    c.dialogs = 20;
    c.dialogStrPoolSize = 64;
    return c;
}

// The shared memory of key 11 with those sizes, created and initialised
// (started again when an earlier suite of the program made it of the same
// sizes). Call through ASSERT_NO_FATAL_FAILURE.
inline void createShm(const sSipShmConfig& c)
{
    ASSERT_TRUE(sipteststore::useStore(c)) << sipShmSetupFailure();
}
} // namespace svctest
