// Positive and negative responses to CSTA requests.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCause.h"
#include "CstaEventList.h"
#include "CstaMarshalled.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "SvcCmsUtility.h"
#include "SvcCstaJson.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaResponses";
constexpr uint64_t kRspJsonInSetup = 0x8000000;  // status indication 2: JSON body in the buffered SETUP

// The FQN wins when it holds any text. The DN URI is asked for only when the FQN is empty, so
// callers get one text and need not check which form was available.
std::string fqnOrDnUri(const sCstaDeviceInfo& device)
{
    std::string fqn(uceGetText(device.FQN, sizeof device.FQN));
    return fqn.empty() ? std::string(device.getDnUri(false)) : fqn;
}

// A device whose OND is null yields an empty string, because the buffer starts zeroed and is then
// left untouched.
std::string ondText(const sCstaDeviceInfo& device)
{
    char out[129] = {};
    if (!device.OND.isNull())
        device.OND.getFQNorURI(out, sizeof out);
    return out;
}

// Used by both the positive and the negative response. Addresses are turned round here: this
// call's context becomes the source, and the context stored with the side as the request's source
// becomes the destination. Without a call context, trace flag and trace id are both 0.
void fillHeader(cCstaResponse& rsp, const sCstaaPcSpecificData& side)
{
    rsp.setsourceContext(UceCurrCtxname);
    rsp.setdestContext(side.m_sourceContext);
    sAliasName alias{};
    alias.set(My_alias_with_backup);
    rsp.setsourceAliasName(alias);
    rsp.setcallSide(side.m_localSide);
    rsp.settraceFlag(UceRWcontext && UceRWcontext->isCallTraceActive() ? 1 : 0);
    rsp.settraceId(UceRWcontext ? static_cast<uint32_t>(UceRWcontext->getCallTraceId()) : 0);
}
}  // namespace

// Returns the transport's code unchanged; both response functions take 0 as success and anything
// else as a failed send.
int CstaSendMarshalled(const cMarshalledUCEMessage& msg, int traceId)
{
    VArray bytes(1);
    msg.Flatten(bytes);
    // The envelope holds a pointer into the flattened buffer, not a copy, so the buffer has to
    // stay alive and unchanged until the send call has returned.
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), UCE_VYT_MSG_VERSION,
                    static_cast<int32_t>(bytes.UsedBufferSize()), const_cast<uint8_t*>(bytes.GetBaseAddr())};
    return QuvVytComSendMessageWait(CSTA_CTIGATE_ALIAS, &out, 2, traceId, CSTA_SEND_QUEUE_FULL_WAIT_MS);
}

// Answers the request recorded in the service context and then marks it as answered. Returns false
// when either context is absent, when no request is pending, or when the send fails.
bool CstaSendPosAckResponseMsg(int32_t cause)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common)
        return false;
    // CSTA_REQ_INIT stands for no pending request. Both response functions leave this value
    // behind, so a second answer to the same request, positive or negative, ends here.
    if (side->m_request == CSTA_REQ_INIT)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendPosAckResponseMsg: Invalid CSTA Request ID in the Service Context (CSTA_REQ_INIT)");
        side->m_request = CSTA_REQ_INIT;
        return false;
    }
    cCstaResponse rsp;
    rsp.setRequest(side->m_request);
    rsp.setRequestId(side->m_requestId);
    rsp.setResult(0);
    rsp.setCause(cause);
    const sCstaDeviceInfo& own = side->m_device[side->m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY];
    const std::string ons = ondText(own);
    // For transfers and handover the response describes the transferred-to device. Otherwise the
    // calling device is the A party, even if the local side is B, while the ONS device still comes
    // from the local side's own party.
    if (side->m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM) || side->m_flags2 & CSTA2_SEAMLESS_HANDOVER)
    {
        const sCstaDeviceInfo& to = side->m_device[CSTA_TRANSFERRED_TO];
        // A target without an OND leaves the ONS device unset here, whereas the other branch sets
        // it even when the text is empty.
        if (!to.OND.isNull())
        {
            const std::string target = ondText(to);
            rsp.setOnsDevice(target.c_str());
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Handover target ond in Response = %s", target.c_str());
        }
        rsp.setCallingDevice(fqnOrDnUri(to).c_str());
    }
    else
    {
        rsp.setCallingDevice(fqnOrDnUri(side->m_device[CSTA_A_PARTY]).c_str());
        rsp.setOnsDevice(ons.c_str());
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Ond in Response = %s", ons.c_str());
    }
    rsp.setMediaType(side->m_mediaType);
    if (side->m_request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        const sCstaDeviceInfo& target = side->m_device[CSTA_CALLBACK_TARGETDEVICE];
        rsp.setCallBackTargetDevice(fqnOrDnUri(target).c_str());
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: CallBack targetDevice in FQN in Response = %s",
                   std::string(target.getDnUri(true)).c_str());
    }
    bool restoreCallId = false;
    if (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER)
    {
        if (side->m_request == CSTA_REQ_SEAMLESS_HANDOVER || side->m_request == CSTA_REQ_SEAMLESS_HANDOVER_AUTO)
        {
            // The response carries the handover's new call id; the call keeps
            // its own, put back once the response is built.
            common->m_origReportedCallId = common->m_reportedCallId;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Saving current callid = %s in origReportedCallId",
                       CstaCtxToStr(&common->m_origReportedCallId));
            // This call changes the reported call id in the shared common context, which is where
            // the response picks it up below. The save must therefore come before it, and the
            // restore after the copy.
            CstaGenerateTransferCallId(UceCurrCtxname, cmsSvcUtility::getCmsCallIdConversion(side->m_transferModelId));
            restoreCallId = true;
        }
        // An empty context name means no partner is known. That is logged, but the response still
        // goes out without a partner context.
        if (side->m_partnerContext.contextName[0] != 0)
        {
            rsp.setPartnerContext(side->m_partnerContext);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Setting Partner Ctx to %s",
                       CstaCtxToStr(&side->m_partnerContext));
        }
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendPosAckResponseMsg: Partner Context is not known");
    }
    sReportedCallId callId;
    // Copies a fixed count of bytes, the size of m_callId, and does not stop at a terminator, so
    // contextName must be at least that long.
    std::memcpy(callId.m_callId, common->m_reportedCallId.contextName, sizeof callId.m_callId);
    rsp.setReportedCallId(callId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Reported Callid is %s", CstaCallIdToStr(&callId));
    // The restore happens before the send, so the call has its own id back even when sending
    // fails.
    if (restoreCallId)
    {
        common->m_reportedCallId = common->m_origReportedCallId;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendPosAckResponseMsg: Setting ReportedCallId back to previous CallId=%s",
                   CstaCtxToStr(&common->m_reportedCallId));
    }
    fillHeader(rsp, *side);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaSendPosAckResponseMsg: Cause=%s, SourceAliasName:%s, Request=%s", CstaCauseIdToStr(cause),
              My_alias_with_backup, CstaRequestIdToStr(side->m_request));
    const int rc = CstaSendMarshalled(rsp, UceRWcontext ? UceRWcontext->getCallTraceId() : 0);
    if (rc != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendPosAckResponseMsg: Error sending Csta Accept Response Message to CSTA Mngr: %s; Request %s",
                  CSTA_CTIGATE_ALIAS, CstaRequestIdToStr(side->m_request));
    else
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSendPosAckResponseMsg: CstaSendPosAckResponseMsg: Accept Response sent to CSTAMngr Name=%s, CSTAMngr CtxId=%s",
                   CSTA_CTIGATE_ALIAS, CstaCtxToStr(&side->m_sourceContext));
    // Reset last, since the log lines above still read the request, and reset even after a failed
    // send: calling again does not retry but returns false at the check above.
    side->m_request = CSTA_REQ_INIT;
    return rc == 0;
}

