// Field checks of received messages, the populate forms that read the
// running service, and the receive helpers.
#include "SilmMessages.h"

#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace silmService
{
size_t SilmReceivedMwciSize()
{
    // A message of another process: what the platform message held beyond
    // the header (the engine copies no more and zero-fills the rest).
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_MWC_INFO && UceCurrentMsglen > 0) {
        if (UceCurrentMsglen <= SILM_MWCI_DATA_AT) return 0;
        const size_t size = UceCurrentMsglen - SILM_MWCI_DATA_AT;
        return size < SILM_MWCI_DATA_SIZE ? size : SILM_MWCI_DATA_SIZE;
    }
    return SILM_MWCI_DATA_SIZE;
}

uceModelID_t SilmRunningModel()
{
    return m_gpSilmServiceContext != nullptr ? m_gpSilmServiceContext->getmodelId() : 0;
}

void SilmStampSource(uint8_t* data)
{
    uint8_t* alias = data + (SILM_SRC_ALIAS_AT - SILM_MWCI_DATA_AT);
    std::memset(alias, 0, 16);
    std::memcpy(alias, My_alias_with_backup, ::strnlen(My_alias_with_backup, 16));
    std::memcpy(data + (SILM_SRC_CTX_AT - SILM_MWCI_DATA_AT), &UceCurrCtxname, sizeof UceCurrCtxname);
    const int32_t model = SilmRunningModel();
    std::memcpy(data + (SILM_SRC_MODEL_AT - SILM_MWCI_DATA_AT), &model, sizeof model);
}

void SilmTraceMapped(const char* name)
{
    SilmTraceInfo("%s::Mapped Data OK.", name);
}

// ---- traces of the mapping ------------------------------------------------------------
void cSilmStartMonitorReqEv::traceMappedTo(const uint8_t* area) const
{
    char in[17] = {};
    char out[17] = {};
    std::memcpy(in, m_data + (1152 - SILM_MWCI_DATA_AT), 16);
    std::memcpy(out, area + (1152 - SILM_MWCI_DATA_AT), 16);
    SilmTraceInfo("cSilmStartMonitorReqEv:: Dn in = %s, dn out = %s", in, out);
}

void cSilmStartMonitorRespEv::traceMappedFrom() const
{
    SilmTraceInfo("cSilmStartMonitorRespEv::mapFrom() - ResponseCode=%d,MSCircuit=%d, SsalConfId(%d)", getRespCode(),
                  getHasCircuit() ? 1 : 0, static_cast<int>(getssalConfId()));
}

void cSilmStartMonitorRespEv::traceMappedTo(const uint8_t*) const
{
    SilmTraceInfo("cSilmStartMonitorRespEv::mapTo() - ResponseCode=%d", getRespCode());
}

void cSilmResumeEv::traceMappedFrom() const
{
    SilmTraceInfo("cSilmResumeEv::mapFrom() - EpId=%d, ContactId=%d, IsNewCall=%d, CSTA_CallID=%s", getEpId(),
                  getContactId(), getIsNewCall() ? 1 : 0, ctxToStr(getCSTA_CallID()));
}

