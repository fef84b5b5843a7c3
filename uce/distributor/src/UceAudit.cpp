// Audit of calls and long-call teardown: the engine asks each leg's
// signalling manager whether it still has the call and tears down calls whose
// legs are gone or that run longer than the long-call time, escalating from a
// release injected into its own queue to the deletion of the context.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <csignal>
#include <sys/time.h>
#include <vector>

#include "OpLog.h"
#include "OpTime.h"
#include "SvcCallServices.h"
#include "SvcUtility.h"
#include "QuvVytCom.h"
#include "UceLegMsg.h"
#include "UceAsTimers.h"
#include "UceContextHdlr.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceInfoRequest.h"
#include "UceMessageMgr.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "VytTm.h"
#include "VytTypes.h"

#define AU_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr uceModelID_t kAuditModel = 3;
constexpr int32_t kAuditAllDelayMs = 15000;
constexpr int32_t kAsActive = 5;
constexpr uint64_t kInd3MergedA = 0x4000000;
constexpr uint64_t kInd3MergedB = 0x8000000;
constexpr uint64_t kInd2NoMoreCdr = 0x200000000ull;
constexpr uint32_t kCdrNoMoreRecords = 0x8000;
constexpr int32_t kCauseTemporaryFailure = 41;   // a set-up given up: the caller may try again

const char* callId() { return ctxToStr(UceCurrCtxname); }

void aliasText(const sAliasName& alias, char (&out)[17])
{
    std::memcpy(out, alias.aliasName, 16);
    out[16] = '\0';
}
}  // namespace

void UceMessageMgr::putBackAndClose()
{
    m_ctxHdlr->request_cntxt_handling(UCE_CTX_PUT, kAuditModel);
    m_ctxHdlr->close_context();
}

void UceMessageMgr::processAuditMessage()
{
    cUceAudit in;
    std::memcpy(static_cast<void*>(&in), m_rawMsg, sizeof in);
    int err = 0;
    switch (in.m_auditType) {
    case AuditTypeRequest:
        if (m_ctxHdlr->get_ctx_from_callid(&in.m_destContext, err)) {
            sendAuditResponse(UCE_AUDIT_ACK, in.m_callSide, in.m_sourceContext, in.m_sourceAliasName, in.m_requesterData);
            if (in.m_continueWithOtherLegs != 0 && !startAuditProcess(true)) putBackAndClose();
        } else {
            sendAuditResponse(UCE_AUDIT_NACK, in.m_callSide, in.m_sourceContext, in.m_sourceAliasName,
                              in.m_requesterData);
        }
        break;
    case AuditTypeResponse: {
        if (!m_ctxHdlr->get_ctx_from_callid(&in.m_destContext, err)) {
            AU_TRACE(3, "DIST<%d> discarding MSG: %d  Failed to get context=", my_pid, in.m_messageId);
            break;
        }
        // The calling side's answer on an answered call whose messages may
        // have been lost: an acknowledged leg heard of the answer.
        if (const int32_t writer = lostSendsWriter(); writer != 0 && in.m_callSide == 0) {
            if (in.m_auditResponse != UCE_AUDIT_ACK) {
                releaseAfterLostSends(writer);
                break;
            }
            AU_TRACE(2, "%s DIST<%d> call %s stored answered by process %d ahead of its messages: the calling "
                     "side holds it answered, it goes on", "LVL1:", my_pid, callId(), writer);
            UceRWcontext->setSendsPendingPid(0);
        }
        if (in.m_auditResponse == UCE_AUDIT_NACK) {
            auditTeardownCall(in.m_sourceContext, in.m_callSide, false);
            break;
        }
        if (in.m_auditResponse != UCE_AUDIT_ACK) break;
        sCommonContextId bLeg{};
        if (in.m_callSide == 0) {
            if (UceRWcontext->checkStatusIndication3(kInd3MergedB)) {
                AU_TRACE(4, "DIST(%s):  B side is merged do not send Audit", callId());
            } else if (getSignalingManagerForAudit(1, bLeg)) {
                if (!sendAuditRequest(1, bLeg)) putBackAndClose();
                break;
            }
        } else if (in.m_callSide == 1) {
            AU_TRACE(4, "DIST(%s): Audit Response Ack from B-side, context is valid", callId());
        } else {
            break;
        }
        if (!(thisIsLongCall() && auditTeardownLongCall())) putBackAndClose();
        break;
    }
    case AuditTypeAuditAll:
        AU_TRACE(4, "DIST<%d> Request to Audit all Contexts", my_pid);
        setAuditAllContextsTimer();
        break;
    case AuditTypeLongCallTeardown:
        if (m_ctxHdlr->get_ctx_from_callid(&in.m_destContext, err) && !auditTeardownLongCall()) putBackAndClose();
        break;
    case AuditTypeLongCallRequest:
        if (!m_ctxHdlr->get_ctx_from_callid(&in.m_destContext, err)) {
            sendAuditResponse(UCE_AUDIT_NACK, in.m_callSide, in.m_sourceContext, in.m_sourceAliasName,
                              in.m_requesterData);
        } else if (thisIsLongCall()) {
            if (!auditTeardownLongCall()) putBackAndClose();
            sendAuditResponse(UCE_AUDIT_NACK, in.m_callSide, in.m_sourceContext, in.m_sourceAliasName,
                              in.m_requesterData);
        } else {
            AU_TRACE(4, "DIST<%d> AuditTypeLongCallRequest: Not a long call. Send ACK response", my_pid);
            sendAuditResponse(UCE_AUDIT_ACK, in.m_callSide, in.m_sourceContext, in.m_sourceAliasName,
                              in.m_requesterData);
        }
        break;
    default:
        break;
    }
    // Nothing of the audited call stays current after the audit message.
    m_ctxHdlr->initialize();
    UceRWcontext = nullptr;
}

