// Responses, errors and connection information of the conference shell.
#include "CshResponses.h"

#include <cstring>
#include <memory>

#include "CshPCData.h"
#include "CshRaise.h"
#include "SvcCallServices.h"
#include "UceGlobals.h"

namespace
{
// The connection id of `side`'s media-server leg; false when the call has
// no media-server context or the leg is absent.
bool legConnectionId(int side, sConnectionId& id)
{
    cSvcMsContext* ms = nullptr;
    // A result of 1 alone is not enough: the pointer is checked too, since ms is dereferenced
    // below.
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) != 1 || ms == nullptr) {
        CSH_TRACE_ERROR("Error accessing the msContext. ");
        return false;
    }
    auto leg = std::make_unique<sMsGatewayInfo>();
    // A leg without a port of the media server has no connection id.
    if (ms->getLegInfo(*leg, side) != cSvcMsContext::kLegOk || leg->m_head[0] == 0) return false;
    // Copies the whole id without looking for a terminator, so code that prints it must bound the
    // length, as the %.32s trace in SendConfShellResponse does.
    std::memcpy(&id, leg->m_head, sizeof id);
    return true;
}
} // namespace

// Takes circuit and flags from the record, not from parameters, so the record must describe this
// requester's request before the call.
void SendConfShellResponse(UceDistributor* distributor, uceModelID_t requester, eCshRespType type,
                           eCshErrorCode code)
{
    // Only a stop can be silenced; a start with the same flag is still answered.
    if (type == CshRespStop && (CshPCData->m_requestFlags & CSH_CONF_NO_RESP_REQ) != 0) {
        CSH_TRACE("Do not send response since CSH_CONF_NO_RESP_REQ is set");
        CshPCData->m_responsePending = 0;
        return;
    }
    sUceCshResp resp;
    resp.m_respType = type;
    resp.m_gwIndex = CshPCData->m_gwIndex;
    std::memcpy(resp.m_gwCircuitId, CshPCData->m_gwCircuitId, sizeof resp.m_gwCircuitId);
    // A circuit id that fills the array loses its last character here, so receivers get a
    // terminated string.
    resp.m_gwCircuitId[sizeof resp.m_gwCircuitId - 1] = '\0';
    resp.m_errorCode = code;
    int side = 0;
    if (type == CshRespStart) {
        if (code == CshErrOtherCircuit)
            CSH_TRACE("Do not add connection id (whisper func) for other cnf (i.e. es)");
        else if (CshPCData.CshGetNotificationSide(side) && legConnectionId(side, resp.m_connectionId))
            CSH_TRACE("Include connection id %.32s", resp.m_connectionId.m_id);
    }
    if (CshRaiseEvent(distributor, EvUCEConfShellResp, requester, &resp, sizeof resp))
        CSH_TRACE("Send Response to model %s", CshServiceName(requester));
    // Cleared even when raising the event failed, so the request does not stay pending.
    CshPCData->m_responsePending = 0;
}

// Unlike a response, an error leaves m_responsePending as it was.
void SendConfShellError(UceDistributor* distributor, uceModelID_t model, eCshErrorCode code)
{
    sUceCshError err;
    err.m_errorCode = code;
    if (CshRaiseEvent(distributor, EvUCEConfShellError, model, &err, sizeof err))
        CSH_TRACE("Send Conf Shell Error to model %s", CshServiceName(model));
}

void ProcessImmediateRelease(const sUceCshReq& request, UceDistributor* distributor)
{
    // Must be read before the send, which clears m_responsePending. With 91's request pending, a
    // stop from 90 gives true and the last line sets the flag again; had 90 itself been pending,
    // it would stay 0.
    const bool otherPending =
        CshPCData->m_responsePending != 0 && CshPCData->m_requestor != request.m_requester;
    // The stop's own flags decide whether it wants an answer; the request on
    // record (another requester's) is left as it is.
    const uint32_t keptFlags = CshPCData->m_requestFlags;
    CshPCData->m_requestFlags = request.m_flags;
    CshPCData->m_responsePending = 1;
    SendConfShellResponse(distributor, request.m_requester, CshRespStop, CshErrSuccess);
    CshPCData->m_requestFlags = keptFlags;
    CshPCData.RemoveOwner(request.m_requester);
    if (otherPending) CshPCData->m_responsePending = 1;
}

void SendWhisperInfoToOwner(int side, UceDistributor* distributor)
{
    CSH_TRACE("SendWhisperInfoToOwner");
    cSvcMsContext* ms = nullptr;
    // Checked before the loop, so a missing context is traced once rather than for each matching
    // owner by legConnectionId.
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) != 1 || ms == nullptr) {
        CSH_TRACE_ERROR("Error accessing the msContext. ");
        return;
    }
    const int32_t wanted = side == CSH_SIDE_A ? 1 : 2;
    for (const sCshOwner& owner : CshPCData->m_owners) {
        // Model 0 marks a free entry. Removing an owner can leave a gap before occupied entries,
        // so the loop goes on instead of stopping.
        if (owner.m_model == 0 || owner.m_notifSide != wanted) continue;
        sConnectionId id{};
        if (!legConnectionId(side, id)) continue;
        auto info = std::make_unique<sUceMWCInfo>();
        SvcMwcUtil::initializeMwci(*info, UCE_MWCI_WHISPER_INFO);
        // The id lies at the very start of the type-specific data, where the receiver has to read
        // it.
        std::memcpy(static_cast<void*>(&info->m_mwciSpeData), &id, sizeof id);
        if (CshRaiseEvent(distributor, EvUCEMWCInfoA, owner.m_model, info.get(), sizeof *info))
            CSH_TRACE("Sent UCE_MWCI_WHISPER_INFO to model %d", static_cast<int>(owner.m_model));
    }
}