// ---- field checks of received areas ----------------------------------------------------
bool cSilmStartMonitorReqEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.range(1128, 1, 4) && c.circuit(1132) && c.dnInfo(1152);
}
bool cSilmStartMonitorRespEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.responseCode(1128) && c.circuit(1132) && c.model(1160) && c.security(1192) &&
           c.dn(1196);
}
bool cSilmHandoverReqEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.range(1128, 0, 4) && c.terminated(1132, 16) && c.model(1168);
}
bool cSilmHandoverRespEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.responseCode(1128);
}
bool cSilmSuspendEv::validate(const cSilmMwciCheck& c)
{
    // Every cause the agent side sends: a hold (2) and a transfer (3) suspend
    // the supervisors as well as the call's end, a restart or a hand-over.
    return c.source() && c.range(1128, SILM_SUSPEND_NONE, SILM_SUSPEND_HANDOVER);
}
bool cSilmResumeEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.flag(1128) && c.flag(1129) && c.circuit(1180) && c.security(1200) && c.dn(1208);
}
bool cSilmNotificationEv::validate(const cSilmMwciCheck& c)
{
    // Type 0: the API leg tells its merge partner that the conference is up.
    if (!c.source() || !c.oneOf(1128, {0, 1, 2, 3, 5, 6, 7}) || !c.range(1132, 0, 4) || !c.terminated(1160, 33))
        return false;
    const int32_t type = c.get<int32_t>(1128);
    if (type == SILM_NOTIF_MONITORING_END || type == SILM_NOTIF_SECURITY_STATUS) return c.security(1196);
    if (type == SILM_NOTIF_AGENT_MONITORING_STATUS) return c.range(1196, 0, 1);
    return true;
}
bool cSilmErrorEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.flag(1128) && c.range(1132, 0, 2);
}
bool cSilmInfoReqEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.range(1128, 0, 0) && c.flag(1140);
}
bool cSilmInfoRespEv::validate(const cSilmMwciCheck& c)
{
    return c.source() && c.range(1128, 0, 0) && c.flag(1132) && c.flag(1136) && c.circuit(1160);
}
// The API conference's messages are taken as they stand; only the source
// block, the address an answer goes to, must be sound.
bool cSilmApiAddPartiesReq::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cSilmApiAddPartiesResp::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cSilmApiRemPartiesReq::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cSilmApiRemPartiesResp::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cSilmApiPartnerStartReq::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cSilmApiPartnerStartResp::validate(const cSilmMwciCheck& c)
{
    return c.source();
}
bool cMwcinfoSpe::validate(const cSilmMwciCheck& c)
{
    return c.range(1088, 0, 3) && c.flag(1092);
}
bool cMwcInfoToggleKey::validate(const cSilmMwciCheck& c)
{
    return c.flag(1112);
}
bool cMwcInfoCallTransferDenied::validate(const cSilmMwciCheck&)
{
    return true;
}
bool cMwcInfoAdhocConfUpdateSecStatus::validate(const cSilmMwciCheck& c)
{
    return c.flag(1205);
}
bool cMwcInfoTonesRequest::validate(const cSilmMwciCheck& c)
{
    return c.range(1088, 0, 1) && c.model(1092) && c.flag(1096);
}
bool cMwcInfoWhisperInfo::validate(const cSilmMwciCheck& c)
{
    return c.terminated(1088, 33);
}
bool cMwcInfoCaleaTerminateRequest::validate(const cSilmMwciCheck& c)
{
    return c.model(1092) && c.model(1096);
}
bool cMwcInfoCaleaTerminateResponse::validate(const cSilmMwciCheck&)
{
    return true;
}
bool cSilmBargeinReqEv::validate(const cSilmMwciCheck& c)
{
    return c.terminated(1108, 16) && c.range(1124, 0, 4) && c.model(1128) && c.dn(1132);
}
bool cSilmMWCIMediaInfoRequest::validate(const cSilmMwciCheck&)
{
    return true;
}

// ---- populate forms ------------------------------------------------------------------
void cSilmStartMonitorRespEv::populate(int32_t code, const sSilmContactInfo& contact, const sSilmSendRecvInfo& dest,
                                       int32_t security, uint32_t confId)
{
    setRespCode(code);
    setEpId(contact.m_endpointId);
    setContactId(contact.m_contactId);
    setAgentModel(SilmRunningModel());
    setHasCircuit(false);
    setssalConfId(confId);
    setcallSecStatus(security);
    setDestination(dest);
}

void cSilmStartMonitorRespEv::populate(int32_t code, const sSilmContactInfo& contact,
                                       const sCommonContextId& cstaCallId, uint32_t confId,
                                       const sSilmMediaServerInfo& ms, int32_t security, const cMsgSubDn& primeDn)
{
    setRespCode(code);
    setEpId(contact.m_endpointId);
    setContactId(contact.m_contactId);
    setAgentModel(SilmRunningModel());
    setCstaCallId(cstaCallId);
    setssalConfId(confId);
    setMediaServerInfo(ms);
    setcallSecStatus(security);
    setAgentPrimeDn(primeDn);
}

void cSilmStartMonitorRespEv::populate(int32_t code, const sSilmContactInfo& contact,
                                       const sCommonContextId& cstaCallId, const sSilmMediaServerInfo& ms,
                                       int32_t security, const cMsgSubDn& primeDn)
{
    populate(code, contact, cstaCallId, getssalConfId(), ms, security, primeDn);
}

void cMwcInfoAdhocConfUpdateSecStatus::populate(bool secure)
{
    std::memset(m_data + (1088 - SILM_MWCI_DATA_AT), 0, 440);
    set<int32_t>(1188, SilmRunningModel());
    setFlag(1205, secure);
}

