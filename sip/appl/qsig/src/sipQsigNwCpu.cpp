// Network call pickup over a QSIG call-independent connection: the call
// engine's requests and responses towards the gateway (the first request
// opens the connection with an INVITE, later ones and the responses go in
// INFO requests), the gateway's QSIG in INFO towards the call engine, and
// the connection's duration timer that every new group indication renews.
#include "sipQsigHandlers.h"

#include "Lnqtm.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipNwCpu.h"
#include "sipQsigAppl.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstring>
#include <memory>

namespace
{
#define QNW_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

constexpr uint8_t kQnwConnectAcknowledge = 0x0F;

// The call-engine message a pickup event carries (at least an information
// request's size), or null.
const cUceInfoRequest* qnwMessageOf(const cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const auto* msg = req != nullptr ? static_cast<const VytComMsg_t*>(req->m_uceMsg) : nullptr;
    if (msg == nullptr || msg->data == nullptr || msg->length < static_cast<int32_t>(cUceInfoRequest::kFixedLength))
        return nullptr;
    return static_cast<const cUceInfoRequest*>(msg->data);
}
}  // namespace

int cQsigNwCpuHandler::restartDurationTimer(cSipContext* ctx, const char* failure)
{
    QNW_TRACE(ctx, SIP_TRC_INFO, "This is a new groupIndOn/Off operation, refresh CISC Duration Timer");
    ctx->sipVytTmCancelTimer(SIP_TIMER_CPU_CISC_DURATION);
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_CPU_CISC_DURATION, sipControl.m_start.cpuCiscDurationTimer) != 0)
    {
        QNW_TRACE(ctx, SIP_TRC_ERROR, "%s", failure);
        return 1;
    }
    return 0;
}

int cQsigNwCpuHandler::sipqProcessNwCpu(cSipEvent& event, cSipQsigAppl& appl)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const cUceInfoRequest* msg = qnwMessageOf(event);
    if (event.m_eventId == SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE)
    {
        if (msg == nullptr)
        {
            QNW_TRACE(ctx, SIP_TRC_ERROR, "LVL1:sipqProcessNwCpu() --- Invalid UceInfoResponse Message!\n");
            return 1;
        }
        // A response leaves the connection's duration as it is.
        QNW_TRACE(ctx, SIP_TRC_INFO, "sipqProcessNwCpu: Subsequent UceInfoResponse");
        return appl.sipqConstructAndSendInfo(event);
    }
    if (msg == nullptr)
    {
        QNW_TRACE(ctx, SIP_TRC_ERROR, "LVL1:sipqProcessNwCpu() --- Invalid UceInfoRequest Message!\n");
        return 1;
    }
    const sUceInfoNwCpu& nw = msg->m_data.m_nwCpu;
    // The access code is read within its field (at most 31 characters).
    char accessCode[sizeof nw.m_accessCode] = {};
    std::memcpy(accessCode, nw.m_accessCode, sizeof accessCode - 1);
    QNW_TRACE(ctx, SIP_TRC_INFO, "NW-CPU data Dest Access Code=%s", accessCode);
    if (ctx->getCallState() != eInitial)
    {
        QNW_TRACE(ctx, SIP_TRC_INFO, "sipqProcessNwCpu: Subsequent UceInfoRequest");
        // The connection stands: a failed INFO is left to its own
        // answer handling, the duration is renewed all the same.
        appl.sipqConstructAndSendInfo(event);
        return restartDurationTimer(ctx, "Unable to refresh CISC Duration timer");
    }
    QNW_TRACE(ctx, SIP_TRC_INFO, "sipqProcessNwCpu: Initial UceInfoRequest type");
    appl.m_ownInvite = true;
    if (appl.sipqConstructAndSendInvite(event) != 0)
    {
        QNW_TRACE(ctx, SIP_TRC_ERROR, "Failed to generate the initial INVITE");
        ctx->setCallState(eTerminated, true);
        return 1;
    }
    ctx->setEpId(nw.m_gatewayEpid);
    appl.setQsigState(cSipQsigAppl::eQsigCalling);
    ctx->m_bits.m_offerExpected = 0;
    ctx->setOfferSentAnswerPending();
    ctx->setCallState(eCalling, true);
    QNW_TRACE(ctx, SIP_TRC_INFO, "This is a CISC Call, start CISC Duration Timer");
    ctx->sipVytTmCancelTimer(SIP_TIMER_CPU_CISC_DURATION);
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_CPU_CISC_DURATION, sipControl.m_start.cpuCiscDurationTimer) != 0)
    {
        QNW_TRACE(ctx, SIP_TRC_ERROR, "Unable to start CISC Duration timer");
        return 1;
    }
    return 0;
}

bool cQsigNwCpuHandler::sipqConstructAndSendUceInfoReq(cSipQsigAppl& appl, const std::vector<uint8_t>& qsig,
                                                        cSipQsigFacade& facade)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return true;
    }
    QNW_TRACE(ctx, SIP_TRC_INFO, "current Qsig state:%d", appl.m_qsigState);
    auto req = std::make_unique<cUceInfoRequest>();
    req->m_callSide = ctx->getUaType() == UA_CLIENT ? 1 : 0;
    req->infoRequestorID = 1;
    req->m_InfoType = SIP_NWCPU_REQUEST_INFO;
    LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(req.get()), &facade, true);
    req->m_sourceContext = ctx->m_sourceContext;
    req->m_destContext = ctx->m_destContext;
    char dest[64] = {};
    QNW_TRACE(ctx, SIP_TRC_INFO, "LVL1:NWCPU-ERROR: THE UCE CONTEXT IN UCE_INFO_REQ IS =%s",
              ctxToStr(&req->m_destContext, dest, static_cast<int>(sizeof dest)));
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(req.get())))
        QNW_TRACE(ctx, SIP_TRC_ERROR, "LVL1:NWCPU-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_INFO_REQUEST, req.get(), static_cast<int>(cUceInfoRequest::kFixedLength), 0,
                           nullptr, nullptr))
    {
        QNW_TRACE(ctx, SIP_TRC_ERROR, "LVL1:NWCPU-ERROR: UceInfoReq not sent to the call engine, errno=%d",
                  ___VytErrno);
        return true;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_INFO_REQUEST;
    return false;
}

