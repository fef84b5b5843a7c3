// Base of the SIP call applications: default SDP hooks.
#include "sipBaseCallpAppl.h"

// Gives the call applications do-nothing defaults: the SDP response hooks leave the description
// untouched, and the two queries answer false.
void cSipBaseCallpAppl::handleDialogProxySDPResponse(cSdpNegotiator& sdp, cSipContext* ctx, cSip* msg)
{
    (void)sdp;
    (void)ctx;
    (void)msg;
}

void cSipBaseCallpAppl::handleANATResponse(cSdpNegotiator& sdp, cSipContext* ctx)
{
    (void)sdp;
    (void)ctx;
}

void cSipBaseCallpAppl::handleBestEffortSRTPResponse(cSdpNegotiator& sdp, cSipContext* ctx)
{
    (void)sdp;
    (void)ctx;
}

bool cSipBaseCallpAppl::handleRemoveIceAttr(cSdpNegotiator& sdp, cSip* msg, cSipContext* ctx)
{
    (void)sdp;
    (void)msg;
    (void)ctx;
    return false;
}

bool cSipBaseCallpAppl::isAssocEndpSrcCapable(int32_t epId)
{
    (void)epId;
    // preProcessInvite in the call application needs true here before it marks a recording session
    // as needed.
    return false;
}
