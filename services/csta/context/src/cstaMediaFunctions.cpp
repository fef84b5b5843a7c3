// Media of a side that CSTA requests changed, and whether an answered call
// still renegotiates its media.
#include <cstring>
#include <string>

#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SdalSilmAgent.h"
#include "SvcCallState.h"
#include "UceAnswer.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMediaFunctions";

// Service models whose presence in the call matters here.
constexpr int32_t kModelExo = 199;
constexpr int32_t kModelSilmA = 197;
constexpr int32_t kModelSilmB = 198;
// A call-back recall (the engine's 3PCC call type) runs with media type 3.
// Engine status (word 3): the call was merged on the A or the B side.
constexpr uint64_t kCallMergedA = 0x4000000;
constexpr uint64_t kCallMergedB = 0x8000000;

// Whether service model `model` runs in the current call: a slot of the
// call's service-state table holds it in a state other than 0. Each row is
// read once in place: its main entry, and in the shared rows (from row 5)
// the two entries packed into its data area (a 16-bit id, then a 16-bit
// state), as the table's slot-by-slot look-up reads them.
constexpr int kFirstSharedRow = 5;
static_assert(kFirstSharedRow + 3 * (cUceSVCStateInfo::ROWS - kFirstSharedRow) == cUceSVCStateInfo::SLOT_COUNT);

bool serviceActive(int32_t model)
{
    if (UceRWcontext == nullptr || model == 0)
        return false;
    const cUceSVCStateInfo& slots = UceRWcontext->getSVCStateInfo();
    const auto packedId = static_cast<int16_t>(model);
    for (int r = 0; r < cUceSVCStateInfo::ROWS; ++r)
    {
        const sSVCInfoMixed& row = slots.row(r);
        if (row.serviceId == model && row.state != 0)
            return true;
        if (r < kFirstSharedRow)
            continue;
        for (int entry = 0; entry < 2; ++entry)
        {
            int16_t id = 0;
            uint16_t state = 0;
            std::memcpy(&id, &row.data[entry * 4], sizeof id);
            std::memcpy(&state, &row.data[entry * 4 + 2], sizeof state);
            if (id == packedId && state != 0)
                return true;
        }
    }
    return false;
}

// The tagged, active silent-monitoring agent service of the role's party.
// `assigned` false when the party has no such service (the search ends).
bool silmTagOf(int32_t role, bool& assigned)
{
    const std::string dn(g_pCstaSvcCtx->m_device[role].getDnUri(false));
    assigned = !dn.empty() && dn.size() < SDAL::SDAL_DN_SIZE &&
               SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), SDAL::SDAL_SVC_SILM_AGENT, 0);
    if (!assigned)
        return false;
    SDAL::sSilmAgentSvcData record;
    std::memcpy(record.m_hdr.m_dn, dn.data(), dn.size());
    if (SDAL::readSilmAgentData(record) != SDAL::SDAL_OK)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsSilmTagActive: SILM Agent service status = %d ", record.m_status);
    if (record.m_status != 1)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsSilmTagActive: SILM Tag = %s", record.m_tag ? "TRUE" : "FALSE");
    return record.m_tag != 0;
}
}  // namespace

