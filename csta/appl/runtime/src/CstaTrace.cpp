// Registration of ctigate's trace facilities.
#include "CstaTrace.h"

#include "CstaControl.h"
#include "CstaXmlTrace.h"
#include "OpLog.h"
#include "VytNm.h"

#include <string>

#include <sys/syscall.h>
#include <unistd.h>

// Registers the process with the real-time trace and writes entry and exit lines for functions.
// cstaInitOpRtt needs the node id first, then registers the XML library's facility, the generic
// message facility and the two whose ids are kept here. A missing node id or a failed
// initialization ends the set-up, while a failed facility does not stop the next one. A
// cCstaFctTrace object writes one line when it is built and one when it is destroyed.
int OpRttCstaTrid = -1;
int OpRttCstaTrid2 = -1;

namespace
{
// A failed step is traced and written to the operator log.
void reportTraceSetupFailure(unsigned eventId, const std::string& text)
{
    // The text goes in as an argument and not as the format, so a percent sign in it does no harm.
    OpRttPrintf("%s", text.c_str());
    OpLogReport(__FILE__, __LINE__, 29, 1, eventId, "%s", text.c_str());
}

std::string withStatus(const char* text, int status)
{
    return std::string(text) + OpRttStatus(status);
}
} // namespace

void cstaInitOpRtt()
{
    int32_t nodeId = 0;
    if (VytNmGetOwnNodeId(&nodeId) != VytSuccess)
    {
        reportTraceSetupFailure(0x60002, "Unable to retrieve own Node ID for OpRtt.");
        return;
    }
    const char* name = cstaControl.m_logicalName.c_str();
    // The XML library's own facility, its six level flags from its start bit.
    sTlsTraceObj& xml = GetTlsTraceObj();
    // A failure here is not reported. The initialization is repeated below, where its status is
    // checked and ends the set-up.
    if (OpRttInit(nodeId, name) == OP_RTT_OK && OpRttRegFacility(&xml.traceId, xml.facility) == OP_RTT_OK)
    {
        unsigned flag = xml.startBit;
        // The order of the names decides their bits: with a start bit of 1 the levels get 1, 2, 4,
        // 8, 16 and 32.
        for (const char* level : {"ERROR", "WARNING", "INFO", "DETAIL", "ENTRY_EXIT", "INTERFACE"})
        {
            if (OpRttRegFlag(xml.traceId, flag, level) != OP_RTT_OK)
                break;
            flag <<= 1;
        }
    }
    if (const int rc = OpRttInit(nodeId, name); rc != OP_RTT_OK)
    {
        reportTraceSetupFailure(0x60005, withStatus("CTIGATE was unable to initialize real time trace, and attach to "
                                                    "trace shared memory. OpRtt Initialization status = ",
                                                    rc));
        return;
    }
    // Reported without returning, because the two facilities below do not depend on this one.
    if (const int rc = OpRttRegFacility(&OpRttMsgTrid, "OP_RTT_MSG"); rc != OP_RTT_OK)
        reportTraceSetupFailure(0x6001A, withStatus("CTIGATE was unable to register with generic OP_RTT message "
                                                    "tracing Facility. The OP_RTT Facility Registration status is ",
                                                    rc));
    struct sFlag
    {
        unsigned flag;
        const char* name;
    };
    if (const int rc = OpRttRegFacility(&OpRttCstaTrid, "CSTA_TRACE"); rc == OP_RTT_OK)
    {
        const sFlag flags[] = {{CSTA_TRC_ERR, "ERROR"}, {CSTA_TRC_WRN, "WARNING"},      {CSTA_TRC_INF, "INFO"},
                               {CSTA_TRC_DET, "DETAIL"}, {CSTA_TRC_FCT, "ENTRY_EXIT"}, {CSTA_TRC_INT, "INTERFACE"}};
        for (const sFlag& f : flags)
            OpRttRegFlag(OpRttCstaTrid, f.flag, f.name);
    }
    else
        reportTraceSetupFailure(0x60003, withStatus("CTIGATE was unable to register with OP_RTT Facilities. The "
                                                    "OPR_TT Facility Registration status is ",
                                                    rc));
    if (const int rc = OpRttRegFacility(&OpRttCstaTrid2, "CSTA_TRACE_XTRA"); rc == OP_RTT_OK)
    {
        const sFlag flags[] = {{CSTA_TRX_AUDIT, "AUDIT"},
                               {CSTA_TRX_SYS_STAT, "SYS_STAT"},
                               {CSTA_TRX_GNF_SFR, "GNF_SFR"},
                               {CSTA_TRX_PERFORMANCE, "PERFORMANCE"}};
        for (const sFlag& f : flags)
            OpRttRegFlag(OpRttCstaTrid2, f.flag, f.name);
    }
    else
        reportTraceSetupFailure(0x60004, withStatus("CTIGATE was unable to register with OP_RTT XTRA Facilities. The "
                                                    "OPR_TT Xtra Facility Registration status is ",
                                                    rc));
}

namespace
{
// Gives the kernel's thread id, the number that system tools show, rather than the pthread handle.
unsigned threadId() { return static_cast<unsigned>(::syscall(SYS_gettid)); }
} // namespace

// Keeps the pointers and does not copy the texts, so name and file must outlive the object, as
// string literals do.
cCstaFctTrace::cCstaFctTrace(const char* name, const char* file, unsigned line)
    : m_name(name), m_file(file), m_line(line)
{
    // Entry and exit lines carry no level word after the place.
    if (CstaTraceOn(CSTA_TRC_FCT))
        CommonCallTrace(OpRttCstaTrid, CSTA_TRC_FCT, OpRttDetailedTraceFlag ? 1 : 0, 1, OpRttCstaCallTrid, 0, 0,
                        "CTIGATE [FCT] %s:%05u: ==>> ENTERING(%010u): %s", m_file, m_line, threadId(), m_name);
}

// Runs on each way out of the scope, early returns and exceptions included. The flag is tested
// afresh, so switching the level in between leaves one line without its partner.
cCstaFctTrace::~cCstaFctTrace()
{
    if (CstaTraceOn(CSTA_TRC_FCT))
        CommonCallTrace(OpRttCstaTrid, CSTA_TRC_FCT, OpRttDetailedTraceFlag ? 1 : 0, 1, OpRttCstaCallTrid, 0, 0,
                        "CTIGATE [FCT] %s:%05u: <<== EXITING(%010u): %s", m_file, m_line, threadId(), m_name);
}