void UceMessageMgr::sendAuditResponse(int32_t response, uceModelID_t callSide, const sCommonContextId& destination,
                                      const sAliasName& destinationAlias, const uint8_t* data)
{
    cUceAudit out;
    if (UceRWcontext != nullptr && response == UCE_AUDIT_ACK) out.m_sourceContext = UceCurrCtxname;
    out.m_destContext = destination;
    out.m_sourceAliasName.set(My_alias_with_backup);
    out.m_callSide = callSide;
    out.m_auditType = AuditTypeResponse;
    out.m_auditResponse = response;
    if (data != nullptr) std::memcpy(out.m_requesterData, data, sizeof out.m_requesterData);
    char dest[17];
    aliasText(destinationAlias, dest);
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(sizeof out), &out};
    if (uceSendCallMsg(dest, &msg, 0) != 0) {
        const int err = ___VytErrno;
        AU_TRACE(2, "DIST: Error sending AuditResponse message to SM on call side %d", callSide);
        char what[32];
        std::snprintf(what, sizeof what, "AuditResponse=%d", response);
        OpLogReport("src/uceMessageMgr", __LINE__, 27, 2, 0x32000B, "Failed sending %s, VytComSendMessage returns VytErrno: %d",
                    what, err);
        return;
    }
    if (response == UCE_AUDIT_ACK) {
        const std::string from = ctxToStr(&out.m_sourceContext);
        AU_TRACE(5, "DIST: Sent Audit ACK from sourceContext =%s to destContext=%s", from.c_str(), ctxToStr(destination));
    } else {
        AU_TRACE(5, "DIST: Sent Audit NAK  to destContext=%s", ctxToStr(destination));
    }
}

bool UceMessageMgr::getSignalingManagerForAudit(uceModelID_t leg, sCommonContextId& context) const
{
    return UceRWcontext != nullptr && UceRWcontext->getLegContextID(leg, context) == 0 && !context.isNull();
}

bool UceMessageMgr::sendAuditRequest(uceModelID_t leg, const sCommonContextId& legContext, bool askAnswered)
{
    cUceAudit out;
    out.m_askAnswered = askAnswered ? 1 : 0;
    out.m_sourceContext = UceCurrCtxname;
    out.m_destContext = legContext;
    out.m_sourceAliasName.set(UceRWcontext->getMyUceAlias());
    out.m_callSide = leg;
    out.m_auditType = AuditTypeRequest;
    const char* alias = UceRWcontext->getLegSignalingManagerAlias(leg);
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(sizeof out), &out};
    if (alias == nullptr || uceSendCallMsg(alias, &msg, 0) != 0) {
        AU_TRACE(2, "DIST(%s): Error sending Audit message to Signaling manager on call side %d,alias=%s", callId(), leg,
                 alias ? alias : "");
        if (askAnswered)
            releaseAfterLostSends(UceRWcontext->getSendsPendingPid());
        else
            auditTeardownCall(legContext, leg, false);
        return true;
    }
    const std::string from = callId();
    AU_TRACE(5, "DIST: Sent Audit request from: sourceContext=%s to %s,destContext=%s Callside=%d", from.c_str(), alias,
             ctxToStr(legContext), leg);
    return false;
}

