// The session's media-server, shell and bridge routines (silmagFsmRoutines.h).
#include "silmagFsmRoutines.h"

#include "SilmCallData.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"

namespace silmService
{
bool SilmAgGetMediaServerInfo(sSilmMediaServerInfo& out)
{
    out = {};
    SilmAgentSvcContext* agent = m_gpSilmAgentSvcContext;
    if (agent != nullptr && agent->ExtCircuitExists()) {
        out = agent->area().m_nonSilmCircuitInfo;
    } else if (!SilmGetMediaServerConferenceCircuitInfo(out)) {
        return false;
    }
    return out.m_hasCircuit != 0;
}
}  // namespace silmService
