// The per-event view of a call's silent-monitoring record. A service model
// builds a context on its stack for one event: the context copies the record
// in from the call's services context, the state-machine handlers change it
// through the context (found in the current-context pointers, since handlers
// are free functions), and the context writes it back when it ends, also when
// an exception leaves its scope.
#pragma once

#include <cstdint>

#include "SilmDefs.h"
#include "SilmPcData.h"

class cServicesContext;

namespace silmService
{
class SilmAgentFsmState;
class SilmAgentSvcEventQueue;
class cSilmCallEventList;

class SilmSvcContext
{
public:
    // Reads the call's services context; throws the fail-over SilmException
    // "SilmSvcContext():Cannot access the services context." when the call
    // context holds none of this process. load: init at once.
    SilmSvcContext(uceModelID_t model, bool load);
    // Empty: model 0, record zero, not initialised; reads nothing.
    SilmSvcContext();
    virtual ~SilmSvcContext();
    SilmSvcContext(const SilmSvcContext&) = delete;
    SilmSvcContext& operator=(const SilmSvcContext&) = delete;

    // Loads the record (except for model 69) and becomes the current context;
    // false when already initialised.
    virtual bool init();
    // Forgets the record without writing it back.
    virtual void invalidate();

    uceModelID_t getmodelId() const { return m_model; }
    void setmodelId(uceModelID_t model) { m_model = model; }
    cServicesContext* getpServiceContext() const { return m_services; }
    bool isContextInitialized() const { return m_initialised; }
    // Writes the working copy now, then reads it back.
    void refresh();
    void flush();
    // The call whose record this is.
    const sCommonContextId& callId() const { return m_callId; }

    sSilmPcRecord& record() { return m_record; }
    const sSilmPcRecord& record() const { return m_record; }

protected:
    cServicesContext* m_services = nullptr;
    sSilmPcRecord m_record;
    uceModelID_t m_model = 0;
    bool m_initialised = false;
    sCommonContextId m_callId{};
    // The agent controller keeps no record.
    bool keepsRecord() const { return m_model != CSILMAG_model_id; }
};

// The context of the agent controller (model 69): current at once, but it
// reads and writes no record.
class SilmAgentCtrlContext : public SilmSvcContext
{
public:
    SilmAgentCtrlContext() : SilmSvcContext(CSILMAG_model_id, true) {}
};

// The context of a model's fail-over handling: built with the model id only,
// it never loads or stores the record; while it lives it is the current
// context so that the fail-over handlers and the traces see the model.
class SilmFailoverSvcContext : public SilmSvcContext
{
public:
    explicit SilmFailoverSvcContext(uceModelID_t model);
    ~SilmFailoverSvcContext() override;
};

// The agent's view of one side of the monitored call.
class SilmAgentSvcContext : public SilmSvcContext
{
public:
    SilmAgentSvcContext(uceModelID_t model, bool load);
    ~SilmAgentSvcContext() override;

    bool init() override;
    void invalidate() override;
    static bool isInitialized();

    // Zeroes this side's area (bridgeId -1, SsalTransactionHandle -1, fsmType
    // 1) and creates its event queue anew (a queue left from an earlier run
    // of the side is dropped with its events).
    void initiate();
    // False when the side already has a queue (it is kept).
    bool createEventList();
    void destroyEventList();
    // The side's postponed events; null when none was created.
    SilmAgentSvcEventQueue* getEventList() const;

    int side() const { return m_model == CSILMA_model_id ? 0 : 1; }
    sSilmAgentSideArea& area() { return m_record.m_agent.m_side[side()]; }
    const sSilmAgentSideArea& area() const { return m_record.m_agent.m_side[side()]; }
    sSilmAgentCommon& common() { return m_record.m_agent.m_common; }
    const sSilmAgentCommon& common() const { return m_record.m_agent.m_common; }

    // Flags of the side area.
    bool isSet(uint8_t flags1Bit) const { return (area().m_flags1 & flags1Bit) != 0; }
    void set(uint8_t flags1Bit) { area().m_flags1 |= flags1Bit; }
    void reset(uint8_t flags1Bit) { area().m_flags1 &= static_cast<uint8_t>(~flags1Bit); }
    bool isSet2(uint8_t flags2Bit) const { return (area().m_flags2 & flags2Bit) != 0; }
    void set2(uint8_t flags2Bit) { area().m_flags2 |= flags2Bit; }
    void reset2(uint8_t flags2Bit) { area().m_flags2 &= static_cast<uint8_t>(~flags2Bit); }

    int32_t getbridgeId() const { return area().m_bridgeId; }
    void setbridgeId(int32_t id) { area().m_bridgeId = id; }
    int32_t getSsalTransactionHandle() const { return area().m_ssalTransactionHandle; }
    void setSsalTransactionHandle(int32_t h) { area().m_ssalTransactionHandle = h; }
    uint8_t getfsmType() const { return area().m_fsmType; }
    void setfsmType(uint8_t type) { area().m_fsmType = type; }
    uint32_t getonDemandConfSsalId() const { return area().m_onDemandConfSsalId; }
    void setonDemandConfSsalId(uint32_t id) { area().m_onDemandConfSsalId = id; }
    uint8_t getpreviousGlobalState() const { return area().m_previousGlobalState; }
    void setpreviousGlobalState(uint8_t s) { area().m_previousGlobalState = s; }

