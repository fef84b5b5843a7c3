// The incoming half call of a lawful-interception leg: the interception
// controller's SETUP towards a monitoring terminal. No authorisation and no
// exchange with the controller but the release, which the controller learns
// through multi-way call information; the established connection is
// reported to the associator.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "QuvMainParms.h"
#include "UceAsUtil.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "XlaTranslator.h"
#include "cStateEventMachine.h"
#include "cUceRWCallContext.h"

#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr int kDefaultEvent = EvUCEUnexpected;
constexpr int32_t kWorkingModeKeepDisplays = 2;
constexpr int32_t kReasonColp = 25;
constexpr int32_t kColpReleaseValue = 200;
constexpr uint64_t kIndNoReleaseAckReport = 0x200;
constexpr uint64_t kIndReleaseMadeByEngine = 0x4000;
constexpr uint64_t kParamReason = 0x20000;
constexpr uint64_t kParamCause = 0x40000;
constexpr uint64_t kExt1CalledEpid = 0x2000000;
constexpr uceModelID_t kLeaCloser = 74;
constexpr size_t kMaxUserPart = 63;

UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

void countStat(int (cUceStatistics::*add)())
{
    if (UceStatistics != nullptr) (UceStatistics->*add)();
}

int32_t slaveIndex() { return UceRWcontext->getLeaSlaveIndex(); }

void traceHandler(const char* name)
{
    ITS_TRACE(5, "ITS(%s) LEA:state(%s):slaveIndex(%d): %s called", itsCtx(), itsState(), slaveIndex(), name);
}

const cUceRelease* bufferedRelease()
{
    cUceRelease* rel = nullptr;
    return UceRWcontext->getBufferedReleaseMsg(rel) == 0 ? rel : nullptr;
}

bool colpRelease(const cUceRelease* rel)
{
    return QuvMainParms.colpReq && rel != nullptr && rel->m_internalReleaseReason == kReasonColp;
}

void clearDisplay(sUceDisplayInfo& d)
{
    std::memset(&d.m_number.m_numInfo.m_number, 0, sizeof d.m_number.m_numInfo.m_number);
    std::memset(d.m_name.m_name, 0, sizeof d.m_name.m_name);
}

// The A leg's displays emptied of their number and name.
void emptyDisplays()
{
    cUceRWCallContext* ctx = UceRWcontext;
    sUceDisplayInfo d;
    if (ctx->getInternalDisplay(d, 0) == 1) {
        clearDisplay(d);
        ctx->setInternalDisplay(d, 0);
    }
    if (ctx->getExternalDisplay(d, 0) == 1) {
        clearDisplay(d);
        ctx->setExternalDisplay(d, 0);
    }
}
}  // namespace

void translateSIPURL(cUceSetup* setup)
{
    ITS_TRACE(3, "ITS LEA (%s): translateSIPURL", itsCtx());
    if (setup == nullptr || setup->m_calledParty.m_addressType != UCE_ADDRESS_TYPE_SIPURL) return;
    sUceSipUrlAddress& url = setup->m_calledParty.m_url;
    const std::string user(uceGetText(url.m_user, sizeof url.m_user));
    XLA::XlaAliasTransRequestMsg request;
    XLA::XlaTransAlias alias;
    alias.m_type = 1;
    std::snprintf(alias.m_text, sizeof alias.m_text, "%s", user.c_str());
    alias.m_attribute = XLA::XLA_ALIAS_KIND_NAME;
    request.add(alias);
    XLA::XlaAliasTransReplyMsg reply;
    if (XLA::XlaTranslator::translateAliases(request, reply, My_alias_with_backup) != 1) return;
    if (reply.m_returnCode != XLA::XLA_RC_FOUND || reply.m_routes.getNumRoutes() == 0) {
        ITS_TRACE(2, "ITS(%s) LEA: Routing unsuccessfull %d", itsCtx(), reply.m_returnCode);
        return;
    }
    const XLA::XlaRoute* route = reply.m_routes.getRoute(0);
    if (route == nullptr) {
        ITS_TRACE(2, "ITS(%s) LEA: Route is NULL!!!", itsCtx());
        return;
    }
    setup->m_existingMsgParametersExt |= kExt1CalledEpid;
    setup->m_endPointId = route->getId();
    std::memset(url.m_user, 0, sizeof url.m_user);
    std::memcpy(url.m_user, user.data(), user.size() < kMaxUserPart ? user.size() : kMaxUserPart);
    ITS_TRACE(5, "ITS LEA (%s): Alias name %s , address: [%s]:%d, endpointId: %d", itsCtx(), url.m_user,
              std::string(uceGetText(url.m_host, sizeof url.m_host)).c_str(), url.m_port, setup->m_endPointId);
}