void UceMessageMgr::getContextAndSendAuditRequest(const VytCtxTmTimerId& timer)
{
    if (timer.m_nameLength != UCE_CTX_NAME_LENGTH)
        OpLogReport("src/uceMessageMgr", __LINE__, 29, 2, 0x320007,
                    "DIST<%d> Rcvd invalid context name length in VYT_MSG_CTX_TM_NOTIFY_TIMER timerType:[%d] Timer "
                    "CtxNameLen:[%d]",
                    my_pid, timer.m_timerType, timer.m_nameLength);
    sCommonContextId id{};
    std::memcpy(id.contextName, timer.m_name, sizeof id.contextName);
    id.contextType = UCE_CTX_TYPE;
    AU_TRACE(4, "DIST<%d>getContextAndSendAuditRequest timer expired on Context= %s.", my_pid, ctxToStr(id));
    UceCurrentMsg = nullptr;
    int err = 0;
    if (m_ctxHdlr != nullptr && m_ctxHdlr->get_ctx_from_callid(&id, err)) {
        if (UceContextHdlr::inheritedInSetup(*UceRWcontext))
            releaseInheritedSetup();
        else if (const int32_t writer = lostSendsWriter(); writer != 0)
            releaseAfterLostSends(writer);  // the calling side never said it holds it answered
        else if (!startAuditProcess(true))
            putBackAndClose();
    } else {
        AU_TRACE(3, "%s DIST<%d> Discarding Context Expiration Msg, unable to retrive context. callid %s", "LVL1:",
                 my_pid, ctxToStr(id));
    }
    if (m_ctxHdlr != nullptr) m_ctxHdlr->initialize();
    UceRWcontext = nullptr;
    initialize();
}

bool UceMessageMgr::startAuditProcess(bool fromTimer)
{
    sCommonContextId aLeg{}, bLeg{}, none{};
    const bool hasA = getSignalingManagerForAudit(0, aLeg);
    const bool hasB = getSignalingManagerForAudit(1, bLeg);
    if (thisIsLongCall()) {
        auditTeardownCall(none, 0, true);
        if (hasA) sendFakeRelease(UceCurrCtxname, aLeg, UceRWcontext->getLegSignalingManagerAlias(0), 0, false, false);
        return false;
    }
    if (UceRWcontext->checkStatusIndication3(kInd3MergedA)) {
        if (UceRWcontext->checkStatusIndication3(kInd3MergedB)) {
            AU_TRACE(4, "DIST(%s):  getContextAndSendAuditRequest: A & B sides merged do not send Audit request",
                     callId());
            return false;
        }
        return hasB ? sendAuditRequest(1, bLeg) : false;
    }
    if (hasA) return sendAuditRequest(0, aLeg);
    if (hasB) return sendAuditRequest(1, bLeg);
    if (UceRWcontext->isFailoverCall() && fromTimer) {
        auditTeardownCall(none, 0, false);
        return true;
    }
    return false;
}

void UceMessageMgr::releaseInheritedSetup()
{
    const sCommonContextId call = UceCurrCtxname;
    AU_TRACE(2, "%s DIST<%d> call %s taken over from process %d in set-up and not answered within %d ms: released on "
             "both sides", "LVL1:", my_pid, callId(), UceRWcontext->getOrigUcePid(), UceContextHdlr::inheritedSetupMs());
    for (const uceModelID_t leg : {uceModelID_t{0}, uceModelID_t{1}}) {
        sCommonContextId legContext{};
        if (getSignalingManagerForAudit(leg, legContext))
            sendFakeRelease(call, legContext, UceRWcontext->getLegSignalingManagerAlias(leg), leg, leg == 0, false,
                            kCauseTemporaryFailure);
    }
    // The sides' RELEASEACKs find no call: nothing of it is left to wait for them.
    UceRWcontext->termContext();
    m_ctxHdlr->request_cntxt_handling(UCE_CTX_DELETE, kAuditModel);
    m_ctxHdlr->close_context();
}

int32_t UceMessageMgr::lostSendsWriter()
{
    if (UceRWcontext == nullptr || UceRWcontext->getASstate() != kAsActive) return 0;
    const int32_t writer = UceRWcontext->getSendsPendingPid();
    return writer > 0 && writer != my_pid ? writer : 0;
}

