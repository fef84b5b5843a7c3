// The services context of a call.
#include "SvcServicesContext.h"

#include <cstring>

// Drops only the m_ons data; the other data of the context stays available after the answer.
int cServicesContext::releaseResourcesAfterAnswer()
{
    m_ons.clear();
    return 0;
}

// The records are stored as one block, so adding one takes a copy, changes it and stores it back.
// A full block refuses the record and stays unchanged.
bool cServicesContext::addCfCdr(const UscCallForwardCdr& record)
{
    if (m_cfCdrCount >= kMaxCfCdrs) return false;
    sCfCdrs kept;
    m_cfCdrs.get(kept);
    // The old count is the slot: with two records kept, the new one goes to index 2 and the count
    // becomes 3.
    kept.m_records[m_cfCdrCount++] = record;
    m_cfCdrs.set(kept);
    return true;
}

// Returns a reference into the stored block, or to a static blank record when nothing is stored or
// the index is too high, so the caller needs no null test.
const UscCallForwardCdr& cServicesContext::getCfCdr(uint32_t index) const
{
    static const UscCallForwardCdr kBlank{};
    const sCfCdrs* kept = m_cfCdrs.stored();
    // The bound is the capacity, not m_cfCdrCount, so an index beyond the last added record
    // returns that slot as it stands.
    return kept != nullptr && index < kMaxCfCdrs ? kept->m_records[index] : kBlank;
}

void cServicesContext::getBgPcData(sBgPcData& out) const
{
    out = m_bg;
}

void cServicesContext::setBgPcData(const sBgPcData& in)
{
    m_bg = in;
}

void cServicesContext::getCmnPcData(sCmnPcData& out) const
{
    m_cmn.get(out);
}

void cServicesContext::setCmnPcData(const sCmnPcData& in)
{
    m_cmn.set(in);
}

// Reads the flags in place without copying the whole block; 0 stands for a block not stored.
uint32_t cServicesContext::getCmnPcFlags() const
{
    return m_cmn.stored() != nullptr ? m_cmn.stored()->m_flags : 0;
}

void cServicesContext::getOnsPcData(sOnsPcData& out) const
{
    m_ons.get(out);
}

void cServicesContext::setOnsPcData(const sOnsPcData& in)
{
    m_ons.set(in);
}

void cServicesContext::getHdPcData(sHdPcSpecificData& out) const
{
    m_hd.get(out);
}

void cServicesContext::setHdPcData(const sHdPcSpecificData& in)
{
    m_hd.set(in);
}

void cServicesContext::getCSilmPcData(sCSilmPcSpecificData& out) const
{
    m_silm.get(out);
}

void cServicesContext::setCSilmPcData(const sCSilmPcSpecificData& in)
{
    m_silm.set(in);
}

void cServicesContext::getAhdPcData(sAhdPcSpecificData& out) const
{
    m_ahd.get(out);
}

void cServicesContext::setAhdPcData(const sAhdPcSpecificData& in)
{
    m_ahd.set(in);
}

void cServicesContext::getCfdaPcData(sCfdaPcData& out) const
{
    m_cfda.get(out);
}

void cServicesContext::setCfdaPcData(const sCfdaPcData& in)
{
    m_cfda.set(in);
}

void cServicesContext::getVmPcData(sVmPcSpecificData& out) const
{
    out = m_vm;
}

void cServicesContext::setVmPcData(const sVmPcSpecificData& in)
{
    m_vm = in;
}

void cServicesContext::getAcfvPcData(sAcfvPcSpecificData& out) const
{
    m_acfv.get(out);
}

void cServicesContext::setAcfvPcData(const sAcfvPcSpecificData& in)
{
    m_acfv.set(in);
}

void cServicesContext::getDcfvPcData(sDcfvPcSpecificData& out) const
{
    out = m_dcfv;
}

void cServicesContext::setDcfvPcData(const sDcfvPcSpecificData& in)
{
    m_dcfv = in;
}

void cServicesContext::getCshPcData(sCshPcSpecificData& out) const
{
    m_csh.get(out);
}

