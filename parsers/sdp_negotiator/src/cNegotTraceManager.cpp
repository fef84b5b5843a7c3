// Trace writer of the SDP negotiator. The library registers its own facility when it
// is loaded, because it runs inside many programs with trace ids of their own.
#include "cNegotTraceManager.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "sdpNegotiatorTypes.h"
#include "sipTraceMask.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Component number of the SDP negotiator in the maker's trace.
constexpr int SDP_NEGOTIATOR_COMPONENT = 7200;
// The flag that switches every line of the facility on.
constexpr unsigned int SDP_NEGOTIATOR_LINE_FLAG = 2;

const char* prefixOf(int level)
{
    switch (level)
    {
    case 1: return "SDP_NEGOTIATOR_DEBUG:";
    case 2: return "SDP_NEGOTIATOR_INFO:";
    case 4: return "SDP_NEGOTIATOR_ERROR:";
    case 8: return "SDP_NEGOTIATOR_DETAIL:";
    default: return "";
    }
}
} // namespace

cNegotTraceManager negotTrcManager;

cNegotTraceManager::cNegotTraceManager() : m_facilityId(-1)
{
    if (quvTraceRttInit(&m_facilityId) != 0)
        return;
    const int status = OpRttRegFacility(&m_facilityId, "SDP_NEGOTIATOR");
    if (status == 0)
    {
        OpRttRegFlag(m_facilityId, 1, "DEBUG");
        OpRttRegFlag(m_facilityId, 2, "INFO");
        OpRttRegFlag(m_facilityId, 4, "ERROR");
        return;
    }
    m_facilityId = -1;
    OpLogReport("src/sdpNegotiatorTrace", 61, 0, 4, 0x390001,
                "SDP_NEGOTIATOR failed to register with oprtt. Registration status = %s", OpRttStatus(status));
}

void cNegotTraceManager::writeTraceMsg(int level, int rank, const char* format, ...)
{
    // The flag test comes first so that a switched-off trace costs one call.
    if (OpRttTstFlag(negotTrcManager.m_facilityId, SDP_NEGOTIATOR_LINE_FLAG) == 0)
        return;
    char fullFormat[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::snprintf(fullFormat, sizeof fullFormat, "%s%s", prefixOf(level), format != nullptr ? format : "");
    char line[MAX_SDP_PROTOCOL_DATA_SIZE];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(line, sizeof line, fullFormat, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    sipMaskSdpSecrets(line, sizeof line);
    quvTraceRtt(negotTrcManager.m_facilityId, static_cast<unsigned int>(level), SDP_NEGOTIATOR_COMPONENT, rank, "%s",
                line);
}
