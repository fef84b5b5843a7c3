// Queries of the call, its subscribers and the current service context.
#include "SilmQueries.h"

#include <cstring>
#include <string>

#include "SilmAgentFsmState.h"
#include "SilmCallData.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSettings.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcContextIds.h"
#include "SvcServiceActivity.h"
#include "SvcServicesContext.h"
#include "UceEngineAlias.h"
#include "UceEnumNames.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
bool readAgent(const char* number, sSilmAgentSvcSettings& out)
{
    return number != nullptr && SilmServiceDataReader().readAgent(number, out);
}
bool readSupervisor(const char* number, sSilmSupervisorSvcSettings& out)
{
    return number != nullptr && SilmServiceDataReader().readSupervisor(number, out);
}
}  // namespace

bool SilmIsAgentSvcAssignedToDn(const char* number)
{
    sSilmAgentSvcSettings data;
    if (number == nullptr || !SilmServiceDataReader().isServiceAssigned(number, SILM_AGENT_SERVICE)) return false;
    if (!readAgent(number, data)) return false;
    SilmTraceInfo("SILM Agent service status(%s) = %d ", number, data.m_status);
    return data.m_status == 1;
}

bool SilmIsSupervisorSvcAssignedToDn(const char* number)
{
    sSilmSupervisorSvcSettings data;
    if (number == nullptr || !SilmServiceDataReader().isServiceAssigned(number, SILM_SUPERVISOR_SERVICE)) return false;
    if (!readSupervisor(number, data)) return false;
    SilmTraceInfo("SILM Supervisor service status(%s) = %d ", number, data.m_status);
    return data.m_status == 1;
}

#define SILM_AGENT_FLAG(Name, field, text)                  \
    bool Name(const char* number)                           \
    {                                                       \
        sSilmAgentSvcSettings data;                         \
        if (!readAgent(number, data)) return false;         \
        SilmTraceInfo(text, data.field);                    \
        return data.field;                                  \
    }
SILM_AGENT_FLAG(SilmAgentAllowsMonitor, m_allowsMonitor, "SILM Agent allows monitor (%d) ")
SILM_AGENT_FLAG(SilmAgentAllowsBargeIn, m_allowsBargeIn, "SILM Agent allows barge-in (%d) ")
SILM_AGENT_FLAG(SilmAgentAllowsWhisper, m_whisperAllowed, "SILM Agent allows whisper (%d) ")
#undef SILM_AGENT_FLAG
#define SILM_SUPERVISOR_FLAG(Name, field, text)             \
    bool Name(const char* number)                           \
    {                                                       \
        sSilmSupervisorSvcSettings data;                    \
        if (!readSupervisor(number, data)) return false;    \
        SilmTraceInfo(text, data.field);                    \
        return data.field;                                  \
    }
SILM_SUPERVISOR_FLAG(SilmSupervisorAllowedToMonitor, m_allowedToMonitor, "SILM Supervisor allowed to monitor (%d) ")
SILM_SUPERVISOR_FLAG(SilmSupervisorAllowedToBargeIn, m_allowedToBargeIn, "SILM Supervisor allowed to barge-in (%d) ")
SILM_SUPERVISOR_FLAG(SilmSupervisorAllowedToWhisper, m_allowedToWhisper, "SILM Supervisor allowed to whisper (%d) ")
SILM_SUPERVISOR_FLAG(SilmSupervisorHoldCallWhenInactive, m_holdCallWhenInactive,
                     "SILM Supervisor hold call when inactive (%d) ")
#undef SILM_SUPERVISOR_FLAG

namespace
{
// The tag of a number's agent service; the trace names the asking routine.
bool taggedTraced(const cMsgSubDn& number, const char* asker)
{
    const std::string dn(number.getDn());
    sSilmAgentSvcSettings data;
    if (!SilmServiceDataReader().isServiceAssigned(dn.c_str(), SILM_AGENT_SERVICE) || !readAgent(dn.c_str(), data))
        return false;
    SilmTraceInfo("%s: SILM Agent service DN(%s) Status(%d) ,Tag(%d)", asker, dn.c_str(), data.m_status,
                  data.m_tagged);
    return data.m_status == 1 && data.m_tagged;
}
}  // namespace

bool SilmIsSubscriberTagged(const cMsgSubDn& number)
{
    return taggedTraced(number, "SilmIsSubscriberTagged");
}

bool SilmIsSideTagged(int side)
{
    // Any side other than 0 is the B side.
    side = side != 0 ? 1 : 0;
    if (UceRWcontext == nullptr || SilmIsSideMerged(side)) return false;
    cMsgSubDn dn;
    dn.setDnNull();
    if (UceRWcontext->getSelectedDn(dn, side) == 0 || dn.isNull()) return false;
    return taggedTraced(dn, side != 0 ? "SilmIsBSideTagged" : "SilmIsASideTagged");
}
bool SilmIsASideTagged() { return SilmIsSideTagged(0); }
bool SilmIsBSideTagged() { return SilmIsSideTagged(1); }
bool SilmIsCurrentContextTagged() { return SilmIsASideTagged() || SilmIsBSideTagged(); }

