// The connection mode of the engine's side of a gateway call: when the
// engine's SDP answers the gateway's offer, its mode mirrors the gateway's
// (a gateway that only receives is sent to, one that only sends is
// listened to, an inactive one stays inactive).
#include "sipQsigAppl.h"

#include "cSdpNegotiator.h"
#include "sipSdp.h"
#include "sipTrace.h"

const char* connMode2string(uint8_t mode)
{
    switch (mode)
    {
    case 0: return "ConnectionInvalid";
    case 1: return "ConnectionSendOnly";
    case 2: return "ConnectionRecvOnly";
    case 3: return "ConnectionSendRecv";
    case 4: return "ConnectionInactive";
    case 5: return "ConnectionConference";
    case 6: return "ConnectionLoopback";
    default: return "ILLEGAL!!";
    }
}

int sipAdjustUceSdp(cSdp& sdp)
{
    const bool uce = sdp.m_uceSideSdp.isSdpPresent();
    const bool nw = sdp.m_nwSideSdp.isSdpPresent();
    // A function of no call: its lines carry the writer's own prefix.
    SIP_TRACE(SIP_TRC_INFO, "uce sdp %s, nw sdp %s", uce ? "exists" : "does not exist",
              nw ? "exists" : "does not exist");
    if (!uce)
        return 1;
    if (!nw)
        return 0;
    const uint8_t gateway = sdp.m_nwSideSdp.getSdpSessionMode();
    const uint8_t engine = sdp.m_uceSideSdp.getSdpSessionMode();
    SIP_TRACE(SIP_TRC_INFO, "nw  Connection mode=%d: %s", gateway, connMode2string(gateway));
    SIP_TRACE(SIP_TRC_INFO, "uce Connection mode=%d: %s", engine, connMode2string(engine));
    uint8_t wanted = engine;
    if (gateway == SDP_MODE_RECVONLY && engine != SDP_MODE_SENDONLY && engine != SDP_MODE_INACTIVE)
        wanted = SDP_MODE_SENDONLY;
    else if (gateway == SDP_MODE_SENDONLY && engine != SDP_MODE_RECVONLY && engine != SDP_MODE_INACTIVE)
        wanted = SDP_MODE_RECVONLY;
    else if (gateway == SDP_MODE_INACTIVE && engine != SDP_MODE_INACTIVE)
        wanted = SDP_MODE_INACTIVE;
    if (wanted != engine)
    {
        sdp.m_uceSideSdp.sdpReplaceMode(wanted);
        SIP_TRACE(SIP_TRC_INFO, "uce connection mode changed from %s to %s.", connMode2string(engine),
                  connMode2string(wanted));
    }
    return 0;
}