void UceMessageMgr::releaseAfterLostSends(int32_t writer)
{
    const sCommonContextId call = UceCurrCtxname;
    AU_TRACE(2, "%s DIST<%d> call %s stored answered by ended process %d before its messages left: released on both "
             "sides", "LVL1:", my_pid, callId(), writer);
    for (const uceModelID_t leg : {uceModelID_t{0}, uceModelID_t{1}}) {
        sCommonContextId legContext{};
        if (getSignalingManagerForAudit(leg, legContext))
            sendFakeRelease(call, legContext, UceRWcontext->getLegSignalingManagerAlias(leg), leg, leg == 0, false,
                            kCauseTemporaryFailure);
    }
    // The sides' RELEASEACKs find no call; the services' call data goes too.
    svcUtility::RemoveCallDataEntry(call.contextName);
    UceRWcontext->termContext();
    m_ctxHdlr->request_cntxt_handling(UCE_CTX_DELETE, kAuditModel);
    m_ctxHdlr->close_context();
}

void UceMessageMgr::releaseUnstoredCall()
{
    const sCommonContextId call = UceCurrCtxname;
    AU_TRACE(2, "%s DIST<%d> call %s could not be stored: released on both sides", "LVL1:", my_pid, callId());
    for (const uceModelID_t leg : {uceModelID_t{0}, uceModelID_t{1}}) {
        sCommonContextId legContext{};
        if (getSignalingManagerForAudit(leg, legContext))
            sendFakeRelease(call, legContext, UceRWcontext->getLegSignalingManagerAlias(leg), leg, false, false,
                            kCauseTemporaryFailure);
    }
    // The sides' RELEASEACKs find no call; the services' call data goes too.
    svcUtility::RemoveCallDataEntry(call.contextName);
    UceRWcontext->termContext();
    m_ctxHdlr->request_cntxt_handling(UCE_CTX_DELETE, kAuditModel);
    m_ctxHdlr->close_context();
}

void UceMessageMgr::sendFakeRelease(const sCommonContextId& source, const sCommonContextId& dest, const char* destAlias,
                                    uceModelID_t callSide, bool log, bool longCall, int32_t cause)
{
    cUceRelease rel;
    rel.m_sourceContext = source;
    rel.m_destContext = dest;
    rel.m_sourceAliasName.set(UceRWcontext->getMyUceAlias());
    rel.m_callSide = callSide;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel.m_causeValue = cause;
    rel.m_pduLength = 0;
    const std::string call = callId();
    // The call's numbers as its record holds them, for the operator.
    const UscCDR& cdr = UceRWcontext->getCDR();
    char destDn[128], origDn[128];
    std::snprintf(destDn, sizeof destDn, "%.127s", cdr.m_destDN);
    std::snprintf(origDn, sizeof origDn, "%.127s", cdr.m_origDN);
    if (log) {
        char start[32] = "";
        const time_t t = cdr.m_startTime.tv_sec;
        struct tm parts {};
        if (t != 0 && localtime_r(&t, &parts) != nullptr) std::strftime(start, sizeof start, "%Y-%m-%d %H:%M:%S", &parts);
        OpLogReport("src/uceMessageMgr", __LINE__, 2, 2, 0x32000A,
                    "DIST<%d> Context Audit released hung context=%s StartTime=%s CallSide=%d DestDN=%s OrigDN=%s "
                    "longCall=%s",
                    my_pid, call.c_str(), start, callSide, destDn, origDn, longCall ? "yes" : "no");
    }
    AU_TRACE(3, "DIST<%d> Context Audit releasing hung context=%s CallSide=%d DestDN=%s  OrigDN=%s DestAlias=%s", my_pid,
             call.c_str(), callSide, destDn, origDn, destAlias ? destAlias : "");
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(cUceRelease::kFixedLength), &rel};
    if (destAlias == nullptr || uceSendCallMsg(destAlias, &msg, 0) != 0)
        AU_TRACE(2, "DIST<%d> fake release for context=%s not sent to %s", my_pid, call.c_str(), destAlias ? destAlias : "");
}

