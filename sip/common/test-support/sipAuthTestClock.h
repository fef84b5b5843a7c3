// Test helper of the authentication tests: a clock moved by hand for the
// nonce time stamps (milliseconds), and a fresh authentication-info table.
#pragma once

#include "sipAuthInfo.h"
#include "sipBaseAuth.h"
#include "sipCmnControl.h"
#include "sipSem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <cstdint>

namespace authtest
{
inline int64_t& nowNs()
{
    static int64_t ns = 0;
    return ns;
}
inline int64_t clock() { return nowNs(); }
// Sets the clock to a time stamp in milliseconds.
inline void setMs(uint64_t ms)
{
    gSipAuthClock = clock;
    nowNs() = static_cast<int64_t>(ms) * 1000000;
}
inline void advanceMs(uint64_t ms) { nowNs() += static_cast<int64_t>(ms) * 1000000; }

// The process-wide table, initialised once with the smallest capacity (53)
// and emptied: every key leaves the table and every entry is destroyed.
inline void freshTable()
{
    static bool initialised = false;
    if (!initialised)
    {
        // The semaphore key file goes to a directory of this test run,
        // removed when the test program ends.
        static struct sKeyDir
        {
            char path[32] = "/tmp/sipcmn_auth_XXXXXX";
            bool made = mkdtemp(path) != nullptr;
            ~sKeyDir()
            {
                if (!made)
                    return;
                std::remove((std::string(path) + "/m_sipAuthInfo_table_mutex").c_str());
                rmdir(path);
            }
        } keyDir;
        if (keyDir.made)
            sipSetSemDirPath(keyDir.path);
        sipCmnControl.auth().m_authInfoTableSize = 50;
        AuthInfoTableInit();
        initialised = true;
    }
    cleanUpAuthHashTable(false, 0, 0);
    std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
    while (cSipAuthInfo* e = m_sipAuthInfo_list.removeFront())
        delete e;
    checkExpiryCount = 0;
}

inline cSipAuthInfo* entry(const char* key, uint32_t stamp)
{
    auto* e = new cSipAuthInfo;
    e->setKey(key);
    e->m_nonce = "n-" + std::string(key);
    e->m_timeStamp = stamp;
    return e;
}

inline int add(cSipAuthInfo* e)
{
    std::lock_guard<std::mutex> g(m_sipAuthInfo_LL_mutex);
    return addAuthInfo(e);
}
} // namespace authtest
