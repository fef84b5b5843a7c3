// Supervisor, supervisor fail-over and API service contexts.
#include "SilmSupervisorContext.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmTrace.h"
#include "SvcMwcUtil.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace silmService
{
// ---- supervisor ----------------------------------------------------------------------
SilmSupervisorContext::SilmSupervisorContext(uceModelID_t model, bool load) : SilmSvcContext(model, false)
{
    if (load) SilmSupervisorContext::init();
}

SilmSupervisorContext::~SilmSupervisorContext()
{
    if (m_initialised && m_gpSilmSupervisorContext == this) m_gpSilmSupervisorContext = nullptr;
}

bool SilmSupervisorContext::init()
{
    if (!SilmSvcContext::init()) return false;
    m_gpSilmSupervisorContext = this;
    return true;
}

void SilmSupervisorContext::invalidate()
{
    clearTyped();
    if (m_gpSilmSupervisorContext == this) m_gpSilmSupervisorContext = nullptr;
    SilmSvcContext::invalidate();
}

void SilmSupervisorContext::initiate()
{
    std::memset(static_cast<void*>(&m_record.m_supervisor), 0, sizeof m_record.m_supervisor);
    SilmQueueTable::eraseCallList(m_callId, m_model);
    SilmQueueTable::createCallList(m_callId, m_model);
}

cSilmCallEventList* SilmSupervisorContext::getEventList() const
{
    return SilmQueueTable::callList(m_callId, m_model);
}

void SilmSupervisorContext::destroyEventList()
{
    if (getEventList() == nullptr) return;
    SilmQueueTable::eraseCallList(m_callId, m_model);
    SilmTraceInfo("Supervisor context queue deleted.");
}

int32_t SilmSupervisorContext::getSecurityStatus() const
{
    return sup().m_supervisorHasSecurePdu && sup().m_supervisorHasSecureSdp ? CSILM_STATUS_SECURE
                                                                            : CSILM_STATUS_INSECURE;
}

bool SilmSupervisorContext::storeAgentInfo(const sCommonContextId& context, const char* alias, uceModelID_t model)
{
    sCSilmAgentInfo& info = sup().m_agentInfo;
    info.m_agentContext = context;
    std::memset(info.m_agentAlias, 0, sizeof info.m_agentAlias);
    if (alias != nullptr) std::memcpy(info.m_agentAlias, alias, ::strnlen(alias, sizeof info.m_agentAlias));
    info.m_agentModel = model;
    info.m_agentOnBSide = model != CSILMA_model_id ? 1 : 0;
    return info.m_agentOnBSide != 0;
}

bool SilmSupervisorContext::storeAgentInfo(const sCommonContextId& context, int32_t endpointId, int32_t contactId,
                                           const char* alias, uceModelID_t model)
{
    sup().m_agentInfo.m_endpointId = endpointId;
    sup().m_agentInfo.m_contactId = contactId;
    return storeAgentInfo(context, alias, model);
}

#define SILM_SUPERVISOR_FORM(Class, model, pointer)                                  \
    Class::Class(bool load) : SilmSupervisorContext(model, false)                    \
    {                                                                                \
        if (load) Class::init();                                                     \
    }                                                                                \
    Class::~Class() { if (m_initialised) clearTyped(); }                             \
    bool Class::init()                                                               \
    {                                                                                \
        if (!SilmSupervisorContext::init()) return false;                            \
        pointer = this;                                                              \
        return true;                                                                 \
    }                                                                                \
    void Class::clearTyped()                                                         \
    {                                                                                \
        if (pointer == this) pointer = nullptr;                                      \
    }
SILM_SUPERVISOR_FORM(SilmODSupervisorContext, CSILM_OD_model_id, m_gpSilmOdSvcContext)
SILM_SUPERVISOR_FORM(SilmCOSupervisorContext, CSILM_CONT_model_id, m_gpSilmCoSvcContext)
SILM_SUPERVISOR_FORM(SilmBISupervisorContext, SILMC_BI_model_id, m_gpSilmBiSvcContext)
#undef SILM_SUPERVISOR_FORM

void SilmCOSupervisorContext::clearMsInfo()
{
    co().m_msCircuitId = {};
    co().m_gwIndex = -3;
}

// ---- supervisor fail-over --------------------------------------------------------------
SilmSupervisorFailoverContext::SilmSupervisorFailoverContext(uceModelID_t model)
{
    m_model = model;
    m_callId = UceCurrCtxname;
    char dn[32] = {};
    if (UceRWcontext != nullptr) UceRWcontext->getSilmDn(0, dn, sizeof dn);
    m_supervisorDn = dn;
    m_gpSilmServiceContext = this;
}

SilmSupervisorFailoverContext::~SilmSupervisorFailoverContext()
{
    if (m_gpSilmSupervisorContext == this) m_gpSilmSupervisorContext = nullptr;
    if (m_gpSilmServiceContext == this) m_gpSilmServiceContext = nullptr;
}

SilmSupFailoverSvcData* SilmSupervisorFailoverContext::attachFailoverData(const char* createdTrace)
{
    if (UceRWcontext == nullptr) return nullptr;
    cSvcsRWCtxData* data = UceRWcontext->getSvcsRWCtxData();
    if (data->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK) && data->getSvcsDataPtr() != nullptr)
        return static_cast<SilmSupFailoverSvcData*>(data->getSvcsDataPtr());
    auto* created = new SilmSupFailoverSvcData();
    data->setSvcPresence(SILM_FAILOVER_PRESENCE_MASK);
    data->setSvcsDataPtr(created);
    if (createdTrace != nullptr) SilmTraceInfo("%s", createdTrace);
    return created;
}