    void storeDeviceContactInfo(const sSilmContactInfo& info);
    sSilmContactInfo retrieveContactInfo() const;
    void setPendingResponseDest(const sSilmSendRecvInfo& dest);
    sSilmSendRecvInfo getPendingResponseDest() const;
    bool hasBridgeConnection() const { return area().m_bridgeId >= 0; }
    bool ExtCircuitExists() const { return area().m_nonSilmCircuitInfo.m_hasCircuit != 0; }
    void setExtCircuitInfo(const sSilmMediaServerInfo& info, uceModelID_t owner);
    void resetExtCircuitInfo();
    void SetExtCircuit() { area().m_nonSilmCircuitInfo.m_hasCircuit = 1; }
    bool isExtCircuitOwnedByClcc() const { return ExtCircuitExists() && area().m_nonSilmCircuitOwner == CLCC_model_id; }
    bool isExtCircuitOwnedByScc() const { return ExtCircuitExists() && area().m_nonSilmCircuitOwner == SCC_model_id; }
    int32_t getInsecureSupervisors() const
    {
        return common().m_insecureSupervisorsCounterA + common().m_insecureSupervisorsCounterB;
    }
    int32_t getinsecureSupervisorsCounter() const;
    void setinsecureSupervisorsCounter(int32_t n);
    // True only when the side's monitored flag changed.
    bool updateSideMonitorStatus(int side, bool monitored);
    bool updateSideMonitorStatus(int side, eSilmAgentMonitoringStatus status)
    {
        return updateSideMonitorStatus(side, status == SILM_AGENT_MONITORED);
    }
    bool IsSideMonitored(int side) const
    {
        return side == 0 ? common().m_aSideHasSupervisors : common().m_bSideHasSupervisors;
    }
    void clearInitialToneTimerId() { area().m_initialToneTimerId = {}; }
    void clearPeriodicToneTimerId() { area().m_periodicToneTimerId = {}; }
    void setToneMonitoringData(const sSilmToneMonitoringData& data);
    void setToneMonitoringData(bool active, bool updated, int32_t interval, bool toPartner);
    void clearToneMonitoringData();
    void updateToneMonitoringData(bool updated) { area().m_toneMonitoringData.m_updated = updated; }
    bool isAgentConnectionIdValid() const;
    void clearAgentConnectionId() { area().m_agentConnectionId = SilmNullConnectionId; }
    void overridePreviousState(uint8_t state);
    void incMsgRetryCounter() { ++area().m_msgRetryCounter; }
    void resetMsgRetryCounter() { area().m_msgRetryCounter = 0; }
    void clearOdSsalConfId() { area().m_onDemandConfSsalId = 0; }
    void clearContMapKey();
    void clearSupervisorCircuitInfo() { area().m_supervisorCircuitInfo = {}; }
    // The agent's number: the call context's first silent-monitoring number
    // field for the A side, the second for the B side.
    void getagentDn(cMsgSubDn& out) const;
    void setagentDn(const cMsgSubDn& dn);

    // Per-event flags of the model.
    bool consumeMessage = false;  // the engine is not to pass the event on
    bool eventQueued = false;     // the machine asked to postpone the event
    bool overrideMemento = false; // previousGlobalState was set explicitly
    SilmAgentFsmState* fsmState = nullptr;
};

class SilmAgentASvcContext : public SilmAgentSvcContext
{
public:
    explicit SilmAgentASvcContext(bool load) : SilmAgentSvcContext(CSILMA_model_id, load) {}
};

class SilmAgentBSvcContext : public SilmAgentSvcContext
{
public:
    explicit SilmAgentBSvcContext(bool load) : SilmAgentSvcContext(CSILMB_model_id, load) {}
};

// Current-context pointers (null when no context of that kind is in use).
class SilmSupervisorContext;
class SilmODSupervisorContext;
class SilmCOSupervisorContext;
class SilmBISupervisorContext;
class SilmApiABSvcContext;
class SilmApiCSvcContext;
extern SilmSvcContext* m_gpSilmServiceContext;
extern SilmAgentSvcContext* m_gpSilmAgentSvcContext;
extern SilmSupervisorContext* m_gpSilmSupervisorContext;
extern SilmODSupervisorContext* m_gpSilmOdSvcContext;
extern SilmCOSupervisorContext* m_gpSilmCoSvcContext;
extern SilmBISupervisorContext* m_gpSilmBiSvcContext;
extern SilmApiABSvcContext* g_pSilmApiABSvcContext;
extern SilmApiCSvcContext* g_pSilmApiCSvcContext;
}  // namespace silmService