void cMwcInfoCaleaTerminateRequest::populate(int32_t surveillanceType, uceModelID_t side)
{
    setSurveillanceType(surveillanceType);
    setSide(side);
    setRequestorId(SilmRunningModel());
    setTargetContextId(UceCurrCtxname);
    setOriginContextId(UceCurrCtxname);
}

cMwcInfoCaleaReleaseLeas::cMwcInfoCaleaReleaseLeas() : cSilmMWCIEvBase(kType)
{
    set<int32_t>(1088, 4);
    set<int32_t>(1092, SilmRunningModel());
    set(1120, UceCurrCtxname);
}

// ---- decoding by kind --------------------------------------------------------------------
namespace
{
template <class T>
int takes(const uint8_t* data, size_t size)
{
    T message;
    return message.mapFrom(reinterpret_cast<const sUceMWCInfo*>(data), size) == 4 ? 1 : 0;
}
}  // namespace

int SilmDecodeReceivedMwci(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < SILM_MWCI_TYPE_AT + 4 - SILM_MWCI_DATA_AT) return -1;
    int32_t type = 0;
    std::memcpy(&type, data + (SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT), sizeof type);
    switch (type) {
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: return takes<cSilmStartMonitorReqEv>(data, size);
    case UCE_MWCI_SILM_BEGIN_CONF_RESP: return takes<cSilmStartMonitorRespEv>(data, size);
    case UCE_MWCI_SILM_HANDOVER_REQ:
        return takes<cSilmHandoverReqEv>(data, size) + takes<cSilmApiPartnerStartReq>(data, size);
    case UCE_MWCI_SILM_HANDOVER_RESP:
        return takes<cSilmHandoverRespEv>(data, size) + takes<cSilmApiPartnerStartResp>(data, size);
    case UCE_MWCI_SILM_SUSPEND: return takes<cSilmSuspendEv>(data, size);
    case UCE_MWCI_SILM_RESUME: return takes<cSilmResumeEv>(data, size);
    case UCE_MWCI_SILM_NOTIFICATION: return takes<cSilmNotificationEv>(data, size);
    case UCE_MWCI_SILM_ERROR: return takes<cSilmErrorEv>(data, size);
    case UCE_MWCI_SILM_INFO_REQ: return takes<cSilmInfoReqEv>(data, size);
    case UCE_MWCI_SILM_INFO_RESP: return takes<cSilmInfoRespEv>(data, size);
    case UCE_MWCI_SILM_ADD_PARTY_REQ: return takes<cSilmApiAddPartiesReq>(data, size);
    case UCE_MWCI_SILM_ADD_PARTY_RESP: return takes<cSilmApiAddPartiesResp>(data, size);
    case 131: return takes<cSilmApiRemPartiesReq>(data, size);
    case 132: return takes<cSilmApiRemPartiesResp>(data, size);
    case UCE_MWCI_SPE: return takes<cMwcinfoSpe>(data, size);
    case UCE_MWCI_TOGGLE_KEY: return takes<cMwcInfoToggleKey>(data, size);
    case UCE_MWCI_CALL_TRANSFER_DENIED: return takes<cMwcInfoCallTransferDenied>(data, size);
    case UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS: return takes<cMwcInfoAdhocConfUpdateSecStatus>(data, size);
    case UCE_MWCI_TONE_MONITORING_REQ: return takes<cMwcInfoTonesRequest>(data, size);
    case UCE_MWCI_WHISPER_INFO: return takes<cMwcInfoWhisperInfo>(data, size);
    case UCE_MWCI_CALEA_TERMINATE_REQ: return takes<cMwcInfoCaleaTerminateRequest>(data, size);
    case UCE_MWCI_CALEA_TERMINATE_RESP: return takes<cMwcInfoCaleaTerminateResponse>(data, size);
    case UCE_MWCI_SCC_BARGEIN_REQ: return takes<cSilmBargeinReqEv>(data, size);
    case UCE_MWCI_MEDIA_INFO_REQ: return takes<cSilmMWCIMediaInfoRequest>(data, size);
    default: return -1;
    }
}
int32_t SilmMwciTypeOfEvent(const UceEvent* event)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    if (call == nullptr) return 0;
    int32_t type = 0;
    std::memcpy(&type, call->get_data() + (SILM_MWCI_TYPE_AT - SILM_MWCI_DATA_AT), sizeof type);
    return type;
}

}  // namespace silmService
