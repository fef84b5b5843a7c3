// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// A SIP store of its own for a fuzz target of uagate's handlers: a node
// directory and IPC key range nobody else uses (both removed when the
// process ends), every pool the decoders and handlers fill with a few
// records each, the context store attached and installed, as uagate 11 of
// an active node.
#pragma once

#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipShmTestRange.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace uagate_fuzz
{
constexpr int32_t kPerRange = 20;

inline std::string& storeDir()
{
    static std::string dir;
    return dir;
}

inline pid_t& storeOwner()
{
    static pid_t owner = 0;
    return owner;
}

inline void removeStore()
{
    if (::getpid() != storeOwner())
        return;
    sipShmTestRemoveRange();
    std::error_code ec;
    std::filesystem::remove_all(storeDir(), ec);
}

// Aborts when the store cannot be made: a target without its store fuzzes nothing.
inline void setUpStore(const char* dirTemplate)
{
    std::string dir = dirTemplate;
    if (::mkdtemp(dir.data()) == nullptr)
        std::abort();
    storeDir() = dir;
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
    if (!sipShmTestPickRange())
        std::abort();
    storeOwner() = ::getpid();
    std::atexit(removeStore);
    gUagateKey = 11;
    activeProcess = true;
    sSipShmConfig c{};
    c.contexts = 2 * kPerRange;
    c.contextsPerRange = kPerRange;
    c.contextStrPoolSize = 64;
    c.dialogStrPoolSize = 64;
    c.endPointInfo = c.endPointHosts = c.callAppl = c.nniAppl = c.dialogs = c.subscriptions = 10;
    c.qsigAppl = c.cpuGroups = c.cpuMembers = c.toggleAppl = c.hotDesking = c.lineAppl = c.keysetLineCalls = 5;
    c.sessionTimers = c.ccScans = c.lConfAppl = c.nwCpuEntries = c.dialogProxies = c.subscribeNotifyAppl = 5;
    pSipDynShmData = new cSipDynShmData(gUagateKey, c, true);
    if (!pSipDynShmData->ready())
        std::abort();
    pSipDynShmData->Init();
    if (!cSipShmData::attachContextStore(kPerRange, true))
        std::abort();
    cSipShmData::init();
    cSipShmData::installCallStore();
    sipEncodeDecode::setInitComplete(true);
}
}  // namespace uagate_fuzz