void UceMessageMgr::auditTeardownCall(const sCommonContextId& legContext, uceModelID_t leg, bool longCall)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const bool first = ctx->checkStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED);
    const bool second = ctx->checkStatusIndication3(UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED);
    const sCommonContextId call = UceCurrCtxname;
    if (!first && !second) {
        ctx->setStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED);
        if (ctx->isFailoverCall()) {
            ctx->setStatusIndication3(UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED);
            AU_TRACE(3, "DIST(%s):  auditTeardownCall: UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED", callId());
        } else {
            AU_TRACE(3, "DIST(%s):  auditTeardownCall: UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED", callId());
        }
        sendFakeRelease(legContext, call, My_alias_with_backup, leg, true, longCall);
        putBackAndClose();
        return;
    }
    if (!second) {
        // The media-server data and the record's process-local data go; a
        // process that takes the record later builds them again.
        cSvcMsContext* media = nullptr;
        if (ctx->getMediaServerContext(media) == 1) {
            svcUtility::freeSvcMsCtx(media);
            ctx->setMediaServerContext(nullptr);  // the kept record names no freed data
        }
        ctx->freeContext();
        ctx->clearOwnerPids();
        ctx->setStatusIndication3(UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED);
        sendFakeRelease(legContext, call, My_alias_with_backup, leg, true, longCall);
        AU_TRACE(3, "DIST(%s):  auditTeardownCall: UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED", callId());
        putBackAndClose();
        return;
    }
    const uceModelID_t other = 1 - leg;
    sCommonContextId otherContext{};
    if ((other == 0 || other == 1) && getSignalingManagerForAudit(other, otherContext))
        sendFakeRelease(call, otherContext, ctx->getLegSignalingManagerAlias(other), other, true, longCall);
    AU_TRACE(3, "DIST(%s):auditTeardownCall: THIRD_TEARDOWN_ATTEMPTED ", callId());
    // The services' call data of the call (shared appearances) goes with it.
    svcUtility::RemoveCallDataEntry(call.contextName);
    ctx->termContext();
    m_ctxHdlr->request_cntxt_handling(UCE_CTX_DELETE, kAuditModel);
    m_ctxHdlr->close_context();
}

bool UceMessageMgr::auditTeardownBothSides(uceModelID_t leg)
{
    cUceRWCallContext* ctx = UceRWcontext;
    sCommonContextId none{}, legContext{};
    if (ctx->checkStatusIndication3(UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED)) {
        auditTeardownCall(none, leg, true);
        return true;
    }
    if (!getSignalingManagerForAudit(leg, legContext)) return false;
    if (!ctx->checkStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED)) {
        AU_TRACE(3, "DIST(%s):  auditTeardownLongCall: UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED", callId());
        ctx->setStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED);
        const sCommonContextId call = UceCurrCtxname;
        sendFakeRelease(legContext, call, My_alias_with_backup, leg, true, true);
        sendFakeRelease(call, legContext, ctx->getLegSignalingManagerAlias(leg), leg, false, true);
        putBackAndClose();
        return true;
    }
    auditTeardownCall(legContext, leg, true);
    return true;
}

bool UceMessageMgr::auditTeardownLongCall()
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->checkStatusIndication3(kInd3MergedA)) {
        if (ctx->checkStatusIndication3(kInd3MergedB)) {
            AU_TRACE(4, "DIST(%s):  auditTeardownLongCall: A & B sides merged do not release call", callId());
            return false;
        }
        return auditTeardownBothSides(1);
    }
    if (auditTeardownBothSides(0) || auditTeardownBothSides(1)) return true;
    if (!ctx->isFailoverCall()) return false;
    AU_TRACE(3, "DIST(%s):  auditTeardownLongCall: UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED ", callId());
    ctx->setStatusIndication3(UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED | UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED);
    sCommonContextId none{};
    sendFakeRelease(none, UceCurrCtxname, My_alias_with_backup, 0, true, true);
    putBackAndClose();
    return true;
}

int32_t UceMessageMgr::getLongCallMinutesParameter() const
{
    if (UceRWcontext != nullptr && UceRWcontext->checkStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT)) {
        AU_TRACE(5, "UCE: Long Call Audit Blocked");
        return 0;
    }
    int32_t hours = 12;
    int32_t value = 0;
    if (g_uceReadRegistryInt && g_uceReadRegistryInt("Quv/Main/LongCallTime", &value)) {
        AU_TRACE(5, "UCE: Long Call Time hours: %d", value);
        hours = value > 240 ? 240 : (value >= 1 && value <= 3) ? 4 : value < 0 ? 0 : value;
    } else {
        AU_TRACE(3, "UCE: Long Call Time could not be read, using %d hours", hours);
    }
    AU_TRACE(5, "DIST: getLongCallMinutesParameter  returns %d minutes.", hours * 60);
    return hours * 60;
}

