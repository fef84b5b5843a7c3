// The silent-monitoring messages: between the agent's and the supervisors'
// services (kinds 89-96, 122, 134, 157, 158, with a source block), between
// the API monitoring conference and its legs (91, 92, 131, 132 and the
// partner start on 93, 94), and the payloads exchanged with other services
// and the engine's side models. Field offsets are message offsets
// (SilmMwciBase.h); bytes not named are zero.
#pragma once

#include "SilmMwciBase.h"

namespace silmService
{
#define SILM_MWCI_CLASS(Class, type, blockEnd, stamped, initRequest)                                  \
    class Class : public cSilmMWCIEvBase<Class>                                                       \
    {                                                                                                 \
    public:                                                                                           \
        static constexpr eMultiWayCallInfoType kType = static_cast<eMultiWayCallInfoType>(type);      \
        static constexpr size_t kBlockEnd = blockEnd;                                                 \
        static constexpr bool kStamped = stamped;                                                     \
        static constexpr const char* kName = #Class;                                                  \
        static bool validate(const cSilmMwciCheck& c);                                                \
        Class() : cSilmMWCIEvBase(kType) { setSvcInitRequest(initRequest); }                          \
        /* From a received area of `size` bytes; throws "<Class>::Data Mapping FAILED". */            \
        explicit Class(const sUceMWCInfo* in, size_t size = SilmReceivedMwciSize()) : cSilmMWCIEvBase(kType) \
        {                                                                                             \
            setSvcInitRequest(initRequest);                                                           \
            mapReceived(in, size);                                                                    \
        }

// ---- between agent and supervisor services -----------------------------------------
SILM_MWCI_CLASS(cSilmStartMonitorReqEv, UCE_MWCI_SILM_BEGIN_CONF_REQ, 1184, true, SilmAgSvcInitRequest)
    // The target number before and after the copy into the sent area.
    void traceMappedTo(const uint8_t* area) const;
    int32_t getMonitorType() const { return get<int32_t>(1128); }
    void setMonitorType(int32_t type) { set<int32_t>(1128, type); }
    bool getHasCircuit() const { return getFlag(1132); }
    void setHasCircuit(bool on) { setFlag(1132, on); }
    void setCircuitInfo(const sMediaSrvrCircuit& circuit) { set(1133, circuit); }
    void setGwIndex(int16_t index) { set<int16_t>(1150, index); }
    sSilmMediaServerInfo getmsCircuitInfo() const { return get<sSilmMediaServerInfo>(1132); }
    sSilmSubDnInfo getTargetDn() const { return get<sSilmSubDnInfo>(1152); }
    void setTargetDn(const sSilmSubDnInfo& dn) { set(1152, dn); }
    void populate(bool hasCircuit, const sMediaSrvrCircuit& circuit, int16_t gwIndex, int32_t monitorType,
                  const sSilmSubDnInfo& target, const sCommonContextId& context)
    {
        setHasCircuit(hasCircuit);
        setCircuitInfo(circuit);
        setGwIndex(gwIndex);
        setMonitorType(monitorType);
        setTargetDn(target);
        setSrcCtxId(context);
    }
};

SILM_MWCI_CLASS(cSilmStartMonitorRespEv, UCE_MWCI_SILM_BEGIN_CONF_RESP, 1212, true, NILSvcInitRequest)
    void traceMappedFrom() const;
    void traceMappedTo(const uint8_t* area) const;
    int32_t getRespCode() const { return get<int32_t>(1128); }
    void setRespCode(int32_t code) { set<int32_t>(1128, code); }
    bool getHasCircuit() const { return getFlag(1132); }
    void setHasCircuit(bool on) { setFlag(1132, on); }
    sMediaSrvrCircuit getCircuitInfo() const { return get<sMediaSrvrCircuit>(1133); }
    void setCircuitInfo(const sMediaSrvrCircuit& circuit) { set(1133, circuit); }
    int16_t getGwIndex() const { return get<int16_t>(1150); }
    void setGwIndex(int16_t index) { set<int16_t>(1150, index); }
    int32_t getEpId() const { return get<int32_t>(1152); }
    void setEpId(int32_t id) { set<int32_t>(1152, id); }
    int32_t getContactId() const { return get<int32_t>(1156); }
    void setContactId(int32_t id) { set<int32_t>(1156, id); }
    uceModelID_t getAgentModel() const { return get<int32_t>(1160); }
    void setAgentModel(uceModelID_t model) { set<int32_t>(1160, model); }
    sCommonContextId getCstaCallId() const { return get<sCommonContextId>(1164); }
    void setCstaCallId(const sCommonContextId& id) { set(1164, id); }
    uint32_t getssalConfId() const { return get<uint32_t>(1188); }
    void setssalConfId(uint32_t id) { set<uint32_t>(1188, id); }
    int32_t getcallSecStatus() const { return get<int32_t>(1192); }
    void setcallSecStatus(int32_t status) { set<int32_t>(1192, status); }
    cMsgSubDn getAgentPrimeDn() const { return get<cMsgSubDn>(1196); }
    void setAgentPrimeDn(const cMsgSubDn& dn) { set(1196, dn); }
    void setMediaServerInfo(const sSilmMediaServerInfo& ms)
    {
        setHasCircuit(ms.m_hasCircuit != 0);
        setCircuitInfo(ms.m_circuit);
        setGwIndex(ms.m_gwIndex);
    }
    void populate(int32_t code, uceModelID_t agentModel, const sSilmSendRecvInfo& dest)
    {
        setRespCode(code);
        setAgentModel(agentModel);
        setHasCircuit(false);
        setDestination(dest);
    }
    void populate(int32_t code, const sSilmContactInfo& contact, const sSilmSendRecvInfo& dest, int32_t security,
                  uint32_t confId);
    void populate(int32_t code, const sSilmContactInfo& contact, const sSilmSendRecvInfo& dest, uint32_t confId,
                  const sSilmMediaServerInfo& ms, int32_t security)
    {
        populate(code, contact, dest, security, confId);
        setMediaServerInfo(ms);
    }
    void populate(int32_t code, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId, uint32_t confId,
                  const sSilmMediaServerInfo& ms, int32_t security, const cMsgSubDn& primeDn);
    // As above for a response that names no store conference (its id stays as it was).
    void populate(int32_t code, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId,
                  const sSilmMediaServerInfo& ms, int32_t security, const cMsgSubDn& primeDn);
};

