// Set-up admission in the Idle state and the checks that may refuse a call on
// its way to the B side.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "OpTime.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceParameterManagement.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "XlaTranslate.h"

namespace
{
constexpr uint64_t kInd1AinScpRoutes = 0x100000;
constexpr uint64_t kInd3RepeatTranslation = 0x80;
constexpr uint64_t kInd4EsrpNoTranslation = 0x200000;

constexpr uint32_t kFeatureEmergency = 0x4;
constexpr uint32_t kFeatureSessionLimit = 0x8;
constexpr uint32_t kFeatureTollRestricted = 0x40000;
constexpr uint64_t kExt2FeatureFlags = 0x10;
constexpr uint64_t kExt2CcsCallType = 0x1;
constexpr uint64_t kExt2Sipq = 0x400;
constexpr uint64_t kExt1CiscCallType = 0x4000;
// Subscriber type (the access record's connection type) of a PBX parent.
constexpr int kPbxParentConnectionType = 6;

// Translation passes for one set-up event: route, then act on the answer,
// again while a started service asks for the remaining digits.
template <typename Translate>
void translationPasses(UceDistributor* d, cUceRWCallContext* ctx, cUceSetup* setup, bool markRepeats,
                       Translate translate)
{
    XLA::XlaTransReplyMsg reply;
    bool again = false;
    do {
        const int result = translate(reply);
        routeResultProcessing(result, reply, d, ctx, setup, &again);
        if (again && markRepeats) ctx->setStatusIndication3(kInd3RepeatTranslation);
    } while (again);
    if (markRepeats) ctx->clearStatusIndication3(kInd3RepeatTranslation);
}

// The buffered SETUP, or a release of the A side (cause 41) when there is none.
cUceSetup* setupOrRelease(cUceRWCallContext* ctx, UceDistributor* d)
{
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        releaseASide(ctx, d, UCE_CAUSE_TEMPORARY_FAILURE, UCE_RELEASE_REASON_NONE);
        return nullptr;
    }
    return setup;
}
} // namespace

int handle_UCESetup_Idle_Common(void* distributor, void* event)
{
    int32_t setupType = 0;
    std::memcpy(&setupType, static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event))->get_data(), sizeof setupType);
    if (setupType == 1) {
        AS_TRACE(5, "AS (%s): setupType = UCESetupPreAuth", asCtx());
        return handle_UCESetupPreAuth_Idle(distributor, event);
    }
    AS_TRACE(5, "AS (%s): setupType = UceSetup", asCtx());
    return handle_UCESetup_Idle(distributor, event);
}

int handle_UCESetup_Idle(void* distributor, void* /*event*/)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = setupOrRelease(ctx, d);
    if (setup == nullptr) return 0;
    if (ctx->checkStatusIndication(kInd1AinScpRoutes) && generateEmptyAsRouteRespEv(d, ctx)) {
        AS_TRACE(5, "AS (%s) generated AIN SCP route resp on itself\n", asCtx());
        d->reset_populated_from_ctxt(2);
    } else if (ctx->checkStatusIndication4(kInd4EsrpNoTranslation)) {
        AS_TRACE(5, "AS (%s) UCE_IND4_ESRPCB_NOXLA_REQ is set Raise Empty Route Response", asCtx());
        asRaise(d, EvUCERoutingResponse, UCE_AS_MODEL_ID);
        ctx->setASstate(UCE_AS_ROUTE_PENDING);
        d->reset_populated_from_ctxt(2);
    } else {
        AS_TRACE(5, "AS (%s) event received - SETUP in Idle", asCtx());
        if (setup->m_calledIsSipUrl != 0) {
            AS_TRACE(5, "AS (%s) bypass XLA, send setup to SIP", asCtx());
            send_setup_without_translation(d, ctx);
        } else {
            translationPasses(d, ctx, setup, true,
                              [&](XLA::XlaTransReplyMsg& r) { return routeProcessing(setup, ctx, &r); });
        }
    }
    asPutBack(d);
    return 0;
}

int handle_UCESetupPreAuth_Idle(void* distributor, void* /*event*/)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = setupOrRelease(ctx, d);
    if (setup == nullptr) return 0;
    AS_TRACE(5, "AS (%s) event received - SETUP Preauthorized in Idle", asCtx());
    if (setup->m_calledIsSipUrl != 0) {
        AS_TRACE(5, "AS (%s) bypass XLA, send setup to SIP", asCtx());
        send_setup_without_translation(d, ctx);
    } else {
        storeInitialCDRCallData(ctx, setup);
        translationPasses(d, ctx, setup, false,
                          [&](XLA::XlaTransReplyMsg& r) { return routeProcessing(setup, ctx, &r); });
    }
    asPutBack(d);
    return 0;
}

