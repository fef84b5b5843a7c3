// A connected leg that a transfer moves into another engine call (the
// transferred party's leg of a blind transfer): the new call sets itself up
// from the leg, so the leg sees that call's SETUPACK, its progress and its
// ANSWER while still connected. The process core lets them through once the
// SETUPACK named the new call (cSipContext::m_transferContext); these actions
// confirm the set-up to it, keep the target's ringing from the connected
// phone, and on the answer make the new call the leg's engine call and
// offer the phone the target's session description in a re-INVITE. A leg
// whose phone has not acknowledged its 200 OK yet (Success) takes the
// set-up the same way and keeps the ANSWER in its media queue until the
// ACK makes it Completed. A leg that a consultation transfer moved into a
// call whose consulted party still rang (the context update made that call
// its engine call already) hears the call's ANSWER when that party answers,
// and offers its phone the answer's description the same way.
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>

namespace
{
// The message comes from the engine call the leg is moving into.
const cUceBaseMsg* fromTransferCall(const cSipContext& ctx, const void* m, uint32_t minLength)
{
    const cUceBaseMsg* h = sipUceMsgOf(m, minLength);
    if (h == nullptr || ctx.m_transferContext.contextType != h->m_sourceContext.contextType ||
        std::memcmp(ctx.m_transferContext.contextName, h->m_sourceContext.contextName,
                    sizeof h->m_sourceContext.contextName) != 0)
        return nullptr;
    return h;
}

// The message comes from the leg's own engine call.
const cUceBaseMsg* fromOwnCall(const cSipContext& ctx, const void* m, uint32_t minLength)
{
    const cUceBaseMsg* h = sipUceMsgOf(m, minLength);
    if (h == nullptr || ctx.m_destContext.contextType != h->m_sourceContext.contextType ||
        std::memcmp(ctx.m_destContext.contextName, h->m_sourceContext.contextName,
                    sizeof h->m_sourceContext.contextName) != 0)
        return nullptr;
    return h;
}
}  // namespace

int uceEventSetupAckTransferredLeg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || fromTransferCall(*ctx, m, sizeof(cUceBaseMsg)) == nullptr)
        return HandleUnexpectedEvents(c, m);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Transferred leg: SETUPACK of the new UCE call confirmed; the call goes on here");
    cUceSetupConfirm confirm;
    confirm.m_existingMsgParameters = UCE_MSGPARAM_SM_TYPE;
    confirm.m_smType = 1;
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_SETUPCONFIRM, &confirm, static_cast<int>(confirm.sendLength()), 0,
                           &ctx->m_transferContext, ctx->m_transferAlias))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Transferred leg: SETUPCONFIRM to the new UCE call not sent");
        ctx->m_transferContext = {};
        return 1;
    }
    return 0;
}

int uceEventAddrComplTransferredLeg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || fromTransferCall(*ctx, m, sizeof(cUceBaseMsg)) == nullptr)
        return HandleUnexpectedEvents(c, m);
    // The phone is connected: the target's ringing is not shown to it.
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Transferred leg: the transfer target rings");
    return 0;
}

int uceEventAnsTransferredLeg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* h = ctx != nullptr ? fromTransferCall(*ctx, m, cUceAnswer::kFixedLength) : nullptr;
    const bool joined = h == nullptr && ctx != nullptr && ctx->m_transferContext.contextType == 0 &&
                        (h = fromOwnCall(*ctx, m, cUceAnswer::kFixedLength)) != nullptr;
    if (h == nullptr)
        return HandleUnexpectedEvents(c, m);
    const auto* answer = reinterpret_cast<const cUceAnswer*>(h);
    if (joined)
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Transferred leg: the consulted party of its call answered");
    else
    {
        // From now on the leg belongs to the new call.
        ctx->m_destContext = ctx->m_transferContext;
        std::memcpy(ctx->m_uceAlias, ctx->m_transferAlias, sizeof ctx->m_uceAlias);
        ctx->m_transferContext = {};
        std::memset(ctx->m_transferAlias, 0, sizeof ctx->m_transferAlias);
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Transferred leg: the target answered, the leg goes on in the new UCE call");
    }
    // The target's session description reaches the phone as the engine's
    // media change would: a re-INVITE offering it, no acknowledgement owed
    // to the engine (its ANSWER asks for none).
    auto media = std::make_unique<cUceMediaInfo>();
    static_assert(sizeof media->m_sdpNegotiator == sizeof answer->m_sdpNegotiator);
    std::memcpy(static_cast<void*>(media.get()), h, sizeof(cUceBaseMsg));
    media->m_messageId = UCE_MSGTYPE_MEDIAINFO;
    media->m_purpose = ePurposeDefault;
    media->m_action = eActionRequest;
    media->m_conferenceInd = UCE_CALL_TRANSFERRED;
    media->m_ackNeeded = 0;
    setParam(*media, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    std::memcpy(static_cast<void*>(&media->m_sdpNegotiator), &answer->m_sdpNegotiator, sizeof media->m_sdpNegotiator);
    VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceMediaInfo::kFixedLength),
                     media.get()};
    return uceEventMediaModify_req(ctx, &view);
}

int uceEventAnsSuccess(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr || fromTransferCall(*ctx, m, sizeof(cUceBaseMsg)) == nullptr)
        return uceEventAns(c, m);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Transferred leg: the target answered before the ACK; the answer waits for it");
    return uceEventQMediaMsg(c, m);
}
