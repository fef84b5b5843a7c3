// Sending, raising and taking silent-monitoring messages.
#include "SilmMwciInterface.h"

#include "QuvVytCom.h"
#include "SilmCallData.h"
#include "SilmNames.h"
#include "SilmQueries.h"
#include "UceDistributor.h"
#include "UceEngineAlias.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"

#include <cstring>

namespace silmService
{
uint64_t SilmProcessedServiceBit(uceModelID_t model)
{
    return SilmGetServiceBitmapValueByModelId(model);
}

eSilmRc SilmSendMWCIEvent(uceModelID_t dest, const sUceMWCInfo& data, UceDistributor* distributor, bool flag)
{
    UceEventHandle<UceCallEvent> ev;
    uceModelID_t owner = dest;
    eUceEventID id = EvUCEMWCInfoA;
    if (dest == 0) {
        owner = 1;
        id = flag ? EvUCEMWCInfoA : EvUCEMWCInfoB;
    } else if (dest == 1) {
        owner = 2;
        id = flag ? EvUCEMWCInfoB : EvUCEMWCInfoA;
    }
    ev->set_event_id(id);
    ev->set_owner_model_id(owner);
    ev->write_data(0, &data, sizeof data);
    uint64_t processed = 0;
    std::memcpy(&processed, ev->get_data() + offsetof(sUceMWCInfo, m_processedServices), sizeof processed);
    processed |= SilmProcessedServiceBit(SilmRunningModel());
    ev->write_data(offsetof(sUceMWCInfo, m_processedServices), &processed, sizeof processed);
    if (ev.raise_event_on_distr(distributor) != 0) {
        SilmTraceError("SilmSendMWCIEvent: the event could not be raised");
        return SILM_RC_FAILURE;
    }
    return SILM_RC_SUCCESS;
}

namespace
{
// Whether the alias names the signalling manager of one of the current
// call's legs (a phone's toggle key comes from its own call's manager).
bool isLegSignalingManager(const char* alias, size_t length)
{
    if (UceRWcontext == nullptr) return false;
    const size_t n = ::strnlen(alias, length);
    if (n == 0 || n >= length) return false;
    for (int side = 0; side < 2; ++side) {
        const char* leg = UceRWcontext->getLegSignalingManagerAlias(side);
        if (leg != nullptr && ::strnlen(leg, 16) == n && std::memcmp(leg, alias, n) == 0) return true;
    }
    return false;
}
}  // namespace

bool SilmIsMwciSenderAccepted()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_MWC_INFO) return true;
    const char* alias = UceCurrentMsg->m_sourceAliasName.aliasName;
    const size_t length = sizeof UceCurrentMsg->m_sourceAliasName;
    return SilmIsEngineAlias(alias, length) || isLegSignalingManager(alias, length);
}

const sUceMWCInfo* SilmGetMWCInfoData(const UceEvent* event, size_t& size)
{
    size = 0;
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    if (call == nullptr) return nullptr;
    if (!SilmIsMwciSenderAccepted()) {
        char sender[17] = {};
        std::memcpy(sender, UceCurrentMsg->m_sourceAliasName.aliasName, 16);
        SilmTraceWarning("MWCI refused: sender %s is no call engine of this node or its partner, nor a manager of the call's legs",
                         sender);
        return nullptr;
    }
    size = SilmReceivedMwciSize();
    // The event's data area need not be aligned for the record: the record
    // is read from an aligned copy, valid until the next call (one engine
    // thread).
    alignas(sUceMWCInfo) static uint8_t copy[sizeof(sUceMWCInfo)];
    std::memset(copy, 0, sizeof copy);
    std::memcpy(copy, call->get_data(), size < sizeof copy ? size : sizeof copy);
    return reinterpret_cast<const sUceMWCInfo*>(copy);
}

// ---- send and builders -----------------------------------------------------------------
eSilmRc SilmMWCIInterface::sendBuffer(cUceMultiWayCallInfo& buffer, const sSilmMsgDestination& dest)
{
    char alias[17] = {};
    std::memcpy(alias, dest.m_alias, sizeof dest.m_alias);
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(SILM_MWCI_MSG_SIZE), &buffer};
    const eSilmRc rc = QuvVytComSendMessage(alias, &msg, 2, 0) == 0 ? SILM_RC_SUCCESS : SILM_RC_FAILURE;
    SilmTraceInfo("SilmInterface::Sent MWCI message to context(%s), alias(%s), model(%d) with result %d",
                  ctxToStr(dest.m_context), alias, static_cast<int>(dest.m_model), static_cast<int>(rc));
    return rc;
}

eSilmRc SilmMWCIInterface::buildAndSendMonitorResp(int32_t code, uceModelID_t agentModel,
                                                   const sSilmSendRecvInfo& dest)
{
    cSilmStartMonitorRespEv resp;
    resp.populate(code, agentModel, dest);
    return send(resp);
}