SILM_MWCI_CLASS(cSilmHandoverReqEv, UCE_MWCI_SILM_HANDOVER_REQ, 1172, true, SilmAgSvcInitRequest)
    int32_t getMonitorType() const { return get<int32_t>(1128); }
    void setMonitorType(int32_t type) { set<int32_t>(1128, type); }
    void setOriginatorUceAlias(const char* alias) { setText(1132, 16, alias); }
    sCommonContextId getOriginatorCtxId() const { return get<sCommonContextId>(1148); }
    void setOriginatorCtxId(const sCommonContextId& ctx) { set(1148, ctx); }
    uceModelID_t getOriginatorModel() const { return get<int32_t>(1168); }
    void setOriginatorModel(uceModelID_t model) { set<int32_t>(1168, model); }
    sSilmSendRecvInfo getOriginatorInfo() const
    {
        sSilmSendRecvInfo info{};
        info.m_model = getOriginatorModel();
        info.m_context = getOriginatorCtxId();
        std::memcpy(info.m_alias, m_data + (1132 - SILM_MWCI_DATA_AT), sizeof info.m_alias);
        return info;
    }
    void populate(int32_t monitorType, uceModelID_t model, const sCommonContextId& ctx, const char* alias)
    {
        setMonitorType(monitorType);
        setOriginatorModel(model);
        setOriginatorCtxId(ctx);
        setOriginatorUceAlias(alias);
    }
};

SILM_MWCI_CLASS(cSilmHandoverRespEv, UCE_MWCI_SILM_HANDOVER_RESP, 1132, true, NILSvcInitRequest)
    int32_t getRespCode() const { return get<int32_t>(1128); }
    void setRespCode(int32_t code) { set<int32_t>(1128, code); }
};

