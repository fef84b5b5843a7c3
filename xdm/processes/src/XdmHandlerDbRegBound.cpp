// The contact-database process's bound tick: what waits on the update queue
// is written into the node database within a bounded time of its 200,
// whether or not a registration notice came to drain it.
#include "XdmHandlerDbReg.h"

#include "ShmDbUpdateRecordTbl.h"
#include "VytTm.h"
#include "XdmServerTrace.h"

#include <algorithm>
#include <cstring>

namespace XDM
{
namespace
{
// A repeating timer of the timer service.
constexpr int kBoundTickRepeats = 2;
} // namespace

bool XdmHandlerDbReg::startBoundTick()
{
    if (m_boundTickRunning)
        return true;
    VytTmTimerMsg zeros;
    std::memset(&zeros, 0, sizeof zeros);
    m_boundTickRunning = VytTmCreateTimerInto(&m_boundTick, getProcess(), 0, XDM_DBREG_BOUND_TICK_MS,
                                              kBoundTickRepeats, &zeros) == VytSuccess;
    if (!m_boundTickRunning)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The bound tick did not start. Error is %d",
                         "XdmHandlerDbReg::startBoundTick", __LINE__, ___VytErrno);
    return m_boundTickRunning;
}

bool XdmHandlerDbReg::isBoundTick(const void* payload, int32_t length) const
{
    if (!m_boundTickRunning || payload == nullptr || length < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
        return false;
    VytTmNotifyMsg notice;
    std::memcpy(&notice, payload, sizeof notice);
    return std::memcmp(notice.m_timerId.m_bytes, m_boundTick.m_bytes, sizeof m_boundTick.m_bytes) == 0;
}

int XdmHandlerDbReg::drainWithinBound()
{
    // The usual tick finds the queue empty (each notice drained its group):
    // a look at the queue, no database access.
    if (ShmDbUpdateRecordTblModifier::isEmpty() && m_handedOver.empty() && m_retained.empty())
        return DRAIN_EMPTY;
    if (!isDbUpdateActive())
        return DRAIN_EMPTY;
    // All of it: a transaction left for a later tick would be older than the
    // bound by then. Each group of the drain is one database commit.
    const int drained = syncProcessDBUpdate(0);
    if (drained == DRAIN_EMPTY)
        m_announced = 0;
    else
        m_announced = std::max(0, m_announced - m_lastDrainCount);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d transactions written at the bound tick (result %d)",
                     "XdmHandlerDbReg::drainWithinBound", __LINE__, m_lastDrainCount, drained);
    return drained;
}
} // namespace XDM