int handle_UCESetupRequest_Idle(void* distributor, void* /*event*/)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = setupOrRelease(ctx, d);
    if (setup == nullptr) return 0;
    AS_TRACE(5, "AS (%s) event received - SETUPREQUEST in Idle", asCtx());
    translationPasses(d, ctx, setup, false, [&](XLA::XlaTransReplyMsg& r) { return routeProcessing3pcc(setup, &r); });
    asPutBack(d);
    return 0;
}

int handle_UCEAuthNack_Idle(void* distributor, void* /*event*/)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    cUceRWCallContext* ctx = UceRWcontext;
    AS_TRACE(5, "AS(%s): event received - UCEAuthNack in Idle", asCtx());
    if (setupOrRelease(ctx, d) == nullptr) return 0;
    int32_t interceptOut = -1;
    const int result = handleIntercept(d, UCE_AS_MODEL_ID, 206, &interceptOut);
    if (result == 3) {
        asCount(&cUceStatistics::addNumCallsAbortForAuthFail);
        ctx->setASstate(UCE_AS_MS_COMPLETE_PENDING);
        return 0;
    }
    if (result == 2) {
        AS_TRACE(5, "AS(%s): call has been released by handleIntercept()", asCtx());
        return 0;
    }
    AS_TRACE(5, "AS(%s): cannot play intercept for AuthNack", asCtx());
    asCount(&cUceStatistics::addNumCallsAbortForAuthFail);
    static cUceRelease rel;
    buildAsRelease(rel, 3, 63);
    if (interceptOut != -1) {
        rel.m_sipReasonId = interceptOut;
        rel.m_existingMsgParametersExt2 |= 0x1000;
    }
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    ctx->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
    sendItsReleaseBEvent(rel, ctx, d);
    sendMSReleaseAEvent(rel, ctx, d);
    setASReleaseState(ctx, d);
    return 0;
}

int setupBlockCiscCalls(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx)
{
    const int bKind = ctx->getLegSignalingManagerType(1);
    const bool sipq = (setup->m_existingMsgParametersExt2 & kExt2Sipq) != 0 && setup->m_sipqIndicator == 1;
    if ((setup->m_existingMsgParametersExt & kExt1CiscCallType) != 0 && setup->m_setupCallType == 1 &&
        bKind == UCE_SIP_SM && !sipq && !asBsideIsTrunk(ctx)) {
        AS_TRACE(5, "AS (%s): CISC call to a non Gateway End Point. Block Call. B-Side is: %d", asCtx(), bKind);
        releaseASide(ctx, d, 63, UCE_RELEASE_REASON_NONE);
        return 2;
    }
    AS_TRACE(4, "AS (%s): Allow call to go through. Call Type is: %d, B-Side is: %d, sipq is: %d", asCtx(),
             setup->m_setupCallType, bKind, setup->m_sipqIndicator);
    return 1;
}

int setupBlockTollCalls(UceDistributor* d, cUceSetup* setup, cUceRWCallContext* ctx)
{
    if ((setup->m_existingMsgParametersExt2 & kExt2FeatureFlags) == 0 ||
        (setup->m_setupOptionBits & kFeatureTollRestricted) == 0)
        return 1;
    XLA::XlaCallInfo* info = ctx->getCallInfo();
    XLA::XlaRouteList* routes = ctx->getRoutingResults();
    if (info == nullptr || routes == nullptr || routes->getNumRoutes() == 0) return 1;
    const XLA::XlaRoute* first = routes->getRoute(0);
    if (first == nullptr) return 1;
    auto clear = [&] {
        AS_TRACE(5, "AS:  Destination is subscriber.  Clear toll restriction.");
        setup->m_setupOptionBits &= ~kFeatureTollRestricted;
        return 1;
    };
    switch (first->getType()) {
    case XLA::XLA_ROUTE_ENDPOINT:
        if (setup->m_accountAuth == 1) return clear();
        break;
    case XLA::XLA_ROUTE_SVC: return info->m_subscriberIndex != 0 ? clear() : 1;
    case XLA::XLA_ROUTE_ENUM: break;
    default: return 1;
    }
    AS_TRACE(5, "AS:  Call is toll restricted and blocked to non-subscriber dest.  Call rejected.");
    releaseASide(ctx, d, 21, UCE_RELEASE_REASON_NONE);
    return 2;
}

