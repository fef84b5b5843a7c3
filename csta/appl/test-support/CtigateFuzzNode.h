// Shared by ctigate's fuzz targets: the node of cCtigateServiceFixture
// without the test framework. A temporary node directory, this process
// registered under one logical name (it plays the applications' transport,
// so what ctigate sends an application comes back to its own queue), the
// tag sets, the record stores and the node database in that directory, and
// connection 5, an application at 127.0.0.7 the node database knows.
#pragma once

#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMessageCaches.h"
#include "CstaMonitorRecord.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "InternalSvcErrorCode.h"
#include "SdalCstaApp.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace ctigatefuzz
{
constexpr int32_t APP = 5;

// The node's directory; aborts when the node cannot be made.
inline const std::string& node(const char* self)
{
    static const std::string dir = [self] {
        const std::string d = vyttest::makeTempDirForProcess("ctigate_fuzz");
        ::setenv("VYT_NODE_DIR", d.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", self, 1);
        std::filesystem::create_directories(d + "/etc");
        std::ofstream(d + "/etc/config") << "";
        VytComRegInfo_t reg{};
        int dup = 0;
        // The tag sets ctigate loads at start.
        if (VytComRegister(0x202, &reg) != VytSuccess || !InitCSTATags(CSTA_RULES_FILE, dup) ||
            !InitSVCERRORTags(dup))
            std::abort();
        CstaVytData::ReadAll();
        SetCstaStoreDir(d + "/stores");
        ::mkdir((d + "/stores").c_str(), 0700);
        DAL::dalSetDbPath(d + "/node.db");
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        CstaConnectionRecord::setInstance(11);
        cCstaCallContext::setInstance(11);
        CstaMonitorRecord::setInstance(11);
        if (CstaConnectionRecord::rebuildMappingObjects() != 0 || cCstaCallContext::rebuildMappingObjects() != 0 ||
            CstaMonitorRecord::rebuildMappingObjects() != 0)
            std::abort();
        CstaConnectionRecord r;
        r.m_connHandle = APP;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.7");
        r.m_remoteAddr.port = 40000;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", self);
        if (CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r) != 0 ||
            SDAL::sdalSeedCstaApp("127.0.0.7", 0, "") != SDAL::SDAL_CSTA_OK)
            std::abort();
        return d;
    }();
    return dir;
}

// What the main loop does before each message: nothing read for the
// message before is answered again.
inline void newMessage()
{
    CstaResetMessageCaches();
    CstaCacheCstaAppData::get_instance().reset();
}

// Takes (and frees) every message queued for this process.
inline void drain()
{
    for (;;)
    {
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            return;
        std::free(m.data);
    }
}
} // namespace ctigatefuzz