bool SilmIsAgentSvcRunningForSide(UceDistributor* distributor, int side)
{
    return svcUtility::isServiceActive(distributor, side != 0 ? CSILMB_model_id : CSILMA_model_id);
}
bool SilmIsAgentSvcRunningInContext(UceDistributor* distributor)
{
    return SilmIsAgentSvcRunningForSide(distributor, 0) || SilmIsAgentSvcRunningForSide(distributor, 1);
}

bool SilmIsCallStateStable()
{
    if (UceRWcontext == nullptr) return false;
    if (UceRWcontext->getASstate() != 5) {
        SilmTraceWarning("SilmIsCallStateStable(%s):AS state(%d).Rejecting...", ctxToStr(UceCurrCtxname),
                         static_cast<int>(UceRWcontext->getASstate()));
        return false;
    }
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext->getMediaServerContext(ms) != 0 && ms != nullptr &&
        (ms->m_state == 8 || ms->m_state == 9 || ms->m_state == 13)) {
        SilmTraceWarning("SilmIsCallStateStable:MS state(%d). Rejecting...", static_cast<int>(ms->m_state));
        return false;
    }
    if (m_gpSilmAgentSvcContext == nullptr) return true;
    const SilmAgentFsmState* state = m_gpSilmAgentSvcContext->fsmState;
    const int global = state != nullptr ? state->getGlobalState() : -1;
    if (global == 4 || global == 5 || global == 8) {
        SilmTraceInfo("State is stable.");
        return true;
    }
    SilmTraceInfo("State is unstable.");
    return false;
}

bool SilmIsCallOnHold()
{
    return UceRWcontext != nullptr &&
           (UceRWcontext->checkStatusIndication3(0x100000) || UceRWcontext->checkStatusIndication3(0x80000));
}

bool SilmIsHandoverCall()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        SilmTraceError("Cannot retrieve setup msg.");
        return false;
    }
    if (setup->isOnsHandover() || UceRWcontext->checkStatusIndication3(0x2000000000000ull)) {
        SilmTraceInfo("Handover call");
        return true;
    }
    return false;
}

bool SilmIsCallTransferOrRecall()
{
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup)) {
        SilmTraceError("FAILED retrieving the buffered Setup.");
        return false;
    }
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(setup);
    uint64_t first = 0;
    int32_t kind = 0;
    std::memcpy(&first, raw + 80, sizeof first);
    std::memcpy(&kind, raw + 1668, sizeof kind);
    if ((first & 0x80) != 0 && kind == 2) {
        SilmTraceInfo("SilmIsCallTransferOrRecall: Blind Transfer Setup");
        return true;
    }
    if (UceRWcontext->checkStatusIndication2(0x8)) {
        SilmTraceInfo("SilmIsCallTransferOrRecall:UCE_XFR_OCCURRED is set");
        return true;
    }
    if (kind == 3 || kind == 4) {
        SilmTraceInfo("SilmIsCallTransferOrRecall:Call Transfer Intercept or Recall.");
        return true;
    }
    return false;
}

namespace
{
int32_t releaseReason(const cUceRelease* release)
{
    int32_t reason = 0;
    std::memcpy(&reason, reinterpret_cast<const uint8_t*>(release) + 116, sizeof reason);
    return reason;
}
}  // namespace

bool SilmIsCallForwardRelease(const cUceRelease* release)
{
    if (release == nullptr) return false;
    const int32_t reason = releaseReason(release);
    return reason == 10 || reason == 9;
}

bool SilmIsMlhgReroute(const cUceRelease* release)
{
    if (release == nullptr) return false;
    const int32_t reason = releaseReason(release);
    return reason == 22 || reason == 23 || reason == 41 || reason == 42;
}

bool SilmIsValidReleaseMsg(const cUceRelease* release, int side)
{
    sCommonContextId leg{};
    if (UceRWcontext == nullptr || UceRWcontext->getLegContextID(side, leg) != 0) return true;
    if (release == nullptr) return true;
    const auto* header = reinterpret_cast<const cUceBaseMsg*>(release);
    return svcUtility::isSameContext(header->m_sourceContext, leg);
}

// A leg whose signalling manager is another call-engine process: its alias
// begins with the name of a backup engine (6 characters) or of an engine
// (4 characters), so "uce12" counts as "uce1".
bool SilmIsAliasMerged(const char* alias)
{
    if (alias == nullptr) return false;
    static constexpr const char* kEngines[] = {"ucebk1", "ucebk2", "ucebk3", "ucebk4", "uce1", "uce2", "uce3", "uce4"};
    for (const char* engine : kEngines)
        if (std::strncmp(alias, engine, std::strlen(engine)) == 0) return true;
    return false;
}