bool SilmSupervisorFailoverContext::deleteFailoverData()
{
    if (UceRWcontext == nullptr) return false;
    cSvcsRWCtxData* data = UceRWcontext->getSvcsRWCtxData();
    auto* held = data->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK)
                     ? static_cast<SilmSupFailoverSvcData*>(data->getSvcsDataPtr())
                     : nullptr;
    delete held;
    data->setSvcsDataPtr(nullptr);
    data->resetSvcPresence(SILM_FAILOVER_PRESENCE_MASK);
    m_data = nullptr;
    return held != nullptr;
}

SilmODSupervisorFailoverContext::SilmODSupervisorFailoverContext()
    : SilmSupervisorFailoverContext(CSILM_OD_model_id)
{
    // The on-demand supervisor keeps its conference's store id in the first
    // word of the second number field: readable when the record is not.
    m_confId = UceRWcontext != nullptr ? UceRWcontext->getSilmDnWord(1) : 0;
    m_data = attachFailoverData("Created SilmOdFailoverSvcData ptr.");
    m_gpSilmSupervisorContext = this;
}

SilmODSupervisorFailoverContext::~SilmODSupervisorFailoverContext() = default;

bool SilmODSupervisorFailoverContext::isInitialized() const
{
    return UceRWcontext != nullptr && UceRWcontext->getSvcsRWCtxData()->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK);
}

void SilmODSupervisorFailoverContext::deleteSilmOdSvcData()
{
    if (deleteFailoverData()) SilmTraceInfo("Deleted SilmOdFailoverSvcData ptr.");
}

SilmCOSupervisorFailoverContext::SilmCOSupervisorFailoverContext()
    : SilmSupervisorFailoverContext(CSILM_CONT_model_id)
{
    char dn[32] = {};
    if (UceRWcontext != nullptr) UceRWcontext->getSilmDn(1, dn, sizeof dn);
    m_agentDn = dn;
    m_data = attachFailoverData(nullptr);
    m_gpSilmSupervisorContext = this;
}

SilmCOSupervisorFailoverContext::~SilmCOSupervisorFailoverContext() = default;

bool SilmCOSupervisorFailoverContext::isInitialized() const
{
    return UceRWcontext != nullptr && UceRWcontext->getSvcsRWCtxData()->isSvcPresent(SILM_FAILOVER_PRESENCE_MASK);
}

void SilmCOSupervisorFailoverContext::deleteSilmCoSvcData()
{
    deleteFailoverData();
}

// ---- API -----------------------------------------------------------------------------
SilmApiSvcContext::SilmApiSvcContext(uceModelID_t model, bool load) : SilmSvcContext(model, false)
{
    if (load) SilmSvcContext::init();
}

SilmApiSvcContext::~SilmApiSvcContext() = default;

bool SilmApiSvcContext::initiate()
{
    if (getEventList() != nullptr) return false;
    SilmQueueTable::createCallList(m_callId, m_model);
    return true;
}

cSilmCallEventList* SilmApiSvcContext::getEventList() const
{
    return SilmQueueTable::callList(m_callId, m_model);
}

void SilmApiSvcContext::destroyEventList()
{
    SilmQueueTable::eraseCallList(m_callId, m_model);
}

void SilmApiSvcContext::storePartnerServiceCtx(const sCommonContextId& context, const char* alias,
                                               uceModelID_t model)
{
    if (alias == nullptr) {
        SilmTraceWarning("Alias is null.");
        return;
    }
    api().m_partnerContext = context;
    std::memset(api().m_partnerAlias, 0, sizeof api().m_partnerAlias);
    std::memcpy(api().m_partnerAlias, alias, ::strnlen(alias, sizeof api().m_partnerAlias));
    api().m_partnerModel = model;
}

