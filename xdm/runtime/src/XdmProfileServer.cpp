// The writer of subscribers' endpoint registration states.
#include "XdmProfileServer.h"

#include "DalCachedTbl.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "DalStmtCache.h"
#include "OpLog.h"
#include "RssSubStatus.h"
#include "XdmServerTrace.h"

namespace XDM
{
namespace
{
// Records endpoint registration states through the RSS table modifier, either at once or as a
// batch. initialize attaches the shared memory and terminate detaches it, with m_state telling
// terminate whether there is anything to detach. updateRegistrationState packs its arguments into
// one sHeldState; between holdWrites and releaseWrites these queue up in m_held, otherwise they go
// straight to write. releaseWrites tries to put the whole queue into one database transaction.
constexpr XdmCatalogEnum kCatalogAttached = static_cast<XdmCatalogEnum>(1146);
constexpr XdmCatalogEnum kCatalogNotAttached = static_cast<XdmCatalogEnum>(1147);
constexpr XdmCatalogEnum kCatalogDetached = static_cast<XdmCatalogEnum>(1148);
constexpr XdmCatalogEnum kCatalogNotDetached = static_cast<XdmCatalogEnum>(1149);
constexpr XdmCatalogEnum kCatalogStateWritten = static_cast<XdmCatalogEnum>(1152);
// The flags go into the state word and the masks into the separate 64-bit update mask, so bits of
// one set have no meaning in the other.
constexpr int32_t kFlagRegistered = 0x1;
constexpr int32_t kFlagStartUp = 0x40;
constexpr uint64_t kMaskRegistrationState = 0x2;
constexpr uint64_t kMaskSynchronisation = 0x1000000000000000ULL;
} // namespace

// Resets the state without detaching. Call terminate first when attached, because terminate goes
// by m_state and would afterwards find nothing to detach.
void XdmProfileServer::clear()
{
    m_state = STATE_NONE;
    AucServer::clear();
}

// A failed attach leaves STATE_FAILED, which makes a later terminate skip the detach.
bool XdmProfileServer::initialize()
{
    const bool attached = RSS::CachedTbl::attach();
    if (attached)
    {
        XDM_TRACE_CATALOG("XdmProfileServer::initialize", XDM_LEVEL_FLOW, kCatalogAttached);
        m_state = STATE_ATTACHED;
    }
    else
    {
        OpLogReport("src/XdmProfileServer", __LINE__, 29, 1, 0x350022, "Failed to attach to %s shared memory", "RSS");
        m_state = STATE_FAILED;
    }
    return attached;
}

// Detaches only from STATE_ATTACHED. In any other state, such as after a failed initialize or on a
// second call, it resets the state and reports success, so repeated calls do no harm to the
// attachment count.
bool XdmProfileServer::terminate()
{
    if (m_state != STATE_ATTACHED)
    {
        XDM_TRACE_CATALOG("XdmProfileServer::terminate", XDM_LEVEL_FLOW, kCatalogNotAttached);
        m_state = STATE_NONE;
        return true;
    }
    const bool detached = RSS::CachedTbl::detach();
    if (detached)
    {
        XDM_TRACE_CATALOG("XdmProfileServer::terminate", XDM_LEVEL_FLOW, kCatalogDetached);
        m_state = STATE_DETACHED;
    }
    else
    {
        XDM_TRACE_CATALOG("XdmProfileServer::terminate", XDM_LEVEL_WARNING, kCatalogNotDetached);
        m_state = STATE_FAILED;
    }
    return detached;
}

XdmCatalogEnum XdmProfileServer::updateRegistrationState(int32_t subscriberIndex, int32_t primaryEndpointIndex,
                                                         int32_t contactAttributes, bool registered, bool atStartUp,
                                                         bool fromSynchronisation, bool contactRegistered,
                                                         int32_t applicationType)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> Sub Index= %d, Primary Endpoint Index= %d, registered= %d, contactIsRegistered= %d",
                     "XdmProfileServer::updateRegistrationState", __LINE__, subscriberIndex, primaryEndpointIndex,
                     registered ? 1 : 0, contactRegistered ? 1 : 0);
    // With registered and atStartUp set and contactAttributes 0x100, the flags are 0x1 | 0x40 |
    // 0x100 = 0x141. contactAttributes is merged as it comes, so a 0x1 bit in it would read as
    // registered. The mask is 0x2, or 0x1000000000000002 for an update from synchronisation.
    const sHeldState state{subscriberIndex,
                           primaryEndpointIndex,
                           (registered ? kFlagRegistered : 0) | (atStartUp ? kFlagStartUp : 0) | contactAttributes,
                           kMaskRegistrationState | (fromSynchronisation ? kMaskSynchronisation : 0),
                           contactRegistered,
                           applicationType};
    // States are queued in call order, so when one subscriber changes twice during a hold, the
    // later state is also written later. The success code returned below is the same for held and
    // written states.
    if (m_holding)
        m_held.push_back(state);
    else
        write(state);
    XDM_TRACE_CATALOG("XdmProfileServer::updateRegistrationState", XDM_LEVEL_WARNING, kCatalogStateWritten,
                      subscriberIndex, state.m_stateFlags);
    return XDM_CAT_SUCCESS;
}

// The update's result is dropped, so neither updateRegistrationState nor releaseWrites learns of a
// write that failed.
void XdmProfileServer::write(const sHeldState& state)
{
    RSS::SubStatus status;
    status.m_stateFlags = state.m_stateFlags;
    status.m_updateMask = state.m_updateMask;
    (void)RSS::SubStatusTblModifier::updateRSSRegistrationStatus(status, state.m_subscriberIndex,
                                                                 state.m_primaryEndpointIndex,
                                                                 state.m_contactRegistered, state.m_applicationType);
}

// Anything left from an earlier hold is discarded, so holds do not nest.
void XdmProfileServer::holdWrites()
{
    m_holding = true;
    m_held.clear();
}

// Ends the hold. With keep false the queued states are dropped and 0 is returned; otherwise the
// result counts the states handed to write, not those known to be stored.
int XdmProfileServer::releaseWrites(bool keep)
{
    m_holding = false;
    std::vector<sHeldState> held;
    // The queue is emptied before the writes and also when the states are dropped, so nothing is
    // carried over into the next hold.
    held.swap(m_held);
    if (!keep || held.empty())
        return 0;
    // The thread's connection to the node database, the one the writes use
    // (the file or the node's server).
    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    // A transaction already open on the connection is left to its owner: the writes join it, and
    // no commit or rollback is done here. Without a connection, or when begin fails, the states
    // are still written one after the other.
    const bool together = db != nullptr && !db->inTransaction() && db->begin();
    for (const sHeldState& state : held)
        write(state);
    if (together && !db->commit())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> %d registration states not committed together: written one by one",
                         "XdmProfileServer::releaseWrites", __LINE__, static_cast<int>(held.size()));
        (void)db->rollback();
        for (const sHeldState& state : held)
            write(state);
    }
    return static_cast<int>(held.size());
}
} // namespace XDM