int32_t UceMessageMgr::getLongCallMinutes() const
{
    if (UceRWcontext == nullptr) return 0;
    const int32_t start = UceRWcontext->getCDR().m_startTime.tv_sec;
    if (start == 0) return 0;
    // The node's clock, as the start time was taken.
    struct timeval now {};
    if (wibGettimeofday(&now) != 0 && wibGettimeofday(&now) != 0) {
        OpLogReport("src/uceMessageMgr", __LINE__, 29, 3, 0x320008, "Audit - gettimeofday failed");
        return 0;
    }
    const uint32_t seconds = static_cast<uint32_t>(now.tv_sec - start);
    AU_TRACE(5, "DIST(%s): getLongCallMinutes , minutesFromStart=%d  secondsFromStart=%d ", callId(),
             static_cast<int>(seconds / 60), static_cast<int>(seconds));
    return static_cast<int32_t>(seconds / 60);
}

bool UceMessageMgr::thisIsLongCall() const
{
    const int32_t limit = getLongCallMinutesParameter();
    return limit != 0 && getLongCallMinutes() >= limit;
}

int32_t UceMessageMgr::setAuditAllContextsTimer()
{
    sUceTimerUserData data{};
    data.modelId = 0;
    data.eventId = EvUCETestCallTimeout;
    sCommonContextId none{};
    none.setNull();
    std::memcpy(data.contextName, none.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    const int rc = VytTmCreateTimer(&id, My_alias_with_backup, 0, kAuditAllDelayMs, 0, &data);
    if (rc == 0 && id != nullptr)
        AU_TRACE(4, "DIST (%s) DIST AuditAllTimer Created.  Timer id = %d", my_logical_name,
                 static_cast<int>(VytTmTimerNumber(*id)));
    std::free(id);
    return rc;
}

bool UceMessageMgr::allContexts(bool closeCDR, bool removeCtx, bool audit)
{
    UceCurrentMsg = nullptr;
    AU_TRACE(4, "DIST: allContexts entered,closeCDR=%d,removeCtx=%d,audit=%d", closeCDR, removeCtx, audit);
    void* handle = nullptr;
    int slots = 0, used = 0, total = 0;
    const int rc = audit ? VytCtxNamesSetupExt(UCE_CTX_TYPE, 3, &handle, &slots, &used, &total)
                         : VytCtxNamesSetup(UCE_CTX_TYPE, 0, 0, &handle, &slots, &used, &total);
    if (rc != 0) {
        AU_TRACE(2, "DIST:  allContextsFailed to retrieve names of context ");
        initialize();
        return false;
    }
    AU_TRACE(4, "DIST:  allContexts VytCtxNamesSetup success desc_cnt=%d,desc_used=%d,exists=%d", slots, used, total);
    if (total == 0 || used == 0) {
        AU_TRACE(4, "DIST:  allContexts: desc_used == 0 or exists == false");
        std::free(handle);
        initialize();
        return true;
    }
    int handled = 0;
    int start = 0;
    int done = 0;
    VytCtxNameRec* names = nullptr;
    while (!done) {
        int next = 0, count = 0;
        if (VytCtxNamesData(handle, start, VYT_CTX_BATCH_MAX, &done, &next, &count, &names) != 0) {
            AU_TRACE(2, "DIST: VytCtxNamesData != VytSuccess");
            break;
        }
        for (int i = 0; i < count; ++i) {
            AU_TRACE(5, "UCE: allContexts entering for loop ii:<%d>", i);
            const VytCtxNameRec& rec = names[i];
            if (rec.m_nameLength != UCE_CTX_NAME_LENGTH) continue;
            sCommonContextId id{};
            std::memcpy(id.contextName, rec.m_name, sizeof id.contextName);
            id.contextType = UCE_CTX_TYPE;
            int err = 0;
            bool counted = true;
            if (audit && m_ctxHdlr->get_ctx_from_callid(&id, err)) {
                if (UceRWcontext->getASstate() != kAsActive) {
                    AU_TRACE(4, "DIST<%d>allContexts  started audit process on context=%s.", my_pid, ctxToStr(id));
                    if (!startAuditProcess(false)) putBackAndClose();
                } else {
                    AU_TRACE(4, "DIST<%d>:  allContexts no audit due to state for context=%s", my_pid, ctxToStr(id));
                }
            }
            if (closeCDR && m_ctxHdlr->get_ctx_from_callid(&id, err)) {
                AU_TRACE(4, "DIST: allContexts close Intermediate CDR processing context=%s.", ctxToStr(id));
                if (UceRWcontext->isFailoverCall()) {
                    AU_TRACE(4, "DIST: allContexts close Intermediate CDR - I am not the orig uce (origPid=%d, myPid=%d).",
                             UceRWcontext->getOrigUcePid(), my_pid);
                    counted = false;
                } else {
                    UscCDR& cdr = UceRWcontext->getCDR();
                    cdr.m_flags |= kCdrNoMoreRecords;
                    std::vector<UscCallForwardCdr> forwarded;
                    svcUtility::getCfCdrList(forwarded);
                    svcUtility::updateAdditionalMDR_ID(cdr);
                    if (CDRClient.sendIntermediateCDR(cdr, forwarded)) {
                        AU_TRACE(4, "DIST: Intermediate CDR sent successfully for ctx, no more CDR for this context.");
                        if (uceCancelTimer(EvUCECdrTimeout, UceRWcontext, false) != 0)
                            AU_TRACE(4, "DIST: failed to cancel intermediate cdr timer.");
                        if (uceCancelTimer(EvUCELongCallCdrTimeout, UceRWcontext, false) != 0)
                            AU_TRACE(4, "DIST:  Failed to cancel long call cdr timer");
                        UceRWcontext->setLongCallDurationTimerFlag(false);
                        UceRWcontext->setStatusIndication2(kInd2NoMoreCdr);
                        putBackAndClose();
                    } else {
                        OpLogReport("src/uceMessageMgr", __LINE__, 1, 2, 0x320009,
                                    "UCE: Failed to send intermediate CDR.  uceCtx=%s", ctxToStr(id));
                    }
                }
            }
            if (removeCtx) {
                AU_TRACE(4, "DIST: allContexts Remove");
                if (VytCtxDeleteContext(rec.m_name, rec.m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD)) == 0)
                    AU_TRACE(4, "DIST: successful Removing of ctx");
                else
                    AU_TRACE(3, "DIST: failed Removing of ctx ");
            }
            // Each record is released before the next one is loaded; an
            // answered call looked at is packed again.
            m_ctxHdlr->packAtRest();
            m_ctxHdlr->initialize();
            UceRWcontext = nullptr;
            if (counted) ++handled;
        }
        start = next;
        if (count == 0) break;
    }
    AU_TRACE(4, "Total of <%d>  found and handled by uceMessageMgr", handled);
    std::free(names);
    std::free(handle);
    initialize();
    return true;
}