namespace its
{
int i_handleItsUceSetup_lea(void* e, void* dp)
{
    ITS_TRACE(5, "ITS(%s) LEA:state(%s): i_handleItsUceSetup_lea called", itsCtx(), itsState());
    auto* setup = const_cast<cUceSetup*>(static_cast<const cUceSetup*>(UceROcontext));
    if (setup != nullptr && setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_SIPURL) translateSIPURL(setup);
    // The controller's leg, which every report of this leg goes to.
    saveSignalingManagerAlias();
    saveSignalingManagerType();
    saveLegContextId();
    // The leg's call detail record starts with its set-up (the controller's
    // side is recorded as an unknown party).
    if (setup != nullptr) storeInitialCDRCallData(UceRWcontext, setup);
    checkTcgTestCall();
    countStat(&cUceStatistics::addNumIncomingHalfCalls);
    startItsTimer(ITS_TIMER_SETUP_CONFIRM);
    if (QuvMainParms.caleaWorkingMode != kWorkingModeKeepDisplays) emptyDisplays();
    sendUceSetupEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsWaitAnswer);
    return 0;
}

int handleItsUceSetupConf_lea(void*, void*)
{
    traceHandler("handleItsUceSetupConf_lea");
    cancelItsTimer(ITS_TIMER_SETUP_CONFIRM);
    UceRWcontext->setStatusIndication(UCE_IND_SETUP_CONFIRMED);
    return 0;
}

int handleItsUceSetupConfTimeout_lea(void* e, void* dp)
{
    ITS_TRACE(5, "ITS(%s) LEA:state(%s):slaveIndex(%d): UceSetupConfirm time out for CLCC", itsCtx(), itsState(),
              slaveIndex());
    countStat(&cUceStatistics::addNumCallsAbortDueToMiscError);
    setItsCDRNetworkProblem(callEvent(e), distributorOf(dp));
    countStat(&cUceStatistics::addNumFwdRelease);
    clearItsTimer(ITS_TIMER_SETUP_CONFIRM);
    UceRWcontext->termContext();
    deleteItsContext(callEvent(e), distributorOf(dp));
    return 0;
}

int wa_handleItsUceAnswer_lea(void* e, void* dp)
{
    traceHandler("wa_handleItsUceAnswer_lea");
    if (UceRWcontext->getITSstate() == ItsWaitAnswer) {
        ITS_TRACE(5, "ITS(%s) LEA: wa_handleItsUceAnswer_lea - advance state to ItsStableCall", itsCtx());
        newItsState(ItsStableCall);
    }
    sendUceEventToModels(callEvent(e), distributorOf(dp), EvUCEConnEstablished, 3);
    return 0;
}

int handleReleaseA(void* e, void* dp)
{
    traceHandler("handleReleaseA");
    if (!UceRWcontext->checkStatusIndication(kIndReleaseMadeByEngine)) saveReleaseMsg(callEvent(e), distributorOf(dp));
    sendUceReleaseRequestAEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsWaitReleaseA);
    return 0;
}

int wra_handleReleaseA_lea(void* e, void* dp)
{
    traceHandler("wra_handleReleaseA_lea");
    UceCallEvent* ev = callEvent(e);
    UceDistributor* d = distributorOf(dp);
    const cUceRelease* rel = bufferedRelease();
    sendUceReleaseAckAEvent(ev, d);
    if (colpRelease(rel)) {
        sendUceItsMultiWayCallInfoMsg(ev, d, UCE_MWCI_CLCC_RELEASE, kColpReleaseValue);
        startItsTimer(ITS_TIMER_RELEASE);
        newItsState(ItsWaitReleaseAck);
        return 0;
    }
    if (!UceRWcontext->checkStatusIndication(kIndNoReleaseAckReport)) {
        const bool withReason = QuvMainParms.caleaWorkingMode == kWorkingModeKeepDisplays && rel != nullptr &&
                                (rel->m_existingMsgParameters & kParamReason) != 0;
        sendUceItsMultiWayCallInfoMsg(ev, d, UCE_MWCI_CLCC_RELEASE_ACK, withReason ? rel->m_internalReleaseReason : -1);
    }
    newItsState(ItsIdle);
    return 0;
}

int handleReleaseB(void* e, void* dp)
{
    traceHandler("handleReleaseB");
    const cUceRelease* rel = bufferedRelease();
    const int32_t cause = rel != nullptr && (rel->m_existingMsgParameters & kParamCause) != 0 ? rel->m_causeValue : -1;
    sendUceItsMultiWayCallInfoMsg(callEvent(e), distributorOf(dp), UCE_MWCI_CLCC_RELEASE, cause);
    startItsTimer(ITS_TIMER_RELEASE);
    newItsState(ItsWaitReleaseAck);
    return 0;
}

