// The engine's release of a QSIG call towards the gateway: the QSIG
// DISCONNECT or RELEASE in an INFO (T308 then runs), RELEASE COMPLETE in a
// BYE when the gateway never answered the SETUP, the responses the
// gateway is still owed, and the QSIG call states of the end.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipQsigFacade.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "VytCom.h"

#include <vector>

namespace
{
constexpr uint8_t kQrCauseNormalClearing = 16;
// A 606 Not Acceptable of the far end, and the QSIG cause it is given.
constexpr int32_t kQrNotAcceptable = 606;
constexpr int32_t kQrCauseResourceUnavailable = 47;
} // namespace

int cSipQsigAppl::sipAppProcessUCEEventRelease(cSipCtxApplRequest& request)
{
    // A request without its call is refused without a line of its own.
    cSipContext* ctx = request.m_ctx;
    if (ctx == nullptr)
        return 1;
    const std::string headers = request.m_headerText;
    // A release caused by a 606 Not Acceptable reaches the gateway with
    // cause 47 (resource unavailable): the hooks work on a copy of the
    // engine's message with that cause.
    const void* const received = request.m_uceMsg;
    std::vector<uint8_t> changed;
    VytComMsg_t changedView{};
    if (const auto* rel =
            reinterpret_cast<const cUceRelease*>(sipUceMsgOf(request.m_uceMsg, cUceRelease::kFixedLength));
        rel != nullptr && rel->m_sipResponseCode == kQrNotAcceptable)
    {
        const auto* platform = static_cast<const VytComMsg_t*>(request.m_uceMsg);
        const auto* bytes = static_cast<const uint8_t*>(platform->data);
        changed.assign(bytes, bytes + platform->length);
        auto* copy = reinterpret_cast<cUceRelease*>(changed.data());
        copy->m_causeValue = kQrCauseResourceUnavailable;
        setParam(*copy, UCE_MSGPARAM_CAUSE_VALUE);
        changedView = *platform;
        changedView.data = changed.data();
        request.m_uceMsg = &changedView;
        SIP_TRACE(SIP_TRC_INFO, "Release due to a 606 Not Acceptable SIP message - changing cause value to 47");
    }
    // The request itself, with the QSIG the engine sent along, is the
    // release the hooks work on.
    int rc = generateAndProcessEvent(this, UCE_APPL_RELEASE, &request);
    request.m_uceMsg = received;
    if (ctx->m_refer202Pending != 0)
    {
        cSipCtxApplResponse accepted;
        accepted.m_ctx = ctx;
        accepted.m_statusCode = 202;
        accepted.m_method = "REFER";
        accepted.m_extraHeaders = headers;
        rc = generateAndProcessEvent(this, cSipEvent::eSend2XX, &accepted);
        ctx->m_refer202Pending = 0;
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPACK;
    }
    return rc;
}

int cSipQsigAppl::postProcessUCERelease_Bye(cSipEvent& event)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    cSipQsigFacade facade(*this);
    const SMFacade::CallStates fs = facade.getCallState();
    const int32_t qs = m_qsigState;
    const bool tunnelled = req != nullptr && !req->m_signallingBody.empty();

    // A RELEASE another gateway sent along goes on as it came.
    if (tunnelled)
    {
        std::vector<LNQTM::sQSIGUceItem> items;
        LNQTM::uceMessageTypeOf(req->m_signallingBody, &facade, items);
        if (!items.empty() && items.front().m_uceType == UCE_MSGTYPE_RELEASE)
        {
            SIP_TRACE(SIP_TRC_INFO, "UceRelease with tunnelled RELEASE, sending INFO.");
            return sipqConstructAndSendInfo(event);
        }
    }
    if (fs == SMFacade::Disconnect)
    {
        SIP_TRACE(SIP_TRC_INFO, "UceRelease received in Disconnect state, no need to further processing.");
        return 0;
    }
    if (qs == eQsigIdle || qs == eQsigCalling || tunnelled || facade.isInterworking())
    {
        if (fs == SMFacade::Initiated)
        {
            SIP_TRACE(SIP_TRC_INFO, "Facade state is Initiated: we must send BYE with RELEASE_COMPLETE");
            std::vector<uint8_t> complete;
            const cUceBaseMsg* msg = engineMessageOf(event);
            const int rc =
                LNQTM::outgoingQSIG(msg, complete, &facade) ? sipqConstructAndSendBye(complete) : 1;
            facade.setUceReleased();
            return rc;
        }
        // The DISCONNECT or RELEASE in an INFO; a version 2 gateway's
        // INVITE whose offer still waits for the engine's media is ended
        // with 487 (any other INVITE was answered when it came).
        const int rc = sipqConstructAndSendInfo(event);
        sipqConstructAndSend487(nullptr);
        return rc;
    }
    SIP_TRACE(SIP_TRC_INFO, "UceRelease with empty qsigMsg in tandem more, work as interwoking.");
    facade.setInterworking();
    int rc = 0;
    if (fs > SMFacade::Active)
    {
        std::vector<uint8_t> complete;
        if (!facade.hasRelease())
            facade.sendRelease(kQrCauseNormalClearing, 0, nullptr, 0);
        if (!LNQTM::outgoingQSIG(nullptr, complete, &facade))
        {
            SIP_TRACE(SIP_TRC_ERROR, "Outgoing QSIG failed to create RELEASE COMPLETE");
            facade.clearInterworking();
            return 1;
        }
        rc = sipqConstructAndSendBye(complete);
    }
    else
        rc = sipqConstructAndSendInfo(event);
    SIP_TRACE(SIP_TRC_INFO, "Set back in tandem.");
    facade.clearInterworking();
    return rc;
}

int cSipQsigAppl::postProcessUCERelease_Cancel(cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    cSipContext* ctx = getCallContext();
    cSipQsigFacade facade(*this);
    if (ctx != nullptr && req != nullptr && facade.getCallState() == SMFacade::Initiated &&
        ctx->m_lastSipEvent != SIP_MSG_200OK)
    {
        SIP_TRACE(SIP_TRC_INFO, "UCE_RELEASE must be queued");
        return uceEventQMediaMsg(ctx, const_cast<void*>(req->m_uceMsg));
    }
    return postProcessUCERelease_Bye(event);
}

// The response the gateway is still owed. A failure is traced once: the
// builder itself names a response it has no dialog for or could not send;
// one without its data or its call is named here (after the builder's
// line of the missing call).
void cSipQsigAppl::sipqSendOwedResponse(cSipEvent& event)
{
    const bool buildable = event.m_data != nullptr && getCallContext() != nullptr;
    if (event.m_data != nullptr)
        postProcessUserResponse(event);
    if (!buildable)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to build response.");
}

int cSipQsigAppl::postProcessUCERelease_Error(cSipEvent& event)
{
    sipqSendOwedResponse(event);
    setQsigState(eQsigTerminating);
    return 0;
}

int cSipQsigAppl::postProcessUCEReleaseAck(cSipEvent& event)
{
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    if (resp != nullptr && resp->m_statusCode != 0)
        sipqSendOwedResponse(event);
    setQsigState(eQsigTerminated);
    return 0;
}

int cSipQsigAppl::sipAppProcessError_Terminating(cSipCtxApplResponse& response)
{
    cSipContext* ctx = response.m_ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    ctx->setCallState(eTerminated, true);
    return 0;
}
