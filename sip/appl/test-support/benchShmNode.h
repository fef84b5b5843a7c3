// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Benchmarks of the store: a node directory and an IPC key range of the
// process's own (removed when the object goes), and the context store of
// instance 11 built in them.
#pragma once

#include "sipShm.h"
#include "sipShmTestRange.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

struct sBenchShmNode
{
    sBenchShmNode(const char* dirPrefix, int32_t contextsPerRange)
    {
        std::string dir = std::string("/tmp/") + dirPrefix + "_XXXXXX";
        if (::mkdtemp(dir.data()) != nullptr)
        {
            ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
            ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
            ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        }
        sipShmTestPickRange();
        gUagateKey = 11;
        ok = cSipShmData::attachContextStore(contextsPerRange, true);
    }
    ~sBenchShmNode() { sipShmTestRemoveRange(); }
    sBenchShmNode(const sBenchShmNode&) = delete;
    sBenchShmNode& operator=(const sBenchShmNode&) = delete;
    bool ok = false;
};
