// The base and agent service contexts over the call's record.
#include "SilmSvcContext.h"

#include <cstring>

#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmTrace.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace silmService
{
SilmSvcContext* m_gpSilmServiceContext = nullptr;
SilmAgentSvcContext* m_gpSilmAgentSvcContext = nullptr;
SilmSupervisorContext* m_gpSilmSupervisorContext = nullptr;
SilmODSupervisorContext* m_gpSilmOdSvcContext = nullptr;
SilmCOSupervisorContext* m_gpSilmCoSvcContext = nullptr;
SilmBISupervisorContext* m_gpSilmBiSvcContext = nullptr;
SilmApiABSvcContext* g_pSilmApiABSvcContext = nullptr;
SilmApiCSvcContext* g_pSilmApiCSvcContext = nullptr;

void SilmLoadRecord(const cServicesContext& services, sSilmPcRecord& out)
{
    sCSilmPcSpecificData block;
    services.getCSilmPcData(block);
    std::memcpy(static_cast<void*>(&out), block.m_bytes, sizeof out);
}

void SilmStoreRecord(cServicesContext& services, const sSilmPcRecord& in)
{
    sCSilmPcSpecificData block;
    services.getCSilmPcData(block);
    std::memcpy(block.m_bytes, static_cast<const void*>(&in), sizeof in);
    services.setCSilmPcData(block);
}

SilmSvcContext::SilmSvcContext()
{
    std::memset(static_cast<void*>(&m_record), 0, sizeof m_record);
}

SilmSvcContext::SilmSvcContext(uceModelID_t model, bool load) : m_model(model)
{
    std::memset(static_cast<void*>(&m_record), 0, sizeof m_record);
    m_callId = UceCurrCtxname;
    // The engine hands out no services context of a call context that another
    // process built: a record of the old process is never read after a switch-over.
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(m_services) != 0 || m_services == nullptr) {
        m_services = nullptr;
        throw SilmException("SilmSvcContext():Cannot access the services context.", true);
    }
    if (load) SilmSvcContext::init();
}

SilmSvcContext::~SilmSvcContext()
{
    if (!m_initialised) return;
    if (m_services != nullptr && keepsRecord()) SilmStoreRecord(*m_services, m_record);
    if (m_gpSilmServiceContext == this) m_gpSilmServiceContext = nullptr;
}

bool SilmSvcContext::init()
{
    if (m_services == nullptr) return false;
    if (m_initialised) return false;
    if (keepsRecord()) SilmLoadRecord(*m_services, m_record);
    m_gpSilmServiceContext = this;
    m_initialised = true;
    return true;
}

void SilmSvcContext::invalidate()
{
    m_initialised = false;
    if (m_gpSilmServiceContext == this) m_gpSilmServiceContext = nullptr;
}

void SilmSvcContext::flush()
{
    if (m_services != nullptr && keepsRecord()) SilmStoreRecord(*m_services, m_record);
}

void SilmSvcContext::refresh()
{
    if (m_services == nullptr || !keepsRecord()) return;
    SilmStoreRecord(*m_services, m_record);
    SilmLoadRecord(*m_services, m_record);
}

SilmFailoverSvcContext::SilmFailoverSvcContext(uceModelID_t model)
{
    m_model = model;
    m_callId = UceCurrCtxname;
    m_gpSilmServiceContext = this;
}

SilmFailoverSvcContext::~SilmFailoverSvcContext()
{
    if (m_gpSilmServiceContext == this) m_gpSilmServiceContext = nullptr;
}

// ---- agent ---------------------------------------------------------------------------
SilmAgentSvcContext::SilmAgentSvcContext(uceModelID_t model, bool load) : SilmSvcContext(model, false)
{
    if (load) SilmAgentSvcContext::init();
}

SilmAgentSvcContext::~SilmAgentSvcContext()
{
    if (m_initialised && m_gpSilmAgentSvcContext == this) m_gpSilmAgentSvcContext = nullptr;
}

bool SilmAgentSvcContext::init()
{
    if (!SilmSvcContext::init()) return false;
    m_gpSilmAgentSvcContext = this;
    return true;
}

void SilmAgentSvcContext::invalidate()
{
    if (m_gpSilmAgentSvcContext == this) m_gpSilmAgentSvcContext = nullptr;
    SilmSvcContext::invalidate();
}

bool SilmAgentSvcContext::isInitialized()
{
    return m_gpSilmAgentSvcContext != nullptr;
}

void SilmAgentSvcContext::initiate()
{
    // A start begins with an empty queue: events a queue of an earlier run
    // of this side still holds belong to a service that has ended.
    if (SilmAgentSvcEventQueue* left = SilmQueueTable::agentQueue(m_callId, m_model); left != nullptr) {
        left->clearAll();
        SilmQueueTable::eraseAgentQueue(m_callId, m_model);
    }
    std::memset(static_cast<void*>(&area()), 0, sizeof(sSilmAgentSideArea));
    area().m_bridgeId = -1;
    area().m_ssalTransactionHandle = -1;
    area().m_fsmType = 1;
    createEventList();
}

