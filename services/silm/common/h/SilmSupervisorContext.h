// The service contexts of a supervisor's call (on-demand, continuous and
// barge-in forms and the fail-over contexts) and of the API-driven
// monitoring conference (leg and conference). Same mechanism as the agent
// contexts: the record is copied in for one event and written back at the end.
#pragma once

#include <cstdint>
#include <string>

#include "SilmEventQueue.h"
#include "SilmSvcContext.h"

namespace silmService
{
class SilmSupervisorContext : public SilmSvcContext
{
public:
    SilmSupervisorContext(uceModelID_t model, bool load);
    SilmSupervisorContext() = default;
    ~SilmSupervisorContext() override;

    bool init() override;
    void invalidate() override;
    virtual bool isInitialized() const { return m_gpSilmSupervisorContext == this; }
    // Zeroes the supervisor view and creates a new empty event list.
    virtual void initiate();
    virtual cSilmCallEventList* getEventList() const;
    virtual void destroyEventList();

    sSilmSupervisorCommon& sup() { return m_record.m_supervisor.m_common; }
    const sSilmSupervisorCommon& sup() const { return m_record.m_supervisor.m_common; }
    // 1 secure when both the signalling and the media description are secure, else 2.
    int32_t getSecurityStatus() const;
    // Returns the agent-on-the-B-side flag (set when the model is not 197).
    bool storeAgentInfo(const sCommonContextId& context, const char* alias, uceModelID_t model);
    bool storeAgentInfo(const sCommonContextId& context, int32_t endpointId, int32_t contactId, const char* alias,
                        uceModelID_t model);
    void eraseAgentInfo() { sup().m_agentInfo = {}; }
    bool isAgentInfoEmpty() const { return sup().m_agentInfo.m_contactId == 0; }

    int16_t getCurrentState() const { return currentState; }
    void setCurrentState(int16_t state) { currentState = state; }

    int16_t currentState = 0;
    bool consumeMessage = false;
    bool bufferEvent = false;
    bool eventSentToModel = false;
    bool preprocessEvent = false;
    bool startSilmAonTerminate = false;

protected:
    // Clears the form's typed pointer (each form overrides).
    virtual void clearTyped() {}
};

class SilmODSupervisorContext : public SilmSupervisorContext
{
public:
    explicit SilmODSupervisorContext(bool load);
    ~SilmODSupervisorContext() override;
    bool init() override;
    bool isInitialized() const override { return m_gpSilmOdSvcContext != nullptr; }
    sSilmOdView& od() { return m_record.m_supervisor.m_od; }
    uint32_t getonDemandConfSsalId() const { return m_record.m_supervisor.m_od.m_onDemandConfSsalId; }
    void setonDemandConfSsalId(uint32_t id) { od().m_onDemandConfSsalId = id; }

protected:
    void clearTyped() override;
};

class SilmCOSupervisorContext : public SilmSupervisorContext
{
public:
    explicit SilmCOSupervisorContext(bool load);
    ~SilmCOSupervisorContext() override;
    bool init() override;
    bool isInitialized() const override { return m_gpSilmCoSvcContext != nullptr; }
    sSilmCoView& co() { return m_record.m_supervisor.m_co; }
    // Zero circuit, gateway index -3.
    void clearMsInfo();

protected:
    void clearTyped() override;
};

class SilmBISupervisorContext : public SilmSupervisorContext
{
public:
    explicit SilmBISupervisorContext(bool load);
    ~SilmBISupervisorContext() override;
    bool init() override;
    bool isInitialized() const override { return m_gpSilmBiSvcContext != nullptr; }
    sSilmBiView& bi() { return m_record.m_supervisor.m_bi; }

protected:
    void clearTyped() override;
};

// The supervisor fail-over data: the pending shared-store transaction,
// kept at the call context's services data pointer (presence mask 4).
class SilmSupFailoverSvcData
{
public:
    int32_t getTransactionHandle() const { return m_handle; }
    void setTransactionHandle(int32_t h) { m_handle = h; }
    // The timer that guards a media-server request of the clean-up.
    VytTmTimerId& requestTimer() { return m_requestTimer; }

private:
    int32_t m_handle = -1;
    VytTmTimerId m_requestTimer{};
};
constexpr uint64_t SILM_FAILOVER_PRESENCE_MASK = 4;

// Loads no record; keeps the supervisor's number read from the call context.
class SilmSupervisorFailoverContext : public SilmSupervisorContext
{
public:
    explicit SilmSupervisorFailoverContext(uceModelID_t model);
    ~SilmSupervisorFailoverContext() override;
    bool isInitialized() const override { return false; }
    cSilmCallEventList* getEventList() const override { return nullptr; }
    void destroyEventList() override {}
    const std::string& getSupervisorDn() const { return m_supervisorDn; }

protected:
    // The call's fail-over data, created (mask 4 set) when missing.
    SilmSupFailoverSvcData* attachFailoverData(const char* createdTrace);
    // Frees it and clears mask 4; true when something was freed.
    bool deleteFailoverData();
    std::string m_supervisorDn;
    SilmSupFailoverSvcData* m_data = nullptr;
};

class SilmODSupervisorFailoverContext : public SilmSupervisorFailoverContext
{
public:
    SilmODSupervisorFailoverContext();
    ~SilmODSupervisorFailoverContext() override;
    bool isInitialized() const override;
    uint32_t getSsalConfId() const { return m_confId; }
    SilmSupFailoverSvcData* getSilmOdFailoverSvcData() const { return m_data; }
    void deleteSilmOdSvcData();

private:
    uint32_t m_confId = 0;
};

class SilmCOSupervisorFailoverContext : public SilmSupervisorFailoverContext
{
public:
    SilmCOSupervisorFailoverContext();
    ~SilmCOSupervisorFailoverContext() override;
    bool isInitialized() const override;
    const std::string& getAgentDn() const { return m_agentDn; }
    SilmSupFailoverSvcData* getSilmCoFailoverSvcData() const { return m_data; }
    void deleteSilmCoSvcData();

private:
    std::string m_agentDn;
};

// ---- API contexts -----------------------------------------------------------------
class cExoBargeInReqResp;

// What an API operation request carries that the conference context keeps.
struct sSilmExoRequest
{
    int32_t m_operationType;
    uceModelID_t m_requestorModel;
    bool m_responseRequired;
    bool m_impactCallParties;
    int32_t m_portMode[3];
    sCommonContextId m_partnerContext;
    char m_partnerAlias[16];
};

class SilmApiSvcContext : public SilmSvcContext
{
public:
    SilmApiSvcContext(uceModelID_t model, bool load);
    ~SilmApiSvcContext() override;