SILM_MWCI_CLASS(cSilmSuspendEv, UCE_MWCI_SILM_SUSPEND, 1160, true, NILSvcInitRequest)
    int32_t getSuspendCause() const { return get<int32_t>(1128); }
    void setSuspendCause(int32_t cause) { set<int32_t>(1128, cause); }
    int32_t getEpId() const { return get<int32_t>(1132); }
    void setEpId(int32_t id) { set<int32_t>(1132, id); }
    int32_t getContactId() const { return get<int32_t>(1136); }
    void setContactId(int32_t id) { set<int32_t>(1136, id); }
    sCommonContextId getAssociatedCtxId() const { return get<sCommonContextId>(1140); }
    void setAssociatedCtxId(const sCommonContextId& ctx) { set(1140, ctx); }
    void populate(int32_t cause, int32_t epId, int32_t contactId, const sCommonContextId& ctx)
    {
        setSuspendCause(cause);
        setEpId(epId);
        setContactId(contactId);
        setAssociatedCtxId(ctx);
    }
    void populate(int32_t cause, const sSilmContactInfo& contact, const sCommonContextId& ctx)
    {
        populate(cause, contact.m_endpointId, contact.m_contactId, ctx);
    }
};

SILM_MWCI_CLASS(cSilmResumeEv, UCE_MWCI_SILM_RESUME, 1224, true, NILSvcInitRequest)
    void traceMappedFrom() const;
    bool getIsNewCall() const { return getFlag(1128); }
    void setIsNewCall(bool on) { setFlag(1128, on); }
    bool getIsHandover() const { return getFlag(1129); }
    void setIsHandover(bool on) { setFlag(1129, on); }
    sCommonContextId getCSTA_CallID() const { return get<sCommonContextId>(1132); }
    void setCSTA_CallID(const sCommonContextId& id) { set(1132, id); }
    sCommonContextId getAssociatedCtxId() const { return get<sCommonContextId>(1152); }
    void setAssociatedCtxId(const sCommonContextId& ctx) { set(1152, ctx); }
    int32_t getEpId() const { return get<int32_t>(1172); }
    void setEpId(int32_t id) { set<int32_t>(1172, id); }
    int32_t getContactId() const { return get<int32_t>(1176); }
    void setContactId(int32_t id) { set<int32_t>(1176, id); }
    sSilmMediaServerInfo getMediaServerInfo() const { return get<sSilmMediaServerInfo>(1180); }
    void setMediaServerInfo(const sSilmMediaServerInfo& ms) { set(1180, ms); }
    int32_t getcallSecStatus() const { return get<int32_t>(1200); }
    void setcallSecStatus(int32_t status) { set<int32_t>(1200, status); }
    cMsgSubDn getAgentPrimeDn() const { return get<cMsgSubDn>(1208); }
    void setAgentPrimeDn(const cMsgSubDn& dn) { set(1208, dn); }
    void populate(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId,
                  int32_t security, bool newCall, bool handover, const sCommonContextId& assoc,
                  const cMsgSubDn& primeDn)
    {
        setMediaServerInfo(ms);
        setEpId(contact.m_endpointId);
        setContactId(contact.m_contactId);
        setCSTA_CallID(cstaCallId);
        setcallSecStatus(security);
        setIsNewCall(newCall);
        setIsHandover(handover);
        setAssociatedCtxId(assoc);
        setAgentPrimeDn(primeDn);
    }
    // A resume that is no hand-over: flag and associated context stay zero.
    void populate(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId,
                  int32_t security, bool newCall, const cMsgSubDn& primeDn)
    {
        populate(ms, contact, cstaCallId, security, newCall, false, SilmNullContextId, primeDn);
    }
    // The two forms above, addressed to `dest` as well.
    void populate(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId,
                  int32_t security, bool newCall, bool handover, const sCommonContextId& assoc,
                  const cMsgSubDn& primeDn, const sSilmSendRecvInfo& dest)
    {
        populate(ms, contact, cstaCallId, security, newCall, handover, assoc, primeDn);
        setDestination(dest);
    }
    void populate(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact, const sCommonContextId& cstaCallId,
                  int32_t security, bool newCall, const cMsgSubDn& primeDn, const sSilmSendRecvInfo& dest)
    {
        populate(ms, contact, cstaCallId, security, newCall, primeDn);
        setDestination(dest);
    }
};

