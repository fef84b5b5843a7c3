// A call whose offer carries no SDP tells the bandwidth manager its session
// through a dummy offer: the incoming INVITE's Call-ID and From tag give a
// session and a version id (checksums), carried in the engine SETUP; the
// dummy offer's o-line holds both. The engine's first real SDP (in the
// alerting or the answer) replaces the dummy reservation by a real one.
#include "sipRmInterface.h"

#include "RmReservation.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipDialogMsg.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipHash.h"
#include "sipMsgIds.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <string>

#define DO_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

void sipAddRmSessionAndVersionId(cUceSetup& setup, cSip& msg)
{
    const std::string tag = sipdlg::fromTag(msg);
    const cSipParserInfo* pi = msg.getParserInfo();
    const bool invite = pi != nullptr && !msg.isResponse() && msg.getMethodToken() == SIP_TOKEN_INVITE;
    const std::string callId = pi != nullptr ? pi->callId.text : std::string();
    if (!invite || pi->callId.present == 0 || tag.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "RM: Invalid parameters: msg id (%d), callId exists (%d), from-tag len (%d)",
                  invite ? static_cast<int>(SIP_MSG_INVITE) : 0, pi != nullptr && pi->callId.present != 0 ? 1 : 0,
                  static_cast<int>(tag.size()));
        return;
    }
    setup.m_bwSessionId = calculateCheckSum(callId.c_str());
    setup.m_bwVersionId = calculateCheckSum(tag.c_str());
    setParam(setup, UCE_MSGPARAM_EXT3_BW_SESSION_ID);
    setParam(setup, UCE_MSGPARAM_EXT3_BW_VERSION_ID);
    SIP_TRACE(SIP_TRC_INFO, "RM: Successfully added sessionID (%d) & versionID (%d) to the UceSetup msg.",
              static_cast<int>(setup.m_bwSessionId), static_cast<int>(setup.m_bwVersionId));
}

bool sipGetRmSessionAndVersionId(const cUceSetup& setup, uint32_t& sessionId, uint32_t& versionId)
{
    if (reinterpret_cast<const cSdpNegotiator*>(&setup.m_sdpNegotiator)->isSdpPresent() ||
        !hasParam(setup, UCE_MSGPARAM_EXT3_BW_SESSION_ID) || !hasParam(setup, UCE_MSGPARAM_EXT3_BW_VERSION_ID))
        return false;
    sessionId = setup.m_bwSessionId;
    versionId = setup.m_bwVersionId;
    return true;
}

bool sipRmDummyOfferOf(const cUceSetup& setup, cSdpNegotiator& offer)
{
    uint32_t session = 0;
    uint32_t version = 0;
    if (!sipGetRmSessionAndVersionId(setup, session, version))
        return false;
    offer.clear();
    const bool ipv6 = !sipCmnControl.getVirtualIpAddr(6, false).isZero();
    return offer.sdpCreateRmDummyOffer(session, version, ipv6) == 0 && offer.isSdpPresent();
}

namespace
{
// The continuation of an engine message that waited for the reservation
// replacing the dummy one. A record without its message copy ends the step
// with noMessageText; noMessageText null: as a missing record. The result
// is 0 in every case: the step sends what it sends, and the state machine
// only traces what a continuation returns.
int continueKeptMessage(cSipContext* ctx, int (*step)(cSipContext*, const VytComMsg_t*, bool),
                        const char* noMessageText = nullptr)
{
    cRmSavedData* saved = ctx->getRmSavedData();
    const VytComMsg_t* msg = saved != nullptr ? saved->getVytMsg() : nullptr;
    if (saved != nullptr && msg == nullptr && noMessageText != nullptr)
    {
        DO_TRACE(ctx, SIP_TRC_INFO, "%s", noMessageText);
        return 0;
    }
    if (msg == nullptr)
    {
        DO_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    step(ctx, msg, saved->offerSentAnswerPending());
    return 0;
}

int addrComplStep(cSipContext* ctx, const VytComMsg_t* msg, bool changed)
{
    return uceEventAddrComplContinue(ctx, msg, true, changed);
}

int answerStep(cSipContext* ctx, const VytComMsg_t* msg, bool changed)
{
    return uceEventAnsContinue(ctx, msg, changed ? 1 : 0);
}
} // namespace

// The address complete's copy missing from its record: nothing to send on,
// and no failure of the call.
int uceEventAddrComplPostRm_Res(cSipContext* ctx)
{
    return continueKeptMessage(ctx, addrComplStep, "Post RM method not executed, message data are NULL.");
}
int uceEventAnsPostRm_Res(cSipContext* ctx) { return continueKeptMessage(ctx, answerStep); }

bool sipRmReplaceDummyReservation(cSipContext* ctx, const VytComMsg_t* msg, bool sdpChanged, tPostRmFunction post,
                                  const char* caller)
{
    const uRmId old = ctx->m_rmReservationId;
    // The dummy reservation goes; its release answer is not waited for
    // (nor does it hold back the release of the call's end).
    if (!ctx->sipSendReleaseResourceRequest(caller, old, uRmId{}))
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
        ctx->m_bits.m_rmResourceRelRequestSent = 0;
    }
    ctx->m_rmIgnoreRelResponseId = old;
    ctx->reSetSipRmSubState();
    ctx->deleteRmSavedData();
    ctx->m_rmReservationId = uRmId{};
    ctx->setRmAwaitingSdpAnswer();
    sRmRequestFlag flags;
    flags.m_bits |= RM_RESV_LATE;
    if (ctx->m_bits.m_emergencyCall != 0)
        flags.m_bits |= RM_RESV_EMERGENCY;
    ctx->newRmSavedData(nullptr, 0, flags, eRmOutgoing);
    cRmSavedData* saved = ctx->getRmSavedData();
    saved->setVytMsg(msg->type, msg->version, msg->data, msg->length);
    saved->setOfferSentAnswerPending(sdpChanged);
    saved->setPostRmReserveFunction(post);
    if (!sipRmSendOutgoingReserve(ctx, nullptr, flags, caller))
    {
        DO_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmReserveRequest (..)");
        ctx->deleteRmSavedData();
        ctx->resetRmActiveInCall();
        sipRmFailOpen(ctx, "replacing reserve request not sent");
        return false;
    }
    DO_TRACE(ctx, SIP_TRC_INFO, "%s: the dummy reservation %lld is replaced by the engine's SDP", caller,
             static_cast<long long>(old.m_word[0]));
    ctx->setCallState(ctx->getBlockedState(false), true);
    return true;
}