int wraa_handleReleaseAck_lea(void* e, void* dp)
{
    traceHandler("wraa_handleReleaseAck_lea");
    cancelItsTimer(ITS_TIMER_RELEASE);
    if (!colpRelease(bufferedRelease())) sendUceReleaseAckAEvent(callEvent(e), distributorOf(dp));
    newItsState(ItsIdle);
    return 0;
}

int wraa_handleReleaseTimeout_lea(void*, void* dp)
{
    traceHandler("wraa_handleReleaseTimeout_lea");
    clearItsTimer(ITS_TIMER_RELEASE);
    UceEventHandle<UceCallEvent> h;
    int32_t type = UCE_MWCI_CLCC_CLOSE;
    h->write_data(offsetof(sUceMWCInfo, m_multiWayCallInfoType), &type, sizeof type);
    h->set_event_id(EvUCEMWCInfoA);
    h->set_owner_model_id(kLeaCloser);
    if (h.raise_event_on_distr(distributorOf(dp)) != 0) {
        // No event to carry the close: the leg is left to the context audit.
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s) LEA:state(%s):slaveIndex(%d): close of the leg could not be raised", itsCtx(),
                  itsState(), slaveIndex());
    }
    return 0;
}

int handleItsUceUnexpected_lea(void* e, void*)
{
    ITS_TRACE(5, "ITS(%s) LEA:state(%s): Event %s received, discarding.", itsCtx(), itsState(),
              eventIdToStr(callEvent(e)->get_event_id()));
    return 0;
}
}  // namespace its

namespace {
constexpr sStateEvent ItsIdleTbl_lea[] = {
    {EvUCESetupCommon, its::i_handleItsUceSetup_lea},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
// ItsWaitMSResponse, which no handler of this machine enters, has the rows
// of ItsWaitAnswer (an answer there keeps the state: the handler tests it).
constexpr sStateEvent ItsWaitMsResponseTbl_lea[] = {
    {EvUCEAnswer, its::wa_handleItsUceAnswer_lea},
    {EvUCESetupConfim, its::handleItsUceSetupConf_lea},
    {EvUCESetupConfTimeout, its::handleItsUceSetupConfTimeout_lea},
    {EvUCEReleaseA, its::handleReleaseA},
    {EvUCEReleaseB, its::handleReleaseB},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
constexpr sStateEvent ItsWaitAnswerTbl_lea[] = {
    {EvUCEAnswer, its::wa_handleItsUceAnswer_lea},
    {EvUCESetupConfim, its::handleItsUceSetupConf_lea},
    {EvUCESetupConfTimeout, its::handleItsUceSetupConfTimeout_lea},
    {EvUCEReleaseA, its::handleReleaseA},
    {EvUCEReleaseB, its::handleReleaseB},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
constexpr sStateEvent ItsStableCallTbl_lea[] = {
    {EvUCEReleaseA, its::handleReleaseA},
    {EvUCEReleaseB, its::handleReleaseB},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
constexpr sStateEvent ItsWaitReleaseATbl_lea[] = {
    {EvUCEReleaseA, its::wra_handleReleaseA_lea},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
constexpr sStateEvent ItsWaitReleaseAckTbl_lea[] = {
    {EvUCEReleaseAckA, its::wraa_handleReleaseAck_lea},
    {EvUCEReleaseTimeout, its::wraa_handleReleaseTimeout_lea},
    {kDefaultEvent, its::handleItsUceUnexpected_lea},
};
constexpr sStateEvent ItsStateTableLea[] = {
    {ItsIdle, ItsIdleTbl_lea},
    {ItsWaitMSResponse, ItsWaitMsResponseTbl_lea},
    {ItsWaitAnswer, ItsWaitAnswerTbl_lea},
    {ItsStableCall, ItsStableCallTbl_lea},
    {ItsWaitReleaseA, ItsWaitReleaseATbl_lea},
    {ItsWaitReleaseAck, ItsWaitReleaseAckTbl_lea},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(ItsStateTableLea, kDefaultEvent));

// No hook, as every machine of the engine: a state without a row runs nothing.
const cStateEventMachine itsLeaFSM(ItsStateTableLea, "UCE: ITS Lea FSM", kDefaultEvent);
}  // namespace

int runItsLeaFSM(UceCallEvent* event, UceDistributor* distributor)
{
    return itsLeaFSM.exe(UceRWcontext->getITSstate(), event->get_event_id(), event, distributor);
}
