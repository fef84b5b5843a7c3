// The bandwidth step of the gateway's engine messages with SDP: a call
// whose reservation exists (its own, or the answering contact's, which
// becomes its own) updates it and goes on; a call without one
// reserves the gateway's leg and, unless the message is an ANSWER (or the
// call is flipped), waits for the manager with the message kept; the
// reserve answer then sends it.
#include "sipQsigAppl.h"

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmInterface.h"
#include "sipRmRequest.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"

namespace
{
// No waiting request was made: the caller sends the message now.
constexpr int kQbGoOn = 8;
} // namespace

int cSipQsigAppl::sipqSendUceMsgRmInterface(const cUceBaseMsg* msg, const char* caller)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr || !ctx->isRmActiveInCall())
        return kQbGoOn;
    // The answering contact's reservation becomes the call's, as for the
    // basic call: later messages update that same one.
    sipRmTakeAnsweringReservation(ctx);
    const uRmId id = ctx->m_rmReservationId;
    char text[64];
    SIP_TRACE(SIP_TRC_DETAIL, "RM: getRmReservationId Res. Id: %s",
              cSipContext::formatReservationId(text, sizeof text, id));
    if (id.m_word[0] != 0 || ctx->getRmContactList() != nullptr)
    {
        // The reservation exists: it follows the gateway's SDP, the call
        // does not wait.
        const bool awaiting = ctx->m_bits.m_rmAwaitingSdpAnswer != 0;
        const eRmSdpType type = awaiting ? eRmSdpAnswer : eRmSdpOffer;
        if (!awaiting)
            ctx->setRmAwaitingSdpAnswer();
        // An update with nothing new to tell (unchanged media) is not sent
        // and counts as not made.
        if (sipRmSendUpdate(ctx, id, eRmIncoming, type, nullptr, caller) != eRmUpdateSent)
        {
            ctx->resetRmAwaitingSdpAnswer();
            return 1;
        }
        cRmSavedUpdateData* saved = sipRmStoreUpdateRecord(ctx, eRmIncoming, type, false);
        saved->m_reservationId = id;
        saved->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
        return kQbGoOn;
    }
    const bool answer = msg->m_messageId == UCE_MSGTYPE_ANSWER;
    const bool flipped = ctx->m_bits.m_3pccFlipSideActive != 0;
    if (flipped && !answer)
        return kQbGoOn;
    // The call is set up already: its gateway leg is reserved late, by an
    // ordinary request (no emergency mark, whatever the call).
    sRmRequestFlag flags;
    flags.m_bits |= RM_RESV_LATE;
    ctx->newRmSavedData(nullptr, 0, flags, eRmIncoming);
    cRmSavedData* saved = ctx->getRmSavedData();
    const bool waits = !answer || flipped;
    if (waits)
    {
        saved->setVytMsg(static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, msg,
                         sipqEngineMsgLength(*msg));
        saved->setPostRmReserveFunction(&cSipQsigAppl::sipqSendUceMsgPostRm_Res);
    }
    else
        saved->setPostRmReserveFunction(sipPostRmReserveUpdateNonBlocking);
    if (!sipRmSendIncomingReserve(ctx, nullptr, flags, caller))
    {
        SIP_TRACE(SIP_TRC_ERROR, "RM: reserve request of %s not sent", caller);
        ctx->deleteRmSavedData();
        ctx->resetRmAwaitingSdpAnswer();
        return 1;
    }
    if (!waits)
        return kQbGoOn;
    ctx->setCallState(ctx->getBlockedState(false), true);
    return 0;
}

int cSipQsigAppl::sipqSendUceMsgPostRm_Res(cSipContext* ctx)
{
    cRmSavedData* saved = ctx != nullptr ? ctx->getRmSavedData() : nullptr;
    const VytComMsg_t* kept = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (kept == nullptr || kept->data == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    // A kept message of a call that is no longer a QSIG call is not sent:
    // the answer's handling learns it failed.
    cSipQsigAppl* appl = ctx->getQsigAppl();
    if (appl == nullptr)
        return 1;
    return appl->sipqSendUceMsgContinue(*ctx, *static_cast<cUceBaseMsg*>(kept->data));
}