SILM_MWCI_CLASS(cSilmNotificationEv, UCE_MWCI_SILM_NOTIFICATION, 1204, true, NILSvcInitRequest)
    int32_t getType() const { return get<int32_t>(1128); }
    void setType(int32_t type)
    {
        set<int32_t>(1128, type);
        takeStartRequest();
    }
    // Conference information starts the agent's service in the receiving
    // call, also when the agent service sends a received one on.
    void takeStartRequest()
    {
        setSvcInitRequest(getType() == SILM_NOTIF_CONFERENCE_INFO ? SilmAgSvcInitRequest : NILSvcInitRequest);
    }
    int32_t getMonitorType() const { return get<int32_t>(1132); }
    void setMonitorType(int32_t type) { set<int32_t>(1132, type); }
    void setCSTA_CallID(const sCommonContextId& id) { set(1136, id); }
    sCommonContextId getCSTA_CallID() const { return get<sCommonContextId>(1136); }
    uint32_t getConfSsalId() const { return get<uint32_t>(1156); }
    void setConfSsalId(uint32_t id) { set<uint32_t>(1156, id); }
    sConnectionId getConfConnectionId() const { return get<sConnectionId>(1160); }
    void setConfConnectionId(const sConnectionId& id) { set(1160, id); }
    // One int32 read by the notification type.
    int32_t getCallSecStatus() const { return get<int32_t>(1196); }
    void setCallSecStatus(int32_t status) { set<int32_t>(1196, status); }
    int32_t getAgentMonitoringStatus() const { return get<int32_t>(1196); }
    void setAgentMonitoringStatus(int32_t status) { set<int32_t>(1196, status); }
    int32_t getLastCshRespCode() const { return get<int32_t>(1196); }
    void setLastCshRespCode(int32_t code) { set<int32_t>(1196, code); }
    int32_t getImpactLevel() const { return get<int32_t>(1200); }
    void setImpactLevel(int32_t level) { set<int32_t>(1200, level); }
    void populate(uint32_t confId, const sConnectionId& connection)
    {
        setType(SILM_NOTIF_CONFERENCE_INFO);
        setConfSsalId(confId);
        setConfConnectionId(connection);
    }
    // A changed security status of the call (type 2).
    void populate(eSilmCallSecurityStatus status)
    {
        setType(SILM_NOTIF_SECURITY_STATUS);
        setCallSecStatus(status);
    }
    // Whether the agent's side has supervisors (type 5).
    void populate(eSilmAgentMonitoringStatus status)
    {
        setType(SILM_NOTIF_AGENT_MONITORING_STATUS);
        setAgentMonitoringStatus(status);
    }
};

SILM_MWCI_CLASS(cSilmErrorEv, UCE_MWCI_SILM_ERROR, 1148, true, NILSvcInitRequest)
    bool getSecurityStatusChanged() const { return getFlag(1128); }
    void setSecurityStatusChanged(bool on) { setFlag(1128, on); }
    int32_t getErrorCode() const { return get<int32_t>(1132); }
    void setErrorCode(int32_t code) { set<int32_t>(1132, code); }
    int32_t getEpId() const { return get<int32_t>(1136); }
    void setEpId(int32_t id) { set<int32_t>(1136, id); }
    int32_t getContactId() const { return get<int32_t>(1140); }
    void setContactId(int32_t id) { set<int32_t>(1140, id); }
    void populate(int32_t code, const sSilmContactInfo& contact, bool securityChanged)
    {
        setErrorCode(code);
        setEpId(contact.m_endpointId);
        setContactId(contact.m_contactId);
        setSecurityStatusChanged(securityChanged);
    }
};

