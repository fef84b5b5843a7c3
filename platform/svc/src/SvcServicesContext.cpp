// The services context of a call.
#include "SvcServicesContext.h"

#include <cstring>

int cServicesContext::releaseResourcesAfterAnswer()
{
    m_ons = sOnsPcData();
    return 0;
}

bool cServicesContext::addCfCdr(const UscCallForwardCdr& record)
{
    if (m_cfCdrCount >= kMaxCfCdrs) return false;
    m_cfCdrs[m_cfCdrCount++] = record;
    return true;
}

bool cSvcMsContext::copySdpNegotiatorFromMSCtx(void* sdp, int which) const
{
    if (sdp == nullptr || !m_inConference || which < 0 || which >= kLegs || !m_legSdp[which].isSdpPresent())
        return false;
    *static_cast<cSdpNegotiator*>(sdp) = m_legSdp[which];
    return true;
}

void cSvcMsContext::setInConference(bool on)
{
    m_inConference = on;
    if (!on) {
        for (cSdpNegotiator& sdp : m_legSdp)
            sdp.clear();
        std::memset(m_legConnId, 0, sizeof m_legConnId);
    }
}

void cSvcMsContext::setLegSdp(int leg, const cSdpNegotiator& sdp)
{
    if (leg >= 0 && leg < kLegs)
        m_legSdp[leg] = sdp;
}

void cSvcMsContext::setLegConnectionId(int leg, const char* id)
{
    if (leg < 0 || leg >= kLegs)
        return;
    std::memset(m_legConnId[leg], 0, sizeof m_legConnId[leg]);
    if (id != nullptr)
        std::strncpy(m_legConnId[leg], id, sizeof m_legConnId[leg] - 1);
}

void cSvcMsContext::setGwCircuit(int16_t gwIndex, const char* circuitId)
{
    m_gwIndex = gwIndex;
    std::memset(m_gwCircuitId, 0, sizeof m_gwCircuitId);
    if (circuitId != nullptr)
        std::strncpy(m_gwCircuitId, circuitId, sizeof m_gwCircuitId - 1);
}

int cSvcMsContext::getLegInfo(sMsGatewayInfo& info, int leg, const uint8_t* head) const
{
    if (leg < 0 || leg >= kLegs)
        return kLegMissing;
    std::memset(info.m_head, 0, sizeof info.m_head);
    if (head != nullptr)
        std::memcpy(info.m_head, head, 33);
    else
        std::memcpy(info.m_head, m_legConnId[leg], 32);
    info.m_sdpNegotiator.clear();
    info.m_sdpNegotiator = m_legSdp[leg];
    return kLegOk;
}