    // Creates the event list when there is none; false when one existed.
    bool initiate();
    cSilmCallEventList* getEventList() const;
    void destroyEventList();

    sSilmApiCommon& api() { return m_record.m_api.m_common; }
    const sSilmApiCommon& api() const { return m_record.m_api.m_common; }
    // A null alias is refused ("Alias is null.") and leaves the address as it was.
    void storePartnerServiceCtx(const sCommonContextId& context, const char* alias, uceModelID_t model);
    // An empty alias is refused ("Alias is empty.").
    void storePartnerServiceCtx(const sSilmSendRecvInfo& partner);
    sSilmSendRecvInfo getPartnerSvcDestination() const;
    void clearPartnerServiceCtx() { api() = {}; }
    uceModelID_t getPartnerModelId() const { return api().m_partnerModel; }
    bool hasPartnerService() const { return api().m_partnerModel != 0; }

    bool consumeMessage = false;
    bool eventQueued = false;
    int16_t currentState = 0;
};

class SilmApiABSvcContext : public SilmApiSvcContext
{
public:
    explicit SilmApiABSvcContext(bool load);
    ~SilmApiABSvcContext() override;
    bool init() override;
    void invalidate() override;
    static bool isInitialized() { return g_pSilmApiABSvcContext != nullptr; }

    sSilmApiABView& ab() { return m_record.m_api.m_ab; }
    const sSilmApiABView& ab() const { return m_record.m_api.m_ab; }
    void setMergedPartnerSvcDestination(const sSilmSendRecvInfo& partner);
    sSilmSendRecvInfo getMergedPartnerSvcDestination() const;
    void clearMergedPartnerSvcDestination();
    bool isMergePartnerSet() const { return ab().m_mergedModel != 0; }
    int32_t getLegPermanentConnMode(int side) const { return side == 0 ? ab().m_connectionMode[0] : ab().m_connectionMode[1]; }
    const sCmnPcData& commonServicesData() const { return m_cmn; }
    // Saves the side's current SDP into the copied common services data
    // (an SDP saved before is kept); the context writes the copy back when
    // it ends.
    void storeOrigSdp(int side);
    // Puts the saved SDP of the side back into the call context.
    void restoreOrigSdp(int side);
    bool isOrigSdpStored() const { return m_origSdpStored; }

private:
    sCmnPcData m_cmn{};
    bool m_origSdpStored = false;
};

class SilmApiCSvcContext : public SilmApiSvcContext
{
public:
    explicit SilmApiCSvcContext(bool load);
    ~SilmApiCSvcContext() override;
    bool init() override;
    void invalidate() override;
    static bool isInitialized() { return g_pSilmApiCSvcContext != nullptr; }

    sSilmApiCView& conf() { return m_record.m_api.m_c; }
    const sSilmApiCView& conf() const { return m_record.m_api.m_c; }
    // Keeps what the request asked for; for operation 1 with the impact flag,
    // or operation 3, also its partner as the partner service (model 223).
    void storeExoRequestData(const sSilmExoRequest& request);
    void clearExoRequestData() { conf().m_operation = {}; }
    const sSilmBargeInOperationData& getBargeInOperationData() const { return conf().m_operation; }
    uceModelID_t getPendingRequestorModel() const { return conf().m_operation.m_requestorModel; }
    int32_t getPendingOperationType() const { return conf().m_operation.m_pendingOperationType; }
    bool isApiResponseRequired() const { return conf().m_operation.m_apiResponseRequired; }
    bool isImpactCallPartiesSet() const { return conf().m_operation.m_impactCallParties; }
    // The port mode asked for leg A (0), leg B (1) or the conference leg
    // (any other), as a media-server connection mode.
    int32_t getExoReqConnectionMode(int leg) const;
};
}  // namespace silmService
