// Timers, service start, sessions, agent record, messages and the release.
#include "SilmServiceHelpers.h"

#include <cstdlib>
#include <cstring>

#include "QuvVytCom.h"
#include "SilmMessages.h"
#include "SilmMwciInterface.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "VytTm.h"
#include "cUceRWCallContext.h"

namespace silmService
{
bool SilmStartTimer(uceModelID_t model, int32_t event, VytTmTimerId& id, int32_t durationMs)
{
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(model);
    data.eventId = static_cast<int16_t>(event);
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* created = nullptr;
    const int rc = VytTmCreateTimer(&created, My_alias_with_backup, 0, durationMs, 0, &data);
    if (rc != 0 || created == nullptr) {
        std::free(created);
        SilmTraceWarning("Timer could not be started");
        return false;
    }
    id = *created;
    std::free(created);
    SilmTraceInfo("Timer started successfully!");
    return true;
}

bool SilmIsTimerRunning(const VytTmTimerId& id)
{
    VytTmTimerInfo_t* info = nullptr;
    const int rc = VytTmCheckTimer(&id, &info);
    std::free(info);
    return rc == 0;
}

bool SilmStopTimer(const VytTmTimerId& id)
{
    if (!SilmIsTimerRunning(id) || VytTmCancelTimer(&id) != 0) return false;
    SilmTraceInfo("Timer was stopped successfully!");
    return true;
}

bool SilmStartSupervisorTimer(int32_t durationMs)
{
    if (m_gpSilmServiceContext == nullptr) return false;
    const uceModelID_t model = m_gpSilmServiceContext->getmodelId();
    int32_t event = 0;
    switch (model) {
    case CSILM_CONT_model_id:
    case CSILM_OD_model_id: event = 100; break;
    case SILMC_BI_model_id:
    case SILMC_API_BI_model_id: event = 99; break;
    default: SilmTraceError("Not a supervisor model. Abort create timer"); return false;
    }
    VytTmTimerId id{};
    if (!SilmStartTimer(model, event, id, durationMs)) {
        SilmTraceError("Could not start begin conf interval timer");
        return false;
    }
    if (model == SILMC_API_BI_model_id) {
        if (g_pSilmApiCSvcContext != nullptr) g_pSilmApiCSvcContext->conf().m_msgTimerId = id;
    } else if (m_gpSilmSupervisorContext != nullptr) {
        m_gpSilmSupervisorContext->sup().m_supervisorTimerId = id;
    }
    return true;
}

bool SilmStartUceService(UceDistributor* distributor, uceModelID_t service)
{
    SilmTraceInfo("SilmStartUceService");
    if (distributor == nullptr || distributor->start_service(service) != 0) {
        SilmTraceError("Error while starting service with sid(%d)", static_cast<int>(service));
        return false;
    }
    SilmTraceInfo("Service with sid(%d) has been started", static_cast<int>(service));
    return true;
}

void SilmInitSessionInfo(sSilmSessionInfo& sessions)
{
    sessions = {};
}

int SilmSortActiveSessions(sSilmSessionInfo& sessions)
{
    int count = sessions.m_numberOfSessions;
    if (count > SILM_MAX_SESSIONS) count = SILM_MAX_SESSIONS;
    if (count < 0) count = 0;
    SilmTraceInfo("SilmSortActiveSessions, number of sessions (%d)", count);
    // Adjacent exchanges keep each group's order: a stable partition.
    for (int pass = 0; pass < count; ++pass)
        for (int i = 0; i + 1 < count; ++i)
            if (sessions.m_active[i + 1] && !sessions.m_active[i]) {
                std::swap(sessions.m_sessionContext[i], sessions.m_sessionContext[i + 1]);
                std::swap(sessions.m_active[i], sessions.m_active[i + 1]);
            }
    return sessions.m_numberOfSessions;
}

void SilmInitAgentInfo(sCSilmAgentInfo& agent)
{
    agent = {};
}

void SilmInitAgentInfo(sCSilmAgentInfo& agent, int32_t endpointId, int32_t contactId, const sCommonContextId& context,
                       const char* alias, uceModelID_t model, const sCommonContextId& reportedCallId, bool secure)
{
    agent = {};
    agent.m_endpointId = endpointId;
    agent.m_contactId = contactId;
    agent.m_agentContext = context;
    if (alias != nullptr) std::memcpy(agent.m_agentAlias, alias, ::strnlen(alias, sizeof agent.m_agentAlias));
    agent.m_agentModel = model;
    agent.m_agentOnBSide = model == CSILMA_model_id ? 0 : 1;
    agent.m_cstaCallId = reportedCallId;
    agent.m_callSecure = secure;
}

eSilmRc SilmSendStartAgentNotification(int32_t type, const sConnectionId& connection)
{
    cSilmNotificationEv notif;
    notif.setType(type);
    notif.setConfConnectionId(connection);
    notif.setDestination(CSILMAG_model_id, UceCurrCtxname, My_alias_with_backup);
    return SilmMWCIInterface::send(notif);
}

void SilmBuildGetONScallsRequest(const std::string& number, uint8_t (&out)[SILM_CTIGATE_ONS_CALLS_SIZE])
{
    std::memset(out, 0, sizeof out);
    const int32_t type = 1;
    std::memcpy(out, &type, sizeof type);
    std::memcpy(out + 4, number.data(), number.size() < 32 ? number.size() : 32);
    std::memcpy(out + 44, My_alias_with_backup, ::strnlen(My_alias_with_backup, 16));
    std::memcpy(out + 108, &UceCurrCtxname, sizeof UceCurrCtxname);
    const int32_t model = SilmRunningModel();
    std::memcpy(out + 128, &model, sizeof model);
}

int SilmSendGetONScallsToCTIGATE(const std::string& number)
{
    if (m_gpSilmServiceContext == nullptr) {
        SilmTraceError("Invalid context pointer");
        return 2;
    }
    uint8_t request[SILM_CTIGATE_ONS_CALLS_SIZE];
    SilmBuildGetONScallsRequest(number, request);
    VytComMsg_t msg{static_cast<int32_t>(SILM_CTIGATE_ONS_CALLS_MSG), 16, SILM_CTIGATE_ONS_CALLS_SIZE, request};
    if (QuvVytComSendMessage("ctigate_G1", &msg, 2, 0) != 0) return 2;
    SilmTraceInfo("Message to CTIGATE was sent");
    return 1;
}

void SilmSetSilentMonitorFeatureIndicationInCDR()
{
    SilmTraceInfo("SilmSetSilentMonitorFeatureIndicationInCDR");
    if (UceRWcontext != nullptr) UceRWcontext->getCDR().setPerCallFeatureExt(0x4000);
}

namespace
{
void markSilmRelease(uint8_t* release)
{
    // Reason 18, cause 1, location 2, the word before the reason 0, flags
    // 0x160000 (set, not ORed).
    const int32_t reason = 18, cause = 1, location = 2, before = 0;
    const uint64_t flags = 0x160000;
    std::memcpy(release + offsetof(cUceRelease, m_internalReleaseReason), &reason, sizeof reason);
    std::memcpy(release + offsetof(cUceRelease, m_internalReleaseReason) - 4, &before, sizeof before);
    std::memcpy(release + offsetof(cUceRelease, m_causeValue), &cause, sizeof cause);
    std::memcpy(release + offsetof(cUceRelease, m_location), &location, sizeof location);
    std::memcpy(release + offsetof(cUceRelease, m_existingMsgParameters), &flags, sizeof flags);
}
}  // namespace

int SilmRaiseReleaseEvent(UceDistributor* distributor, uceModelID_t model, int32_t event)
{
    cUceRelease* buffered = nullptr;
    if (UceRWcontext != nullptr && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered != nullptr) {
        cUceRelease release{};
        markSilmRelease(reinterpret_cast<uint8_t*>(&release));
        UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release));
        if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE) {
            auto* current = reinterpret_cast<cUceRelease*>(UceCurrentMsg);
            current->setSignalingManager(0);
            markSilmRelease(reinterpret_cast<uint8_t*>(current));
        }
    }
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(static_cast<eUceEventID>(event));
    ev->set_owner_model_id(model);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("Release event %d not raised", event);
    return 1;
}
void SilmRequestServiceRelease(UceDistributor* distributor, int32_t cause, int32_t reason)
{
    cUceRelease release{};
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    release.m_internalReleaseReason = reason;
    release.m_causeValue = cause;
    if (UceRWcontext != nullptr) UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release));
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEReleaseReqS);
    ev->set_owner_model_id(3);  // the associator
    ev->write_data(0, reinterpret_cast<const uint8_t*>(&release) + sizeof(cUceBaseMsg),
                   static_cast<uint32_t>(sizeof(cUceRelease) - sizeof(cUceBaseMsg)));
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The release request could not be raised");
}

void SilmReleaseCallOnFault(UceDistributor* distributor, const char* why)
{
    SilmTraceError("The call is released: %s", why != nullptr ? why : "");
    SilmRequestServiceRelease(distributor, SILM_SERVICE_RELEASE_CAUSE, SILM_SERVICE_RELEASE_REASON);
}

void SilmHandleModelException(const SilmException& failure, UceDistributor* distributor)
{
    failure.Log();
    if (failure.isTerminateForced()) SilmReleaseCallOnFault(distributor, failure.message().c_str());
}
}  // namespace silmService
