// Registration of ctigate's trace facilities.
#include "CstaTrace.h"

#include "OpLog.h"

#include <sys/syscall.h>
#include <unistd.h>

int OpRttCstaTrid = -1;
int OpRttCstaTrid2 = -1;

void cstaInitOpRtt()
{
    struct sFlag
    {
        int* id;
        unsigned flag;
        const char* name;
    };
    if (OpRttRegFacility(&OpRttMsgTrid, "OP_RTT_MSG") != 0 || OpRttRegFacility(&OpRttCstaTrid, "CSTA_TRACE") != 0 ||
        OpRttRegFacility(&OpRttCstaTrid2, "CSTA_TRACE_XTRA") != 0)
    {
        OpRttPrintf("CTIGATE: trace facility registration failed");
        return;
    }
    const sFlag flags[] = {
        {&OpRttCstaTrid, CSTA_TRC_ERR, "ERROR"},        {&OpRttCstaTrid, CSTA_TRC_WRN, "WARNING"},
        {&OpRttCstaTrid, CSTA_TRC_INF, "INFO"},         {&OpRttCstaTrid, CSTA_TRC_DET, "DETAIL"},
        {&OpRttCstaTrid, CSTA_TRC_FCT, "ENTRY_EXIT"},   {&OpRttCstaTrid, CSTA_TRC_INT, "INTERFACE"},
        {&OpRttCstaTrid2, CSTA_TRX_AUDIT, "AUDIT"},     {&OpRttCstaTrid2, CSTA_TRX_SYS_STAT, "SYS_STAT"},
        {&OpRttCstaTrid2, CSTA_TRX_GNF_SFR, "GNF_SFR"}, {&OpRttCstaTrid2, CSTA_TRX_PERFORMANCE, "PERFORMANCE"},
    };
    for (const sFlag& f : flags)
        OpRttRegFlag(*f.id, f.flag, f.name);
}

namespace
{
unsigned threadId() { return static_cast<unsigned>(::syscall(SYS_gettid)); }
} // namespace

cCstaFctTrace::cCstaFctTrace(const char* name) : m_name(name)
{
    CSTA_TRACE_AT(CSTA_TRC_FCT, "FCT", "==>> ENTERING(%010u): %s", threadId(), m_name);
}

cCstaFctTrace::~cCstaFctTrace()
{
    CSTA_TRACE_AT(CSTA_TRC_FCT, "FCT", "<<== EXITING(%010u): %s", threadId(), m_name);
}