bool CstaIsMediaRenegotiationNotSupported(UceDistributor* distributor)
{
    if (g_pCstaSvcCtx == nullptr)
        return false;
    const uint64_t flags = g_pCstaSvcCtx->m_flags;
    const uint64_t flags2 = g_pCstaSvcCtx->m_flags2;
    struct sListed
    {
        bool set;
        const char* text;
    };
    const auto status = [](uint64_t bit) { return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication3(bit); };
    const sListed listed[] = {
        {(flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS) != 0, "CSTA_NORMAL_TRANSFER_IN_PROGRESS,"},
        {(flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) != 0, "CSTA_BLIND_TRANSFER_IN_PROGRESS, "},
        {(flags2 & CSTA2_SEAMLESS_HANDOVER) != 0, "CSTA_SEAMLESS_HANDOVER, "},
        {(flags & CSTA_SINGLESTEPTRANSFER) != 0, "CSTA_SINGLESTEPTRANSFER,"},
        {(flags & CSTA_TRANSFERTOVM) != 0, "CSTA_TRANSFERTOVM,"},
        {(flags & CSTA_TRANSFERTOVM_IN_PROGRESS) != 0, "CSTA_TRANSFERTOVM_IN_PROGRESS,"},
        {(flags & CSTA_RING_TRANSFER_IN_PROGRESS) != 0, "CSTA_RING_TRANSFER_IN_PROGRESS,"},
        {(flags & CSTA_NETWORK_TRANSFER) != 0, "CSTA_NETWORK_TRANSFER,"},
        {(flags & CSTA_TRANSFER_TO_MLHG) != 0, "CSTA_TRANSFER_TO_MLHG,"},
        {(flags & CSTA_SCC_CONFERENCE) != 0, "CSTA_SCC_CONFERENCE,"},
        {(flags & CSTA_CALL_PICKUP) != 0, "CSTA_CALL_PICKUP,"},
        {(flags & CSTA_DIRECTEDPICKUPCALL) != 0, "CSTA_DIRECTEDPICKUPCALL,"},
        {status(kCallMergedA), "UCE_IND3_CALL_MERGED_A_SIDE,"},
        {status(kCallMergedB), "UCE_IND3_CALL_MERGED_B_SIDE,"},
    };
    std::string set;
    for (const sListed& l : listed)
        if (l.set)
            set += l.text;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsMediaRenegotiationNotSupported: Relevant CSTA flags currently set: %s",
               set.c_str());
    if (flags & (CSTA_NETWORK_TRANSFER | CSTA_SCC_CONFERENCE | CSTA_CALL_PICKUP | CSTA_DIRECTEDPICKUPCALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsMediaRenegotiationNotSupported: Media Renegotiation is Not supported");
        return true;
    }
    if (distributor != nullptr && serviceActive(kModelExo))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaIsMediaRenegotiationNotSupported: EXO is running, Media Renegotiation is Not supported.");
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsMediaRenegotiationNotSupported: Media Renegotiation IS supported");
    return false;
}

bool CstaIsSilmTagActive(UceDistributor* distributor)
{
    if (g_pCstaSvcCtx == nullptr)
        return false;
    struct sSide
    {
        int32_t model;
        int32_t role;
        const char* active;
        const char* unassigned;
    } sides[] = {
        {kModelSilmA, CSTA_A_PARTY, "CstaIsSilmTagActive: SILM-A model Id active.",
         "CstaIsSilmTagActive: SILM Agent service not assigned to A-side DN"},
        {kModelSilmB, CSTA_B_PARTY, "CstaIsSilmTagActive: SILM-B model Id active.",
         "CstaIsSilmTagActive: SILM Agent service not assigned to B-side DN"},
    };
    for (const sSide& s : sides)
    {
        if (distributor == nullptr || !serviceActive(s.model))
            continue;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s", s.active);
        bool assigned = false;
        if (silmTagOf(s.role, assigned))
            return true;
        if (!assigned)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s", s.unassigned);
            return false;
        }
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsSilmTagActive: SILM Tag not active, neither on A or B side DN.");
    return false;
}

bool CstaCheckMediaReNegotiation(const cUceAnswer* answer, UceDistributor* distributor)
{
    if (CstaIsMediaRenegotiationNotSupported(distributor))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckMediaReNegotiation: Ignore for conference, CPU, EXO");
        return false;
    }
    if (UceRWcontext != nullptr && UceRWcontext->is3pccCallType())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckMediaReNegotiation: This is a 3pcc Call. Expect Media Renegotiation");
        return true;
    }
    if (answer != nullptr && hasParam(*answer, UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaCheckMediaReNegotiation: UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP set. Expect Media Renegotiation");
        return true;
    }
    if (svcUtility::isTransfer())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaCheckMediaReNegotiation: Transfer or Recall is in progress. Expect Media Renegotiation");
        return true;
    }
    if (CstaIsSilmTagActive(distributor) && !svcUtility::isCaleaEsCircuitActive())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckMediaReNegotiation: SILM Tag active. Expect Media Renegotiation");
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckMediaReNegotiation: No Media Renegotiation expected");
    return false;
}