bool SilmIsSideMerged(int side)
{
    if (UceRWcontext == nullptr) return false;
    const char* alias = UceRWcontext->getLegSignalingManagerAlias(side);
    if (alias == nullptr) return false;
    char copy[16] = {};
    std::memcpy(copy, alias, ::strnlen(alias, 15));
    return SilmIsAliasMerged(copy);
}

bool SilmIsCurrentContextMerged() { return SilmIsSideMerged(0) || SilmIsSideMerged(1); }
bool SilmIsIntermediateCallContext() { return SilmIsSideMerged(0) && SilmIsSideMerged(1); }

bool SilmSupervisorIsThisMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId)
{
    if (m_gpSilmSupervisorContext == nullptr) return false;
    const sCSilmAgentInfo& agent = m_gpSilmSupervisorContext->sup().m_agentInfo;
    return svcUtility::isSameContext(agent.m_agentContext, context) ||
           (agent.m_contactId == contactId && agent.m_endpointId == endpointId);
}

bool SilmSupervisorIsThisMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId,
                                 bool alsoAssociated, const sCommonContextId& associated)
{
    if (SilmSupervisorIsThisMyAgent(context, contactId, endpointId)) return true;
    return alsoAssociated && m_gpSilmSupervisorContext != nullptr &&
           svcUtility::isSameContext(m_gpSilmSupervisorContext->sup().m_agentInfo.m_agentContext, associated);
}

bool SilmSupervisorIsThisStrictlyMyAgent(const sCommonContextId& context, int32_t contactId, int32_t endpointId)
{
    if (m_gpSilmSupervisorContext == nullptr) return false;
    const sCSilmAgentInfo& agent = m_gpSilmSupervisorContext->sup().m_agentInfo;
    return svcUtility::isSameContext(agent.m_agentContext, context) && agent.m_contactId == contactId &&
           agent.m_endpointId == endpointId;
}

bool SilmSupervisorIsSameAgentContact(int32_t contactId, int32_t endpointId)
{
    if (m_gpSilmSupervisorContext == nullptr) return false;
    const sCSilmAgentInfo& agent = m_gpSilmSupervisorContext->sup().m_agentInfo;
    return agent.m_contactId == contactId && agent.m_endpointId == endpointId;
}

bool SilmSupervisorIsValidSuspend(const cSilmSuspendEv* suspend)
{
    if (suspend == nullptr) {
        SilmTraceError("Suspend event is NULL.");
        return false;
    }
    const int32_t cause = suspend->getSuspendCause();
    if (!SilmSupervisorIsThisMyAgent(suspend->getSrcCtxId(), suspend->getContactId(), suspend->getEpId(),
                                     cause == SILM_SUSPEND_HANDOVER, suspend->getAssociatedCtxId()))
        return false;
    if (cause != SILM_SUSPEND_CALL) return true;
    // A call-cleared suspend must come from the agent's own call.
    return svcUtility::isSameContext(m_gpSilmSupervisorContext->sup().m_agentInfo.m_agentContext,
                                     suspend->getSrcCtxId());
}

bool SilmIsValidConnectionId(const sConnectionId& id)
{
    return id.m_id[0] != '\0';
}

bool SilmIsEventAlreadyProcessed(uint64_t processed)
{
    if (m_gpSilmServiceContext == nullptr) return false;
    const uint64_t bit = SilmProcessedServiceBit(m_gpSilmServiceContext->getmodelId());
    return bit != 0 && (processed & bit) != 0;
}

// ---- contexts and aliases ------------------------------------------------------------
bool SilmIsContextValid(const sCommonContextId& context)
{
    static const sCommonContextId kEmpty{};
    if (std::memcmp(&context, &kEmpty, sizeof context) == 0 || context.isNull()) {
        SilmTraceError("Failed to get the uceRwContext ptr of the target uce context");
        return false;
    }
    // A one-byte buffer: an existing record answers that it is too small.
    uint8_t probe = 0;
    void* data = &probe;
    int length = 1;
    const int rc = VytCtxGetContext(context.contextName, 16, UCE_CTX_TYPE, &length, &data);
    if (rc == 0 || ___VytErrno == VYT_EOVERFLOW) return true;
    SilmTraceError("Failed to get the uceRwContext ptr of the target uce context");
    return false;
}

bool SilmIsDestinationValid(const sSilmSendRecvInfo& dest)
{
    return !dest.isNull() && SilmIsContextValid(dest.m_context);
}

bool SilmIsEngineAlias(const char* alias, size_t size)
{
    return uceIsOwnEngineAlias(alias, size);
}

}  // namespace silmService
