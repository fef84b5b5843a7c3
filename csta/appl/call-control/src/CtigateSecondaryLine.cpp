// The keyset secondary-line rules of call-control requests.
#include "CtigateRequestChecks.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"

#include <cstring>

namespace
{
constexpr int32_t CALL_SIDE_B = 1;
// Compared as exact text with the UCE context id; its 32 characters and the terminator just fill
// the 33-byte buffer used for that id.
constexpr const char* NO_ENGINE_CALL = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// With the zero defaults a line counts as neither secondary nor B side.
struct sLine
{
    int32_t flags = 0;
    int32_t side = 0;
    bool sba = false;
};

sLine lineOf(const cCtigateEvent& e)
{
    sLine l;
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, l.flags);
    cCstaCallContext::getCallSide(e.m_cstaCtxId, l.side);
    // Asked by connection handle: this is a setting of the application's connection, not of the
    // line.
    l.sba = CstaVytData::getCstaEnableSharedBridgedAppearances(e.m_connHdl);
    return l;
}

// B side of a call that is not yet established.
bool earlyBSide(const sLine& l)
{
    return l.side == CALL_SIDE_B && (l.flags & CCFLAG_ESTABLISHED) == 0;
}
} // namespace

// Returns true when the request has been rejected and answered, so the caller must not process or
// answer it again. The event must not be null. Join requests and applications with shared bridged
// appearances pass.
bool CstaConnOnSecondaryLine(cCtigateEvent* event)
{
    const cCtigateEvent& e = *event;
    const sLine l = lineOf(e);
    if ((l.flags & CCFLAG_KEYSET_SECONDARYLINE) == 0 || l.sba || e.m_eventId == EvCstaJoinCallRequest)
        return false;
    // Only these three requests are let through for an early call; others on a secondary line are
    // rejected.
    if (earlyBSide(l) && (e.m_eventId == EvCstaClearConnectionRequest || e.m_eventId == EvCstaDivertRequest ||
                          e.m_eventId == EvCstaAcceptCallRequest))
    {
        CSTA_INF("Request from non-SBA appl for EARLY call on secondary connection. Allow...");
        return false;
    }
    CSTA_INF("Request rejected because it is not allowed on secondary line");
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
    return true;
}

// True again means rejected and already answered. Here the early B side passes without a look at
// the event id.
bool CstaClearConnOnSecondaryLine(cCtigateEvent* event)
{
    const cCtigateEvent& e = *event;
    const sLine l = lineOf(e);
    char uce[33] = {};
    cCstaCallContext::getUceCallContextId(e.m_cstaCtxId, uce, sizeof uce);
    // Checked before the secondary-line rule, so it also applies to primary lines and to
    // applications with shared bridged appearances.
    if (std::strcmp(uce, NO_ENGINE_CALL) == 0)
    {
        CSTA_INF("ClearConnection request is not allowed on reserved primary line UCE context ID= %s", uce);
        RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
        // One answer: the secondary-line rule is not asked as well.
        return true;
    }
    if ((l.flags & CCFLAG_KEYSET_SECONDARYLINE) == 0 || l.sba)
        return false;
    if (earlyBSide(l))
    {
        CSTA_INF("ClearConnection request from non-SBA appl for EARLY call on secondary line UCE context ID= %s. "
                 "Allow...",
                 uce);
        return false;
    }
    CSTA_INF("ClearConnection request is not allowed on secondary line UCE context ID= %s", uce);
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "requestIncompatibleWithConnection");
    return true;
}