SILM_MWCI_CLASS(cSilmInfoReqEv, UCE_MWCI_SILM_INFO_REQ, 1164, true, NILSvcInitRequest)
    int32_t getRequestType() const { return get<int32_t>(1128); }
    void setRequestType(int32_t type) { set<int32_t>(1128, type); }
    int32_t getEpId() const { return get<int32_t>(1132); }
    void setEpId(int32_t id) { set<int32_t>(1132, id); }
    int32_t getContactId() const { return get<int32_t>(1136); }
    void setContactId(int32_t id) { set<int32_t>(1136, id); }
    bool getIsHandover() const { return getFlag(1140); }
    void setIsHandover(bool on) { setFlag(1140, on); }
    sCommonContextId getAssociatedCtxId() const { return get<sCommonContextId>(1144); }
    void setAssociatedCtxId(const sCommonContextId& ctx) { set(1144, ctx); }
    void populate(int32_t type, const sSilmContactInfo& contact, bool handover, const sCommonContextId& assoc)
    {
        setRequestType(type);
        setEpId(contact.m_endpointId);
        setContactId(contact.m_contactId);
        setIsHandover(handover);
        setAssociatedCtxId(assoc);
    }
};

SILM_MWCI_CLASS(cSilmInfoRespEv, UCE_MWCI_SILM_INFO_RESP, 1180, true, NILSvcInitRequest)
    int32_t getResponseType() const { return get<int32_t>(1128); }
    void setResponseType(int32_t type) { set<int32_t>(1128, type); }
    bool getSuccess() const { return getFlag(1132); }
    void setSuccess(bool on) { setFlag(1132, on); }
    bool gethasAgentActive() const { return getFlag(1136); }
    void sethasAgentActive(bool on) { setFlag(1136, on); }
    sCommonContextId getagentContextId() const { return get<sCommonContextId>(1140); }
    void setagentContextId(const sCommonContextId& ctx) { set(1140, ctx); }
    bool getHasCircuit() const { return getFlag(1160); }
    void setHasCircuit(bool on) { setFlag(1160, on); }
    sMediaSrvrCircuit getCircuitInfo() const { return get<sMediaSrvrCircuit>(1161); }
    void setCircuitInfo(const sMediaSrvrCircuit& circuit) { set(1161, circuit); }
    int16_t getGwIndex() const { return get<int16_t>(1178); }
    void setGwIndex(int16_t index) { set<int16_t>(1178, index); }
    // False, the record untouched, without a circuit.
    bool getMediaServerCircuitInfo(sSilmMediaServerInfo& out) const
    {
        if (!getHasCircuit()) return false;
        out.m_hasCircuit = 1;
        out.m_gwIndex = getGwIndex();
        out.m_circuit = getCircuitInfo();
        return true;
    }
};

// ---- API monitoring conference and its legs ------------------------------------------
SILM_MWCI_CLASS(cSilmApiAddPartiesReq, UCE_MWCI_SILM_ADD_PARTY_REQ, 1696, true, SilmApiABSvcInitRequest)
    sAssociatedDevice getSupervisorAssocDevice() const { return get<sAssociatedDevice>(1128); }
    void setSupervisorAssocDevice(const sAssociatedDevice& d) { set(1128, d); }
    sSilmSubDnInfo getSupervisorDnInfo() const { return get<sSilmSubDnInfo>(1340); }
    void setSupervisorDnInfo(const sSilmSubDnInfo& dn) { set(1340, dn); }
    cMsgSubDn getTargetDn() const { return get<cMsgSubDn>(1372); }
    void setTargetDn(const cMsgSubDn& dn) { set(1372, dn); }
    void populate(const cMsgSubDn& dn) { setTargetDn(dn); }
    sUceDisplayInfo getSupervisorDisplayInfo() const { return get<sUceDisplayInfo>(1388); }
    void setSupervisorDisplayInfo(const sUceDisplayInfo& d) { set(1388, d); }
    sSilmMediaServerInfo getSupervisorCircuitInfo() const { return get<sSilmMediaServerInfo>(1660); }
    void setSupervisorCircuitInfo(const sSilmMediaServerInfo& ms) { set(1660, ms); }
    int32_t getSupervisorImpactLevel() const { return get<int32_t>(1680); }
    void setSupervisorImpactLevel(int32_t level) { set<int32_t>(1680, level); }
    int32_t getConnectionModeA() const { return get<int32_t>(1684); }
    void setConnectionModeA(int32_t mode) { set<int32_t>(1684, mode); }
    int32_t getConnectionModeB() const { return get<int32_t>(1688); }
    void setConnectionModeB(int32_t mode) { set<int32_t>(1688, mode); }
};

