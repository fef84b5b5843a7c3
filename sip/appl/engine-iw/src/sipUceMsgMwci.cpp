// Multi-way call information sent by the SIP side of a call to the call
// engine: what a service must learn of a SIP event, the result of a NOTIFY
// exchange a service started, and the answer to the engine's request to
// rebind the call to another engine context.
#include "UceMultiWayCallInfo.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipRPriority.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// An MWCI always goes out whole.
bool sendMwci(cSipContext* ctx, cUceMultiWayCallInfo& mwci, const sCommonContextId* dest)
{
    // Returns true when sending failed, as sipSendUceMsg does; the callers turn that into 1. They
    // pass a null dest, which leaves the message to go to the call's current m_destContext.
    return ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, &mwci, static_cast<int>(cUceMultiWayCallInfo::kFixedLength), 0,
                              dest, nullptr);
}

const char* onOff(bool on)
{
    return on ? "TRUE" : "FALSE";
}

std::string contextText(const sCommonContextId& id)
{
    // Each byte of the name takes two characters, plus one for the terminator: a 16-byte name
    // needs 33. The zero fill keeps the text terminated.
    char text[2 * sizeof id.contextName + 1] = {};
    ctxToStr(id.contextName, text, static_cast<int>(sizeof id.contextName));
    return text;
}

// The answer names the engine context the call is bound to when it leaves.
void fillUpdateCtxAnswer(const cSipContext& ctx, sMwciUpdateCtxData& data, bool updated)
{
    // Context, alias and flip side are read from the call at this moment, so the caller must have
    // set them to what the answer is to say. The flip side goes out inverted: an active flip side
    // is sent as 0, an inactive one as 1.
    data.m_engineContext = ctx.m_destContext;
    data.m_alias.set(ctx.m_uceAlias);
    data.m_result = updated ? 1 : 0;
    data.m_flipSide = ctx.m_bits.m_3pccFlipSideActive != 0 ? 0 : 1;
}
}  // namespace

// Builds one message of the given type, lets the application complete it and sends it; 0 means
// sent, 1 means failed. The flag matters for UCE_MWCI_MEDIA_INFO_REQ and irmResponse for
// UCE_MWCI_IRM_RESPONSE; other types ignore both.
int cSipContext::sipFormSendUceMWCInfo(int32_t type, bool flag, int32_t irmResponse, cSip* msg)
{
    const bool traced = isCallTraced();
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    sUceMWCInfo& info = mwci->m_info;
    info.m_multiWayCallInfoType = type;
    switch (type)
    {
    case UCE_MWCI_MEDIA_INFO_REQ:
        info.m_trigBySipINVITE = flag ? 1 : 0;
        if (sipCmnControl.isMLPPEnabled())
        {
            cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, info.m_precedenceData,
                                                               info.m_existingMsgParameters);
            cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, info.m_acceptedPriorities);
            cSipRPriority::addReasontoUCEMessage(msg, *mwci, 0);
        }
        // A conference focus answering: the engine learns the focus's
        // contact user, as in the ANSWER.
        if (msg != nullptr && sipTopContactIsFocus(msg) &&
            (sipCmnControl.getAsSipAppliance() || sipControl.m_selectiveTransfer))
        {
            uceMwciSetFocusContact(info, msg->getTopContactUser());
            setParam(info, UCE_MSGPARAM_EXT2_FOCUS);
        }
        break;
    case UCE_MWCI_IRM_RESPONSE: info.m_mwciSpeData.m_irm.m_value = irmResponse; break;
    case UCE_MWCI_CALL_TRANSFER_REQ:
        info.m_mwciSpeData.m_transferReq.m_masterLegContext = m_destContext;
        info.m_mwciSpeData.m_transferReq.m_partnerContext = m_destContext;
        break;
    // Any other type goes out with its type and whatever the application adds.
    default: break;
    }
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Build UCE MWCI failed. Can't get the application pionter!");
        return 1;
    }
    // The application runs after the switch, so it finds the type's own fields filled. A result of
    // 1 stops the message; any other result lets it go.
    if (appl->buildUceMultiWayCallInfoMsg(*reinterpret_cast<cUceBaseMsg*>(mwci.get()), msg) == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Build UCE MWCI failed: the application refused it");
        return 1;
    }
    return sendMwci(this, *mwci, nullptr) ? 1 : 0;
}