// Needs the side's context but not the common one. A null value is sent as empty text, and the
// request counts as answered afterwards whether or not the send worked.
bool CstaSendNegAckResponseMsg(int32_t category, const char* value)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    if (side->m_request == CSTA_REQ_INIT)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendNegAckResponseMsg: Invalid CSTA Request ID in the Service Context (CSTA_REQ_INIT)");
        side->m_request = CSTA_REQ_INIT;
        return false;
    }
    // The flag and the JSON body in the buffered SETUP belong together, so a refused request drops
    // both. If the buffered SETUP cannot be obtained, the flag alone is cleared.
    if (UceRWcontext && UceRWcontext->checkStatusIndication2(kRspJsonInSetup))
    {
        UceRWcontext->clearStatusIndication2(kRspJsonInSetup);
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0)
            svcUtility::removeJSONObjectFromBufferedSetup(setup);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSendNegAckResponseMsg: Cleared the JSON flag as well as the JSON from buffered SETUP message");
    }
    cCstaResponse rsp;
    rsp.setRequest(side->m_request);
    rsp.setRequestId(side->m_requestId);
    rsp.setCstaResultCategory(category);
    rsp.setCstaResultValue(value ? value : "");
    // The side's ONS-device text goes out; the trace names the OND of its
    // called destination.
    // A refused OND kept in fully qualified form names the device in the way.
    const std::string_view refusedOnd = side->m_remoteAddr.getOndFqn();
    const std::string onsDevice(!refusedOnd.empty() ? refusedOnd : std::string_view(CstaGetOnsDeviceText(side->m_localSide)));
    // With neither a refused OND nor a device text, the field stays unset instead of being sent
    // empty.
    if (!onsDevice.empty())
        rsp.setOnsDevice(onsDevice.c_str());
    const std::string ond(!refusedOnd.empty() ? refusedOnd : side->m_remoteAddr.getOnd(false));
    fillHeader(rsp, *side);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaSendNegAckResponseMsg: Result=%s, CauseValue=%s, targetOND=%s SourceAliasName:%s, Request=%s",
              CstaResultCategoryToStr(category), value ? value : "", ond.c_str(), My_alias_with_backup,
              CstaRequestIdToStr(side->m_request));
    const int rc = CstaSendMarshalled(rsp, UceRWcontext ? UceRWcontext->getCallTraceId() : 0);
    if (rc != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendNegAckResponseMsg: Error sending CSTAResponse Message to CSTA Mngr: %s; ResultCategory=%s; Request %s",
                  CSTA_CTIGATE_ALIAS, CstaResultCategoryToStr(category), CstaRequestIdToStr(side->m_request));
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CSTASendNegAckResponseMsg: Response sent to CSTAMngr Name=%s, CSTAMngr CtxId=%s",
                   CSTA_CTIGATE_ALIAS, CstaCtxToStr(&side->m_sourceContext));
    side->m_request = CSTA_REQ_INIT;
    return rc == 0;
}

// The outcome of the send is not passed on: the caller gets CSTA_NO_STATE_CHANGE even if no
// request was pending or the send failed.
int32_t CstaSeamlessHandoverSendPosResponse()
{
    CstaSendPosAckResponseMsg(CSTA_CAUSE_SINGLE_STEP_TRANSFER);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverSendPosResponse: sent SEAMLESS HANDOVER Positive Ack");
    return CSTA_NO_STATE_CHANGE;
}