int UceMessageMgr::removeOrphanedSetups() { return superviseInheritedCalls(false); }

int UceMessageMgr::takeOverCalls()
{
    AU_TRACE(2, "%s DIST<%d> %s now serves %s: the calls another process of it stored are taken over", "LVL1:", my_pid,
             get_my_vyt_name(), My_alias_with_backup);
    return superviseInheritedCalls(true);
}

int UceMessageMgr::superviseInheritedCalls(bool takeover)
{
    if (m_ctxHdlr == nullptr) return 0;
    UceCurrentMsg = nullptr;
    void* handle = nullptr;
    int slots = 0, used = 0, total = 0;
    if (VytCtxNamesSetup(UCE_CTX_TYPE, 0, 0, &handle, &slots, &used, &total) != 0) {
        AU_TRACE(2, "DIST<%d> stored calls not listed: calls left by an ended process not looked for", my_pid);
        initialize();
        return 0;
    }
    int removed = 0, supervised = 0, released = 0, asked = 0;
    int start = 0;
    int done = total == 0 || used == 0;
    VytCtxNameRec* names = nullptr;
    while (!done) {
        int next = 0, count = 0;
        if (VytCtxNamesData(handle, start, VYT_CTX_BATCH_MAX, &done, &next, &count, &names) != 0) break;
        for (int i = 0; i < count; ++i) {
            const VytCtxNameRec& rec = names[i];
            if (rec.m_nameLength != UCE_CTX_NAME_LENGTH) continue;
            sCommonContextId id{};
            std::memcpy(id.contextName, rec.m_name, sizeof id.contextName);
            id.contextType = UCE_CTX_TYPE;
            int err = 0;
            if (!m_ctxHdlr->get_ctx_from_callid(&id, err)) continue;
            const int32_t owner = UceRWcontext->getOrigUcePid();
            const bool idle =
                UceRWcontext->getITSstate() == 0 && UceRWcontext->getASstate() == 0 && UceRWcontext->getOTSstate() == 0;
            // At the start: a process of this node that no longer runs. At a
            // takeover: any other process that served this engine's alias
            // (on the partner node its process id means nothing here).
            const auto gone = [takeover](int32_t pid) {
                return pid > 0 && pid != my_pid &&
                       (takeover ? std::strncmp(UceRWcontext->getMyUceAlias(), My_alias_with_backup,
                                                sizeof My_alias_with_backup) == 0
                                 : ::kill(pid, 0) != 0 && errno == ESRCH);
            };
            const bool ownerGone = gone(owner);
            // An answered call stored by an ended process ahead of messages
            // it may never have sent: the caller may still wait for the
            // answer, the called side talk, and no side would send the call
            // anything. The record alone cannot tell: the process may have
            // sent them all and been lost before the clearing of its mark
            // was stored here. The calling side is asked now whether its leg
            // is answered (the answer decides, processAuditMessage); with
            // none within the set-up's supervision, or no side to ask, the
            // call is released on both sides.
            const int32_t writer = UceRWcontext->getSendsPendingPid();
            if (gone(writer) && UceRWcontext->getASstate() == kAsActive) {
                sCommonContextId aLeg{};
                if (!getSignalingManagerForAudit(0, aLeg)) {
                    releaseAfterLostSends(writer);
                    ++released;
                } else if (sendAuditRequest(0, aLeg, true)) {
                    ++released;  // not sent: released on both sides
                } else {
                    AU_TRACE(2, "%s DIST<%d> call %s stored answered by ended process %d ahead of its messages: "
                             "the calling side is asked whether it holds it answered", "LVL1:", my_pid, ctxToStr(id),
                             writer);
                    m_ctxHdlr->auditWithin(UceContextHdlr::inheritedSetupMs());
                    m_ctxHdlr->request_cntxt_handling(UCE_CTX_PUT, kAuditModel);
                    m_ctxHdlr->close_context();
                    ++asked;
                }
                m_ctxHdlr->initialize();
                UceRWcontext = nullptr;
                continue;
            }
            // The ended process stored the call with timers whose creation it
            // still held back, or whose expiry waited in its queue: nothing
            // would ever wake the call again. Taken over from the partner
            // node, the call's timers that node made and this node's timer
            // service holds no copy of are lost the same way (a RELEASE the
            // lost process sent to a side that was lost with it would never
            // be sent again, and that side's leg on this node never ended).
            const int restarted = ownerGone && !idle ? uceRestartLostTimers(UceRWcontext, takeover) : 0;
            if (restarted > 0)
                AU_TRACE(2, "%s DIST<%d> call %s of ended process %d: %d timer(s) lost with it started again",
                         "LVL1:", my_pid, ctxToStr(id), owner, restarted);
            const bool inSetup = ownerGone && UceContextHdlr::inheritedInSetup(*UceRWcontext);
            if (inSetup)
                AU_TRACE(2, "%s DIST<%d> call %s of ended process %d taken over in set-up: released unless answered "
                         "within %d ms", "LVL1:", my_pid, ctxToStr(id), owner, UceContextHdlr::inheritedSetupMs());
            // Past its set-up, the call's stored state may lag behind what
            // the ended process had already sent (one side released, the
            // other never told): it is audited within the transaction
            // time-out, not the audit period; the audit asks its sides.
            const bool audited = ownerGone && !idle && !inSetup;
            if (audited) {
                AU_TRACE(2, "%s DIST<%d> call %s of ended process %d taken over: audited within %d ms", "LVL1:",
                         my_pid, ctxToStr(id), owner, UceContextHdlr::inheritedSetupMs());
                m_ctxHdlr->auditWithin(UceContextHdlr::inheritedSetupMs());
            }
            if (inSetup || restarted > 0 || audited) {
                // Put back: its audit timer now runs for the supervision,
                // its table names the timers started again.
                m_ctxHdlr->request_cntxt_handling(UCE_CTX_PUT, kAuditModel);
                m_ctxHdlr->close_context();
            }
            if (inSetup) ++supervised;
            m_ctxHdlr->initialize();
            UceRWcontext = nullptr;
            if (!idle || !ownerGone) continue;
            if (VytCtxDeleteContext(rec.m_name, rec.m_nameLength, static_cast<int>(UCE_CTX_TYPE_WORD)) == 0) {
                ++removed;
                AU_TRACE(2, "%s DIST<%d> call %s of ended process %d never set up: removed", "LVL1:", my_pid,
                         ctxToStr(id), owner);
            }
        }
        start = next;
        if (count == 0) break;
    }
    AU_TRACE(3, "DIST<%d> calls left unset-up by an ended process removed: %d; taken over in set-up: %d; "
             "answered with messages perhaps lost, released: %d, their calling side asked: %d", my_pid, removed,
             supervised, released, asked);
    std::free(names);
    std::free(handle);
    initialize();
    return removed;
}