// Reports the result straight to the engine without asking the application, so it also works for a
// call that has none.
int cSipContext::sipFormSendUceMWCInfo_RemCtrlNotify(unsigned int value, bool flag)
{
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_SIP_NOTIFY_EVENT_RESP;
    setParam(mwci->m_info, UCE_MSGPARAM_EXT2_ALLOW_EVENT);
    mwci->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector = static_cast<int32_t>(value);
    mwci->m_info.m_mwciSpeData.m_sipNotifyEvent.m_talkCarriedOut = flag ? 1 : 0;
    return sendMwci(this, *mwci, nullptr) ? 1 : 0;
}

// Rebinds the call in two steps: first to the requester, so that the answer reaches it, then to
// the context named in the request. The engine context, alias and flip side must change together
// in each step, since the answer is filled from them.
int cSipContext::sipProcessSendUceMWCInfo(const cUceMultiWayCallInfo* msg)
{
    const bool traced = isCallTraced();
    if (msg == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "ERROR: sipProcessSendUceMWCInfo(): Null ptr(s) - pCtx and/or cUceMultiWayCallInfo");
        return 1;
    }
    const sMwciUpdateCtxData& request = msg->m_info.m_mwciSpeData.m_updateCtx;
    auto answer = std::make_unique<cUceMultiWayCallInfo>();
    answer->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_RESP;
    PrintSipCtxChange(request);

    // A call that has not reached eCompleted is not rebound. The answer carries result 0 and the
    // unchanged binding, and the method returns 1 whether or not that answer could be sent.
    if (m_state < eCompleted)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Incorrect call state = %s %s, Uce Ctx Update Failed!",
                       sipStateName(m_state), sipSubStateName(m_state));
        fillUpdateCtxAnswer(*this, answer->m_info.m_mwciSpeData.m_updateCtx, false);
        if (sendMwci(this, *answer, nullptr))
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "Fail to send UPDATE_CTX_RESPONSE msg to Uce indicating UAGATE successful updated sipCtx.");
        return 1;
    }

    // The answer goes to the requester, which is not yet the call's engine
    // context.
    m_destContext = msg->m_sourceContext;
    // Copies the full field size and then forces the last byte to zero, so an alias that fills the
    // field loses its last character but stays terminated.
    std::memcpy(m_uceAlias, msg->m_sourceAliasName.aliasName, sizeof m_uceAlias);
    m_uceAlias[sizeof m_uceAlias - 1] = '\0';
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "In UPDATE_CTX REQUEST msg, Uce Source Ctx ID= %s & Uce Source AliasName =%s. Sending Response to "
                   "them.",
                   contextText(m_destContext).c_str(), m_uceAlias);
    if (m_uaType == UA_CLIENT)
    {
        // The requester's side decides for the time of the answer: call side 0 makes the flip side
        // active, and the answer then carries 0. A call that is not UA_CLIENT keeps its setting.
        m_bits.m_3pccFlipSideActive = msg->m_callSide == 0 ? 1 : 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "Sending Resp to correct Uce Ctx, executed 3PccFlipSide which is now = %s",
                       onOff(m_bits.m_3pccFlipSideActive != 0));
    }
    // Must stay between the two rebinding steps: earlier it would name the old context, later the
    // final one.
    fillUpdateCtxAnswer(*this, answer->m_info.m_mwciSpeData.m_updateCtx, true);
    int rc = 0;
    // A failed answer does not stop the rebinding. The call still moves to the new context below,
    // and the failure shows in the return value.
    if (sendMwci(this, *answer, nullptr))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "Fail to send UPDATE_CTX_RESPONSE msg to Uce indicating UAGATE successful updated sipCtx.");
        rc = 1;
    }

    // From here on the call's engine messages go to the new context.
    m_destContext = request.m_engineContext;
    // Replaces the requester's alias set for the answer. For a client the flip side is then set
    // anew from the request, with the same inversion as in the answer: 0 means active.
    std::memcpy(m_uceAlias, request.m_alias.aliasName, sizeof m_uceAlias);
    m_uceAlias[sizeof m_uceAlias - 1] = '\0';
    if (m_uaType == UA_CLIENT)
        m_bits.m_3pccFlipSideActive = request.m_flipSide == 0 ? 1 : 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "Update SIP Context w/ sMwciUpdateCtxData info. Execute 3PccFlipSide which is now = %s",
                   onOff(m_bits.m_3pccFlipSideActive != 0));
    return rc;
}