SILM_MWCI_CLASS(cSilmApiAddPartiesResp, UCE_MWCI_SILM_ADD_PARTY_RESP, 1696, true, NILSvcInitRequest)
    sAssociatedDevice getPartnerAssocDevice() const { return get<sAssociatedDevice>(1128); }
    void setPartnerAssocDevice(const sAssociatedDevice& d) { set(1128, d); }
    sSilmSubDnInfo getPartnerDnInfo() const { return get<sSilmSubDnInfo>(1340); }
    void setPartnerDnInfo(const sSilmSubDnInfo& dn) { set(1340, dn); }
    sUceDisplayInfo getPartnerDisplayInfo() const { return get<sUceDisplayInfo>(1372); }
    void setPartnerDisplayInfo(const sUceDisplayInfo& d) { set(1372, d); }
    sCommonContextId getPartnerUceCtx() const { return get<sCommonContextId>(1644); }
    void setPartnerUceCtx(const sCommonContextId& ctx) { set(1644, ctx); }
    int32_t getResponseCode() const { return get<int32_t>(1664); }
    void setResponseCode(int32_t code) { set<int32_t>(1664, code); }
    sCommonContextId getCSTA_CallID() const { return get<sCommonContextId>(1668); }
    void setCSTA_CallID(const sCommonContextId& id) { set(1668, id); }
    bool getPartnerCallSecure() const { return getFlag(1688); }
    void setPartnerCallSecure(bool on) { setFlag(1688, on); }
    int32_t getPartnerABLowerLevel() const { return get<int32_t>(1692); }
    void setPartnerABLowerLevel(int32_t level) { set<int32_t>(1692, level); }
};

SILM_MWCI_CLASS(cSilmApiRemPartiesReq, 131, 1696, true, NILSvcInitRequest)
    bool getDoNotRevert() const { return getFlag(1128); }
    void setDoNotRevert(bool on) { setFlag(1128, on); }
};

SILM_MWCI_CLASS(cSilmApiRemPartiesResp, 132, 1696, true, NILSvcInitRequest)
    int32_t getResponseCode() const { return get<int32_t>(1128); }
    void setResponseCode(int32_t code) { set<int32_t>(1128, code); }
};

SILM_MWCI_CLASS(cSilmApiPartnerStartReq, UCE_MWCI_SILM_HANDOVER_REQ, 1696, true, SilmApiABSvcInitRequest)
    sAssociatedDevice getSupervisorAssocDevice() const { return get<sAssociatedDevice>(1128); }
    void setSupervisorAssocDevice(const sAssociatedDevice& d) { set(1128, d); }
    sSilmSubDnInfo getSupervisorDnInfo() const { return get<sSilmSubDnInfo>(1340); }
    void setSupervisorDnInfo(const sSilmSubDnInfo& dn) { set(1340, dn); }
    sUceDisplayInfo getSupervisorDisplayInfo() const { return get<sUceDisplayInfo>(1372); }
    void setSupervisorDisplayInfo(const sUceDisplayInfo& d) { set(1372, d); }
    sCommonContextId getSupervisorUceCtx() const { return get<sCommonContextId>(1644); }
    void setSupervisorUceCtx(const sCommonContextId& ctx) { set(1644, ctx); }
};

SILM_MWCI_CLASS(cSilmApiPartnerStartResp, UCE_MWCI_SILM_HANDOVER_RESP, 1696, true, NILSvcInitRequest)
    int32_t getResponseCode() const { return get<int32_t>(1128); }
    void setResponseCode(int32_t code) { set<int32_t>(1128, code); }
};

// ---- payloads for other services (no source block) ---------------------------------
SILM_MWCI_CLASS(cMwcinfoSpe, UCE_MWCI_SPE, 1096, false, NILSvcInitRequest)
    int32_t getspeType() const { return get<int32_t>(1088); }
    void setspeType(int32_t type) { set<int32_t>(1088, type); }
    bool getsecureCall() const { return getFlag(1092); }
    void setsecureCall(bool on) { setFlag(1092, on); }
    void populate(int32_t status, int32_t speType)
    {
        setsecureCall(status == CSILM_STATUS_SECURE);
        setspeType(speType);
    }
};