eSilmRc SilmMWCIInterface::buildAndSendMonitorResp(int32_t code, const sSilmSendRecvInfo& dest)
{
    return buildAndSendMonitorResp(code, SilmRunningModel(), dest);
}

eSilmRc SilmMWCIInterface::buildAndSendCirquitInfoReq(uceModelID_t requestor, const sSilmSendRecvInfo& dest)
{
    cSilmInfoReqEv req;
    req.setRequestType(SILM_INFO_CIRCUIT);
    req.setRequestorModel(requestor);
    req.setSrcCtxId(UceCurrCtxname);
    req.setSrcUceName(My_alias_with_backup);
    req.setDestination(dest);
    return send(req);
}

eSilmRc SilmMWCIInterface::buildAndSendCirquitInfoResp(bool success, const sSilmMediaServerInfo& ms,
                                                       const sSilmSendRecvInfo& dest)
{
    cSilmInfoRespEv resp;
    resp.setResponseType(SILM_INFO_CIRCUIT);
    resp.setSuccess(success);
    resp.setHasCircuit(ms.m_hasCircuit != 0);
    resp.setCircuitInfo(ms.m_circuit);
    resp.setGwIndex(ms.m_gwIndex);
    resp.setDestination(dest);
    return send(resp);
}

eSilmRc SilmMWCIInterface::buildAndSendBeginConfReq(int32_t monitorType, uceModelID_t model,
                                                    const sCommonContextId& ctx, const char* alias,
                                                    const sSilmSubDnInfo& target)
{
    cSilmStartMonitorReqEv req;
    req.setMonitorType(monitorType);
    req.setTargetDn(target);
    req.setDestination(model, ctx, alias);
    return send(req);
}

eSilmRc SilmMWCIInterface::buildAndSendBeginConfReq(int32_t monitorType, uceModelID_t model,
                                                    const sCommonContextId& ctx, const sSilmSubDnInfo& target)
{
    char alias[16] = {};
    if (!SilmGetTargetContextUceAlias(ctx, alias)) return SILM_RC_FAILURE;
    char text[17] = {};
    std::memcpy(text, alias, sizeof alias);
    return buildAndSendBeginConfReq(monitorType, model, ctx, text, target);
}

eSilmRc SilmMWCIInterface::buildAndSendBargeInReqtoScc(const sCommonContextId& ctx, const sAliasName& alias,
                                                       int32_t type, uceModelID_t targetSide,
                                                       const cMsgSubDn& targetDn, const sCommonContextId& cstaCallId,
                                                       const sMwciToggleKey* toggle, uceModelID_t requester)
{
    cSilmBargeinReqEv req;
    req.populate(type, ctx, targetSide, alias);
    if (requester != 0) req.setRequesterModel(requester);
    req.setTargetDn(targetDn);
    req.setCstaCallId(cstaCallId);
    if (toggle != nullptr) req.setToggleData(*toggle);
    req.setDestination(0, UceCurrCtxname, My_alias_with_backup);
    char aliasText[17] = {};
    std::memcpy(aliasText, alias.aliasName, sizeof alias.aliasName);
    const std::string dn(targetDn.getDn());
    SilmTraceInfo("BargeIn req data: ctxToBargeIn(%s),  targetUceAlias(%s), targetDn(%s),  bargeInType(%s), callSide(%d)",
                  ctxToStr(ctx), aliasText, dn.c_str(), SilmBargeInTypeToString(type), static_cast<int>(targetSide));
    return send(req);
}

eSilmRc SilmMWCIInterface::buildAndSendNotification(int32_t type, int32_t monitorType, const sSilmSendRecvInfo& dest,
                                                    int32_t security)
{
    cSilmNotificationEv notif;
    notif.setType(type);
    notif.setMonitorType(monitorType);
    notif.setCallSecStatus(security);
    notif.setDestination(dest);
    return send(notif);
}

eSilmRc SilmMWCIInterface::buildAndSendResume(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact,
                                              const sSilmSendRecvInfo& dest, const sCommonContextId& cstaCallId,
                                              int32_t security, const cMsgSubDn& primeDn, bool newCall)
{
    cSilmResumeEv resume;
    resume.populate(ms, contact, cstaCallId, security, newCall, primeDn, dest);
    return send(resume);
}

eSilmRc SilmMWCIInterface::buildAndSendWhisperReq(const sSilmSendRecvInfo& dest)
{
    cSilmStartMonitorReqEv req;
    req.setMonitorType(SILM_MONITOR_WHISPER);
    req.setDestination(dest);
    return send(req);
}

eSilmRc SilmMWCIInterface::buildAndSendMWCInfoSpe(int32_t security, int32_t speType, uceModelID_t side,
                                                  UceDistributor* distributor)
{
    cMwcinfoSpe spe;
    spe.populate(security, speType);
    spe.setDestination(side);
    return raise(spe, distributor, false);
}
}  // namespace silmService
