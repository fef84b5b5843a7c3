// Bandwidth-manager actions of the call state table. No bandwidth manager is
// attached: no call enters a state that waits for an answer, and an answer
// that arrives all the same is not expected (2, nothing changed).
#include "sipRmInterface.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#define SIP_RM_LEAST(name) \
    int name(void* ctx, void* msg) { return HandleUnexpectedEvents(ctx, msg); }

SIP_RM_LEAST(sipMethodCancelRmBlocked)
SIP_RM_LEAST(uceEventReleaseRmBlocked)
SIP_RM_LEAST(uceEventRelease_Cancel_InBlockedState)
SIP_RM_LEAST(handleRmReserveResponseInitialBlocked)
SIP_RM_LEAST(handleRmReserveResponseCalling)
SIP_RM_LEAST(handleRmReserveResponseProceeding)
SIP_RM_LEAST(handleRmReserveResponseA_Side)
SIP_RM_LEAST(handleRmReserveResponseB_Side)
SIP_RM_LEAST(handleRmReserveResponseTerminating)
SIP_RM_LEAST(handleRmUpdateResponse)
SIP_RM_LEAST(handleRmUpdateResponseFailure)
SIP_RM_LEAST(handleRmUpdateResponseTerminating)
SIP_RM_LEAST(handleRmReleaseResponse)
SIP_RM_LEAST(handleRmReleaseResponseIgnore)

int sipResponseRingingRmInterface(cSipContext*, cSdpNegotiator*, cSip*, const char*, cRingingData*) { return 1; }
int sipResponse18XRmInterface(cSipContext*, cSdpNegotiator*, cSip*, const char*, cRingingData*) { return 1; }
int sipResponse200OKRmInterface(cSipContext*, cSip*, bool, const char* caller, cUceAnswer*)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, ANSWER goes out now", caller);
    return 1;
}

int sipResponse200OK_MediaModifyRmInterface(cSipContext*, cUceMediaInfo*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, MEDIAINFO goes out now", caller);
    return 1;
}

int suppressINVITEwithNoSDP_RmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller)
{
    (void)ctx;
    (void)info;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, MEDIAINFO goes out now", caller);
    return 1;
}

int uceEventMWCInfoCpuCtRmInterface(cSipContext* ctx, const sUceSdpArea* sdp, int32_t requestNumber,
                                    const char* caller)
{
    (void)ctx;
    (void)sdp;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, IRM request %d has nothing to reserve", caller,
              requestNumber);
    return 0;
}

int uceEventMediaModify_req_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller)
{
    (void)ctx;
    (void)msg;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update", caller);
    return 1;
}

void uceEventMediaCnfrRmInterface(cSipContext* ctx, const char* caller)
{
    (void)ctx;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update", caller);
}

void cSipContext::sipRmUpdateRequestRevert(const char* caller)
{
    if (m_bits.m_rmActiveInCall == 0)
        return;
    // No bandwidth manager is attached, so no reservation update is open.
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update to revert", caller);
}
