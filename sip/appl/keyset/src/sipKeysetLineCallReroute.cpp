// A keyset line call's devices that redirect or never answer: a 3xx ends
// the offer to the line (a direct-station-selection redirect reserves the
// line named by the redirecting Contact), and an INVITE transaction that
// times out drops its device, ends the call with the last one, or gives the
// call up for rerouting when the prime device of a reroutable call never
// answered.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "headerFields.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetInfo.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipProxyData.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <string>

namespace
{
// The redirecting reason of a direct-station-selection pick-up.
constexpr int32_t kRedirectingDssPickup = 8;
constexpr int32_t kReleaseReasonLineCall = 18;

} // namespace

bool cSipKeysetLineCall::isDssRedirect(cSip* msg)
{
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    return ct != nullptr && ct->dssCall != 0 && ct->dssRedirect != 0;
}

int cSipKeysetLineCall::postProcessInviteRedirectResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cancelPrimeLineResponseTimer();
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSip* msg = getSipObjFromEvent(event);
    int result = 0;
    if (ctx == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context: %p or dialog: %p is NULL", static_cast<void*>(ctx),
                  static_cast<void*>(dialog));
        result = 1;
    }
    else
    {
        setActiveDialog(dialog);
        // The state machine's redirect takes the context's dialog, which a
        // line call towards its devices does not set: the redirecting
        // device's dialog is that dialog for the length of the redirect
        // (without it the call was dropped here and left the engine's call
        // ringing on).
        const bool lent = ctx->getApplicationDialog() == nullptr;
        if (lent)
            ctx->setApplicationDialog(dialog);
        result = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
        if (lent && ctx->getApplicationDialog() == dialog)
            ctx->setApplicationDialog(nullptr);
        m_forkToSecondaries = false;
        deleteHeapData();
        setCallState(APPL_CALL_CANCELING);
        const bool dss = sipControl.m_start.dssPickupIndication && isDssRedirect(msg);
        sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(kReleaseReasonLineCall), false,
                                   static_cast<eRedirectingReason>(dss ? kRedirectingDssPickup : 0));
        // The 3xx itself is acknowledged by its INVITE transaction.
        if (cSipLineApp* line = getLineApp(); line != nullptr && !line->isReserved())
        {
            m_kiState = KI_STATE_ACTIVE;
            m_kiEvent = KI_EVENT_RELEASE;
            m_diState = DI_STATE_TERMINATED;
            m_diDirection = 2;
            sendNotifies();
        }
        handleDSSResponse(msg);
        removeDialogFromListAndFree(dialog);
    }
    if (dialogCount() <= 0)
        setCallState(APPL_CALL_TERMINATED);
    return result;
}

void cSipKeysetLineCall::handleDSSResponse(cSip* msg)
{
    SIP_TRACE(SIP_TRC_INFO, "(%s) sip Object %p ", getKey(), static_cast<void*>(msg));
    if (!isDssRedirect(msg))
        return;
    const std::string user = msg->getTopContactUser();
    int rc = 0;
    cSipLineApp* line = user.empty() ? nullptr : cSipShmData::findLineAppByKey(user.c_str(), rc);
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LineApp for %s Not Found", getKey(), user.c_str());
        return;
    }
    if (line->isReserved())
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Line %s already Reserved", getKey(), user.c_str());
        return;
    }
    // The line is kept for the device the call was redirected to: the host
    // and port of the 3xx's To URI.
    std::string host;
    int port = 0;
    if (const cSipParserInfo* pi = msg->getParserInfo(); pi == nullptr || pi->to.parsed == 0)
        msg->parseTo();
    if (const cSipParserInfo* pi = msg->getParserInfo(); pi != nullptr && pi->to.parsed != 0)
    {
        const sSipUri_spi_t& to = pi->to.uri.sipUri;
        if (to.hostText != nullptr && to.hostLength > 0)
            host.assign(to.hostText, static_cast<std::size_t>(to.hostLength));
        port = to.uriObject.host.port;
    }
    line->setReservationAndTimer(host.c_str(), port);
}

int cSipKeysetLineCall::processTxTimerTimeout(cSipDialogBase* dialog, cSipLineApp* line, cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    const cSipProxyData* reroute = dialog != nullptr ? dialog->getProxyData() : nullptr;
    if (reroute != nullptr && ctx != nullptr && determineIfPrimeLine(dialog) && getCallState() == APPL_CALL_TRYING &&
        reroute->m_subReroute)
    {
        SIP_TRACE(SIP_TRC_INFO, "primeLine is true, getCallState() = eTrying, and rerouting feature is active for "
                                "subscribers.\n");
        sipCallStateEngine(nullptr, event, ctx);
        rerouteHandleAppearances(dialog, line);
        return 0;
    }
    if (dialogCount() > 1)
    {
        // The other devices keep ringing.
        if (dialog != nullptr)
            removeDialogAndResetActiveDialog(dialog);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "There is only one dialog - set call state to terminated.\n");
    setCallState(APPL_CALL_TERMINATED);
    if (ctx != nullptr)
        sipCallStateEngine(nullptr, event, ctx);
    return 0;
}

void cSipKeysetLineCall::rerouteHandleAppearances(cSipDialogBase* dialog, cSipLineApp* line)
{
    SIP_TRACE(SIP_TRC_INFO, "Canceling remaining requests");
    setActiveDialog(dialog);
    cancelPrimeLineResponseTimer();
    m_forkToSecondaries = false;
    deleteHeapData();
    sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(kReleaseReasonLineCall), false,
                               static_cast<eRedirectingReason>(0));
    setCallState(APPL_CALL_CANCELING);
    if (line != nullptr && !line->isReserved())
        sendTerminatedNotifies(2);
    // The stored request of the reroute goes with its data.
    if (dialog != nullptr)
        dialog->setProxyData(nullptr);
}
