// Actions for requests outside the set-up: REFER, in-call OPTIONS, INFO and
// NOTIFY, remote-control notifications.
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include "headerFields.h"

#include <strings.h>

#include <string>

namespace
{
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// Event packages a remote-control NOTIFY may name, by bit.
constexpr const char* kRemoteControlPackages[] = {"talk", "hold", "conf"};
} // namespace

int sipResponseToReferError(cSipContext* ctx, int statusCode)
{
    return sipSendApplResponse(ctx, "REFER", statusCode);
}

void deleteQueuedSipMsg(cSipContext* ctx)
{
    delete ctx->m_savedSipMsg;
    ctx->m_savedSipMsg = nullptr;
}

int sipMethodRefer(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

int sipProcessQueuedTransferRequest(cSipContext* ctx)
{
    if (ctx == nullptr || ctx->m_bits.m_transferQueued == 0 || ctx->m_savedSipMsg == nullptr)
        return 0;
    // The context owns the held REFER; the replay frees it unless the REFER
    // action held it back again.
    sip_msg_struct_t* refer = ctx->m_savedSipMsg;
    ctx->m_savedSipMsg = nullptr;
    ctx->m_bits.m_transferQueued = 0;
    const int rc = sipMethodRefer(ctx, refer);
    if (ctx->m_savedSipMsg != refer)
        delete refer;
    return rc;
}

int sipMethodExtRefer(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

// The state machine leaves an OPTIONS of a new call alone.
int sipMethodOptions(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    SIP_TRACE(SIP_TRC_INFO, "INFO:: Method Options is not supported in this release.");
    return 0;
}

// INFO and its 200 are the call application's INFO handler's: nothing to do
// here.
int sipMethodInfo(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 1;
}

int sipResponse200OkInfo(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 1;
}

int sipMethodNotifyCallRelated(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipMethodNotifyCallRelated: NULL Pointer.");
        return 1;
    }
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipMethodNotifyCallRelated: NULL application Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated: msgId=%d", sipGetMsgID(sip, false));
    const std::string event = sip->eventExists() ? sip->getEventType() : std::string();
    if (strcasecmp(event.c_str(), "talk") != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR,
                  "MethodNotifyCallRelated:Malformed syntax. We expect the NOTIFY to contain EVENT: talk.");
        return sipSendApplResponse(ctx, "NOTIFY", 400);
    }
    int rc = 0;
    cSipContext* peer = cSipShmData::findContextByIndex(ctx->m_peerCtxIndex, rc, true);
    if (peer == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "MethodNotifyCallRelated:Failed to get the Peer ctx index=%d",
                  ctx->m_peerCtxIndex);
        return 1;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated:Found Peer Context Ptr 0x%p", static_cast<void*>(peer));
    if (peer->m_talkEventSupported == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated: B-party is not allowed to auto talk.");
        return sipSendApplResponse(ctx, "NOTIFY", 405);
    }
    sipSendApplResponse(ctx, "NOTIFY", 200);
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "NOTIFY";
    req.m_eventPackage = event;
    return sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &req);
}

int handleRemCtrlMwciNotifyRequest(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    const auto* info =
        reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(msg, cUceMultiWayCallInfo::kFixedLength));
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: handleRemCtrlMwciNotifyRequest: NULL Pointer.");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    if (info->m_info.m_multiWayCallInfoType != UCE_MWCI_SIP_NOTIFY_EVENT_REQ)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "no valid packages are specified in m_allowEvents");
        return 0;
    }
    const int32_t bits = info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector;
    std::string packages;
    for (int bit = 0; bit < 3; ++bit)
        if ((bits & (1 << bit)) != 0)
        {
            if (!packages.empty())
                packages += "; ";
            packages += kRemoteControlPackages[bit];
        }
    if (packages.empty())
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "no valid packages are specified in m_allowEvents");
        return 1;
    }
    const eSipApplKind kind = ctx->getApplKind();
    if (kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Invalid application type[%d]", static_cast<int>(kind));
        return 0;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "NOTIFY";
    req.m_eventPackage = packages;
    req.m_uceMsg = msg;
    return sipRaiseOnAppl(ctx, UCE_APPL_MWC_INFO, &req);
}

int handleRemCtrlMwciNotifyResponse(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: handleRemCtrlMwciNotifyResponse: NULL Pointer.");
        return 1;
    }
    const int status = msg != nullptr ? *static_cast<const int*>(msg) : 0;
    const int result = ctx->sipFormSendUceMWCInfo_RemCtrlNotify(1u, status == 200);
    if (result != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error while sending MWCI response for NOTIFY_REQUEST");
    return result;
}
