// A PROGRESS of the gateway that carries a cause: whether it ends the call
// (the settings "Quv/Sip/SipQProgressDuringFailure" and
// "Quv/Sip/SipQProgressAfterConnect", the SIP-Q reroute list, in-band
// information and the offer/answer state decide), and the engine release
// that replaces it.
#include "sipQsigAppl.h"

#include "SMFacade.h"
#include "UceEnums.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace
{
constexpr const char* kQpfSrc = "sipQsigProgressFailure";
// This cause is never treated as reroutable, even if the configured reroute list contains it.
constexpr int kQpfCauseNoRoute = 27;
constexpr int kQpfCauseBusy = 17;
// The call-completion indication of a RELEASE.
constexpr int32_t kQpfCcPossible = 1;
constexpr int32_t kQpfCcNotPossible = 2;
}  // namespace

// The parameter is set in both cases, so the engine is told outright that call completion is not
// possible instead of having to infer it from a missing field.
void cSipQsigAppl::markCallCompletion(cUceRelease& rel, cSipQsigFacade& facade)
{
    setParam(rel, UCE_MSGPARAM_EXT2_CCBS);
    rel.m_ccbsFlag = facade.vuViAllowed() ? kQpfCcPossible : kQpfCcNotPossible;
}

// Only decides and changes no call state; true means the PROGRESS is to end the call. The tests
// run from the strongest to the weakest and the first that matches wins, so their order matters. A
// missing context also counts as failure.
bool cSipQsigAppl::checkProgressForFailure(const cUceProgress& progress)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] There is no Context!!!!!", getKey(), kQpfSrc, __LINE__);
        return true;
    }
    cSipQsigFacade facade(*this);
    const int cv = progress.m_causeValue;
    const int during = sipControl.m_sipQProgressDuringFailure;
    const bool afterConnect = sipControl.m_start.sipqProgressAfterConnect;
    const bool reroutable = cv != kQpfCauseNoRoute && sipControl.sipqCauseReroutes(cv);
    const SMFacade::CallStates fs = facade.getCallState();
    // The mask 0x9 accepts a description with bit 0 or bit 3 set: 1 and 8 pass, 2 and 4 do not.
    // Without an accepted indicator m_farEndRingBack is not read and the call counts as having no
    // in-band information.
    const bool indicator = hasParam(progress, UCE_MSGPARAM_PROGRESS_INDICATOR) &&
                           (progress.m_progressIndicator.m_description & 0x9) != 0;
    const int inband = indicator ? progress.m_farEndRingBack : 0;
    SIP_TRACE(SIP_TRC_INFO,
              "[%s: %s_%d] ProgressForFailure: CV=%d, VYT_Prog(DuringFail=%d,AfterConnect=%s),ReRouteCC=%s, PI=%u, "
              "DiscOnFail=%s",
              getKey(), kQpfSrc, __LINE__, cv, during, afterConnect ? "true" : "false", reroutable ? "true" : "false",
              static_cast<unsigned>(inband), facade.isImmediateDisconnectOnFailure() ? "true" : "false");
    bool failure = false;
    if (!facade.isInterworking() || cv == 0)
        failure = false;
    else if (fs > 9)
    {
        // For call states numbered above 9 the setting alone decides. Even cause 17 leaves the
        // call up when the setting is off.
        failure = afterConnect;
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Failure on Progress AFTER Connect is %s", getKey(), kQpfSrc, __LINE__,
                  afterConnect ? "true" : "false");
    }
    else if (m_side != 2)
        failure = false;
    else if (facade.isImmediateDisconnectOnFailure() || cv == 17 || during == 2 || (reroutable && during == 1))
    {
        // Reached only for side 2 in a state up to 9. With the setting at 1, a cause on the
        // reroute list fails here, while one that is not on it goes on to the in-band test.
        failure = true;
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Failure on Progress", getKey(), kQpfSrc, __LINE__);
    }
    else if (during != 0 && (reroutable || during != 1))
    {
        // The values 1 (with a reroutable cause) and 2 were taken by the branch before, so only a
        // setting other than 0, 1 and 2 gets here, and it fails with any nonzero cause.
        failure = true;
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] CauseCode %d is reroutable", getKey(), kQpfSrc, __LINE__, cv);
    }
    else if (inband == 0)
    {
        // What is left is setting 0, or setting 1 with a cause that is not reroutable. With
        // nothing for the caller to hear, there is no reason to keep the call.
        failure = true;
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] There is NO inband info", getKey(), kQpfSrc, __LINE__);
    }
    else
    {
        // In-band information keeps the call only once offer and answer are exchanged, since
        // before that no media is agreed to carry it. Setting 0, cause 34, description 8 and a
        // nonzero m_farEndRingBack thus give false after the exchange and true before it.
        failure = ctx->m_bits.m_offerAnswerState != kOfferAnswerExchanged;
        if (failure)
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] OfferAnswerExchanged is FALSE", getKey(), kQpfSrc, __LINE__);
        else
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] There is an Inband Info", getKey(), kQpfSrc, __LINE__);
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Criteria for failure in QSIG PROGRESS msg are %s", getKey(), kQpfSrc,
              __LINE__, failure ? "met" : "NOT met");
    return failure;
}