SILM_MWCI_CLASS(cMwcInfoToggleKey, UCE_MWCI_TOGGLE_KEY, 1152, false, NILSvcInitRequest)
    sMwciToggleKey getMwciToggleKey() const { return get<sMwciToggleKey>(1088); }
    void setMwciToggleKey(const sMwciToggleKey& key) { set(1088, key); }
    int32_t getStatus() const { return get<int32_t>(1108); }
    void setStatus(int32_t status) { set<int32_t>(1108, status); }
    bool getResult() const { return getFlag(1112); }
    void setResult(bool on) { setFlag(1112, on); }
    void populate(const sMwciToggleKey& key) { setMwciToggleKey(key); }
    void populate(int32_t status, const sMwciToggleKey& key) { populate(status, true, key); }
    void populate(int32_t status, bool result, const sMwciToggleKey& key)
    {
        setMwciToggleKey(key);
        setStatus(status);
        setResult(result);
    }
};

SILM_MWCI_CLASS(cMwcInfoCallTransferDenied, UCE_MWCI_CALL_TRANSFER_DENIED, 1652, false, NILSvcInitRequest)
};

SILM_MWCI_CLASS(cMwcInfoAdhocConfUpdateSecStatus, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 1528, false,
                NILSvcInitRequest)
    void setMwciAdHocConfData(const sMwciAdHocConfData& data) { set(1088, data); }
    void populate(const sMwciAdHocConfData& data) { setMwciAdHocConfData(data); }
    // A zero block with the running service's model at block offset 100 and the flag at 117.
    void populate(bool secure);
};

SILM_MWCI_CLASS(cMwcInfoTonesRequest, UCE_MWCI_TONE_MONITORING_REQ, 1104, false, NILSvcInitRequest)
    int32_t getType() const { return get<int32_t>(1088); }
    void setType(int32_t type) { set<int32_t>(1088, type); }
    uceModelID_t getRequestorId() const { return get<int32_t>(1092); }
    void setRequestorId(uceModelID_t model) { set<int32_t>(1092, model); }
    bool getNotifyPartner() const { return getFlag(1096); }
    void setNotifyPartner(bool on) { setFlag(1096, on); }
    int32_t getToneInterval() const { return get<int32_t>(1100); }
    void setToneInterval(int32_t interval) { set<int32_t>(1100, interval); }
    // The address a reply goes to: none but the requesting model.
    sSilmSendRecvInfo getSource() const
    {
        sSilmSendRecvInfo src = SilmNullSendRecvInfo;
        src.m_model = getRequestorId();
        return src;
    }
    void populate(uceModelID_t requestor, int32_t type, bool notifyPartner, int32_t interval)
    {
        setRequestorId(requestor);
        setType(type);
        setNotifyPartner(notifyPartner);
        setToneInterval(interval);
    }
};

SILM_MWCI_CLASS(cMwcInfoWhisperInfo, UCE_MWCI_WHISPER_INFO, 1121, false, NILSvcInitRequest)
    sConnectionId getConnectionId() const { return get<sConnectionId>(1088); }
    void setConnectionId(const sConnectionId& id) { set(1088, id); }
};

SILM_MWCI_CLASS(cMwcInfoCaleaTerminateRequest, UCE_MWCI_CALEA_TERMINATE_REQ, 1140, false, NILSvcInitRequest)
    void setSurveillanceType(int32_t type) { set<int32_t>(1088, type); }
    int32_t getSurveillanceType() const { return get<int32_t>(1088); }
    void setRequestorId(uceModelID_t model) { set<int32_t>(1092, model); }
    void setSide(uceModelID_t side) { set<int32_t>(1096, side); }
    void setTargetContextId(const sCommonContextId& ctx) { set(1100, ctx); }
    void setOriginContextId(const sCommonContextId& ctx) { set(1120, ctx); }
    // Requestor: the running service; target and origin: the current call.
    void populate(int32_t surveillanceType, uceModelID_t side);
};