int cQsigNwCpuHandler::postProcessInfo(cSipContext* ctx, cSipQsigAppl& appl, const std::vector<uint8_t>& qsig,
                                       cSipQsigFacade& facade)
{
    if (ctx == nullptr)
        return 1;
    QNW_TRACE(ctx, SIP_TRC_INFO, "SIP INFO for NW-CPU");
    QNW_TRACE(ctx, SIP_TRC_INFO, "current Qsig state:%d", appl.m_qsigState);
    std::vector<LNQTM::sQSIGUceItem> items;
    LNQTM::uceMessageTypeOf(qsig, &facade, items);
    if (items.empty())
    {
        // Nothing the library could name: the message is refused.
        QNW_TRACE(ctx, SIP_TRC_ERROR, "NW-CPU: QSIG of %d octets maps to no message, refused",
                  static_cast<int>(qsig.size()));
        return 1;
    }
    const int32_t type = items.front().m_uceType;
    if (type == UCE_MSGTYPE_INFO_REQUEST)
        return sipqConstructAndSendUceInfoReq(appl, qsig, facade) ? 1 : 0;
    if (type == UCE_MSGTYPE_RELEASE)
        // Classified once: the library marks a release passed as it names
        // it.
        return appl.sendReleaseToEngine(*ctx, facade, items.front().m_qsig, items.size() == 1, nullptr);
    // Nothing goes to the call engine: the library takes the message, into
    // a request that is not sent.
    auto scratch = std::make_unique<cUceInfoRequest>();
    const int library =
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(scratch.get()), &facade, true) ? 1 : 0;
    // A message the library maps to a call-engine message of another kind
    // changes nothing more here: the result is the library's. One it maps
    // to none moves the connection by its own type and renews its duration.
    if (type != 0)
        return library;
    switch (appl.qsigMsgTypeOf(qsig))
    {
    case sipqbody::kQsigSetup:
        break;
    case sipqbody::kQsigConnect:
        appl.setQsigState(cSipQsigAppl::eQsigActive);
        ctx->setCallState(eCompleted, true);
        break;
    case kQnwConnectAcknowledge:
        // The connection stands as it is: its duration is not renewed.
        return library;
    default:
        break;
    }
    return restartDurationTimer(ctx, "Unable to refresh CISC Duration timer");
}

int cSipQsigAppl::sipProcessApplicationSpecificEvent(cSipEvent& event)
{
    if (event.m_eventId == SIP_APPL_EVENT_ACAR_REQ || event.m_eventId == SIP_APPL_EVENT_SIPQ_MWI)
    {
        // The event is named first, then the call type it gives.
        const int32_t type = event.m_eventId == SIP_APPL_EVENT_ACAR_REQ ? eQsigCallCallback : eQsigCallMwi;
        if (type == eQsigCallCallback)
            SIP_TRACE(SIP_TRC_INFO, "Processing UCE Info Request in sipq application.");
        else
            SIP_TRACE(SIP_TRC_INFO, "Processing SMDI MWI in sipq application.");
        if (cSipContext* ctx = getCallContext(); ctx != nullptr)
            QNW_TRACE(ctx, SIP_TRC_INFO, "*** Set QSIG Call Type to (%d)%s ***", type, callTypeName(type));
        m_callType = type;
        return type == eQsigCallCallback ? sipqProcessUceInfoReq(event) : cQsigMwiHandler().sipqProcessMwi(event, *this);
    }
    if (event.m_eventId == EVENT_ADMIN_DELETE_DIALOG)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:cSipQsigAppl::sipProcessApplicationSpecificEvent : Received eDeleteRequest");
        if (sipRemoveDlgViaAdmin(event, getCallContext()))
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "LVL1:cSipQsigAppl::sipProcessApplicationSpecificEvent : Admin remove dialog failed");
            return 1;
        }
        return 0;
    }
    // A transaction that found no resources still ends the call through
    // the call state machine, as for every call application.
    if (event.m_eventId == EVENT_TX_RESOURCE_FAILURE)
        return cSipBaseCallpAppl::sipProcessApplicationSpecificEvent(event);
    if (event.m_eventId != SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST && event.m_eventId != SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE)
    {
        SIP_TRACE(SIP_TRC_INFO, "cSipQsigAppl::process_event : Received un-supported message. Discarding it ....");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Processing NW CPU in sipq application.");
    if (cSipContext* ctx = getCallContext(); ctx != nullptr)
        QNW_TRACE(ctx, SIP_TRC_INFO, "*** Set QSIG Call Type to (%d)%s ***", eQsigCallNwCpu,
                  callTypeName(eQsigCallNwCpu));
    m_callType = eQsigCallNwCpu;
    return cQsigNwCpuHandler().sipqProcessNwCpu(event, *this);
}