bool isCallRejectByCcs(const cUceSetup* setup)
{
    if (setup->m_calledParty.m_addressType != UCE_ADDRESS_TYPE_E164) {
        AS_TRACE(5, "AS (%s) The called party is not E164 code, let call go through", asCtx());
        return false;
    }
    char dn[42] = {};
    std::strncpy(dn, setup->m_calledParty.m_e164.m_digits, 41);
    uint8_t status = 0;
    int64_t storedSec = 0;
    if (RSS::SubSvcTblModifier::getCallBlockInfoFromSharedMem(dn, status, storedSec) != 0) {
        AS_TRACE(5, "AS (%s) Error reading CCS call Blocking Info for sub %s", asCtx(), dn);
        return false;
    }
    AS_TRACE(5, "AS (%s) Call block status %d", asCtx(), status);
    if (status == 0) return false;
    if (status != 1) {
        AS_TRACE(5, "AS (%s) invalid Blcok status, let call go through", asCtx());
        return false;
    }
    if ((setup->m_existingMsgParametersExt2 & kExt2CcsCallType) != 0 && setup->m_ccsCallMarker == 1) {
        AS_TRACE(5, "AS (%s) This is a CCSS call, go through", asCtx());
        return false;
    }
    // The guard time of the switch-wide parameters (read at start and on a
    // change of the setting).
    const int32_t guard = QuvMainParms.ccsIdleGuardT8;
    struct timeval tv{};
    wibGettimeofday(&tv);
    const int64_t now = static_cast<int64_t>(tv.tv_sec);
    AS_TRACE(5, "AS (%s) storedTime %d, currentTime %d, ccsT8 %d", asCtx(), static_cast<int>(storedSec),
             static_cast<int>(now), guard);
    // The difference is taken unsigned: a stored time ahead of this node's
    // clock (a partner's clock ahead) is far outside the guard and lets the
    // call through rather than blocking the subscriber.
    const uint32_t since = static_cast<uint32_t>(now) - static_cast<uint32_t>(storedSec);
    if (guard > 0 && since < static_cast<uint32_t>(guard)) {
        AS_TRACE(5, "AS (%s) The call is blocked", asCtx());
        return true;
    }
    AS_TRACE(5, "AS (%s) Let call go through", asCtx());
    return false;
}

bool checkSessionLimitReached(bool emergency, UceDistributor* d)
{
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(setup) == 1 || setup == nullptr) {
        AS_TRACE(3, "AS: checkSessionLimitReached (%s): Setup message pointer retrieval failed.", asCtx());
        return false;
    }
    const bool reached = (setup->m_existingMsgParametersExt2 & kExt2FeatureFlags) != 0 &&
                         (setup->m_setupOptionBits & kFeatureSessionLimit) != 0;
    if (emergency) {
        AS_TRACE(3, "AS: checkSessionLimitReached(%s): Emergency call! Setting emergency call flag in the setup "
                    "message.", asCtx());
        setup->m_setupOptionBits |= kFeatureEmergency;
        setup->m_existingMsgParametersExt2 |= kExt2FeatureFlags;
    }
    if (!reached) return false;
    AS_TRACE(5, "AS: checkSessionLimitReached(%s): Session Limit Reached flag is set in the Setup message.", asCtx());
    if (emergency) {
        AS_TRACE(3, "AS: checkSessionLimitReached(%s): Emergency call! Must not be stopped.", asCtx());
        return false;
    }
    AS_TRACE(5, "AS: checkSessionLimitReached(%s): Not an emergency call, sending Release B event to ITS.", asCtx());
    struct sParty { const char* dn; const char* role; bool called; };
    for (const sParty party : {sParty{setup->m_calledParty.m_e164.m_digits, "called", true},
                               sParty{setup->m_callingParty.m_address.m_e164.m_digits, "calling", false}}) {
        RSS::SubscriberSvc rec;
        std::strncpy(rec.m_SubscriberID, party.dn, sizeof rec.m_SubscriberID - 1);
        const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
        if (rc != RSS::RSS_OK) {
            AS_TRACE(5, "AS(%s): failed to retrieve %s party (%s) info, rc=%d", asCtx(), party.role, party.dn, rc);
            continue;
        }
        // The subscriber's type is its access record's connection type; a
        // PBX parent is only named in the trace.
        if (!uceTraceWanted(UCE_TRC_MAIN, 5) || RSS::rssReadSubscriberAccess(rec.m_SubscriberID, rec) != RSS::RSS_OK ||
            std::atoi(rec.m_ConnectionType) != kPbxParentConnectionType)
            continue;
        if (party.called)
            AS_TRACE(5, "AS: checkSessionLimitReached(%s): Called party is a PBX parent", asCtx());
        else
            AS_TRACE(5, "AS: checkSessionLimitReached(%s): Calling party is a PBX parent.", asCtx());
    }
    AS_TRACE(5, "AS:  checkSessionLimitReached(%s):  Not a PBX call:  Setting release call to "
                "UCE_CAUSE_TEMPORARY_FAILURE", asCtx());
    static cUceRelease rel;
    buildAsRelease(rel, UCE_RELEASE_REASON_NONE, UCE_CAUSE_TEMPORARY_FAILURE);
    rel.m_existingMsgParameters = 0x60001;
    prepareForCallRelease(ctx, false);
    setCDRAtRelease(rel, ctx);
    asCount(&cUceStatistics::addNumCallsAbortForNoRouteAvailable);
    AS_TRACE(5, "AS: uceASUtil: checkSessionLimitReached: Raising Event EvUCEReleaseB to ITS on Distributor");
    releaseTowardsA(ctx, d, rel, EvUCEReleaseB);
    return true;
}