class cMwcInfoCaleaReleaseLeas;

SILM_MWCI_CLASS(cMwcInfoCaleaTerminateResponse, UCE_MWCI_CALEA_TERMINATE_RESP, 1092, false, NILSvcInitRequest)
    int32_t getResponse() const { return get<int32_t>(1088); }
    void setResponse(int32_t response) { set<int32_t>(1088, response); }
};

SILM_MWCI_CLASS(cSilmBargeinReqEv, UCE_MWCI_SCC_BARGEIN_REQ, 1272, false, SccSvcInitRequest)
    void setCtxToBargeIn(const sCommonContextId& ctx) { set(1088, ctx); }
    sCommonContextId getCtxToBargeIn() const { return get<sCommonContextId>(1088); }
    void setUceAlias(const sAliasName& alias) { set(1108, alias); }
    sAliasName getUceAlias() const { return get<sAliasName>(1108); }
    int32_t getBargeInType() const { return get<int32_t>(1124); }
    void setBargeInType(int32_t type) { set<int32_t>(1124, type); }
    uceModelID_t getTargetSide() const { return get<int32_t>(1128); }
    void setTargetSide(uceModelID_t side) { set<int32_t>(1128, side); }
    cMsgSubDn getTargetDn() const { return get<cMsgSubDn>(1132); }
    void setTargetDn(const cMsgSubDn& dn) { set(1132, dn); }
    void setToggleData(const sMwciToggleKey& key) { set(1148, key); }
    void setCstaCallId(const sCommonContextId& id) { set(1212, id); }
    sCommonContextId getCstaCallId() const { return get<sCommonContextId>(1212); }
    // The model of the supervisor's call that the conference controller
    // answers (without it the answer goes to the controller's own model).
    void setRequesterModel(uceModelID_t model) { set<int32_t>(1268, model); }
    uceModelID_t getRequesterModel() const { return get<int32_t>(1268); }
    void populate(int32_t type, const sCommonContextId& ctx, uceModelID_t side, const sAliasName& alias)
    {
        setBargeInType(type);
        setCtxToBargeIn(ctx);
        setTargetSide(side);
        setUceAlias(alias);
    }
};

SILM_MWCI_CLASS(cSilmMWCIMediaInfoRequest, UCE_MWCI_MEDIA_INFO_REQ, 1476, false, NILSvcInitRequest)
    sMwciMediaRequestData getMediaRequestData() const { return get<sMwciMediaRequestData>(1088); }
    void setMediaRequestData(const sMwciMediaRequestData& data) { set(1088, data); }
};
#undef SILM_MWCI_CLASS

// The release of lawful-intercept LEAs (kind 164, surveillance type 4): sent,
// never decoded; a received one maps without taking anything.
class cMwcInfoCaleaReleaseLeas : public cSilmMWCIEvBase<cMwcInfoCaleaReleaseLeas>
{
public:
    static constexpr eMultiWayCallInfoType kType = UCE_MWCI_CALEA_TERMINATE_REQ;
    static constexpr size_t kBlockEnd = 1140;
    static constexpr bool kStamped = false;
    static constexpr const char* kName = "cMwcInfoCaleaReleaseLeas";
    static bool validate(const cSilmMwciCheck&) { return true; }
    // Surveillance type 4, requestor the running service, origin the current call.
    cMwcInfoCaleaReleaseLeas();
    // A received one: nothing is taken, the mapping succeeds and is traced.
    cMwcInfoCaleaReleaseLeas(const sUceMWCInfo*, size_t) : cSilmMWCIEvBase(kType) { SilmTraceMapped(kName); }
    int32_t getSurveillanceType() const { return get<int32_t>(1088); }
    uceModelID_t getRequestorId() const { return get<int32_t>(1092); }
};

// Decodes a received area by kind with every decoder that takes that kind,
// as the receiving services do (kinds 93 and 94 by the agent and by the API
// leg): the number of decoders that took it, or -1 for an unknown kind.
int SilmDecodeReceivedMwci(const uint8_t* data, size_t size);
}  // namespace silmService