void SilmApiSvcContext::storePartnerServiceCtx(const sSilmSendRecvInfo& partner)
{
    if (partner.m_alias[0] == '\0') {
        SilmTraceWarning("Alias is empty.");
        return;
    }
    char alias[17] = {};
    std::memcpy(alias, partner.m_alias, sizeof partner.m_alias);
    storePartnerServiceCtx(partner.m_context, alias, partner.m_model);
}

sSilmSendRecvInfo SilmApiSvcContext::getPartnerSvcDestination() const
{
    sSilmSendRecvInfo dest{};
    dest.m_model = api().m_partnerModel;
    dest.m_context = api().m_partnerContext;
    std::memcpy(dest.m_alias, api().m_partnerAlias, sizeof dest.m_alias);
    return dest;
}

SilmApiABSvcContext::SilmApiABSvcContext(bool load) : SilmApiSvcContext(SILMAB_API_BI_model_id, false)
{
    if (load) SilmApiABSvcContext::init();
}

SilmApiABSvcContext::~SilmApiABSvcContext()
{
    if (m_initialised && g_pSilmApiABSvcContext == this) g_pSilmApiABSvcContext = nullptr;
    if (m_origSdpStored && m_services != nullptr) m_services->setCmnPcData(m_cmn);
}

void SilmApiABSvcContext::storeOrigSdp(int side)
{
    if (SvcMwcUtil::saveOrigSdpInSvcCtx(m_cmn, side, false)) m_origSdpStored = true;
}

void SilmApiABSvcContext::restoreOrigSdp(int side)
{
    SvcMwcUtil::restoreOrigSdpToUceCtx(m_cmn, side);
}

bool SilmApiABSvcContext::init()
{
    if (!SilmSvcContext::init()) return false;
    if (m_services != nullptr) m_services->getCmnPcData(m_cmn);
    g_pSilmApiABSvcContext = this;
    return true;
}

void SilmApiABSvcContext::invalidate()
{
    if (g_pSilmApiABSvcContext == this) g_pSilmApiABSvcContext = nullptr;
    SilmSvcContext::invalidate();
}

void SilmApiABSvcContext::setMergedPartnerSvcDestination(const sSilmSendRecvInfo& partner)
{
    std::memcpy(ab().m_mergedAlias, partner.m_alias, sizeof ab().m_mergedAlias);
    ab().m_mergedContext = partner.m_context;
    ab().m_mergedModel = partner.m_model;
}

sSilmSendRecvInfo SilmApiABSvcContext::getMergedPartnerSvcDestination() const
{
    sSilmSendRecvInfo dest{};
    dest.m_model = ab().m_mergedModel;
    dest.m_context = ab().m_mergedContext;
    std::memcpy(dest.m_alias, ab().m_mergedAlias, sizeof dest.m_alias);
    return dest;
}

void SilmApiABSvcContext::clearMergedPartnerSvcDestination()
{
    std::memset(ab().m_mergedAlias, 0, sizeof ab().m_mergedAlias);
    ab().m_mergedContext = {};
    ab().m_mergedModel = 0;
}

SilmApiCSvcContext::SilmApiCSvcContext(bool load) : SilmApiSvcContext(SILMC_API_BI_model_id, false)
{
    if (load) SilmApiCSvcContext::init();
}

SilmApiCSvcContext::~SilmApiCSvcContext()
{
    if (m_initialised && g_pSilmApiCSvcContext == this) g_pSilmApiCSvcContext = nullptr;
}

bool SilmApiCSvcContext::init()
{
    if (!SilmSvcContext::init()) return false;
    g_pSilmApiCSvcContext = this;
    return true;
}

void SilmApiCSvcContext::invalidate()
{
    if (g_pSilmApiCSvcContext == this) g_pSilmApiCSvcContext = nullptr;
    SilmSvcContext::invalidate();
}

int32_t SilmApiCSvcContext::getExoReqConnectionMode(int leg) const
{
    const int index = leg == 0 ? 0 : leg == 1 ? 1 : 2;
    return SilmConvertSilmPortModeToMSConnMode(conf().m_operation.m_portMode[index]);
}

void SilmApiCSvcContext::storeExoRequestData(const sSilmExoRequest& request)
{
    sSilmBargeInOperationData& op = conf().m_operation;
    op.m_pendingOperationType = request.m_operationType;
    op.m_requestorModel = request.m_requestorModel;
    op.m_apiResponseRequired = request.m_responseRequired;
    op.m_impactCallParties = request.m_impactCallParties;
    for (int i = 0; i < 3; ++i) op.m_portMode[i] = request.m_portMode[i];
    if ((request.m_operationType == 1 && request.m_impactCallParties) || request.m_operationType == 3) {
        char alias[17] = {};
        std::memcpy(alias, request.m_partnerAlias, sizeof request.m_partnerAlias);
        storePartnerServiceCtx(request.m_partnerContext, alias, SILMAB_API_BI_model_id);
    }
}
}  // namespace silmService