// Returns 0 when the release was handed to the engine and 1 when that failed. The cause is settled
// first, because the SIP code, the rerouting and the call-completion mark all depend on it.
int cSipQsigAppl::sipqReleaseOnProgress(cSipContext& ctx, cSipQsigFacade& facade, const cUceProgress& progress,
                                        SMFacade::CallStates before, cSip* msg)
{
    // The request for an immediate disconnect is used up here, so it does not decide a later
    // PROGRESS in checkProgressForFailure.
    if (facade.isImmediateDisconnectOnFailure())
        facade.setImmediateDisconnectOnFailure(false);
    int cause = progress.m_causeValue;
    if (cause == 54)
    {
        // Incoming calls barred, as the call engine knows it.
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: PROGRESS with cause (%u) changed to cause (%u)", getKey(), kQpfSrc,
                  __LINE__, 54U, 55U);
        cause = 55;
    }
    facade.setUceReleased();
    int code = ConvertToSipCause(&ctx, static_cast<eUceCauseValue>(cause));
    // At location 0 two causes override the converted code: 21 gives 603 and 27 gives 480. At
    // another location, or with another cause, the result of ConvertToSipCause stands.
    if (progress.m_causeLocation == 0 && (cause == 21 || cause == 27))
    {
        code = cause == 21 ? 603 : 480;
        SIP_TRACE(SIP_TRC_INFO,
                  "[%s: %s_%d] INFO: uce PROGRESS with cause (%u) and location (%u), change the sip response code to %d",
                  getKey(), kQpfSrc, __LINE__, static_cast<unsigned>(cause), 0U, code);
    }
    auto rel = std::make_unique<cUceRelease>();
    ctx.sipFormUceRelMsg(msg, *rel, code, progress.m_causeLocation, nullptr, 0, 0, 0, nullptr);
    // The cause is written after the release is formed from the SIP code, so the engine gets the
    // gateway's cause (or 55 for 54) and not one derived from the code.
    rel->m_causeValue = cause;
    facade.sendRelease(static_cast<uint8_t>(cause), 0, nullptr, 0);
    sipHandleReroutingOnCauseCodes(&ctx, *rel, cause, before);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Converted PROGRESS with Cause %u to UceRelease with response (%d)",
              getKey(), kQpfSrc, __LINE__, static_cast<unsigned>(cause), code);
    if (cause == kQpfCauseBusy)
    {
        markCallCompletion(*rel, facade);
        // The engine's call-completion call met the party busy again: the
        // scanning service goes on waiting for it.
        if (ctx.m_qsigCcRecall != 0)
            cQsigCallBackHandler().constructAndSendUceInfoReq(&ctx, CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST, CCS_SVC_CCBS);
    }
    rel->m_displayInfo = progress.m_displayInfo;
    // The display data is copied in any case, but its parameter is set only when a number or a
    // name is present, so empty data is not announced to the engine.
    if (const sCisDisplayInfo& d = progress.m_displayInfo; d.m_numberPresent != 0 || d.m_namePresent != 0)
    {
        setParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        const std::string_view number = d.m_numInfo.m_number.getDn();
        // Both texts are printed with explicit lengths: the number is a view that need not end in
        // a null, and strnlen stops at the end of the name field if the name fills it.
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Copied Progress Display info into Release, Busy Num: %.*s and Busy name: %.*s",
                  getKey(), kQpfSrc, __LINE__, static_cast<int>(number.size()), number.data(),
                  static_cast<int>(::strnlen(d.m_nameInfo.m_name, sizeof d.m_nameInfo.m_name)), d.m_nameInfo.m_name);
    }
    // The length is asked for last, when the parameters are all set. The release stays owned here
    // and is freed on return.
    const bool failed =
        ctx.sipSendUceMsg(UCE_MSGTYPE_RELEASE, rel.get(), static_cast<int>(rel->sendLength()), 0, nullptr, nullptr);
    ctx.m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    return failed ? 1 : 0;
}
