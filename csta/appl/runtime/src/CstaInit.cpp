// Command line and messaging registration.
#include "CstaInit.h"
#include "CstaCache.h"
#include "CstaServiceRecords.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaSubscriberEntries.h"

#include "CstaStoreFiles.h"
#include "CstaTrace.h"

#include "VytCtx.h"
#include "VytNm.h"
#include "VytTrc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr const char* USAGE =
    "usage: ctigate [-d] [-s] [-i <InstanceId>] [-a <myAlias>] [-r <UceRoundRobin>] [-t <ctxType>] "
    "[-f <TraceFileId>] [-l <myLogicalName>] [-b <oracleSid>] [-n <node id>] [-z <ttudGroup>] "
    "[-m <mateLogicalName>]";
} // namespace

bool cCstaInit::parseProcArguments(int argc, char* const argv[], cCstaControl& control)
{
    bool refused = false;
    bool mateGiven = false;
    optind = 1;
    opterr = 1;
    int c = 0;
    auto illegal = [&](int ch) {
        std::printf("CTIGATE: Illegal option%c\n%s\n", ch, USAGE);
        refused = true;
    };
    while ((c = getopt(argc, argv, "dsi:a:r:t:f:v:l:u:b:n:z:m:")) != -1)
    {
        switch (c)
        {
        case 'a':
            if (std::strlen(optarg) <= cCstaControl::ALIAS_MAX)
                control.m_alias = optarg;
            else
            {
                std::printf("CTIGATE: aliasName is too long %s\n", optarg);
                refused = true;
            }
            break;
        case 'i':
        {
            const std::size_t n = std::strlen(optarg);
            char* end = nullptr;
            const long v = std::strtol(optarg, &end, 10);
            if (n == 0 || n > 2 || *end != '\0' || v < 0)
            {
                refused = true;
                break;
            }
            control.m_instanceId = static_cast<int32_t>(v);
            control.m_logicalName = std::string("ctigate") + optarg;
            if (v == 11 || v == 12)
            {
                std::snprintf(control.m_standAloneQueue1, sizeof control.m_standAloneQueue1, "%s",
                              v == 11 ? "ctigate_sq1" : "ctigate_sq2");
                std::snprintf(control.m_standAloneQueue2, sizeof control.m_standAloneQueue2, "%s",
                              v == 11 ? "ctigate_sq2" : "ctigate_sq1");
            }
            break;
        }
        case 'm':
            control.m_mateLogicalName = optarg;
            mateGiven = true;
            break;
        case 'n':
            if (std::strcmp(optarg, "1") != 0 && std::strcmp(optarg, "2") != 0)
            {
                std::printf("CTIGATE: ERROR:Node number should be either 1 or 2  \n");
                refused = true;
            }
            break;
        case 'r':
            if (std::strlen(optarg) > cCstaControl::ALIAS_MAX)
            {
                std::printf("CTIGATE: UCE round-robin aliasName is too long %s\n", optarg);
                refused = true;
            }
            break;
        case 's':
        case 't':
            break;
        default:
            illegal(c == '?' ? '?' : c);
            break;
        }
    }
    if (optind < argc)
        illegal('?');
    control.m_traceId = "ctigate" + std::to_string(control.m_instanceId);
    // Without -m the partner of instance 11 is 12 and that of 12 is 11.
    if (!mateGiven && (control.m_instanceId == 11 || control.m_instanceId == 12))
        control.m_mateLogicalName = control.m_instanceId == 11 ? "ctigate12" : "ctigate11";
    return refused;
}

int cCstaInit::cstaVytTrcInit(int action)
{
    if (action != 1)
    {
        const int rc = VytTrcDetach();
        if (rc != VytSuccess)
            CSTA_ERR("Failed to detach from the Trace Manager (rc=%d)", VytErrno);
        return rc;
    }
    std::printf("CTIGATE: VYT Trace Initialization: Trace ID  = %s\n", cstaControl.m_traceId.c_str());
    const int rc = VytTrcInit(cstaControl.m_traceId.c_str());
    if (rc != VytSuccess)
    {
        std::printf("CTIGATE: VYT Trace Initialization: Failed: VytErrno=%d\n", VytErrno);
        return rc;
    }
    CSTA_INF("CTIGATE: Starting...");
    CSTA_INF("Trace ID = %s", cstaControl.m_traceId.c_str());
    return rc;
}

int cCstaInit::cstaVytTmInit()
{
    const int rc = VytTmInit();
    if (rc != VytSuccess)
        CSTA_ERR("Failed to register to the Timer Manager (rc=%d)", VytErrno);
    else
        CSTA_INF("Registered to the Timer Manager successfully");
    return rc;
}

int cCstaInit::cstaVytNmReady()
{
    const int rc = VytNmReady();
    if (rc != VytSuccess)
        CSTA_ERR("Failed to report ready status to the Node Manager (rc=%d)", VytErrno);
    else
        CSTA_INF("Report ready status to the Node Manager successfully");
    return rc;
}

bool CheckTimer(const VytTmTimerId* timer)
{
    VytTmTimerInfo_t* info = nullptr;
    if (timer == nullptr || VytTmCheckTimer(timer, &info) != VytSuccess)
        return false;
    std::free(info);
    return true;
}

int cCstaInit::cstaVytComRegister(int action)
{
    if (action != 1)
    {
        const int rc = VytComUnregister();
        if (rc != VytSuccess)
            CSTA_ERR("Failed to unregister the Comm Manager (rc=%d)", VytErrno);
        else
            CSTA_INF("Successfully unregistered from the communication Manager");
        return rc;
    }
    VytComRegInfo_t reg{};
    reg.logicalName[0] = '\0';
    std::snprintf(reg.logicalName, sizeof reg.logicalName, "%s", cstaControl.m_logicalName.c_str());
    const int rc = VytComRegister(642, &reg);
    if (rc != VytSuccess)
    {
        CSTA_ERR("Failed to register to the Comm Manager (rc=%d)", VytErrno);
        return rc;
    }
    cstaControl.m_regInfo = reg;
    cstaControl.m_logicalName = reg.logicalName;
    CSTA_INF("myLogicalName=%s, myAlias=%s, restart=%d", cstaControl.m_logicalName.c_str(),
             cstaControl.m_alias.c_str(), reg.restarted);
    // The access of this process to the platform context store.
    return VytCtxInitAccessMethod(0, 0, 1, 1, 1, "SB-SE,UB-54,56-86,B:87,88-90,B:91-92,93-97,104-114,116-UE");
}

void removeCTIGATESharedMemFiles()
{
    int failed = 0;
    const int removed = CstaRemoveInstanceStoreFiles(cstaControl.m_instanceId, &failed);
    CSTA_INF("removed %d record-store files of instance %d", removed, cstaControl.m_instanceId);
    if (failed != 0)
        CSTA_ERR("CTIGATE: Could not remove Shared Memory files");
}

void cCstaInit::keepNodeDataAnswers()
{
    CstaCacheSubscriberFlags::get_instance().enable(true);
    CstaDataStamp::fixPaths(true);
    CstaDataStamp::refresh();
    CstaCacheDeviceFqn::get_instance().keep(true);
    CstaCacheServiceId::get_instance().keep(true);
    CstaCacheDeviceContacts::get_instance().keep(true);
    CstaCacheSpDeviceFacts::get_instance().keep(true);
    CstaCacheServiceRecords::get_instance().keep(true);
    CstaCacheBgAccess::get_instance().keep(true);
    CstaCacheSubscriberEntries::get_instance().keep(true);
    CstaCacheCstaAppData::get_instance().keep(true);
}
