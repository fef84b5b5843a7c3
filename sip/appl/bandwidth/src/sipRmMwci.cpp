// The engine's bandwidth request of a multi-way call (a call pickup, or a
// conference put between the legs, waits for the outcome; a call transfer
// does not): the update of the call's reservations with the engine side's
// new offer, and the outcome reported back as an IRM response.
#include "sipRmInterface.h"

#include "RmMsg.h"
#include "RmReservation.h"
#include "UceRecords.h"
#include "cSdpNegotiator.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipTrace.h"

#define MW_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// The outcome of a pickup's request as the engine waits for it.
int reportGranted(cSipContext* ctx, bool pickup)
{
    return pickup ? ctx->sipFormSendUceMWCInfo_CpuRm(eRmOk, "Update") : 0;
}

// A transfer without a reservation of its own: each reservation of the
// contact list takes the offer; no answer is awaited.
int updateContacts(cSipContext* ctx, const cSdpNegotiator* offer, const char* caller)
{
    const cSipContext::tRmContactList* list = ctx->getRmContactList();
    if (list == nullptr || list->empty())
    {
        MW_TRACE(ctx, SIP_TRC_INFO, "Contact list empty. Not able to call sipRmUpdateRequestTransfer (..)");
        return 0;
    }
    for (const cEndPointReservation& r : *list)
        if (!sipRmSendTransferUpdate(ctx, r.m_reservationId, offer, caller))
            MW_TRACE(ctx, SIP_TRC_ERROR, "RM: Not able to call sipRmUpdateReques (..) return %s", "nothing for CT");
    return 0;
}
} // namespace

int uceEventMWCInfoCpuCt_PostRm_Upd(cSipContext* ctx)
{
    if (!ctx->isRmSavedUpdateDataEqNull())
        return reportGranted(ctx, true);
    // The engine still learns the pickup's outcome.
    reportGranted(ctx, true);
    MW_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
    return 0;
}

int uceEventMWCInfoCpuCtRmInterface(cSipContext* ctx, const sUceSdpArea* sdp, int32_t requestNumber,
                                    const char* caller)
{
    if (ctx == nullptr)
        return 1;
    const bool pickup = requestNumber != 0;
    const char* outcome = pickup ? "RM_UPDATE_ACK for CPU" : "nothing for CT";
    if (!ctx->isRmActiveInCall())
    {
        MW_TRACE(ctx, SIP_TRC_INFO, "RM: Not in an iRm call (..) return %s", outcome);
        return reportGranted(ctx, pickup);
    }
    const auto* offer = reinterpret_cast<const cSdpNegotiator*>(sdp);
    if (offer == nullptr || !offer->isSdpPresent())
    {
        MW_TRACE(ctx, SIP_TRC_INFO, "RM: No SDP for the iRm call (..) return %s", outcome);
        return reportGranted(ctx, pickup);
    }
    if (ctx->m_rmReservationId.m_word[0] == 0 && !pickup)
        return updateContacts(ctx, offer, caller);
    // A step that waits for its own update keeps its record: the pickup is
    // told granted, as when no request can go.
    if (!ctx->isRmSavedUpdateDataEqNull() && ctx->getRmSavedUpdateData()->blocking())
    {
        MW_TRACE(ctx, SIP_TRC_INFO, "RM: an update is awaited, %s sends none now", caller);
        return reportGranted(ctx, pickup);
    }
    const eRmUpdateOutcome sent = sipRmSendUpdate(ctx, uRmId{}, eRmOutgoing, eRmSdpOffer, offer, caller);
    if (sent != eRmUpdateSent)
    {
        MW_TRACE(ctx, SIP_TRC_ERROR, "RM: Not able to call sipRmUpdateReques (..) return %s",
                 pickup ? "RM_UPDATE_NACK for CPU" : "nothing for CT");
        if (sent == eRmUpdateNotSent && ctx->m_rmReservationId.m_word[0] != 0)
            sipRmFailOpen(ctx, "multi-way update request not sent");
        return reportGranted(ctx, pickup);
    }
    cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmOutgoing, eRmSdpOffer, pickup);
    saved->m_reservationId = ctx->m_rmReservationId;
    if (!pickup)
    {
        saved->m_updateReason = cRmSavedUpdateData::kUpdateForTransfer;
        saved->m_ignoreUpdateAnswer = true;
        saved->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
        return 0;
    }
    saved->m_updateReason = cRmSavedUpdateData::kUpdateForPickup;
    saved->m_postRmUpdateFunction = uceEventMWCInfoCpuCt_PostRm_Upd;
    ctx->setCallState(ctx->getBlockedState(true), true);
    return 0;
}