bool SilmAgentSvcContext::createEventList()
{
    if (SilmQueueTable::agentQueue(m_callId, m_model) != nullptr) return false;
    SilmTraceInfo(side() == 0 ? "SilmAgentASvcContext:: Creating the A-side Event List"
                              : "SilmAgentBSvcContext:: Creating the B-side Event List");
    SilmQueueTable::createAgentQueue(m_callId, m_model);
    return true;
}

void SilmAgentSvcContext::destroyEventList()
{
    if (SilmQueueTable::agentQueue(m_callId, m_model) == nullptr) return;
    SilmQueueTable::eraseAgentQueue(m_callId, m_model);
    SilmTraceInfo(side() == 0 ? "Agent A side context queue deleted." : "Agent B side context queue deleted.");
}

SilmAgentSvcEventQueue* SilmAgentSvcContext::getEventList() const
{
    return SilmQueueTable::agentQueue(m_callId, m_model);
}

void SilmAgentSvcContext::storeDeviceContactInfo(const sSilmContactInfo& info)
{
    area().m_endpointId = info.m_endpointId;
    area().m_contactId = info.m_contactId;
}

sSilmContactInfo SilmAgentSvcContext::retrieveContactInfo() const
{
    return {area().m_endpointId, area().m_contactId};
}

void SilmAgentSvcContext::setPendingResponseDest(const sSilmSendRecvInfo& dest)
{
    area().m_pendingRspModel = dest.m_model;
    area().m_pendingRspUceCtx = dest.m_context;
    std::memcpy(area().m_pendingRspUceName, dest.m_alias, sizeof area().m_pendingRspUceName);
}

sSilmSendRecvInfo SilmAgentSvcContext::getPendingResponseDest() const
{
    sSilmSendRecvInfo dest{};
    dest.m_model = area().m_pendingRspModel;
    dest.m_context = area().m_pendingRspUceCtx;
    std::memcpy(dest.m_alias, area().m_pendingRspUceName, sizeof dest.m_alias);
    return dest;
}

void SilmAgentSvcContext::setExtCircuitInfo(const sSilmMediaServerInfo& info, uceModelID_t owner)
{
    area().m_nonSilmCircuitInfo = info;
    area().m_nonSilmCircuitOwner = owner;
}

void SilmAgentSvcContext::resetExtCircuitInfo()
{
    area().m_nonSilmCircuitInfo = {};
    area().m_nonSilmCircuitOwner = 0;
}

int32_t SilmAgentSvcContext::getinsecureSupervisorsCounter() const
{
    return side() == 0 ? common().m_insecureSupervisorsCounterA : common().m_insecureSupervisorsCounterB;
}

void SilmAgentSvcContext::setinsecureSupervisorsCounter(int32_t n)
{
    (side() == 0 ? common().m_insecureSupervisorsCounterA : common().m_insecureSupervisorsCounterB) = n;
}

bool SilmAgentSvcContext::updateSideMonitorStatus(int sideIndex, bool monitored)
{
    bool& flag = sideIndex == 0 ? common().m_aSideHasSupervisors : common().m_bSideHasSupervisors;
    if (flag == monitored) return false;
    flag = monitored;
    return true;
}

void SilmAgentSvcContext::setToneMonitoringData(const sSilmToneMonitoringData& data)
{
    area().m_toneMonitoringData = data;
    set(SILM_AG_F1_TONE_MONITORING_DATA_SET);
}

void SilmAgentSvcContext::setToneMonitoringData(bool active, bool updated, int32_t interval, bool toPartner)
{
    setToneMonitoringData(sSilmToneMonitoringData{active, updated, interval, toPartner});
}

void SilmAgentSvcContext::clearToneMonitoringData()
{
    area().m_toneMonitoringData = {};
    reset(SILM_AG_F1_TONE_MONITORING_DATA_SET);
}

bool SilmAgentSvcContext::isAgentConnectionIdValid() const
{
    const sConnectionId& id = area().m_agentConnectionId;
    return id.m_id[0] != '\0' && std::memchr(id.m_id, '\0', sizeof id.m_id) != nullptr;
}

void SilmAgentSvcContext::overridePreviousState(uint8_t state)
{
    area().m_previousGlobalState = state;
    overrideMemento = true;
}

void SilmAgentSvcContext::clearContMapKey()
{
    std::memset(area().m_contMapKey, 0, sizeof area().m_contMapKey);
}

void SilmAgentSvcContext::getagentDn(cMsgSubDn& out) const
{
    out.setDnNull();
    if (UceRWcontext != nullptr) UceRWcontext->getSilmDn(side(), out.m_dn, sizeof out.m_dn);
}

void SilmAgentSvcContext::setagentDn(const cMsgSubDn& dn)
{
    if (UceRWcontext == nullptr) return;
    char text[sizeof dn.m_dn + 1] = {};
    std::memcpy(text, dn.m_dn, sizeof dn.m_dn);
    UceRWcontext->setSilmDn(side(), text);
}
}  // namespace silmService