void cServicesContext::setCshPcData(const sCshPcSpecificData& in)
{
    m_csh.set(in);
}

// The rcf flag selects one of two separate slots, so storing one party leaves the other alone;
// getCmsOrigCalledParty must be asked with the same flag.
void cServicesContext::setCmsOrigCalledParty(const sUceDisplayInfo& party, bool rcf)
{
    (rcf ? m_cmsRcf : m_cms).set(party);
}

// On false, party keeps what the caller had in it.
bool cServicesContext::getCmsOrigCalledParty(sUceDisplayInfo& party, bool rcf) const
{
    const sUceDisplayInfo* kept = (rcf ? m_cmsRcf : m_cms).stored();
    if (kept != nullptr)
        party = *kept;
    return kept != nullptr;
}

void cServicesContext::setCmsCorrelator(const sCommonContextId& context)
{
    // The first member marks the correlator as present, which tells a stored context from the
    // initial one.
    m_cmsCorrelator = {true, context};
}

void cServicesContext::resetCmsCorrelator()
{
    m_cmsCorrelator = {};
}

// Leaves context untouched when no correlator is set.
bool cServicesContext::getCmsCorrelator(sCommonContextId& context) const
{
    if (m_cmsCorrelator.first)
        context = m_cmsCorrelator.second;
    return m_cmsCorrelator.first;
}

void cServicesContext::setCmsCrsRoutingDevice(const sCrsDeviceInfo& device)
{
    m_cmsCrsDevice = {true, device};
}

bool cServicesContext::getCmsCrsRoutingDevice(sCrsDeviceInfo& device) const
{
    if (m_cmsCrsDevice.first)
        device = m_cmsCrsDevice.second;
    return m_cmsCrsDevice.first;
}

// The caller owns the new context and gives it back through freeServicesContext.
cServicesContext* SvcsContextHdlr::createServicesContext() const { return new cServicesContext(); }

// Takes the pointer by reference and nulls it, so a repeated call with the same variable deletes
// nothing.
void SvcsContextHdlr::freeServicesContext(cServicesContext*& ctx) const
{
    delete ctx;
    ctx = nullptr;
}

// Hands out a leg's SDP only during a conference and only when that leg has one. The target is
// assigned through a cast, so sdp must point to a constructed cSdpNegotiator.
bool cSvcMsContext::copySdpNegotiatorFromMSCtx(void* sdp, int which) const
{
    if (sdp == nullptr || !m_inConference || which < 0 || which >= kLegs || !m_legSdp[which].isSdpPresent())
        return false;
    *static_cast<cSdpNegotiator*>(sdp) = m_legSdp[which];
    return true;
}

// Leaving the conference wipes the SDP, connection id and port mode of the legs; the gateway index
// and circuit id stay. Entering clears nothing.
void cSvcMsContext::setInConference(bool on)
{
    m_inConference = on;
    if (!on) {
        for (cSdpNegotiator& sdp : m_legSdp)
            sdp.clear();
        std::memset(m_legConnId, 0, sizeof m_legConnId);
        std::memset(m_legPortMode, 0, sizeof m_legPortMode);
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
    // Clearing first removes the rest of a longer earlier id and supplies the terminator, since
    // the copy stops one byte short. A null id just clears the entry.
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

// An invalid leg returns before info is touched. The conference flag is not tested, so after a
// conference a valid leg still answers kLegOk, with cleared data.
int cSvcMsContext::getLegInfo(sMsGatewayInfo& info, int leg, const uint8_t* head) const
{
    if (leg < 0 || leg >= kLegs)
        return kLegMissing;
    std::memset(info.m_head, 0, sizeof info.m_head);
    // A supplied head must have 33 readable bytes; otherwise 32 bytes of the leg's connection id
    // are used, and the rest stays zero.
    if (head != nullptr)
        std::memcpy(info.m_head, head, 33);
    else
        std::memcpy(info.m_head, m_legConnId[leg], 32);
    info.m_sdpNegotiator.clear();
    info.m_sdpNegotiator = m_legSdp[leg];
    return kLegOk;
}
